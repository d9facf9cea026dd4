// LZ16 images: the decoder of the game's 16-bit Lempel-Ziv streams, and the
// two loaders that read a compressed block from the ROM into the top of its
// destination area and decompress it in place.
#include <cstdio>

#include "recomp/guest_memory.h"
#include "sdk/sdk_calls.h"
#include "sdk/translated.h"

using namespace zbc::game;

namespace {

constexpr uint32_t sprite_dma_mesg = 0x800CA1C0;
constexpr uint32_t pi_dma_queue = 0x800E4800;
constexpr uint32_t pi_direction_read = 0;

constexpr uint32_t block_bytes = 2048;
// The compressed bytes end this far past the decompressed area, so that the
// write position never overtakes the read position.
constexpr uint32_t sprite_margin = 16;
// Blocks with an uncompressed head: its size, and the margin of the rest.
constexpr uint32_t head_bytes = 512;

// Bytes of usable guest memory from address on; 0 when it lies outside.
uint64_t guest_bytes_from(uint32_t address) {
    const uint64_t offset = (uint64_t)((int64_t)(int32_t)address + 0x80000000ll);
    return offset < recomp::guest_accessible_size ? recomp::guest_accessible_size - offset : 0;
}

// Decodes the stream at src into at most limit bytes from dst. The game trusts
// its streams, but a ROM patch can make any of them: a stream that would write
// past the output's end or copy from before its start is stopped there, and
// one that runs off the end of guest memory as well, each with a warning.
// Everything a valid stream produces is written exactly as the game writes it.
void lz16_decode(uint8_t* rdram, uint32_t src, uint32_t dst, uint64_t limit) {
    if (((src | dst) & 1) != 0) {
        // The console faults on a halfword access at an odd address; here the
        // access would touch the neighbouring word, past the end of guest
        // memory at its last byte.
        std::fprintf(stderr, "[WARN] LZ16 stream at 0x%08X or its output at 0x%08X lies at an odd address, not "
                     "decompressed\n", src, dst);
        return;
    }
    const uint32_t stream = src;
    const uint32_t start = dst;
    uint64_t written = 0;
    auto read_unit = [&](uint16_t& unit) {
        if (!recomp::guest_range_usable(src, 2)) {
            std::fprintf(stderr,
                         "[WARN] LZ16 stream at 0x%08X runs out of guest memory at 0x%08X, decompression stopped\n",
                         stream, src);
            return false;
        }
        unit = recomp::guest_read_u16(rdram, src);
        src += 2;
        return true;
    };
    auto fits = [&](uint64_t bytes) {
        if (written + bytes <= limit) {
            return true;
        }
        std::fprintf(stderr,
                     "[WARN] LZ16 stream at 0x%08X writes past the 0x%llX bytes of its output at 0x%08X, decompression "
                     "stopped\n",
                     stream, (unsigned long long)limit, start);
        return false;
    };
    for (;;) {
        uint16_t control;
        if (!read_unit(control)) {
            return;
        }
        for (uint32_t mask = 0x8000; mask != 0; mask >>= 1) {
            uint16_t unit;
            if (!read_unit(unit)) {
                return;
            }
            if ((control & mask) == 0) {
                if (!fits(2)) {
                    return;
                }
                recomp::guest_write_u16(rdram, dst, unit);
                dst += 2;
                written += 2;
                continue;
            }
            uint32_t length, distance;
            if ((unit & 0xF800) != 0) {
                length = (unit >> 11) & 0x1F;
                distance = unit & 0x7FF;
            } else {
                uint16_t long_length;
                if (!read_unit(long_length)) {
                    return;
                }
                distance = unit;
                length = long_length;
                if (length == 0 && distance == 0) {
                    return;
                }
            }
            if (2ull * distance > written) {
                std::fprintf(stderr,
                             "[WARN] LZ16 stream at 0x%08X copies from before the start of its output at 0x%08X, "
                             "decompression stopped\n",
                             stream, start);
                return;
            }
            if (!fits(2ull * length)) {
                return;
            }
            // Unit by unit: a distance shorter than the length repeats the
            // last distance units.
            for (uint32_t k = 0; k < length; k++) {
                recomp::guest_write_u16(rdram, dst + 2 * k, recomp::guest_read_u16(rdram, dst - 2 * distance + 2 * k));
            }
            dst += 2 * length;
            written += 2ull * length;
        }
    }
}

// Decompresses into an output area of size bytes, refused as a whole when the
// area leaves guest memory.
void decompress_into(uint8_t* rdram, uint32_t src, uint32_t dst, uint32_t size) {
    if (!recomp::guest_range_usable(dst, size)) {
        std::fprintf(stderr, "[WARN] LZ16 output of 0x%X bytes at 0x%08X leaves guest memory, not decompressed\n", size,
                     dst);
        return;
    }
    lz16_decode(rdram, src, dst, size);
}

} // namespace

// a0 stream, a1 output. The game gives no output size here; the output ends
// where guest memory does.
RECOMP_FUNC void lz16_decompress(uint8_t* rdram, recomp_context* ctx) {
    uint32_t src = arg0(ctx);
    uint32_t dst = arg1(ctx);
    lz16_decode(rdram, src, dst, guest_bytes_from(dst));
}

// a0 destination, a1 ROM address, a2 blocks of 2048 bytes, a3 compressed size.
RECOMP_FUNC void rom_load_decompress(uint8_t* rdram, recomp_context* ctx) {
    uint32_t dst = arg0(ctx);
    uint32_t rom = arg1(ctx);
    uint32_t size = arg2(ctx) * block_bytes;
    uint32_t compressed_size = arg3(ctx);
    GuestFrame frame(ctx, 0x20);
    call_routine(osInvalDCache_recomp, rdram, ctx, dst, size);

    uint32_t src = dst + size - compressed_size + sprite_margin;
    MEM_W(frame.sp(), 16) = (int32_t)src;
    MEM_W(frame.sp(), 20) = (int32_t)compressed_size;
    MEM_W(frame.sp(), 24) = (int32_t)pi_dma_queue;
    call_routine(osPiStartDma_recomp, rdram, ctx, sprite_dma_mesg, 0, pi_direction_read, rom);
    call_routine(osRecvMesg_recomp, rdram, ctx, pi_dma_queue, 0, sdk::os_message_block);

    decompress_into(rdram, src, dst, size);
    call_routine(func_80061710, rdram, ctx, dst, size);
}

// a0 ROM address, a1 head destination, a2 destination, a3 compressed size,
// stack +16 decompressed size.
RECOMP_FUNC void rom_load_compressed(uint8_t* rdram, recomp_context* ctx) {
    uint32_t rom = arg0(ctx);
    uint32_t head = arg1(ctx);
    uint32_t dst = arg2(ctx);
    uint32_t compressed_size = arg3(ctx);
    uint32_t size = recomp::guest_stack_word(rdram, ctx, 16);
    GuestFrame frame(ctx, 0x20);

    ctx->r4 = reg32(rom);
    ctx->r5 = reg32(head);
    ctx->r6 = reg32(head_bytes);
    rom_dma_read(rdram, ctx);

    // The compressed bytes end at the top of the area plus its margin; more
    // of them than that would start below the destination and overwrite
    // whatever lies there.
    if (compressed_size > size + head_bytes || size + head_bytes < size) {
        std::fprintf(stderr,
                     "[WARN] LZ16 block of 0x%X compressed bytes does not fit its 0x%X-byte area at 0x%08X, not loaded\n",
                     compressed_size, size, dst);
        return;
    }
    uint32_t src = dst + size - compressed_size + head_bytes;
    ctx->r4 = reg32(rom + head_bytes);
    ctx->r5 = reg32(src);
    ctx->r6 = reg32(compressed_size);
    rom_dma_read(rdram, ctx);

    decompress_into(rdram, src, dst, size);
    call_routine(func_80061710, rdram, ctx, dst, size);
}

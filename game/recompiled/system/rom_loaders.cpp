// The game's transfers between the cartridge and RAM: pieces of at most 4096
// bytes, each one cartridge DMA request whose completion is awaited before
// the next piece.
#include <cstdio>

#include "recomp/guest_memory.h"
#include "system/system_layout.h"

using namespace zbc::game;
using namespace zbc::game::system;

namespace {

constexpr uint32_t piece_size = 4096;
constexpr uint32_t direction_read = 0;
constexpr uint32_t direction_write = 1;
constexpr uint32_t priority = 0;

// Segment descriptor of overlay_load.
namespace segment {
constexpr uint32_t rom_start = 0x00, rom_end = 0x04, ram = 0x08, text_start = 0x0C, text_end = 0x10,
                   data_start = 0x14, data_end = 0x18, bss_start = 0x1C, bss_end = 0x20;
}

// Sizes and RAM addresses come from callers that read them from the ROM's
// data; a range that leaves guest memory would fault the host, so the whole
// transfer is refused instead of writing its first pieces.
bool ram_range_usable(uint32_t ram, uint32_t size, const char* what) {
    if (recomp::guest_range_usable(ram, size)) {
        return true;
    }
    std::fprintf(stderr, "[WARN] %s of 0x%X bytes at guest address 0x%08X leaves guest memory, refused\n", what, size,
                 ram);
    return false;
}

void transfer(uint8_t* rdram, recomp_context* ctx, uint32_t cartridge, uint32_t ram, uint32_t size,
              uint32_t direction) {
    CallFrame frame(rdram, ctx, 0x28);
    call_routine(osInvalDCache_recomp, rdram, ctx, ram, size);
    if (!ram_range_usable(ram, size, "ROM transfer")) {
        return;
    }
    auto piece = [&](uint32_t count) {
        frame.stack_argument(0, ram);
        frame.stack_argument(1, count);
        frame.stack_argument(2, pi_dma_queue);
        call_routine(osPiStartDma_recomp, rdram, ctx, pi_io_mesg, priority, direction, cartridge);
        receive_message(rdram, ctx, pi_dma_queue, 0, message_block);
    };
    while (size > piece_size) {
        piece(piece_size);
        cartridge += piece_size;
        ram += piece_size;
        size -= piece_size;
    }
    if (size != 0) {
        piece(size);
    }
    MEM_W(frame_dma_bytes, 0) = (int32_t)(MEM_WU(frame_dma_bytes, 0) + size);
}

} // namespace

RECOMP_FUNC void rom_dma_read(uint8_t* rdram, recomp_context* ctx) {
    transfer(rdram, ctx, arg0(ctx), arg1(ctx), arg2(ctx), direction_read);
}

RECOMP_FUNC void pi_dma_transfer(uint8_t* rdram, recomp_context* ctx) {
    transfer(rdram, ctx, arg0(ctx), arg1(ctx), arg2(ctx), arg3(ctx) & 0xFF);
}

RECOMP_FUNC void cart_dma_write(uint8_t* rdram, recomp_context* ctx) {
    transfer(rdram, ctx, arg1(ctx), arg0(ctx), arg2(ctx), direction_write);
}

RECOMP_FUNC void overlay_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t descriptor = arg0(ctx);
    auto word = [&](uint32_t offset) { return MEM_WU(descriptor, offset); };

    if (word(segment::text_end) != word(segment::text_start)) {
        uint32_t length = word(segment::text_end) - word(segment::text_start);
        call_routine(func_80061540, rdram, ctx, word(segment::text_start), length);
        call_routine(osInvalDCache_recomp, rdram, ctx, word(segment::text_start), length);
    }
    if (word(segment::data_end) != word(segment::data_start)) {
        call_routine(osInvalDCache_recomp, rdram, ctx, word(segment::data_start),
                     word(segment::data_end) - word(segment::data_start));
    }
    if (word(segment::rom_end) != word(segment::rom_start)) {
        uint32_t size = word(segment::rom_end) - word(segment::rom_start);
        call_routine(osInvalDCache_recomp, rdram, ctx, word(segment::ram), size);
        transfer(rdram, ctx, word(segment::rom_start), word(segment::ram), size, direction_read);
    }
    if (word(segment::bss_end) != word(segment::bss_start)) {
        uint32_t size = word(segment::bss_end) - word(segment::bss_start);
        if (ram_range_usable(word(segment::bss_start), size, "Overlay BSS clear")) {
            call_routine(game_bzero, rdram, ctx, word(segment::bss_start), size);
        }
    }
}

// The LZ16 decoder over fuzz-chosen streams, through the game's entry (output
// up to the end of guest memory) and through the compressed ROM load (output
// bounded by its stated size). Guest memory here is the real reservation, in
// which only the usable 512 MiB can be touched, so a read or write that
// leaves guest memory crashes the run; guard bytes around the load's buffers
// show a write outside them.
#include <sys/mman.h>

#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "game_fixture.h"
#include "guest_call.h"
#include "recomp/guest_memory.h"

namespace {

constexpr uint32_t lz16_decompress = 0x8005319C;
constexpr uint32_t rom_load_compressed = 0x80053078;
constexpr uint32_t rom_dma_read = 0x80006D98;
constexpr uint32_t guest_end = 0xA0000000;
constexpr uint32_t stream_at = 0x80300000;
constexpr uint32_t head_at = 0x80200000;
constexpr uint32_t load_at = 0x80500000;
constexpr uint32_t guard_bytes = 0x1000;
constexpr uint8_t guard = 0xA5;

struct Target {
    zbc::test::GuestMemory memory;
    std::vector<uint8_t> cartridge;
};

Target& target() {
    // Never destroyed: the last input may still be running when the fuzzer exits.
    static Target* instance = [] {
        auto* t = new Target{};
        zbc::test::load_game_section();
        // The ROM reads of the load: from the input's bytes, dropped when the
        // RAM side leaves guest memory, as the PI replacement drops them.
        zbc::test::install_entry_fake(rom_dma_read).behaves([t](uint8_t* rdram, recomp_context* ctx) {
            uint32_t rom = (uint32_t)ctx->r4, ram = (uint32_t)ctx->r5, count = (uint32_t)ctx->r6;
            if (!recomp::guest_range_usable(ram, count)) {
                return;
            }
            for (uint32_t i = 0; i < count; i++) {
                uint64_t at = (uint64_t)rom + i;
                recomp::guest_write_u8(rdram, ram + i, at < t->cartridge.size() ? t->cartridge[at] : 0);
            }
        });
        return t;
    }();
    return *instance;
}

void clear(uint8_t* rdram) {
    if (madvise(rdram, recomp::guest_accessible_size, MADV_DONTNEED) != 0) {
        zbc::test::fuzz_failure("could not clear guest memory");
    }
}

void fill_guard(uint8_t* rdram, uint32_t from, uint32_t to) {
    for (uint32_t at = from; at < to; at++) {
        recomp::guest_write_u8(rdram, at, guard);
    }
}

void check_guard(const uint8_t* rdram, uint32_t from, uint32_t to) {
    for (uint32_t at = from; at < to; at++) {
        if (recomp::guest_read_u8(rdram, at) != guard) {
            zbc::test::fuzz_failure("a write outside the load's buffers");
        }
    }
}

void decompress_anywhere(uint8_t* rdram, uint32_t a, uint32_t b, std::span<const uint8_t> stream) {
    // The output starts in the last 128 KiB of guest memory, odd or even, so
    // that it reaches the end quickly; the stream lies low or at the very end.
    uint32_t dst = guest_end - 2 * (1 + (a & 0xFFFF)) - ((b >> 1) & 1);
    uint32_t src = (b & 1) != 0 ? guest_end - (uint32_t)stream.size() : stream_at;
    recomp::guest_write_bytes(rdram, src, stream.data(), stream.size());
    uint32_t below = dst - guard_bytes;
    fill_guard(rdram, below, dst);
    recomp_context ctx = zbc::test::make_call_context(rdram, {src, dst});
    find_function_for_vram((int32_t)lz16_decompress)(rdram, &ctx);
    if ((b & 1) == 0) {
        check_guard(rdram, below, dst);
    }
}

void load_compressed(uint8_t* rdram, uint32_t a, uint32_t b, std::span<const uint8_t> stream) {
    Target& t = target();
    uint32_t csize = a & 0xFFFF;
    uint32_t dsize = b & 0x1FFFF;
    t.cartridge.assign(512, 0x11);
    t.cartridge.insert(t.cartridge.end(), stream.begin(), stream.end());
    uint32_t src = load_at + dsize - csize + 512;
    uint32_t low = std::min(src, load_at) - guard_bytes;
    uint32_t high = std::max(src + csize, load_at + dsize);
    fill_guard(rdram, low, std::min(src, load_at));
    fill_guard(rdram, high, high + guard_bytes);
    fill_guard(rdram, head_at + 512, head_at + 512 + guard_bytes);
    recomp_context ctx = zbc::test::make_call_context(rdram, {0, head_at, load_at, csize, dsize});
    find_function_for_vram((int32_t)rom_load_compressed)(rdram, &ctx);
    check_guard(rdram, low, std::min(src, load_at));
    check_guard(rdram, high, high + guard_bytes);
    check_guard(rdram, head_at + 512, head_at + 512 + guard_bytes);
}

} // namespace

// Input: the mode, two argument words, then the stream's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Target& t = target();
    uint8_t* rdram = t.memory.rdram();
    clear(rdram);
    zbc::test::FuzzInput input(data, size);
    uint8_t mode = input.byte();
    uint32_t a = input.word();
    uint32_t b = input.word();
    std::span<const uint8_t> stream = input.rest();
    if ((mode & 1) == 0) {
        decompress_anywhere(rdram, a, b, stream);
    } else {
        load_compressed(rdram, a, b, stream);
    }
    return 0;
}

// The game's sprintf over fuzz-chosen formats, arguments and number tables.
// Whatever they hold, it runs to the end and gives the caller its stack back.
#include "fuzz_support.h"
#include "guest_call.h"
#include "game_print.h"
#include "seeds.h"

namespace {

constexpr uint32_t destination = 0x80200000;
constexpr uint32_t format_text = 0x80210000;

} // namespace

// Input: up to three single-byte patches of the game's tables (a count byte,
// then region, offset and value bytes for each), the argument words after the
// format, then the format.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbc::test::FuzzGuestMemory& g = zbc::test::game_guest_memory();
    zbc::test::FuzzInput input(data, size);
    g.clear();
    zbc::test::plant_print_tables(g.memory());
    for (uint8_t patches = input.byte() & 3; patches > 0; patches--) {
        const zbc::test::GuestRange& region =
            zbc::test::print_table_regions[input.byte() % zbc::test::print_table_regions.size()];
        uint32_t offset = input.byte() % region.size;
        g.memory().set_u8(region.start + offset, input.byte());
    }
    uint32_t words[zbc::test::print_argument_words];
    for (uint32_t& word : words) {
        word = input.word();
    }
    std::span<const uint8_t> format = input.rest();
    g.memory().write_be_bytes(format_text, std::vector<uint8_t>(format.begin(), format.end()));

    recomp_context ctx = zbc::test::make_call_context(g.rdram(), {destination, format_text, words[0], words[1]});
    uint32_t sp = (uint32_t)ctx.r29;
    for (size_t n = 2; n < zbc::test::print_argument_words; n++) {
        g.memory().set_u32(sp + 16 + 4 * (uint32_t)(n - 2), words[n]);
    }
    find_function_for_vram((int32_t)zbc::test::game_sprintf_vram)(g.rdram(), &ctx);
    if ((uint32_t)ctx.r29 != sp) {
        zbc::test::fuzz_failure("the stack pointer was not restored");
    }
    return 0;
}

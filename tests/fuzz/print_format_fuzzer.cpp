// The game's print_format over fuzz-chosen formats, arguments and number
// tables. Whatever they hold, it runs to the end and gives the caller its
// stack back.
//
// The print goes to an output routine that takes a bounded number of
// characters and then stops it, as an output routine may, so every input runs
// in the time one input has. Into a guest buffer, as sprintf prints, some
// inputs could not: a width or precision taken from an argument ("%*d") asks
// for up to about 2^31 pad characters, which the routine hands over 32 at a
// time, and a print longer than the room between the buffer and the format
// text runs over the text it is still reading. Both are the routine's own
// behaviour on arguments the game never passes, not faults.
#include "fuzz_support.h"
#include "guest_call.h"
#include "game_print.h"
#include "seeds.h"

namespace {

constexpr uint32_t format_text = 0x80210000;
constexpr uint32_t argument_words = 0x80220000;
constexpr uint32_t output_routine = 0x80230000;
// Far more than any print of the game, far less than a pad of 2^31.
constexpr size_t output_limit = 1 << 16;

} // namespace

// Input: up to three single-byte patches of the game's tables (a count byte,
// then region, offset and value bytes for each), the argument words after the
// format, then the format.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbc::test::FuzzGuestMemory& g = zbc::test::game_guest_memory();
    static zbc::test::OutputSink sink(output_routine, output_limit);
    zbc::test::FuzzInput input(data, size);
    g.clear();
    sink.clear();
    zbc::test::plant_print_tables(g.memory());
    for (uint8_t patches = input.byte() & 3; patches > 0; patches--) {
        const zbc::test::GuestRange& region =
            zbc::test::print_table_regions[input.byte() % zbc::test::print_table_regions.size()];
        uint32_t offset = input.byte() % region.size;
        g.memory().set_u8(region.start + offset, input.byte());
    }
    for (uint32_t n = 0; n < zbc::test::print_argument_words; n++) {
        g.memory().set_u32(argument_words + 4 * n, input.word());
    }
    std::span<const uint8_t> format = input.rest();
    g.memory().write_be_bytes(format_text, std::vector<uint8_t>(format.begin(), format.end()));

    recomp_context ctx = zbc::test::make_call_context(g.rdram(), {output_routine, 1, format_text, argument_words});
    uint32_t sp = (uint32_t)ctx.r29;
    find_function_for_vram((int32_t)zbc::test::game_print_format_vram)(g.rdram(), &ctx);
    if ((uint32_t)ctx.r29 != sp) {
        zbc::test::fuzz_failure("the stack pointer was not restored");
    }
    return 0;
}

// The Controller Pak routines that work on guest memory alone (the CRCs, the
// checksums, the command layouts and the reply readers) over fuzz-chosen
// memory, controller count and arguments. The block transfers are not here:
// each waits for an accessory exchange on the real OS layer.
#include <array>

#include "fuzz_support.h"
#include "guest_call.h"

namespace {

constexpr uint32_t pak_buffer = 0x800E7960;
constexpr uint32_t pak_buffer_size = 64;
constexpr uint32_t controllers_served = 0x800DBBD4;
constexpr uint32_t data = 0x80310000;

struct Routine {
    uint32_t vram;
    // Arguments that only the game's own code passes, and always small or
    // aligned, are cut to this mask: the byte-sum length and the channel of
    // a layout, so that one routine cannot spend the run in a loop over four
    // billion bytes, and the status records the replies are read into and
    // the two halfwords the identification checksums go to, which are
    // aligned records on the game's stack (a halfword written at the odd end
    // of the reservation would leave it). Zero leaves the argument whole.
    std::array<uint32_t, 4> argument_masks;
};

constexpr std::array<Routine, 8> routines = {{
    {0x8006AAC0, {}},                           // address CRC
    {0x8006AB2C, {}},                           // data CRC of a block
    {0x8006C150, {0, 0xFFFF}},                  // byte sum
    {0x8006C184, {0, 0xFFFFFFFE, 0xFFFFFFFE}},  // identification checksums
    {0x8006ACA0, {0xFF}},                       // one-channel status layout
    {0x8006AD34, {0, 0xFFFFFFFC}},              // one-channel reply
    {0x8006B03C, {}},                           // every-controller status layout
    {0x8006B0E0, {0, 0xFFFFFFFC}},              // every-controller replies
}};

} // namespace

// Input: the routine, the controller count, four argument words, the command
// buffer's bytes, then bytes at a data address.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data_bytes, size_t size) {
    zbc::test::FuzzGuestMemory& g = zbc::test::game_guest_memory();
    zbc::test::FuzzInput input(data_bytes, size);
    g.clear();
    const Routine& routine = routines[input.byte() % routines.size()];
    g.memory().set_u8(controllers_served, input.byte());
    std::array<uint32_t, 4> args;
    for (size_t i = 0; i < args.size(); i++) {
        args[i] = input.word();
        if (routine.argument_masks[i] != 0) {
            args[i] &= routine.argument_masks[i];
        }
    }
    std::span<const uint8_t> commands = input.bytes(pak_buffer_size);
    g.memory().write_be_bytes(pak_buffer, std::vector<uint8_t>(commands.begin(), commands.end()));
    std::span<const uint8_t> rest = input.rest();
    g.memory().write_be_bytes(data, std::vector<uint8_t>(rest.begin(), rest.end()));

    recomp_context ctx = zbc::test::make_call_context(g.rdram(), {args[0], args[1], args[2], args[3]});
    uint32_t sp = (uint32_t)ctx.r29;
    find_function_for_vram((int32_t)routine.vram)(g.rdram(), &ctx);
    if ((uint32_t)ctx.r29 != sp) {
        zbc::test::fuzz_failure("the stack pointer was not restored");
    }
    return 0;
}

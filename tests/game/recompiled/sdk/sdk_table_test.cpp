#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game_fixture.h"

namespace {

using namespace zbc::test;
using zbc::game::code_section_ram;

// Every routine address that the SDK parts of the game list.
const uint32_t sdk_routine_addresses[] = {
    // printing and strings
    0x80066CA0, 0x80066CF8, 0x80069C70, 0x8006A1E0, 0x8006B480, 0x8006B6D0, 0x8006BB10, 0x8006BBA8, 0x80066C48,
    0x80066C10, 0x8006CEF0, 0x8006D000, 0x80066C6C, 0x80066B70, 0x80066850, 0x8006CBE0,
    // random numbers and 64-bit arithmetic
    0x8006CEB0, 0x8006CEE4, 0x8006D440, 0x8006D460, 0x8006D2D0, 0x8006D108, 0x8006D204, 0x8006CD74, 0x8006CCF0,
    0x8006D0D4, 0x80068AB0,
    // video interface and serial interface
    0x80066130, 0x80067ED0, 0x80067A20, 0x80069260, 0x800666E0, 0x800670B4, 0x8006662C, 0x80069370, 0x800693C4,
    0x80069430, 0x80069B80, 0x80069BD4, 0x80069C40, 0x800695D0, 0x80069270, 0x80069300, 0x80068674, 0x800686BC,
    0x80068C00, 0x80068BF0, 0x8006ADC0, 0x8006AE10,
    // sprite backgrounds
    0x80066D30,
    // Controller Pak
    0x8006AAC0, 0x8006AB2C, 0x8006A6A0, 0x8006A8A0, 0x80067500, 0x8006ACA0, 0x8006AD34, 0x8006ABB0, 0x8006B03C,
    0x8006B0E0, 0x8006AEC0, 0x8006C150, 0x8006C184, 0x8006C618, 0x8006C4B4, 0x8006C1C8, 0x8006C7E4, 0x8006C89C,
    // math
    0x80061290, 0x80060400, 0x80061430, 0x80060550, 0x80060C90, 0x80060D28, 0x80060DD0, 0x80060E20, 0x80060580,
    0x80060900, 0x80060F10, 0x800610C0,
    // OS internals and the development port
    0x80061540, 0x800616C0, 0x80061710, 0x80057E00, 0x80057E74, 0x80061E40, 0x80061E80, 0x80062010, 0x80062070,
    0x80061ED4, 0x80057EF0, 0x80058258,
};

// The routines whose translation is empty.
const uint32_t empty_routine_addresses[] = {
    0x80067710, 0x80067EF0, 0x8006847C, 0x8006856C, 0x800686CC, 0x80068B20, 0x80068C90, 0x80068FC0,
    0x80068FE0, 0x80069000, 0x80069010, 0x80069050, 0x80069150, 0x80069460, 0x80069500, 0x800697C0,
    0x8006B1A0, 0x8006B330, 0x8006D4A0, 0x800677D0, 0x80067BC0, 0x80068BE0, 0x8006AEA0,
    0x80061540, 0x800616C0, 0x80061710, 0x80057E00, 0x80057E74,
};

class SdkTable : public GameTest {};

TEST_F(SdkTable, EveryListedSdkRoutineIsFoundByItsAddress) {
    for (uint32_t vram : sdk_routine_addresses) {
        recomp::FunctionEntry entry{};
        EXPECT_TRUE(recomp::get_section_function_entry(0, vram - code_section_ram, entry)) << std::hex << vram;
        EXPECT_NE(entry.rom_size, 0u) << std::hex << vram;
    }
    for (uint32_t vram : empty_routine_addresses) {
        EXPECT_NE(find_function_for_vram((int32_t)vram), nullptr);
    }
}

TEST_F(SdkTable, EmptyRoutinesLeaveRegistersAndStackUntouched) {
    uint32_t sp = test_stack_top - 0x40;
    mem.fill(sp - 0x100, 0x200, 0xA5);
    for (uint32_t vram : empty_routine_addresses) {
        recomp_context before = patterned_context();
        recomp_context after = before;
        find_function_for_vram((int32_t)vram)(rdram(), &after);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << std::hex << vram;
    }
    std::vector<uint8_t> stack = mem.read_be_bytes(sp - 0x100, 0x200);
    EXPECT_EQ(stack, std::vector<uint8_t>(0x200, 0xA5));
}

} // namespace

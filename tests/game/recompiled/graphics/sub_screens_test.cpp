#include <gtest/gtest.h>

#include "death.h"
#include "graphics_fixture.h"

namespace {

using namespace zbc::test;

constexpr uint32_t screen_sub_dispatch = 0x800541A0, sub_screen_return = 0x800541D8;
constexpr uint32_t draw_control = 0x801D5580, other_screen_id = 0x801D5581, sub_screen_id = 0x801D5582;
constexpr uint32_t screen_cycle = 0x801D5587, sub_screen_ended = 0x801D7BA0;
constexpr uint32_t sub_screen_table = 0x800A5A60;
constexpr uint32_t screens = 0x80384000; // test-owned: screen k at screens + 16k

class SubScreens : public GameTest {};

TEST_F(SubScreens, DispatchCallsTheTablesRoutineWithTheDrawControlBytes) {
    std::vector<FakeFunction*> fakes;
    for (uint32_t k = 0; k < 4; k++) {
        mem.set_u32(sub_screen_table + 4 * k, screens + 16 * k);
        fakes.push_back(&install_fake(screens + 16 * k));
    }
    mem.set_u8(sub_screen_id, 2);
    call(screen_sub_dispatch);
    ASSERT_EQ(fakes[2]->call_count(), 1u);
    EXPECT_EQ(fakes[2]->calls()[0].a0, draw_control);
    EXPECT_EQ(fakes[0]->call_count() + fakes[1]->call_count() + fakes[3]->call_count(), 0u);
    // The entry is the word at 800A5A68 whatever it names.
    mem.set_u32(0x800A5A68, screens + 16 * 3);
    call(screen_sub_dispatch);
    EXPECT_EQ(fakes[3]->call_count(), 1u);
}

TEST_F(SubScreens, ReturnGoesBackToOtherScreenOneAndStepsTheCycle) {
    const struct {
        uint8_t before, after;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0x7F, 0x80}, {0xFE, 0xFF}, {0xFF, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        mem.set_u8(other_screen_id, 6);
        mem.set_u8(sub_screen_id, 4);
        mem.set_u8(sub_screen_ended, 0);
        mem.set_u8(screen_cycle, c.before);
        call(sub_screen_return);
        EXPECT_EQ(mem.u8(other_screen_id), 1);
        EXPECT_EQ(mem.u8(sub_screen_id), 0);
        EXPECT_EQ(mem.u8(sub_screen_ended), 0xFF);
        EXPECT_EQ(mem.u8(screen_cycle), c.after);
    }
}

using SubScreensDeathTest = SubScreens;

TEST_F(SubScreensDeathTest, AnIdWithoutARegisteredRoutineEndsTheProcess) {
    mem.set_u8(sub_screen_id, 200);
    mem.set_u32(sub_screen_table + 4 * 200, 0x8001000C);
    EXPECT_EXIT(call(screen_sub_dispatch), ::testing::ExitedWithCode(1),
                exact_message("Failed to find function at 0x8001000C\n"));
}

} // namespace

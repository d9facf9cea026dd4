#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;
using namespace screens;

constexpr uint32_t screen_flags_reset = 0x8002C5F8, page_seq_screen = 0x8002C658;
constexpr uint32_t layers_screen_enter = 0x8002C6B4;
constexpr uint32_t steps_page_seq_start = 0x80056270, steps_page_seq_run = 0x800562DC;
constexpr uint32_t steps_layers_setup = 0x800572E0;
constexpr uint32_t enter_counter = 0x801D558C;

class OtherScreenSteps : public ScreensTest {
protected:
    std::vector<uint8_t> seen_sub_screen;
};

TEST_F(OtherScreenSteps, FlagsResetClearsTheMatchFlagsAndMovesOn) {
    for (uint32_t a : {game_active, menu_special_flag, 0x801D7A4Au, 0x801D25FAu, sub_screen_id}) {
        mem.set_u8(a, 0x5A);
    }
    mem.set_u8(records_mark, 3);
    mem.set_u8(other_screen_id, 6);
    call(screen_flags_reset);
    for (uint32_t a : {game_active, menu_special_flag, 0x801D7A4Au, 0x801D25FAu, sub_screen_id}) {
        EXPECT_EQ(mem.u8(a), 0) << std::hex << a;
    }
    EXPECT_EQ(mem.u8(records_mark), 255);
    EXPECT_EQ(mem.u16(other_screen_timer), 100);
    EXPECT_EQ(mem.u8(other_screen_id), 7);
}

TEST_F(OtherScreenSteps, PageSequenceStartsAndRunsInItsFirstFrame) {
    log.spy(steps_page_seq_start, "start");
    log.spy(steps_page_seq_run, "run", 0, [this](uint8_t*, recomp_context*) {
        seen_sub_screen.push_back(mem.u8(sub_screen_id));
    });
    const struct {
        uint8_t sub;
        std::vector<std::string> calls;
        uint8_t after;
    } cases[] = {
        {0, {"start", "run"}, 1},
        {1, {"run"}, 1},
        {2, {}, 2},
        {0xFF, {}, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub);
        mem.set_u8(sub_screen_id, c.sub);
        call(page_seq_screen);
        EXPECT_EQ(log.take(), c.calls);
        EXPECT_EQ(mem.u8(sub_screen_id), c.after);
    }
    // The run of the first frame already sees sub-screen 1.
    EXPECT_EQ(seen_sub_screen.front(), 1);
}

TEST_F(OtherScreenSteps, LayersScreenSetsUpOnItsFourthCall) {
    log.spy(steps_layers_setup, "layers_setup");
    log.spy(music_play, "music", 1);
    mem.set_u32(screen_id, 0x0B050403);
    mem.set_u8(match_stage, 7);
    mem.set_u8(player_choices, 0x69);
    mem.set_u8(match_freeze, 1);
    mem.set_u8(other_screen_id, 12);
    mem.set_u16(enter_counter, 0x4444);
    const uint8_t sub_after[] = {1, 1, 2, 0};
    for (int n = 0; n < 4; n++) {
        SCOPED_TRACE(n);
        call(layers_screen_enter);
        EXPECT_EQ(mem.u8(sub_screen_id), sub_after[n]);
        std::vector<std::string> calls = log.take();
        if (n < 3) {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(mem.u8(other_screen_id), 12);
            EXPECT_EQ(mem.u16(enter_counter), n == 0 ? 0 : n == 1 ? 1 : 0);
        } else {
            EXPECT_EQ(calls, (std::vector<std::string>{"layers_setup", "music(11)"}));
        }
    }
    EXPECT_EQ(mem.u8(other_screen_id), 13);
    EXPECT_EQ(mem.u8(match_stage), 1);
    EXPECT_EQ(mem.u8(player_choices), 0);
    EXPECT_EQ(mem.u32(screen_id), 0u);
    EXPECT_EQ(mem.u8(match_freeze), 0);
    EXPECT_EQ(mem.u16(other_screen_timer), 1800);
    // A value outside its phases does nothing.
    mem.set_u8(sub_screen_id, 3);
    call(layers_screen_enter);
    EXPECT_EQ(mem.u8(sub_screen_id), 3);
    EXPECT_EQ(mem.u8(other_screen_id), 13);
}

} // namespace
} // namespace zbc::test

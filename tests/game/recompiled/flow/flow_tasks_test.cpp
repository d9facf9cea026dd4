#include "flow_fixture.h"

namespace zbc::test {
namespace {

using namespace flow;

// A stand-in for the panel states: every panel run is noted with its frame.
constexpr uint32_t panel_stand_in = 0x80390000;
const SoundRequest stop_effects{SoundRoutine::sound_stop_effects};
SoundRequest start_sound(uint32_t side) {
    return {SoundRoutine::sound_play_side, 59, side};
}

class AttractTask : public FlowTaskTest {
protected:
    std::vector<std::string> panel_runs;

    AttractTask() {
        set_u32(panel_state_table, panel_stand_in);
        install_fake(panel_stand_in).behaves([this](uint8_t*, recomp_context* ctx) {
            panel_runs.push_back(std::to_string(frame) + ((uint32_t)ctx->r4 == panels[0] ? " left" : " right"));
        });
        set_u8(draw_path, 1);
        set_u8(flow_text_off, 1);
        set_u8(sub_screen_id, 7);
    }

    // Start pressed on the given sides (bit 0 controller 1, bit 1
    // controller 2) for one frame.
    void press_start(uint32_t sides) {
        set_u16(pad_pressed(0), (sides & 1) != 0 ? button_start : 0);
        set_u16(pad_pressed(1), (sides & 2) != 0 ? button_start : 0);
    }
};

TEST_F(AttractTask, WaitsForStartThenBringsUpTheStartScreenWithTheSoundOfThePressingSide) {
    set_u8(panels[0] + p_state, 9);
    run(
        flow_attract_task, 7,
        [&](int f) { press_start(f == 5 ? 2 : 0); },
        [&](int f) {
            if (f == 0) {
                EXPECT_EQ(u8(panels[0] + p_state), 0) << "the panels start cleared";
                EXPECT_EQ(u8(panels[1] + p_side), 1);
                EXPECT_EQ(u32(panels[1] + p_player), player_2);
                EXPECT_EQ(u32(panels[0] + p_player), player_1);
            }
            if (f < 5) {
                EXPECT_TRUE(sound.requests().empty()) << f;
                EXPECT_EQ(u8(draw_path), 1) << f;
                EXPECT_EQ(u8(other_screen_id), 0) << f;
            }
            if (f == 5) {
                EXPECT_EQ(sound.requests(), (std::vector<SoundRequest>{stop_effects, start_sound(1)}));
                EXPECT_EQ(u8(draw_path), 0);
                EXPECT_EQ(u8(other_screen_id), 2);
                EXPECT_EQ(u8(sub_screen_id), 0);
                EXPECT_EQ(u8(flow_text_off), 0);
            }
        });
    EXPECT_EQ(u8(game_on), 0) << "the start screen's Start is another one";
}

TEST_F(AttractTask, WaitingShowsTheCreditOrFreePlayPrompts) {
    run(
        flow_attract_task, 6, [&](int f) { set_u8(options_applied, f >= 4 ? 1 : 0); },
        [&](int f) {
            if (f < 2) {
                return;
            }
            uint8_t expected = f >= 4 ? 2 : 0;
            EXPECT_EQ(u8(panels[0] + p_display), expected) << f;
            EXPECT_EQ(u8(panels[1] + p_display), expected) << f;
            EXPECT_EQ(u8(title_text), expected) << f;
            EXPECT_EQ(u8(draw_path), 1) << f;
        });
}

TEST_F(AttractTask, CoinsBringUpTheStartScreenWithoutAStartSound) {
    run(
        flow_attract_task, 5, [&](int f) { set_u8(coins(0), f >= 3 ? 1 : 0); },
        [&](int f) {
            if (f == 3) {
                EXPECT_EQ(sound.requests(), std::vector<SoundRequest>{stop_effects});
                EXPECT_EQ(u8(coin_sum), 1);
                EXPECT_EQ(u8(other_screen_id), 2);
                EXPECT_EQ(u8(draw_path), 0);
            }
        });
}

TEST_F(AttractTask, AStartScreenAlreadyUpIsLeftAsItIs) {
    set_u8(draw_path, 0);
    set_u8(other_screen_id, 3);
    set_u8(coins(0), 1);
    run(flow_attract_task, 4);
    EXPECT_EQ(u8(other_screen_id), 3);
    EXPECT_EQ(u8(sub_screen_id), 7);
    EXPECT_EQ(u8(flow_text_off), 1);
}

// One start, from the start screen already up (the wait ends on its first
// frame, frame 2), with Start pressed on frame 6 in the start loop.
struct StartCase {
    const char* name;
    uint8_t applied, switch_b_value, slot_mode, two_credit;
    uint8_t credits0, credits1;
    uint32_t pressed;
    bool starts;
    uint8_t joined_bits;
    uint32_t sound_side;
    uint8_t left0, left1;
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class AttractStart : public AttractTask, public testing::WithParamInterface<StartCase> {};

TEST_P(AttractStart, PaysAndStarts) {
    const StartCase& c = GetParam();
    set_u8(options_applied, c.applied);
    set_u8(switch_b, c.switch_b_value);
    set_u8(coin_slot_mode, c.slot_mode);
    set_u8(two_credit_start, c.two_credit);
    set_u8(credits(0), c.credits0);
    set_u8(credits(1), c.credits1);
    set_u8(draw_path, 0);
    set_u8(other_screen_id, 2);
    set_u8(match_rule, 5);
    run(
        flow_attract_task, 9,
        [&](int f) {
            press_start(f == 6 ? c.pressed : 0);
            if (f == 6) {
                sound.clear();
            }
        },
        [&](int f) {
            if (f != 6) {
                return;
            }
            if (!c.starts) {
                EXPECT_TRUE(sound.requests().empty());
                EXPECT_EQ(u8(game_on), 0);
                EXPECT_EQ(u8(joined), 0);
                return;
            }
            EXPECT_EQ(sound.requests(), (std::vector<SoundRequest>{stop_effects, start_sound(c.sound_side)}));
            EXPECT_EQ(u8(game_on), 1);
            EXPECT_EQ(u8(joined), c.joined_bits);
            EXPECT_EQ(u8(playing), c.joined_bits);
            EXPECT_EQ(u8(title_text), 8);
            EXPECT_EQ(u8(panels[0] + p_display), 9);
            EXPECT_EQ(u8(panels[1] + p_display), 9);
            EXPECT_EQ(u32(panel_player), (c.joined_bits & 1) != 0 ? player_1 : player_2);
            // The match set-up.
            EXPECT_EQ(u8(draw_path), 1);
            EXPECT_EQ(u8(other_screen_id), 0);
            EXPECT_EQ(u8(match_rule), 1);
            EXPECT_EQ(recomp::guest_read_u8(rdram(), player_1 + 5), (c.joined_bits & 1) != 0 ? 0 : 0x80);
            EXPECT_EQ(recomp::guest_read_u8(rdram(), player_2 + 5), (c.joined_bits & 2) != 0 ? 1 : 0x81);
        });
    EXPECT_EQ(u8(credits(0)), c.left0);
    EXPECT_EQ(u8(credits(1)), c.left1);
    // The game task ran the panels after the start.
    EXPECT_EQ(panel_runs.empty(), !c.starts);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, AttractStart,
    testing::Values(
        StartCase{"OneCredit", 0, 0, 0, 0, 1, 0, 1, true, 1, 0, 0, 0},
        StartCase{"BothStartsTheLeftSideAlone", 0, 0, 0, 0, 2, 0, 3, true, 1, 0, 1, 0},
        StartCase{"RightSidePaysFromRecordZero", 0, 0, 0, 0, 1, 4, 2, true, 2, 1, 0, 4},
        StartCase{"SwitchBLetsBothJoin", 0, 1, 0, 0, 3, 0, 2, true, 3, 1, 2, 0},
        StartCase{"SwitchBWithBothPressedOnePays", 0, 1, 0, 0, 3, 0, 3, true, 3, 0, 2, 0},
        StartCase{"OwnRecordOfEachSide", 0, 0, 1, 0, 1, 1, 2, true, 2, 1, 1, 0},
        StartCase{"OwnRecordWithoutCredit", 0, 0, 1, 0, 1, 0, 2, false, 0, 0, 1, 0},
        StartCase{"TwoCreditStartNeedsTwo", 0, 0, 0, 1, 1, 0, 1, false, 0, 0, 1, 0},
        StartCase{"TwoCreditStartTakesTwo", 0, 0, 0, 1, 3, 0, 1, true, 1, 0, 1, 0},
        StartCase{"NoCreditNoStart", 0, 0, 0, 0, 0, 0, 1, false, 0, 0, 0, 0},
        StartCase{"FreePlayTakesNothing", 1, 0, 0, 1, 0, 0, 2, true, 2, 1, 0, 0}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(AttractTask, TheStartLoopShowsWhetherAStartCanBePaid) {
    set_u8(draw_path, 0);
    set_u8(other_screen_id, 2);
    const struct {
        uint8_t two_credit, credits0;
        uint8_t title;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 1, 0}, {1, 2, 1}};
    run(
        flow_attract_task, 9,
        [&](int f) {
            if (f >= 5) {
                set_u8(two_credit_start, cases[f - 5].two_credit);
                set_u8(credits(0), cases[f - 5].credits0);
            }
        },
        [&](int f) {
            if (f >= 5) {
                EXPECT_EQ(u8(title_text), cases[f - 5].title) << f;
            }
        });
}

TEST_F(AttractTask, ARestartFromAnotherScreenGoesBackToWaitingWithoutClearingThePanels) {
    set_u8(draw_path, 0);
    set_u8(other_screen_id, 2);
    run(
        flow_attract_task, 9,
        [&](int f) {
            if (f == 7) {
                set_u8(flow_restart, 1);
                set_u8(panels[1] + p_state, 6);
                sound.clear();
            }
        },
        [&](int f) {
            if (f == 7) {
                EXPECT_EQ(u8(flow_restart), 0);
                EXPECT_TRUE(sound.requests().empty());
            }
            if (f == 8) {
                EXPECT_EQ(sound.requests(), std::vector<SoundRequest>{stop_effects}) << "the wait ends at once";
            }
        });
    EXPECT_EQ(u8(panels[1] + p_state), 6);
}

// A whole game: the start chains to the game task, which runs both panels
// once a frame, left first, until nobody plays, then waits for the game to
// end and chains back to the attract task, which starts over.
TEST_F(AttractTask, AGameChainsToTheGameTaskAndBack) {
    set_u8(draw_path, 0);
    set_u8(other_screen_id, 2);
    set_u8(options_applied, 1);
    run(
        flow_attract_task, 20,
        [&](int f) {
            press_start(f == 6 ? 1 : 0);
            if (f == 11) {
                set_u8(playing, 0);
            }
            if (f == 15) {
                set_u8(game_on, 0);
                set_u8(panels[0] + p_state, 0);
            }
        },
        [&](int f) {
            if (f >= 11 && f < 15) {
                EXPECT_EQ(u8(panels[0] + p_display), 4) << f;
                EXPECT_EQ(u8(panels[1] + p_display), 4) << f;
            }
            if (f == 16) {
                EXPECT_EQ(u8(panels[0] + p_display), 2) << "the attract task starts over";
                EXPECT_EQ(u32(panels[1] + p_player), player_2);
            }
        });
    EXPECT_EQ(panel_runs, (std::vector<std::string>{"8 left", "8 right", "9 left", "9 right", "10 left",
                                                    "10 right", "11 left", "11 right"}));
}

} // namespace
} // namespace zbc::test

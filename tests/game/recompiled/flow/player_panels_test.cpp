#include <cstdlib>

#include "death.h"
#include "flow_fixture.h"

namespace zbc::test {
namespace {

using namespace flow;

// Both panels wired to their players and run through the game's panel table,
// side 0 first, as the game task runs them once a frame. The ranking state
// stands in as a state that goes straight to game over.
class Panels : public FlowTest {
protected:
    Panels() {
        plant_panel_table();
        for (uint32_t side = 0; side < 2; side++) {
            mem.set_u8(panels[side] + p_side, (uint8_t)side);
            mem.set_u32(panels[side] + p_player, players[side]);
        }
        install_fake(panel_routines[3]).behaves([](uint8_t* rdram, recomp_context* ctx) {
            uint32_t record = (uint32_t)ctx->r4;
            recomp::guest_write_u8(rdram, record + p_state, 4);
            recomp::guest_write_u8(rdram, record + p_substate, 0);
        });
        set_u8(switch_a, 1);
        set_u8(switch_c, 1);
    }

    void run_panel(uint32_t side) { call(flow_panel_run, {panels[side]}); }
    void run_frame() {
        run_panel(0);
        run_panel(1);
    }
    void put(uint32_t side, uint8_t state, uint8_t substate = 0) {
        set_u8(panels[side] + p_state, state);
        set_u8(panels[side] + p_substate, substate);
    }
    uint8_t state(uint32_t side) { return u8(panels[side] + p_state); }
    uint8_t substate(uint32_t side) { return u8(panels[side] + p_substate); }
    uint8_t display(uint32_t side) { return u8(panels[side] + p_display); }
    int16_t count(uint32_t side) { return mem.s16(panels[side] + p_count); }
    int16_t ticks(uint32_t side) { return mem.s16(panels[side] + p_ticks); }
    void press(uint32_t side, uint16_t buttons) { mem.set_u16(pad_pressed(side), buttons); }
    void hold(uint32_t side, uint16_t buttons) { mem.set_u16(pad_held(side), buttons); }

    size_t requests_of(const SoundRequest& request) {
        return std::count(sound.requests().begin(), sound.requests().end(), request);
    }
};

const SoundRequest tick_sound_left{SoundRoutine::sound_play_side, 11, 0};

// A one-player game lost, offered a continue, and let run out.
TEST_F(Panels, ASoloLossWaitsForTheContinueScreenCountsDownAndEndsInGameOver) {
    set_u8(credits(0), 1);
    set_u8(joined, 1);
    set_u8(playing, 1);
    put(0, 1);
    put(1, 5);
    run_panel(0);
    EXPECT_EQ(state(0), 1) << "playing alone";
    EXPECT_EQ(display(0), 9);

    set_u8(joined, 0);
    run_panel(0);
    EXPECT_EQ(state(0), 11);
    EXPECT_EQ(count(0), 9);
    EXPECT_EQ(u8(countdown_shown), 9);
    EXPECT_EQ(u8(panel_hold), 2) << "the other side is held meanwhile";

    set_u8(screen_id, 6);
    run_panel(0);
    EXPECT_EQ(state(0), 11);
    EXPECT_EQ(display(0), 5);
    set_u8(screen_id, 7);
    run_panel(0);
    ASSERT_EQ(state(0), 2);
    ASSERT_EQ(substate(0), 0);

    run_panel(0);
    EXPECT_EQ(substate(0), 1);
    EXPECT_EQ(display(0), 3);
    EXPECT_EQ(u8(continue_side), 1);
    EXPECT_EQ(ticks(0), 180);

    // The first step finds the credit present and counts it in: the
    // countdown restarts at 10 and goes on to 9 with the tick.
    sound.clear();
    run_panel(0);
    EXPECT_EQ(count(0), 9);
    EXPECT_EQ(ticks(0), 180);
    EXPECT_EQ(u8(panels[0] + p_credit_mark), 10);
    EXPECT_EQ(requests_of(tick_sound_left), 1u);

    // 180 frames a step: 179 quiet frames, then 8.
    for (int i = 0; i < 179; i++) {
        run_panel(0);
    }
    EXPECT_EQ(count(0), 9);
    run_panel(0);
    EXPECT_EQ(count(0), 8);
    EXPECT_EQ(u8(countdown_shown), 8);

    // A coin restarts the countdown.
    set_u8(coins(0), 1);
    sound.clear();
    run_panel(0);
    EXPECT_EQ(count(0), 9);
    EXPECT_EQ(ticks(0), 180);
    EXPECT_EQ(requests_of(tick_sound_left), 1u);

    // A or B held halves a step; pressed, it ends the step at once.
    hold(0, button_b);
    for (int i = 0; i < 89; i++) {
        run_panel(0);
    }
    EXPECT_EQ(count(0), 9);
    run_panel(0);
    EXPECT_EQ(count(0), 8);
    hold(0, 0);
    run_panel(0);
    EXPECT_EQ(ticks(0), 179);
    press(0, button_a);
    run_panel(0);
    EXPECT_EQ(count(0), 7);
    EXPECT_EQ(ticks(0), 180);
    for (int step = 6; step >= 0; step--) {
        run_panel(0);
        EXPECT_EQ(count(0), step);
    }
    EXPECT_EQ(u8(countdown_over), 0);
    run_panel(0);
    EXPECT_EQ(state(0), 3) << "timed out: the ranking";
    EXPECT_EQ(count(0), 0);
    EXPECT_EQ(u8(countdown_shown), 0);
    EXPECT_EQ(u8(countdown_over), 1);
    EXPECT_EQ(u8(credits(0)), 1) << "no credit was taken";

    press(0, 0);
    run_panel(0);
    ASSERT_EQ(state(0), 4);
    set_u8(joined, 3);
    set_u8(playing, 3);
    run_panel(0);
    EXPECT_EQ(display(0), 4);
    EXPECT_EQ(count(0), 240);
    EXPECT_EQ(u8(joined), 2) << "the side bit leaves joined and playing";
    EXPECT_EQ(u8(playing), 2);
    for (int i = 0; i < 239; i++) {
        run_panel(0);
    }
    EXPECT_EQ(state(0), 4);
    run_panel(0);
    EXPECT_EQ(state(0), 0) << "after 240 frames of game over";
    EXPECT_EQ(u8(panels[0] + p_rejoined), 0);
}

TEST_F(Panels, StartDuringTheCountdownContinuesForACredit) {
    const struct {
        uint8_t applied, credits, expected_credits;
        bool continues;
    } cases[] = {{0, 2, 1, true}, {0, 0, 0, false}, {1, 0, 0, true}};
    for (const auto& c : cases) {
        set_u8(options_applied, c.applied);
        set_u8(two_credit_config, 1); // a continue costs one credit all the same
        set_u8(credits(0), c.credits);
        set_u8(joined, 0);
        set_u8(panel_hold, 2);
        put(0, 2, 1);
        mem.set_u16(panels[0] + p_ticks, 100);
        mem.set_u16(panels[0] + p_count, 5);
        set_u8(panels[0] + p_credit_mark, (uint8_t)(10 * c.credits));
        press(0, button_start);
        press(1, button_start);
        sound.clear();
        run_panel(0);
        if (c.continues) {
            EXPECT_EQ(state(0), 0);
            EXPECT_EQ(u8(panels[0] + p_rejoined), 1);
            EXPECT_EQ(u8(joined), 1);
            EXPECT_EQ(u8(panel_hold), 0) << "ANDed with the side bit";
            EXPECT_EQ(sound.requests(), (std::vector<SoundRequest>{{SoundRoutine::sound_stop_effects},
                                                                   {SoundRoutine::sound_play_side, 59, 1}}));
            // Back in play without a new match set-up.
            set_u8(match_rule, 9);
            run_panel(0);
            EXPECT_EQ(state(0), 1);
            EXPECT_EQ(u8(match_rule), 9);
        } else {
            EXPECT_EQ(state(0), 2);
            EXPECT_EQ(u8(joined), 0);
            EXPECT_EQ(ticks(0), 99);
        }
        EXPECT_EQ(u8(credits(0)), c.expected_credits);
        press(0, 0);
        press(1, 0);
    }
}

TEST_F(Panels, ANewcomerJoinsAOnePlayerGame) {
    set_u8(options_applied, 1);
    set_u8(joined, 1);
    set_u8(playing, 1);
    put(0, 1);
    put(1, 5);
    run_frame();
    EXPECT_EQ(state(1), 6) << "free play: ready at once";
    EXPECT_EQ(display(1), 2);
    press(1, button_start);
    run_frame();
    EXPECT_EQ(state(1), 0);
    EXPECT_EQ(u8(joined), 3);
    EXPECT_EQ(u8(playing), 3);
    press(1, 0);
    set_u8(wins_needed, 3);
    mem.set_u8(player_2 + 0x4E, 9);
    mem.set_u8(player_2 + 0x6D, 9);
    set_u8(banner_alpha, 0xFF);
    sound.clear();
    run_frame();
    EXPECT_EQ(state(0), 7) << "the side playing meets the newcomer";
    EXPECT_EQ(state(1), 7);
    EXPECT_EQ(u8(wins_needed), 1);
    EXPECT_EQ(mem.u8(player_2 + 0x4E), 1);
    EXPECT_EQ(mem.u8(player_2 + 0x6D), 0);
    EXPECT_EQ(u8(banner_alpha), 0);
    EXPECT_EQ(mem.f32(banner_scale), 1.5f);
    EXPECT_EQ(u8(scene_exit), 1);
    EXPECT_EQ(mem.u32(match_newcomer), player_2);
    EXPECT_EQ(sound.requests(), (std::vector<SoundRequest>{{SoundRoutine::sound_play_side, 6, 1}}));
}

TEST_F(Panels, ASideThatStartsAloneSetsUpTheMatch) {
    set_u8(joined, 2);
    set_u8(match_rule, 9);
    set_u8(draw_path, 0);
    put(1, 0);
    run_panel(1);
    EXPECT_EQ(state(1), 1);
    EXPECT_EQ(u8(match_rule), 1);
    EXPECT_EQ(u8(draw_path), 1);
    EXPECT_EQ(mem.u8(player_2), 1) << "player 2 joined";
    EXPECT_EQ(mem.u8(player_2 + 5), 1) << "controlled by its person";
    EXPECT_EQ(mem.u8(player_1 + 5), 0x80);
}

TEST_F(Panels, WithBannerOffBothSidesShareOneCountdownAndAContinueBringsThePartnerBack) {
    set_u8(banner_off, 1);
    set_u8(credits(0), 1);
    set_u8(joined, 3);
    set_u8(playing, 3);
    put(0, 7);
    put(1, 7);
    run_frame();
    EXPECT_EQ(state(0), 7);
    set_u8(joined, 2); // side 0 lost
    run_frame();
    EXPECT_EQ(state(0), 2);
    EXPECT_EQ(u8(panels[0] + p_continue_flag), 0);
    EXPECT_EQ(state(1), 11) << "the partner waits for the continue screen";
    set_u8(joined, 0); // and then side 1 too
    set_u8(screen_id, 7);
    run_frame();
    EXPECT_EQ(state(1), 2);
    for (int i = 0; i < 200; i++) {
        run_frame();
        ASSERT_EQ(count(0), count(1)) << i;
        ASSERT_LE(std::abs(ticks(0) - ticks(1)), 1) << i;
    }
    EXPECT_EQ(count(0), 8);
    set_u8(credits(0), 0);
    press(0, button_start);
    run_panel(0);
    EXPECT_EQ(state(0), 2) << "no credit: Start does nothing";
    set_u8(credits(0), 1);
    run_panel(0);
    press(0, 0);
    EXPECT_EQ(state(0), 0);
    EXPECT_EQ(u8(credits(0)), 0);
    EXPECT_EQ(u8(joined), 1);
    run_panel(1);
    EXPECT_EQ(state(1), 7) << "the partner comes back";
    EXPECT_EQ(u8(joined), 3);
    EXPECT_EQ(u8(panels[1] + p_rejoined), 1);
    EXPECT_EQ(u8(credits(0)), 0) << "without paying";
}

TEST_F(Panels, WithBannerOffATimedOutSharedCountdownEndsBothInGameOver) {
    set_u8(banner_off, 1);
    set_u8(options_applied, 1);
    put(0, 2, 1);
    put(1, 2, 1);
    for (uint32_t side = 0; side < 2; side++) {
        mem.set_u16(panels[side] + p_count, 0);
        mem.set_u16(panels[side] + p_ticks, 1);
    }
    run_panel(0);
    EXPECT_EQ(state(0), 4) << "not the ranking";
    EXPECT_EQ(count(1), 0);
    EXPECT_EQ(ticks(1), 0);
    press(1, button_start);
    run_panel(1);
    EXPECT_EQ(state(1), 4) << "Start is no longer taken once the shared countdown is over";
    EXPECT_EQ(u8(joined), 0);
}

TEST_F(Panels, WithSwitchAOffASideWaitsWhileTheOtherPlays) {
    set_u8(switch_a, 0);
    set_u8(playing, 1);
    const uint8_t waiting_states[] = {5, 6, 2};
    for (uint8_t waiting : waiting_states) {
        put(1, waiting, 1);
        run_panel(1);
        EXPECT_EQ(state(1), 9) << (int)waiting;
        run_panel(1);
        EXPECT_EQ(display(1), 10);
        EXPECT_EQ(state(1), 9);
        set_u8(playing, 0);
        run_panel(1);
        EXPECT_EQ(state(1), 5) << "back once the other side stops";
        set_u8(playing, 1);
    }
    set_u8(banner_off, 1);
    put(1, 2, 1);
    run_panel(1);
    EXPECT_NE(state(1), 9) << "a shared countdown is not held";
}

TEST_F(Panels, TheWaitingStatesCommonChecksInTheirOrder) {
    const struct {
        uint8_t state, end_hold, hold;
        uint8_t expected_state, expected_substate;
    } cases[] = {
        {5, 1, 2, 8, 1}, {6, 1, 0, 8, 1}, {2, 1, 0, 8, 1},
        {5, 0, 2, 10, 3}, {6, 0, 2, 10, 3}, {2, 0, 2, 10, 3},
    };
    for (const auto& c : cases) {
        put(1, c.state, 3);
        set_u8(panels[1] + p_display, 7);
        set_u8(flow_end_hold, c.end_hold);
        set_u8(panel_hold, c.hold);
        run_panel(1);
        EXPECT_EQ(state(1), c.expected_state) << (int)c.state;
        EXPECT_EQ(substate(1), c.expected_substate) << (int)c.state;
        if (c.expected_state == 10) {
            EXPECT_EQ(u8(panels[1] + p_saved_state), c.state);
            EXPECT_EQ(u8(panels[1] + p_saved_display), 7);
        }
    }
    // Released, the held panel returns where it was, with its display.
    set_u8(panel_hold, 0);
    set_u8(players_hold, 2);
    run_panel(1);
    EXPECT_EQ(state(1), 10);
    EXPECT_EQ(display(1), 5);
    set_u8(players_hold, 0);
    run_panel(1);
    EXPECT_EQ(state(1), 2);
    EXPECT_EQ(substate(1), 3);
    EXPECT_EQ(display(1), 7);
}

TEST_F(Panels, AGameThatEndsWhileHeldResumesOnlyWhenReleased) {
    set_u8(joined, 1);
    put(0, 4, 1);
    mem.set_u16(panels[0] + p_count, 1);
    set_u8(players_hold, 3);
    run_panel(0);
    EXPECT_EQ(state(0), 10);
    EXPECT_EQ(u8(panels[0] + p_saved_state), 0);
    EXPECT_EQ(u8(panels[0] + p_saved_display), 5);
    run_panel(0);
    EXPECT_EQ(state(0), 10);
    set_u8(players_hold, 0);
    run_panel(0);
    EXPECT_EQ(state(0), 0);
    run_panel(0);
    EXPECT_EQ(state(0), 1) << "joined: it plays again";
}

TEST_F(Panels, ReadyNeedsEnoughCreditAndStartTakesIt) {
    const struct {
        uint8_t two_credit, slot_mode, credits0, credits1;
        bool starts;
        uint8_t left0, left1;
    } cases[] = {
        {0, 0, 1, 5, true, 0, 5},  {1, 0, 1, 5, false, 1, 5}, {1, 0, 3, 5, true, 1, 5},
        {0, 1, 0, 1, true, 0, 0},  {0, 1, 1, 0, false, 1, 0},
    };
    for (const auto& c : cases) {
        set_u8(two_credit_config, c.two_credit);
        set_u8(coin_slot_mode, c.slot_mode);
        set_u8(credits(0), c.credits0);
        set_u8(credits(1), c.credits1);
        set_u8(joined, 0);
        set_u8(playing, 0);
        put(1, 6);
        press(1, button_start);
        run_panel(1);
        EXPECT_EQ(state(1), c.starts ? 0 : 5) << (int)c.two_credit << (int)c.slot_mode;
        EXPECT_EQ(u8(joined), c.starts ? 2 : 0);
        EXPECT_EQ(u8(playing), c.starts ? 2 : 0);
        EXPECT_EQ(u8(credits(0)), c.left0);
        EXPECT_EQ(u8(credits(1)), c.left1);
        if (!c.starts) {
            run_panel(1);
            EXPECT_EQ(state(1), 5);
            EXPECT_EQ(display(1), 0);
        }
    }
}

TEST_F(Panels, TheMenuModeHoldsWaitingPanels) {
    set_u8(menu_mode_flag, 1);
    put(0, 5);
    set_u8(panels[0] + p_display, 2);
    run_panel(0);
    EXPECT_EQ(state(0), 12);
    run_panel(0);
    EXPECT_EQ(display(0), 5);
    EXPECT_EQ(state(0), 12);
    set_u8(menu_mode_flag, 0);
    run_panel(0);
    EXPECT_EQ(state(0), 5);
    EXPECT_EQ(display(0), 2);
}

TEST_F(Panels, VersusLossesAndPartnersLeaving) {
    const struct {
        uint8_t joined_bits, switch_c_value, switch_b_value, banner;
        uint8_t expected;
    } cases[] = {
        {2, 1, 0, 0, 2}, {2, 0, 0, 0, 4},  // this side lost
        {3, 1, 0, 0, 7},                   // both play on
        {1, 1, 1, 1, 11}, {1, 1, 0, 0, 1}, {1, 0, 1, 0, 4}, // the partner left
    };
    for (const auto& c : cases) {
        set_u8(joined, c.joined_bits);
        set_u8(switch_c, c.switch_c_value);
        set_u8(switch_b, c.switch_b_value);
        set_u8(banner_off, c.banner);
        put(0, 7);
        run_panel(0);
        EXPECT_EQ(state(0), c.expected) << (int)c.joined_bits << (int)c.switch_c_value << (int)c.switch_b_value;
        EXPECT_EQ(display(0), 9);
        if (c.expected == 2) {
            EXPECT_EQ(u8(panels[0] + p_continue_flag), 1);
            EXPECT_EQ(count(0), 9);
        }
    }
}

TEST_F(Panels, SoloEndsByTheFlowHoldOrTheSettings) {
    const struct {
        uint8_t joined_bits, end_hold, menu, fixed, switch_c_value;
        uint8_t expected;
    } cases[] = {
        {1, 1, 0, 0, 1, 3}, {3, 0, 0, 0, 1, 7}, {0, 0, 1, 1, 1, 3},
        {0, 0, 0, 1, 1, 4}, {0, 0, 0, 0, 0, 3}, {0, 0, 0, 0, 1, 11},
    };
    for (const auto& c : cases) {
        set_u8(joined, c.joined_bits);
        set_u8(flow_end_hold, c.end_hold);
        set_u8(menu_mode_flag, c.menu);
        set_u8(panel_player_fixed, c.fixed);
        set_u8(switch_c, c.switch_c_value);
        put(0, 1);
        run_panel(0);
        EXPECT_EQ(state(0), c.expected) << (int)c.joined_bits << (int)c.end_hold << (int)c.menu << (int)c.fixed;
    }
}

TEST_F(Panels, WaitEndAndHeldContinues) {
    put(0, 8, 1);
    set_u8(flow_end_hold, 1);
    run_panel(0);
    EXPECT_EQ(state(0), 8);
    EXPECT_EQ(display(0), 5);
    set_u8(flow_end_hold, 0);
    run_panel(0);
    EXPECT_EQ(state(0), 4);
    EXPECT_EQ(substate(0), 0);

    // A held continue of a lost versus game ends at the result screen or
    // without the side in the game; with the player fixed, at once.
    const struct {
        uint8_t continue_flag, screen, joined_bits, fixed;
        uint8_t expected;
    } cases[] = {
        {1, 11, 1, 0, 4}, {1, 3, 0, 0, 4}, {1, 3, 1, 0, 2}, {0, 11, 0, 0, 2}, {0, 3, 1, 1, 4},
    };
    for (const auto& c : cases) {
        put(0, 10);
        set_u8(panels[0] + p_saved_state, 2);
        set_u8(panels[0] + p_continue_flag, c.continue_flag);
        set_u8(screen_id, c.screen);
        set_u8(joined, c.joined_bits);
        set_u8(panel_player_fixed, c.fixed);
        run_panel(0);
        EXPECT_EQ(state(0), c.expected) << (int)c.continue_flag << " " << (int)c.screen << " " << (int)c.joined_bits;
    }
}

TEST_F(Panels, CreditIndexFollowsTheSlotMode) {
    set_u8(coin_slot_mode, 1);
    EXPECT_EQ(v0(call(panel_credit_index, {panels[1]})), 1u);
    set_u8(coin_slot_mode, 2);
    EXPECT_EQ(v0(call(panel_credit_index, {panels[1]})), 0u);
}

// The state byte indexes the game's table unchecked: a state past the table
// reaches the function lookup, which stops the program by address.
TEST_F(Panels, AStatePastTheTableStopsAtTheFunctionLookup) {
    mem.set_u32(panel_state_table + 4 * 13, 0x80123450);
    put(0, 13);
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            run_panel(0);
        },
        ::testing::ExitedWithCode(1), exact_message("Failed to find function at 0x80123450\n"));
}

} // namespace
} // namespace zbc::test

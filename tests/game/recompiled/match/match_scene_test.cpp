#include <string>

#include "death.h"
#include "hle_replay.h"
#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t match_init = 0x80009860, match_setup = 0x80009E6C;
constexpr uint32_t match_opening_phase = 0x8000A1A4, match_play_phase = 0x8000A2B8;
constexpr uint32_t next_match_screen = 0x80008BE0, match_round_setup = 0x80008A1C;
constexpr uint32_t select_screen_15 = 0x80008CC4, scene_leave_step = 0x80008CDC;
constexpr uint32_t pause_start_check = 0x80008D38, pause_end_check = 0x80008EAC;

constexpr uint32_t music_set_volume = 0x80006A78;
constexpr uint32_t rand_state = 0x800CCB30;
constexpr uint32_t rare_roll_flag = 0x801D7BAA, shared_next_kind = 0x801D7B7C, match_started = 0x801D7B96;
constexpr uint32_t pause_owner = 0x801D7B99, wipe_active = 0x801D7B8D, match_counter = 0x801D7B84;
constexpr uint32_t match_objects = 0x801D7BD0, fx_objects = 0x801D55A0, trails = 0x801CD3B0;

// Pad halfwords of the two sides, in test-owned memory.
constexpr uint32_t pads[2][2] = {{0x80380000, 0x80380010}, {0x80380020, 0x80380030}};

uint32_t next_draw(uint32_t& state) {
    state = state * 1103515245u + 12345u;
    return ((state + 1) >> 16) & 0x7FFF;
}

class MatchScene : public MatchTest {
protected:
    FakeFunction& sounds = install_entry_fake(sound_play_side);
    FakeFunction& fade_out = install_entry_fake(music_fade_out_fast);
    FakeFunction& volume = install_entry_fake(music_set_volume);

    MatchScene() {
        plant_speed_table();
        const uint32_t records[2] = {player_1, player_2};
        for (uint32_t i = 0; i < 2; i++) {
            mem.set_u32(records[i] + 0xB4, pads[i][0]);
            mem.set_u32(records[i] + 0xB8, pads[i][1]);
            mem.set_u32(records[i] + 0xD0, records[1 - i]);
            mem.set_u8(records[i] + 0x05, (uint8_t)i);
        }
    }
    void wipe_about_to_close() {
        mem.set_f32(0x80086D58, 160.0f);
        mem.set_f32(0x80086D5C, 160.0f);
        mem.set_f32(wipe_top, 120.0f);
        mem.set_f32(0x80086D64, 120.0f);
    }
    void wipe_open() {
        mem.set_f32(0x80086D58, -256.0f);
        mem.set_f32(0x80086D5C, 576.0f);
        mem.set_f32(wipe_top, -192.0f);
        mem.set_f32(0x80086D64, 432.0f);
    }
};

TEST_F(MatchScene, SetupClearsThePoolsButKeepsTheEffectObjectsSecondByte) {
    for (uint32_t i = 0; i < 24 * 104; i++) {
        mem.set_u8(match_objects + i, 0xE1);
    }
    for (uint32_t i = 0; i < 96 * 56; i++) {
        mem.set_u8(fx_objects + i, 0xE2);
    }
    for (uint32_t i = 0; i < 8 * 162; i++) {
        mem.set_u8(trails + i, 0xE3);
    }
    for (uint32_t k = 0; k < 2; k++) {
        mem.set_u16(pads[k][0], 0x1234);
        mem.set_u16(pads[k][1], 0x4321);
    }
    mem.set_u8(pause_flag, 3);
    mem.set_u8(pause_owner, 1);
    mem.set_u8(match_outcome, 9);
    mem.set_u8(badge_clock[2], 4);
    mem.set_u8(match_clock[3], 5);
    call(match_setup);
    for (uint32_t i = 0; i < 24; i++) {
        uint32_t o = match_objects + 104 * i;
        EXPECT_EQ(mem.u32(o), 0u) << i;
        EXPECT_EQ(mem.u8(o + 4), 0xE1) << i;
    }
    for (uint32_t i = 0; i < 96; i++) {
        uint32_t o = fx_objects + 56 * i;
        EXPECT_EQ(mem.u8(o), 0) << i;
        EXPECT_EQ(mem.u8(o + 1), 0xE2) << i;
        EXPECT_EQ(mem.u8(o + 2), 0) << i;
        EXPECT_EQ(mem.u8(o + 3), 0) << i;
        EXPECT_EQ(mem.u8(o + 4), 0xE2) << i;
    }
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(mem.u8(trails + 162 * i), 0) << i;
        EXPECT_EQ(mem.u8(trails + 162 * i + 1), 0xE3) << i;
    }
    EXPECT_EQ(mem.u8(screen_phase), 2);
    EXPECT_EQ(mem.u8(pause_flag), 0);
    EXPECT_EQ(mem.u8(pause_owner), 0);
    EXPECT_EQ(mem.u8(match_outcome), 0);
    EXPECT_EQ(mem.u8(match_started), 1);
    EXPECT_EQ(mem.u8(badge_clock[2]), 0);
    EXPECT_EQ(mem.u8(match_clock[3]), 0);
    EXPECT_EQ(mem.u32(player_1 + 0xB0), 0x801CE2E0u);
    EXPECT_EQ(mem.u32(player_2 + 0xB0), 0x801CD8C0u);
    EXPECT_EQ(mem.u32(player_1 + 0x110), 0x801BCB38u);
    EXPECT_EQ(mem.u32(player_2 + 0x110), 0x801D0E10u);
    for (uint32_t k = 0; k < 2; k++) {
        EXPECT_EQ(mem.u16(pads[k][0]), 0);
        EXPECT_EQ(mem.u16(pads[k][1]), 0);
    }
}

TEST_F(MatchScene, TheRareRollNeverComesTwoMatchesRunning) {
    uint32_t state = 99;
    mem.set_u32(rand_state, state);
    int rolls = 0;
    for (int match = 0; match < 400; match++) {
        bool before = mem.u8(rare_roll_flag) != 0;
        call(match_setup);
        uint32_t kind = next_draw(state) % 7;
        bool expected = false;
        if (!before) {
            expected = next_draw(state) % 32 == 0;
        }
        ASSERT_EQ(mem.u8(shared_next_kind), kind) << match;
        ASSERT_EQ(mem.u8(rare_roll_flag) != 0, expected) << match;
        ASSERT_FALSE(before && expected);
        rolls += expected;
        // field_reset draws too: follow the generator from memory.
        state = mem.u32(rand_state);
    }
    EXPECT_GT(rolls, 0);
}

TEST_F(MatchScene, TheOpeningVariants) {
    const struct {
        uint8_t pad1, pad2, stage, special;
        bool wipe_open;
        uint8_t white;
    } cases[] = {
        {1, 1, 6, 0, false, 0},  // both pads: always the closed wipe
        {0, 1, 6, 0, true, 255}, // stage 6 without the special flag: open under a full white fade
        {1, 0, 6, 2, true, 255},
        {0, 0, 6, 1, false, 0},
        {0, 0, 5, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pad1) + std::to_string(c.pad2) + " stage " + std::to_string(c.stage) +
                     " special " + std::to_string(c.special));
        mem.set_u8(player_1, c.pad1);
        mem.set_u8(player_2, c.pad2);
        mem.set_u8(match_stage, c.stage);
        mem.set_u8(menu_special_flag, c.special);
        mem.set_u8(white_level, 77);
        mem.set_u8(black_level, 66);
        if (c.wipe_open) {
            wipe_about_to_close();
        } else {
            wipe_open();
        }
        call(match_setup);
        EXPECT_EQ(mem.f32(wipe_top), c.wipe_open ? -192.0f : 120.0f);
        EXPECT_EQ(mem.u8(white_level), c.white);
        EXPECT_EQ(mem.u8(black_level), 0);
    }
}

TEST_F(MatchScene, TheOpeningPhaseGoesToPlayOrDemoPlay) {
    const struct {
        uint8_t pad1, pad2, stage, special, demo;
        bool wipe_open;
        uint8_t white;
        uint8_t phase, wipe_flag;
    } cases[] = {
        {1, 1, 3, 0, 0, true, 200, 3, 0},  // both pads: the wipe decides
        {1, 1, 3, 0, 0, false, 0, 2, 0},   // still closed
        {1, 1, 7, 0, 1, true, 0, 4, 0},    // both pads never set the wipe flag
        {0, 1, 6, 0, 0, false, 0, 3, 0},   // stage 6: the white fade decides
        {0, 1, 6, 0, 0, true, 200, 2, 0},
        {0, 1, 6, 1, 0, true, 200, 3, 0},  // with the special flag: the wipe
        {0, 1, 6, 1, 0, false, 0, 2, 0},
        {0, 0, 7, 0, 1, true, 0, 4, 3},    // demo: wipe flag set, demo play
        {0, 0, 7, 0, 1, false, 0, 2, 0},
        {1, 0, 2, 0, 0, true, 0, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        mem.set_u8(player_1, c.pad1);
        mem.set_u8(player_2, c.pad2);
        mem.set_u8(match_stage, c.stage);
        mem.set_u8(menu_special_flag, c.special);
        mem.set_u8(demo_match_flag, c.demo);
        mem.set_u8(white_level, c.white);
        mem.set_u8(wipe_active, 0);
        mem.set_u8(screen_phase, 2);
        mem.set_u8(screen_step, 9);
        if (c.wipe_open) {
            wipe_open();
        } else {
            mem.set_f32(0x80086D58, 160.0f);
            mem.set_f32(0x80086D5C, 160.0f);
            mem.set_f32(wipe_top, 120.0f);
            mem.set_f32(0x80086D64, 120.0f);
        }
        call(match_opening_phase);
        EXPECT_EQ(mem.u8(screen_phase), c.phase);
        EXPECT_EQ(mem.u8(screen_step), c.phase == 3 ? 0 : 9);
        if (c.phase != 2) { // a moving wipe keeps its own state in the byte
            EXPECT_EQ(mem.u8(wipe_active), c.wipe_flag);
        }
    }
}

TEST_F(MatchScene, ThePlayPhaseRunsTheStepUnlessTheSceneIsLeft) {
    FakeFunction& step = install_fake(routine(3));
    mem.set_u32(0x8007F194 + 4 * 2, routine(3));
    mem.set_u8(screen_step, 2);
    mem.set_u8(screen_phase, 3);
    call(match_play_phase);
    EXPECT_EQ(step.call_count(), 1u);
    mem.set_u8(scene_exit_flag, 1);
    call(match_play_phase);
    EXPECT_EQ(step.call_count(), 1u);
    EXPECT_EQ(mem.u8(screen_phase), 7);
}

TEST_F(MatchScene, NextMatchScreenWaitsSixtyFramesOrOne) {
    const struct {
        uint8_t option, mode_flag;
        int wait;
    } cases[] = {{0, 0, 60}, {1, 0, 1}, {0, 1, 1}, {2, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        mem.set_u8(0x801D2081, c.option);
        mem.set_u8(match_mode_flag, c.mode_flag);
        mem.set_u8(screen_id, 8);
        mem.set_u8(screen_phase, 0);
        mem.set_u8(scene_exit_flag, 1);
        mem.set_u32(reference_player, player_2);
        mem.set_u8(player_2 + 0x48, 5);
        mem.set_u8(player_2 + 0x53, 6);
        mem.set_u8(match_counter, 0x84);
        wipe_open();
        size_t fades = fade_out.call_count();
        int frames = 0;
        while (mem.u8(screen_phase) == 0 && frames < 100) {
            call(next_match_screen);
            frames++;
        }
        EXPECT_EQ(fade_out.call_count(), fades + 1);
        EXPECT_EQ(mem.u8(match_counter), 0x85); // the round was set up once
        EXPECT_EQ(mem.u16(screen_countdown), c.wait);
        for (int i = 1; i < c.wait; i++) {
            call(next_match_screen);
        }
        EXPECT_EQ(mem.u8(screen_id), 8);
        EXPECT_EQ(mem.u8(player_2 + 0x48), 5);
        call(next_match_screen);
        EXPECT_EQ(mem.u8(screen_id), 10);
        EXPECT_EQ(mem.u8(screen_phase), 0);
        EXPECT_EQ(mem.u8(scene_exit_flag), 0);
        EXPECT_EQ(mem.u8(player_2 + 0x48), 0);
        EXPECT_EQ(mem.u8(player_2 + 0x53), 0);
    }
}

TEST_F(MatchScene, NextMatchScreenRefusesAMissingReferencePlayer) {
    mem.set_u8(screen_phase, 1);
    mem.set_u16(screen_countdown, 1);
    mem.set_u32(reference_player, 0);
    EXPECT_DEATH(call(next_match_screen), "next_match_screen");
}

TEST_F(MatchScene, RoundSetupChangesPerSide) {
    mem.set_u8(player_1 + 0x05, 0x80); // computer on the left
    mem.set_u8(player_2 + 0x05, 0x01);
    mem.set_u8(player_1, 0);
    const uint32_t records[2] = {player_1, player_2};
    for (uint32_t i = 0; i < 2; i++) {
        mem.set_u8(records[i] + 0x64, (uint8_t)(5 + i));
        mem.set_u8(records[i] + 0x65, 9);
        mem.set_u8(records[i] + 0x74, (uint8_t)(3 + 4 * i));
        mem.set_u32(records[i] + 0x104, 1000 + i);
        mem.set_u32(records[i] + 0x108, 7);
    }
    mem.set_u8(match_outcome, 4);
    mem.set_u8(match_counter, 0x81);
    call(match_round_setup);
    EXPECT_EQ(mem.u8(match_outcome), 0);
    EXPECT_EQ(mem.u8(match_counter), 0x82);
    // Computer side: both steps 2, score kept.
    EXPECT_EQ(mem.u8(player_1 + 0x64), 2);
    EXPECT_EQ(mem.u8(player_1 + 0x65), 2);
    EXPECT_EQ(mem.u32(player_1 + 0x108), 7u);
    // Human side: the old step moves to +0x65, the score is kept as the match's start.
    EXPECT_EQ(mem.u8(player_2 + 0x64), 2);
    EXPECT_EQ(mem.u8(player_2 + 0x65), 6);
    EXPECT_EQ(mem.u32(player_2 + 0x108), 1001u);
    for (uint32_t i = 0; i < 2; i++) {
        uint8_t level = mem.u8(records[i] + 0x74);
        EXPECT_EQ(mem.u8(records[i] + 0x66), mem.u8(0x8007C66A + 11 * level)) << i;
        EXPECT_EQ(mem.u8(records[i]), 1) << i;
        EXPECT_EQ(mem.u8(records[i] + 0x05) & 0x80, 0) << i;
    }
    ASSERT_EQ(sounds.call_count(), 2u);
    EXPECT_EQ(sounds.calls()[0].a0, 54u);
    EXPECT_EQ(sounds.calls()[0].a1, 0u);
    EXPECT_EQ(sounds.calls()[1].a1, 1u);
}

TEST_F(MatchScene, SceneLeaveStepKeepsReturningOneAfterTheSwitch) {
    mem.set_u8(screen_id, 12);
    mem.set_u8(screen_phase, 4);
    wipe_about_to_close();
    EXPECT_EQ(v0(call(scene_leave_step)), 0u);
    EXPECT_EQ(mem.f32(wipe_top), 120.0f); // nothing moved
    mem.set_u8(scene_exit_flag, 1);
    wipe_open();
    EXPECT_EQ(v0(call(scene_leave_step)), 1u);
    EXPECT_EQ(mem.u8(screen_id), 12);
    wipe_about_to_close();
    mem.set_u8(white_level, 40);
    EXPECT_EQ(v0(call(scene_leave_step)), 1u);
    EXPECT_EQ(mem.u8(screen_id), 5);
    EXPECT_EQ(mem.u8(screen_phase), 0);
    EXPECT_EQ(mem.u8(white_level), 0);
    mem.set_u8(screen_phase, 3);
    EXPECT_EQ(v0(call(scene_leave_step)), 1u);
    EXPECT_EQ(v0(call(scene_leave_step)), 1u);
    mem.set_u8(scene_exit_flag, 0);
    EXPECT_EQ(v0(call(scene_leave_step)), 0u);
}

TEST_F(MatchScene, SelectScreen15) {
    mem.set_u8(screen_phase, 3);
    EXPECT_EQ(v0(call(select_screen_15)), 15u);
    EXPECT_EQ(mem.u8(screen_id), 15);
    EXPECT_EQ(mem.u8(screen_phase), 0);
}

class PauseChecks : public MatchScene {
protected:
    PauseChecks() {
        mem.set_u8(game_active, 1);
        for (uint32_t p : {player_1, player_2}) {
            mem.set_u8(p, 1);
            mem.set_u8(p + 0x01, 1);
            mem.set_u8(p + 0x6A, 9);
        }
    }
    void press_start(uint32_t side, bool pressed = true) { mem.set_u16(pads[side][0], pressed ? 0x1000 : 0xEFFF); }
};

TEST_F(PauseChecks, StartPausesOnlyWhenEveryConditionHolds) {
    const struct {
        const char* what;
        uint32_t at;
        uint8_t value;
    } blockers[] = {
        {"game not active", game_active, 0},
        {"scene exit", scene_exit_flag, 1},
        {"not playing", player_1 + 0x01, 2},
        {"no pad", player_1, 0},
    };
    for (const auto& b : blockers) {
        SCOPED_TRACE(b.what);
        uint8_t old = mem.u8(b.at);
        mem.set_u8(b.at, b.value);
        press_start(0);
        call(pause_start_check, {player_1});
        EXPECT_EQ(mem.u8(pause_flag), 0);
        mem.set_u8(b.at, old);
    }
    press_start(0, false);
    call(pause_start_check, {player_1});
    EXPECT_EQ(mem.u8(pause_flag), 0);
    EXPECT_EQ(volume.call_count(), 0u);
}

TEST_F(PauseChecks, OneSidePausesAloneOnlyBetweenTwoPeople) {
    const struct {
        uint8_t mode1, mode2, side2;
        uint8_t flag;
    } cases[] = {
        {2, 2, 0x01, 2},  // two people: side 1 alone
        {2, 2, 0x81, 3},  // a computer on the right: the whole match
        {2, 1, 0x01, 3},
        {0, 0, 0x01, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        mem.set_u8(player_1 + 0x5A, c.mode1);
        mem.set_u8(player_2 + 0x5A, c.mode2);
        mem.set_u8(player_2 + 0x05, c.side2);
        mem.set_u8(pause_flag, 0);
        mem.set_u8(pause_owner, 0);
        mem.set_u8(wipe_active, 0);
        press_start(1);
        size_t sound_calls = sounds.call_count();
        call(pause_start_check, {player_2});
        EXPECT_EQ(mem.u8(pause_flag), c.flag);
        EXPECT_EQ(mem.u8(pause_owner), 2);
        EXPECT_EQ(mem.u8(wipe_active), 3);
        EXPECT_EQ(mem.u8(0x801D2088), 5);
        EXPECT_EQ(mem.u8(0x801D2089), 5);
        EXPECT_EQ(mem.u8(player_1 + 0x6A), 0);
        EXPECT_EQ(mem.u8(player_2 + 0x6A), 0);
        EXPECT_EQ(volume.calls().back().a0, 2u);
        ASSERT_EQ(sounds.call_count(), sound_calls + 3);
        EXPECT_EQ(sounds.calls()[sound_calls].a0, 23u);
        EXPECT_EQ(sounds.calls()[sound_calls].a1, 1u);
        EXPECT_EQ(sounds.calls()[sound_calls + 1].a0, 54u);
        EXPECT_EQ(sounds.calls()[sound_calls + 1].a1, 1u);
        EXPECT_EQ(sounds.calls()[sound_calls + 2].a0, 54u);
        EXPECT_EQ(sounds.calls()[sound_calls + 2].a1, 0u);

        // Only the owner ends it, with Start again.
        press_start(0);
        call(pause_end_check, {player_1});
        EXPECT_EQ(mem.u8(pause_flag), c.flag);
        press_start(1, false);
        call(pause_end_check, {player_2});
        EXPECT_EQ(mem.u8(pause_flag), c.flag);
        press_start(1);
        call(pause_end_check, {player_2});
        EXPECT_EQ(mem.u8(pause_flag), 0);
        EXPECT_EQ(mem.u8(pause_owner), 0);
        EXPECT_EQ(mem.u8(wipe_active), 0);
        EXPECT_EQ(volume.calls().back().a0, 1u);
    }
}

TEST_F(PauseChecks, TheDemoMatchLeavesTheWipeFlag) {
    mem.set_u8(demo_match_flag, 1);
    mem.set_u8(wipe_active, 7);
    press_start(0);
    call(pause_start_check, {player_1});
    EXPECT_EQ(mem.u8(pause_flag), 3);
    EXPECT_EQ(mem.u8(wipe_active), 7);
    call(pause_end_check, {player_1});
    EXPECT_EQ(mem.u8(pause_flag), 0);
    EXPECT_EQ(mem.u8(wipe_active), 7);
}

TEST_F(PauseChecks, TwoPeopleKeepTheirOwnPauses) {
    for (uint32_t p : {player_1, player_2}) {
        mem.set_u8(p + 0x5A, 2);
    }
    press_start(0);
    press_start(1);
    call(pause_start_check, {player_1});
    call(pause_start_check, {player_2});
    EXPECT_EQ(mem.u8(pause_flag), 3);
    EXPECT_EQ(mem.u8(pause_owner), 3);
    call(pause_end_check, {player_1});
    EXPECT_EQ(mem.u8(pause_flag), 2);
    EXPECT_EQ(mem.u8(pause_owner), 2);
}

// A frame of the match screen with the real callees on an empty match.
class MatchFrame : public PauseChecks {
protected:
    FakeFunction& phase = install_fake(routine(5));
    FakeFunction& player_state = install_fake(routine(6));
    MatchFrame() {
        call(0x80009E6C); // match_setup: the players' fields
        mem.set_u32(0x8007F164 + 4 * 3, routine(5));
        // The players' state handlers (game data): one stand-in for every state.
        for (uint32_t state = 0; state < 16; state++) {
            mem.set_u32(0x80081554 + 4 * state, routine(6));
        }
        // The paused messages (game data): empty texts.
        for (uint32_t k = 0; k < 4; k++) {
            mem.set_u32(0x800813F8 + 4 * k, 0x80381000);
        }
        mem.set_u8(screen_phase, 3);
        for (uint32_t p : {player_1, player_2}) {
            mem.set_u8(p + 0x01, 0);
        }
    }
    // Positions of a two-word command in the frame's display list.
    std::vector<size_t> find(uint32_t w0, uint32_t w1) {
        std::vector<size_t> at;
        std::vector<DisplayCommand> list = drawn();
        for (size_t i = 0; i < list.size(); i++) {
            if (list[i].w0 == w0 && list[i].w1 == w1) {
                at.push_back(i);
            }
        }
        return at;
    }
};

TEST_F(MatchFrame, TheRenderModeWordsComePerFieldAndTheStaticListsLast) {
    const uint32_t match_draw = 0x80008FA0;
    // The field edges and walls set the same render mode themselves.
    call(0x8001CA78); // players_draw_field_edges
    call(0x8001C87C); // players_draw_field_walls
    size_t edges_and_walls = find(0xB900031D, 0x0F0A4000).size();
    for (uint8_t variant : {0, 1, 2}) {
        SCOPED_TRACE(variant);
        mem.set_u32(dl_head, display_list);
        mem.set_u8(match_variant, variant);
        // Flat fields that are not shown: each side adds its render mode alone.
        for (uint32_t p : {player_1, player_2}) {
            mem.set_u8(p + 0x50, 2);
            mem.set_u8(p + 0x4A, 0);
        }
        call(match_draw);
        std::vector<size_t> modes = find(0xB900031D, 0x0F0A4000);
        std::vector<size_t> first = find(0x06000000, 0x800797B0), second = find(0x06000000, 0x800797A8);
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second[0], first[0] + 1);
        for (size_t at : modes) {
            EXPECT_LT(at, first[0]);
        }
        // The field overlay (drawn when player_update has left a field
        // unflattened) sets the mode once more itself.
        size_t expected = edges_and_walls + 2;
        for (uint32_t p : {player_1, player_2}) {
            if ((mem.u8(p + 0x50) & 2) == 0) {
                mem.set_u32(dl_head, display_list);
                call(0x800116CC, {p}); // player_draw_field_overlay
                expected += find(0xB900031D, 0x0F0A4000).size();
            }
        }
        EXPECT_EQ(modes.size(), variant == 2 ? 0u : expected);
    }
    EXPECT_EQ(phase.call_count(), 3u);
}

// The renderer's table of the 2D microcode reads every command of a match
// frame.
TEST_F(MatchFrame, TheFramesListDecodesWithTheRenderersTable) {
    mem.set_u32(dl_head, display_list);
    call(0x80008FA0); // match_draw
    const HLEReplay replay = replay_display_list(rdram(), display_list, mem.u32(dl_head));
    EXPECT_TRUE(replay.unknown.empty());
    EXPECT_GT(replay.commands, 20u);
}

TEST_F(MatchFrame, BothStartsInOneFrameOfAOnePadMatchPauseOnlyForPlayerOne) {
    for (uint32_t p : {player_1, player_2}) {
        mem.set_u8(p + 0x01, 1);
    }
    press_start(0);
    press_start(1);
    call(0x80008FA0);
    EXPECT_EQ(mem.u8(pause_flag), 3);
    EXPECT_EQ(mem.u8(pause_owner), 1);
    EXPECT_EQ(volume.call_count(), 1u);
}

TEST_F(MatchFrame, APausedSideOfTwoPeopleIsNotStepped) {
    for (uint32_t p : {player_1, player_2}) {
        mem.set_u8(p + 0x5A, 2);
        mem.set_u8(p + 0x01, 1);
    }
    mem.set_u8(pause_flag, 2);
    mem.set_u8(pause_owner, 2);
    call(0x80008FA0);
    ASSERT_EQ(player_state.call_count(), 1u);
    EXPECT_EQ(player_state.calls()[0].a0, player_1);
    EXPECT_EQ(mem.u8(pause_flag), 2);
    // Start on the paused side ends its pause before the players step.
    press_start(1);
    call(0x80008FA0);
    EXPECT_EQ(mem.u8(pause_flag), 0);
    EXPECT_EQ(mem.u8(pause_owner), 0);
    ASSERT_EQ(player_state.call_count(), 3u);
    EXPECT_EQ(player_state.calls()[2].a0, player_2);
}

} // namespace
} // namespace zbc::test

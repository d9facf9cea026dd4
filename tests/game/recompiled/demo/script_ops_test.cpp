// The handlers for input, timing, flow and presentation, each run by the
// machine from a script or called on a prepared player.
#include <gtest/gtest.h>

#include "demo_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace demo_layout;

class ScriptOps : public DemoTest {
protected:
    // The operands of the current instruction, as a fetch leaves them.
    void args(uint32_t p, uint8_t p0, uint8_t p1 = 0, uint8_t p2 = 0, uint8_t p3 = 0) {
        mem.set_u8(p + demo_arg, p0);
        mem.set_u8(p + demo_arg + 1, p1);
        mem.set_u8(p + demo_arg + 2, p2);
        mem.set_u8(p + demo_arg + 3, p3);
    }
    void set_op(uint32_t p, uint8_t value) { mem.set_u8(p + demo_op, value); }
};

TEST_F(ScriptOps, ATapOfCountOneAndPeriodOneActsAtOnce) {
    script(0, 0, {TAP, 2, 1, 1, NOP});
    running(player1, 0);
    step(player1); // fetch
    step(player1);
    EXPECT_EQ(held_pad(pads1), mem.u16(taps_left + 4));
    EXPECT_EQ(pressed_pad(pads1), mem.u16(taps_left + 4));
    EXPECT_EQ(op(player1), 0);
}

TEST_F(ScriptOps, TapsComeEveryPeriodFramesAndWaitWhilePlayIsFrozen) {
    script(1, 0, {TAP_AGAIN, 3, 3, 2});
    running(player2, 0);
    step(player2);
    std::string seen;
    for (int frame = 0; frame < 8; frame++) {
        if (frame == 2) {
            mem.set_u8(play_freeze, 1);
        }
        if (frame == 4) {
            mem.set_u8(play_freeze, 0);
        }
        step(player2);
        seen += held_pad(pads2) == mem.u16(taps_right + 6) ? 'T' : (held_pad(pads2) == 0 ? '.' : '?');
    }
    // Frames 2 and 3 frozen: no counting, then every second frame.
    EXPECT_EQ(seen, ".T...T.T");
    EXPECT_EQ(op(player2), 0);
}

TEST_F(ScriptOps, FreezeForOneFrameSetsAndClearsTheFreeze) {
    for (uint8_t frames : {1, 3}) {
        set_op(player1, FREEZE_FOR);
        args(player1, frames);
        int runs = 0;
        do {
            call(op_freeze_for, {player1});
            runs++;
            if (op(player1) != 0) {
                EXPECT_EQ(mem.u8(play_freeze), 1);
            }
        } while (op(player1) != 0 && runs < 300);
        EXPECT_EQ(runs, frames);
        EXPECT_EQ(mem.u8(play_freeze), 0);
    }
}

TEST_F(ScriptOps, TheCurtainTakes18FramesAndTheRevealCopiesRowsFor24) {
    script(0, 0, {CURTAIN, REVEAL, NOP});
    running(player1, 0);
    mem.set_u32(player1 + fall_countdown, 100);
    for (int32_t r = -6; r <= 17; r++) {
        for (int32_t c = 0; c < 10; c++) {
            mem.set_u8(cell(copy1, r, c), (uint8_t)(1 + (r + 6) % 7));
        }
    }
    step(player1); // fetch of the curtain
    step(player1); // the curtain itself: opcode 14 from the next frame
    EXPECT_EQ(op(player1), CURTAIN_STEP);
    EXPECT_EQ(mem.u8(play_freeze), 1);
    int curtain_frames = 0;
    while (op(player1) == CURTAIN_STEP && curtain_frames < 100) {
        step(player1);
        curtain_frames++;
        int32_t covered = 18 - curtain_frames;
        EXPECT_EQ(mem.u8(cell(field1, covered, 9)), 8);
        if (covered > 0) {
            EXPECT_EQ(mem.u8(cell(field1, covered - 1, 0)), 0);
        }
    }
    EXPECT_EQ(curtain_frames, 18);
    EXPECT_EQ(mem.u8(cell(field1, -1, 0)), 0);
    EXPECT_EQ(mem.u8(play_freeze), 1);

    step(player1); // fetch of the reveal
    step(player1);
    EXPECT_EQ(op(player1), REVEAL_STEP);
    int reveal_frames = 0;
    while (op(player1) == REVEAL_STEP && reveal_frames < 100) {
        step(player1);
        reveal_frames++;
    }
    EXPECT_EQ(reveal_frames, 24);
    EXPECT_EQ(mem.u8(play_freeze), 0);
    for (int32_t r = -6; r <= 17; r++) {
        EXPECT_EQ(mem.u8(cell(field1, r, 4)), mem.u8(cell(copy1, r, 4))) << r;
    }
    // The piece was held in every frame of both steps.
    EXPECT_EQ(mem.s32(player1 + fall_countdown), 100 + 18 + 24);
}

TEST_F(ScriptOps, ClockToMinuteGainsASecondPerFrame) {
    struct Case {
        uint8_t frames, seconds;
        int runs;
    } cases[] = {{0, 59, 1}, {10, 57, 3}, {200, 58, 3}};
    // 200 + 60 wraps to 4: that frame does not count.
    for (const Case& c : cases) {
        mem.set_u8(clock_frames, c.frames);
        mem.set_u8(demo_layout::clock_seconds, c.seconds);
        mem.set_u8(demo_layout::clock_minutes, 2);
        set_op(player1, 40);
        int runs = 0;
        while (op(player1) != 0 && runs < 100) {
            call(op_clock_to_minute, {player1});
            runs++;
        }
        EXPECT_EQ(runs, c.runs) << (int)c.frames;
        EXPECT_EQ(mem.u8(demo_layout::clock_minutes), 3);
        EXPECT_EQ(mem.u8(demo_layout::clock_seconds), 0);
        EXPECT_EQ(mem.u8(clock_frames), 0);
    }
}

TEST_F(ScriptOps, SetPartnerReleasesAnIdlePartner) {
    // The right side parks in an idle handler; the left side moves it on to
    // a force-next further down its script.
    script(1, 0, {IDLE, NOP, FORCE_NEXT, 9, IDLE});
    script(0, 0, {NOP, SET_PARTNER, 2, IDLE});
    running(player1, 0);
    running(player2, 0);
    for (int frame = 0; frame < 5; frame++) {
        step(player2);
        step(player1);
    }
    EXPECT_EQ(op(player2), FORCE_NEXT);
    EXPECT_EQ(pc(player2), 4);
    EXPECT_EQ(mem.u8(player2 + forced_next), 0);
    step(player2);
    EXPECT_EQ(mem.u8(player2 + forced_next), 9);
}

TEST_F(ScriptOps, WaitPartnerHoldsThePieceUntilThePartnerIsReady) {
    set_op(player1, WAIT_PARTNER);
    set_op(player2, IDLE);
    mem.set_u32(player1 + fall_countdown, 7);
    call(op_wait_partner, {player1});
    EXPECT_EQ(op(player1), WAIT_PARTNER);
    set_op(player2, READY);
    call(op_wait_partner, {player1});
    EXPECT_EQ(op(player1), 0);
    EXPECT_EQ(mem.u8(player1 + show_next), 1);
    EXPECT_EQ(mem.u8(player1 + piece_visible), 1);
    EXPECT_EQ(mem.s32(player1 + fall_countdown), 9);
}

TEST_F(ScriptOps, ACountedLoopRepeatsTheTapThreeTimes) {
    // loop = 3; tap; loop - 1; if loop == 0 skip the jump back; jump back.
    script(0, 0, {LOOP_SET, 3, TAP, 0, 1, 1, LOOP_DEC, JUMP_IF_LOOP, 0, 2, JUMP, (uint8_t)-10, WIN});
    running(player1, 0);
    int taps = 0;
    for (int frame = 0; frame < 40 && mem.u32(match_winner) == 0; frame++) {
        step(player1);
        taps += held_pad(pads1) != 0 ? 1 : 0;
    }
    EXPECT_EQ(taps, 3);
    EXPECT_EQ(mem.u32(match_winner), player1);
    EXPECT_EQ(mem.u8(screen_phase), 6);
}

struct JumpCase {
    uint32_t handler;
    uint32_t field;
    uint8_t value;
    bool taken;
};

TEST_F(ScriptOps, ConditionalJumpsMoveTheScriptPosition) {
    const JumpCase cases[] = {
        {op_jump_if_bonus, bonus_flag, 1, true},  {op_jump_if_bonus, bonus_flag, 0, false},
        {op_jump_if_streak, clear_streak, 2, true}, {op_jump_if_streak, clear_streak, 0, false},
    };
    for (const JumpCase& c : cases) {
        mem.set_u8(player1 + c.field, c.value);
        mem.set_u32(player1 + demo_pc, 20);
        args(player1, (uint8_t)-5);
        set_op(player1, 50);
        call(c.handler, {player1});
        EXPECT_EQ(pc(player1), c.taken ? 15 : 20);
        EXPECT_EQ(op(player1), 0);
        mem.set_u8(player1 + c.field, 0);
    }
    place_piece(player1, 0, 4, -2);
    for (int8_t row : {-2, -3}) {
        mem.set_u32(player1 + demo_pc, 20);
        args(player1, 4, (uint8_t)row, 6);
        call(op_jump_if_at, {player1});
        EXPECT_EQ(pc(player1), row == -2 ? 26 : 20);
    }
}

TEST_F(ScriptOps, WaitsFinishOnTheirEvents) {
    struct Case {
        uint32_t handler;
        uint32_t at;
        uint8_t value;
        bool done;
        bool holds;
    } cases[] = {
        {op_wait_msg_idle, demo_msg_status, 1, false, true}, {op_wait_msg_idle, demo_msg_status, 0, true, true},
        {op_wait_msg_done, demo_msg_status, 1, false, true}, {op_wait_msg_done, demo_msg_status, 2, true, true},
        {op_freeze_msg, demo_msg_status, 1, false, false},   {op_freeze_msg, demo_msg_status, 2, true, false},
        {op_wait_locked, player1 + lock_timer + 3, 1, false, false},
        {op_wait_locked, player1 + lock_timer + 3, 0, true, false},
        {op_wait_spawned, player1 + lock_timer + 3, 0, false, false},
        {op_wait_spawned, player1 + lock_timer + 3, 60, true, false},
        {op_drop_to_clear, player1 + clear_stage, 8, false, false},
        {op_drop_to_clear, player1 + clear_stage, 9, true, false},
    };
    for (const Case& c : cases) {
        mem.set_u8(c.at, c.value);
        mem.set_u32(player1 + fall_countdown, 50);
        set_op(player1, 60);
        call(c.handler, {player1});
        EXPECT_EQ(op(player1) == 0, c.done) << std::hex << c.handler << " " << (int)c.value;
        EXPECT_EQ(mem.s32(player1 + fall_countdown), c.holds ? 51 : 50) << std::hex << c.handler;
        mem.set_u8(c.at, 0);
    }
}

TEST_F(ScriptOps, WaitObjectHighLooksForAnActiveLowObjectOfThisPlayer) {
    auto object = [&](uint32_t n, uint8_t active, uint32_t owner, float height, int8_t kind_value) {
        uint32_t o = match_objects + 104 * n;
        mem.set_u8(o, active);
        mem.set_u32(o + 0x34, owner);
        mem.set_f32(o + 0x14, height);
        mem.set_u8(o + 5, (uint8_t)kind_value);
    };
    object(0, 0, player1, 50.0f, 2);
    object(1, 1, player2, 50.0f, 2);
    object(2, 1, player1, 120.0f, 2);
    object(3, 1, player1, 50.0f, 1);
    set_op(player1, 60);
    call(op_wait_object_high, {player1});
    EXPECT_EQ(op(player1), 60);
    object(23, 1, player1, 119.5f, 3);
    call(op_wait_object_high, {player1});
    EXPECT_EQ(op(player1), 0);

    set_op(player1, 60);
    call(op_wait_objects_gone, {player1});
    EXPECT_EQ(op(player1), 60);
    call(op_clear_objects, {player1});
    call(op_wait_objects_gone, {player1});
    EXPECT_EQ(op(player1), 0);
}

TEST_F(ScriptOps, TheMessageCreatesAPopupAndPicksItsFollowUp) {
    struct Case {
        int8_t follow;
        uint8_t next_op;
    } cases[] = {{0, 31}, {1, 32}, {2, 0}, {3, 60}};
    uint32_t slot = first_free_actor_p1;
    for (const Case& c : cases) {
        set_op(player1, 60);
        args(player1, (uint8_t)-7, (uint8_t)c.follow);
        call(op_message, {player1});
        EXPECT_EQ(op(player1), c.next_op);
        EXPECT_EQ(mem.u8(slot + 40), 1);
        EXPECT_EQ(mem.u8(slot + 41), 38);
        EXPECT_EQ(mem.s32(slot + 0x54), -7);
        slot += 112;
    }
}

TEST_F(ScriptOps, TheControllerCreatesFivePartsForTheMirroredSide) {
    FakeFunction& load = install_entry_fake(0x8001F45C);
    mem.set_u16(demo_attack_seq, 1);
    for (uint8_t mirror : {0, 1}) {
        mem.set_u8(demo_mirror, mirror);
        args(player1, 1);
        set_op(player1, 60);
        call(op_controller, {player1});
        EXPECT_EQ(op(player1), 0);
        for (uint32_t part = 0; part < 5; part++) {
            uint32_t a = first_free_actor_p1 + 112 * (part + 5 * mirror);
            EXPECT_EQ(mem.u8(a + 41), 39);
            EXPECT_EQ(mem.u32(a + 0x44), part);
            EXPECT_EQ(mem.u32(a + 0x50), mirror != 0 ? 0u : 1u);
        }
    }
    EXPECT_EQ(mem.u16(demo_attack_seq), 0);
    ASSERT_EQ(load.call_count(), 2u);
    EXPECT_EQ(load.calls()[0].a0, 3u);
}

TEST_F(ScriptOps, EffectsArePlacedAndMirrored) {
    constexpr uint32_t fx_objects = 0x801D55A0;
    struct Case {
        uint32_t handler;
        uint8_t mirror;
        float x;
        uint32_t owner;
        int32_t angle;
    } cases[] = {
        {op_effect, 0, 20.0f, 1, 90 * 131070 / 360},
        {op_effect, 1, 300.0f, 0, 90 * 131070 / 360},
        {op_effect_shifted, 0, 20.0f, 1, 90 * 131070 / 360},
        {op_effect_shifted, 1, -150.0f, 0, 90 * 131070 / 360 + 0x7FFF},
    };
    uint32_t e = fx_objects;
    for (const Case& c : cases) {
        mem.set_u8(demo_mirror, c.mirror);
        args(player1, 10, 33, 200, 90);
        set_op(player1, 60);
        call(c.handler, {player1});
        EXPECT_EQ(op(player1), 0);
        EXPECT_EQ(mem.u8(e), 1);
        EXPECT_EQ(mem.u8(e + 1), 0);
        EXPECT_EQ(mem.u8(e + 5), 1);
        EXPECT_EQ(mem.f32(e + 0x0C), c.x);
        EXPECT_EQ(mem.f32(e + 0x10), 66.0f);
        EXPECT_EQ(mem.u32(e + 0x18), c.owner);
        EXPECT_EQ(mem.s32(e + 0x1C), c.angle);
        EXPECT_EQ(mem.s32(e + 0x34), 400);
        e += 56;
    }
}

TEST_F(ScriptOps, SoundAndPieceHandlers) {
    args(player2, (uint8_t)-3);
    call(op_sound, {player2});
    ASSERT_EQ(sound.call_count(), 1u);
    EXPECT_EQ(sound.calls()[0].a0, (uint32_t)-3);
    EXPECT_EQ(sound.calls()[0].a1, 1u);

    call(op_show_piece, {player1});
    EXPECT_EQ(mem.u8(player1 + show_next), 1);
    EXPECT_EQ(mem.u8(player1 + piece_visible), 1);
    call(op_hide_piece, {player1});
    EXPECT_EQ(mem.u8(player1 + show_next), 0);
    EXPECT_EQ(mem.u8(player1 + piece_visible), 0);

    mem.set_u8(player1 + bonus_flag, 1);
    call(op_clear_bonus, {player1});
    EXPECT_EQ(mem.u8(player1 + bonus_flag), 0);
    call(op_attack_seq_one, {player1});
    EXPECT_EQ(mem.u16(demo_attack_seq), 1);

    mem.set_u32(player1 + ai_buttons, (uint32_t)-1);
    set_op(player1, DROP_TO_SPAWN);
    call(op_drop_to_spawn, {player1});
    EXPECT_EQ(held_pad(pads1), pad_down);
    EXPECT_EQ(op(player1), DROP_TO_SPAWN);
    mem.set_u32(player1 + ai_buttons, 0);
    call(op_drop_to_spawn, {player1});
    EXPECT_EQ(op(player1), 0);
}

TEST_F(ScriptOps, AKeptPadStaysUntilOverwritten) {
    script(0, 0, {TAP, 1, 1, 1, 13, IDLE});
    assign(13, op_keep_pad);
    running(player1, 0);
    mem.set_u8(player1 + demo_keep_pad, 1);
    for (int frame = 0; frame < 6; frame++) {
        step(player1);
    }
    EXPECT_EQ(held_pad(pads1), mem.u16(taps_left + 2));
    EXPECT_EQ(mem.u8(player1 + demo_keep_pad), 1);
    call(op_clear_pad, {player1});
    EXPECT_EQ(mem.u8(player1 + demo_keep_pad), 0);
}

} // namespace
} // namespace zbc::test

// Two players wired as the gameplay tests wire them, the demo machine's
// game-data tables planted with an opcode assignment of the tests' own, and
// scripts written into guest memory for either side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gameplay/gameplay_fixture.h"

namespace zbc::test {

namespace demo_layout {
constexpr uint32_t ctrl_state = 0x11D, demo_op = 0x11E, demo_script = 0x123, demo_arg = 0x124;
constexpr uint32_t demo_keep_pad = 0x128, demo_loop = 0x129, demo_pc = 0x12C;
constexpr uint32_t bonus_flag = 0x5D, clear_stage = 0x6B, clear_streak = 0x72, warn_count = 0x63;
constexpr uint32_t warn_step = 0x64, level = 0x74, substate = 0x03, substate2 = 0x04;

constexpr uint32_t play_freeze = 0x801D7B7D, demo_msg_status = 0x801D7B88, demo_mirror = 0x801D7B9B;
constexpr uint32_t demo_attack_seq = 0x801D558C;
constexpr uint32_t clock_frames = 0x801D7BA6, clock_seconds = 0x801D7BA7, clock_minutes = 0x801D7BA8;
constexpr uint32_t screen_step = 0x801D7B72, match_winner = 0x801D7BB4;
constexpr uint32_t match_objects = 0x801D7BD0;

constexpr uint32_t controller_states = 0x800828B8, opcode_table = 0x800828C0;
constexpr uint32_t scripts_left = 0x80082870, scripts_right = 0x80082884;
constexpr uint32_t taps_left = 0x80082898, taps_right = 0x800828A8;
constexpr uint32_t attack_list = 0x8007DBB8;

// Where the tests put the scripts.
constexpr uint32_t script_area = 0x80360000;

// The routines.
constexpr uint32_t demo_script_control = 0x800257C0, demo_script_init = 0x800257F0;
constexpr uint32_t demo_script_run = 0x80025874, demo_script_fetch = 0x800258D4;
constexpr uint32_t op_tap = 0x80025A5C, op_force_next = 0x80025B00, op_idle = 0x80025B10;
constexpr uint32_t op_freeze_for = 0x80025B18, op_freeze_msg = 0x80025B50, op_freeze = 0x80025B84;
constexpr uint32_t op_unfreeze = 0x80025B98, op_drop_to_spawn = 0x80025BA8, op_drop_to_clear = 0x80025BC8;
constexpr uint32_t op_hang_for = 0x80025BEC, op_idle2 = 0x80025C18, op_wait_attack = 0x80025C20;
constexpr uint32_t op_wait_partner = 0x80025C54, op_nop = 0x80025C88, op_clear_objects = 0x80025F30;
constexpr uint32_t op_curtain = 0x8002708C, op_curtain_step = 0x800270B0, op_reveal = 0x80027114;
constexpr uint32_t op_reveal_step = 0x80027128, op_hide_piece = 0x800271B0, op_show_piece = 0x800271C0;
constexpr uint32_t op_message = 0x800271D4, op_wait_msg_idle = 0x80027254, op_wait_msg_done = 0x80027278;
constexpr uint32_t op_wait_objects_gone = 0x800272A0, op_wait_object_high = 0x800272E0;
constexpr uint32_t op_clock_to_minute = 0x8002735C, op_effect = 0x800273D0, op_effect_shifted = 0x800274B4;
constexpr uint32_t op_keep_pad = 0x800275A0, op_clear_pad = 0x800275B0, op_wait_locked = 0x800275BC;
constexpr uint32_t op_controller = 0x800275D0, op_attack_seq_one = 0x80027684, op_sound = 0x80027698;
constexpr uint32_t op_jump_if_at = 0x800276CC, op_jump_if_bonus = 0x80027704, op_jump_if_streak = 0x80027728;
constexpr uint32_t op_jump = 0x8002774C, op_loop_set = 0x80027764, op_loop_dec = 0x80027774;
constexpr uint32_t op_jump_if_loop = 0x80027788, op_win = 0x800277B0, op_hang = 0x800277D4;
constexpr uint32_t op_set_partner = 0x800277E4, op_clear_bonus = 0x80027800, op_wait_spawned = 0x8002780C;

// The tests' opcode assignment; the operand count of each value is the
// machine's, so a handler sits at a value that brings the operands it reads.
constexpr uint8_t TAP = 1;           // 3 operands
constexpr uint8_t FREEZE_FOR = 2;    // 1
constexpr uint8_t JUMP = 3;          // 1
constexpr uint8_t SET_PARTNER = 4;   // 1
constexpr uint8_t NOP = 5;           // 0
constexpr uint8_t LOOP_SET = 6;      // 1
constexpr uint8_t CURTAIN = 7;       // 0
constexpr uint8_t REVEAL = 8;        // 0
constexpr uint8_t HANG = 9;          // 0
constexpr uint8_t IDLE = 10;         // 0
constexpr uint8_t DROP_TO_SPAWN = 11;// 0
constexpr uint8_t LOOP_DEC = 12;     // 0
constexpr uint8_t CURTAIN_STEP = 14; // 0
constexpr uint8_t SETUP_01 = 15;     // 0
constexpr uint8_t READY = 21;        // 0: the value a waiting partner looks for
constexpr uint8_t WAIT_PARTNER = 22; // 0
constexpr uint8_t UNFREEZE = 23;     // 0
constexpr uint8_t REVEAL_STEP = 28;  // 0
constexpr uint8_t JUMP_IF_LOOP = 30; // 2
constexpr uint8_t WIN = 33;          // 0
constexpr uint8_t TAP_AGAIN = 49;    // 3
constexpr uint8_t FORCE_NEXT = 45;   // 1
constexpr uint8_t SOUND = 47;        // 1
} // namespace demo_layout

class DemoTest : public GameplayTest {
protected:
    DemoTest() {
        using namespace demo_layout;
        // The demo's rule, under which a restart leaves the fields alone.
        mem.set_u8(layout::play_mode, 7);
        // Speed tables for the restarts of the lessons.
        GuestTable(rdram(), layout::pieces_per_level).u8(12).u8(10).u8(8);
        for (uint32_t step = 0; step < 54; step++) {
            mem.set_u8(layout::fall_intervals + step, 30);
        }
        GuestTable(rdram(), controller_states).u32(demo_script_init).u32(demo_script_run);
        // Every entry a handler that never finishes unless the test says
        // otherwise, so a stray opcode shows as a script that stands still.
        for (uint32_t op = 0; op < 70; op++) {
            mem.set_u32(opcode_table + 4 * op, op_idle2);
        }
        assign(0, demo_script_fetch);
        assign(TAP, op_tap);
        assign(TAP_AGAIN, op_tap);
        assign(FREEZE_FOR, op_freeze_for);
        assign(JUMP, op_jump);
        assign(SET_PARTNER, op_set_partner);
        assign(NOP, op_nop);
        assign(LOOP_SET, op_loop_set);
        assign(LOOP_DEC, op_loop_dec);
        assign(JUMP_IF_LOOP, op_jump_if_loop);
        assign(CURTAIN, op_curtain);
        assign(CURTAIN_STEP, op_curtain_step);
        assign(REVEAL, op_reveal);
        assign(REVEAL_STEP, op_reveal_step);
        assign(HANG, op_hang);
        assign(IDLE, op_idle);
        assign(READY, op_idle);
        assign(WAIT_PARTNER, op_wait_partner);
        assign(UNFREEZE, op_unfreeze);
        assign(DROP_TO_SPAWN, op_drop_to_spawn);
        assign(SETUP_01, 0x80025C90);
        assign(WIN, op_win);
        assign(FORCE_NEXT, op_force_next);
        assign(SOUND, op_sound);
        // Tap patterns that tell the sides and the entries apart.
        for (uint32_t i = 0; i < 8; i++) {
            mem.set_u16(taps_left + 2 * i, (uint16_t)(0x0100u << (i % 4)) | (uint16_t)(i + 1));
            mem.set_u16(taps_right + 2 * i, (uint16_t)(0x8000u >> (i % 2)) | (uint16_t)(0x10 + i));
        }
    }

    void assign(uint8_t opcode, uint32_t handler) { mem.set_u32(demo_layout::opcode_table + 4u * opcode, handler); }

    // Script n of a side, at its own place in the script area.
    void script(uint32_t side, uint32_t n, const std::vector<uint8_t>& bytes) {
        uint32_t at = demo_layout::script_area + 0x1000 * side + 0x100 * n;
        mem.set_u32((side == 0 ? demo_layout::scripts_left : demo_layout::scripts_right) + 4 * n, at);
        for (size_t i = 0; i < bytes.size(); i++) {
            mem.set_u8(at + (uint32_t)i, bytes[i]);
        }
    }

    // The player in the run state at the start of script n.
    void running(uint32_t p, uint32_t n) {
        using namespace demo_layout;
        mem.set_u8(p + ctrl_state, 1);
        mem.set_u8(p + demo_script, (uint8_t)n);
        mem.set_u8(p + demo_op, 0);
        mem.set_u32(p + demo_pc, 0);
        mem.set_u8(p + demo_keep_pad, 0);
    }

    void step(uint32_t p) { call(demo_layout::demo_script_control, {p}); }
    uint8_t op(uint32_t p) const { return mem.u8(p + demo_layout::demo_op); }
    uint8_t arg(uint32_t p, uint32_t n) const { return mem.u8(p + demo_layout::demo_arg + n); }
    int32_t pc(uint32_t p) const { return mem.s32(p + demo_layout::demo_pc); }
    uint16_t held_pad(uint32_t pads) const { return mem.u16(pads + 2); }
    uint16_t pressed_pad(uint32_t pads) const { return mem.u16(pads); }
};

} // namespace zbc::test

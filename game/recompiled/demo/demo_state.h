// The demo script machine's working data: its bytes of the player record,
// the globals it shares with the match and the popups, and the game-data
// tables it indexes, all at the game's guest addresses.
//
// Cell (r, c) of a field, r -6..17 and c 0..9, is the byte at
// field + visible_offset(r, c).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gameplay/player_state.h"

namespace zbc::game::demo {

using gameplay::PlayerState;

// The player record from +0x11C as the script machine reads it; the computer
// opponent gives the same bytes other meanings, and never drives a scripted
// player.
struct DemoScratch {
    uint8_t forced_next;
    uint8_t ctrl_state;
    uint8_t demo_op;
    uint8_t unknown_11F[4];
    int8_t demo_script;
    uint8_t demo_arg[4];
    uint8_t demo_keep_pad;
    int8_t demo_loop;
    uint8_t unknown_12A[2];
    int32_t demo_pc;
};

constexpr int32_t scratch_offset = 0x11C;
static_assert(offsetof(PlayerState, forced_next) == scratch_offset);

#define ZBC_DEMO_FIELD_AT(field, offset) \
    static_assert(scratch_offset + offsetof(DemoScratch, field) == (offset), #field " is not at its guest offset")
ZBC_DEMO_FIELD_AT(ctrl_state, 0x11D);
ZBC_DEMO_FIELD_AT(demo_op, 0x11E);
ZBC_DEMO_FIELD_AT(demo_script, 0x123);
ZBC_DEMO_FIELD_AT(demo_arg, 0x124);
ZBC_DEMO_FIELD_AT(demo_keep_pad, 0x128);
ZBC_DEMO_FIELD_AT(demo_loop, 0x129);
ZBC_DEMO_FIELD_AT(demo_pc, 0x12C);
#undef ZBC_DEMO_FIELD_AT

#define DEMO(field) (scratch_offset + (int32_t)offsetof(zbc::game::demo::DemoScratch, field))

// Operand byte n of the current instruction.
constexpr int32_t demo_p(int32_t n) {
    return DEMO(demo_arg) + n;
}

// Player record bytes the handlers read under the names the demo gives them.
constexpr int32_t bonus_flag = 0x5D;
constexpr int32_t clear_stage = 0x6B;
constexpr int32_t clear_streak = 0x72;
constexpr int32_t warn_count = 0x63;
constexpr int32_t warn_step = 0x64;
constexpr int32_t level = 0x74;

// Globals.
constexpr uint32_t play_freeze = 0x801D7B7D;
constexpr uint32_t demo_msg_status = 0x801D7B88;
constexpr uint32_t demo_mirror = 0x801D7B9B;
constexpr uint32_t demo_attack_seq = 0x801D558C;
constexpr uint32_t clock_frames = 0x801D7BA6;
constexpr uint32_t clock_seconds = 0x801D7BA7;
constexpr uint32_t clock_minutes = 0x801D7BA8;
constexpr uint32_t screen_phase = 0x801D7B71;
constexpr uint32_t screen_step = 0x801D7B72;
constexpr uint32_t match_winner = 0x801D7BB4;
constexpr uint32_t match_objects = 0x801D7BD0;
constexpr uint32_t match_object_size = 104;
constexpr uint32_t match_object_count = 24;

// Game data.
constexpr uint32_t controller_states = 0x800828B8;
constexpr uint32_t opcode_handlers = 0x800828C0;
constexpr uint32_t scripts_left = 0x80082870;
constexpr uint32_t scripts_right = 0x80082884;
constexpr uint32_t taps_left = 0x80082898;
constexpr uint32_t taps_right = 0x800828A8;
constexpr uint32_t attack_list = 0x8007DBB8;
constexpr uint32_t warn_thresholds = 0x8007C668;

// The opcode values the handlers themselves store.
constexpr uint8_t op_curtain_step = 14;
constexpr uint8_t op_reveal_step = 28;
constexpr uint8_t op_partner_ready = 21;
constexpr uint8_t op_message_wait_idle = 31;
constexpr uint8_t op_message_wait_done = 32;

constexpr uint8_t lesson_cell = 11;
constexpr uint8_t curtain_cell = 8;

// The handler stops and the next frame fetches the next instruction.
inline void finish(uint8_t* rdram, uint32_t p) {
    MEM_BU(p, DEMO(demo_op)) = 0;
}

// Keeps the falling piece where it is for this frame.
inline void hold_piece(uint8_t* rdram, uint32_t p) {
    MEM_W(p, PLAYER(fall_countdown)) = add32(MEM_W(p, PLAYER(fall_countdown)), 1);
}

inline uint32_t partner_of(const uint8_t* rdram, uint32_t p) {
    return MEM_WU(p, PLAYER(opponent));
}

inline void jump_by(uint8_t* rdram, uint32_t p, int8_t offset) {
    MEM_W(p, DEMO(demo_pc)) = add32(MEM_W(p, DEMO(demo_pc)), offset);
}

inline uint32_t cell_at(uint32_t field, int32_t r, int32_t c) {
    return field + (uint32_t)gameplay::visible_offset(r, c);
}

} // namespace zbc::game::demo

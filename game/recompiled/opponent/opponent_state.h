// The computer opponent's working data: its fields of the player record, the
// placement records and lists, the work-field table and the game data it
// indexes, all at the game's guest addresses.
//
// Rows r run from -6 (field row 0) to 17 (the last visible row), columns c
// from 0 to 9: cell (r, c) is the byte at field + visible_offset(r, c).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gameplay/player_state.h"

namespace zbc::game::opponent {

using gameplay::PlayerState;

// The player record from +0x11C as this controller reads its scratch bytes;
// another controller (the demo script) gives the same bytes other meanings.
struct OpponentScratch {
    uint8_t forced_next;
    uint8_t ctrl_state;
    uint8_t unknown_11E;
    uint8_t cpu_stage;
    int8_t cpu_target_rot;
    int8_t cpu_target_col;
    int8_t cpu_target_lines;
    uint8_t cpu_in_place;
    int8_t cpu_warn_seen;
    int8_t cpu_max_height;
    uint8_t cpu_spawn_blocked;
    uint8_t unknown_127;
    int8_t cpu_well_col;
    int8_t cpu_well_top;
    uint8_t cpu_danger;
    uint8_t unknown_12B[5];
    int32_t cpu_holes;
    uint8_t unknown_134[8];
};

constexpr int32_t scratch_offset = 0x11C;
static_assert(offsetof(PlayerState, forced_next) == scratch_offset);

#define ZBC_OPPONENT_FIELD_AT(field, offset)                                          \
    static_assert(scratch_offset + offsetof(OpponentScratch, field) == (offset), \
                  #field " is not at its guest offset")
ZBC_OPPONENT_FIELD_AT(ctrl_state, 0x11D);
ZBC_OPPONENT_FIELD_AT(cpu_stage, 0x11F);
ZBC_OPPONENT_FIELD_AT(cpu_target_rot, 0x120);
ZBC_OPPONENT_FIELD_AT(cpu_target_col, 0x121);
ZBC_OPPONENT_FIELD_AT(cpu_target_lines, 0x122);
ZBC_OPPONENT_FIELD_AT(cpu_in_place, 0x123);
ZBC_OPPONENT_FIELD_AT(cpu_warn_seen, 0x124);
ZBC_OPPONENT_FIELD_AT(cpu_max_height, 0x125);
ZBC_OPPONENT_FIELD_AT(cpu_spawn_blocked, 0x126);
ZBC_OPPONENT_FIELD_AT(cpu_well_col, 0x128);
ZBC_OPPONENT_FIELD_AT(cpu_well_top, 0x129);
ZBC_OPPONENT_FIELD_AT(cpu_danger, 0x12A);
ZBC_OPPONENT_FIELD_AT(cpu_holes, 0x130);
#undef ZBC_OPPONENT_FIELD_AT
// The scratch bytes end at +0x13B.
static_assert(scratch_offset + sizeof(OpponentScratch) == 0x13C);

// The guest offset of an opponent field of the player record.
#define OPPONENT(field) ((int32_t)(zbc::game::opponent::scratch_offset + \
                                   offsetof(zbc::game::opponent::OpponentScratch, field)))

// One listed placement.
struct CpuCandidate {
    int16_t score;
    int16_t look;
    int8_t col;
    uint8_t rot;
    uint8_t lines;
    uint8_t attack;
};
static_assert(sizeof(CpuCandidate) == 8);
static_assert(offsetof(CpuCandidate, col) == 4 && offsetof(CpuCandidate, attack) == 7);

#define CANDIDATE(field) ((int32_t)offsetof(zbc::game::opponent::CpuCandidate, field))

constexpr int32_t list_capacity = 40;

// Working words and arrays.
constexpr uint32_t cpu_look_count = 0x800C40C0;
constexpr uint32_t cpu_look_index = 0x800C40C4;
constexpr uint32_t cpu_look_pending = 0x800C40C8;
constexpr uint32_t cpu_next_look_pending = 0x800C40CC;
constexpr uint32_t cpu_cands = 0x800C40D0;
constexpr uint32_t cpu_cands2 = 0x800C4210;
constexpr uint32_t cpu_next_shapes = 0x800C4350;
constexpr uint32_t cpu_next_kind = 0x800C4354;
constexpr uint32_t cpu_third_shapes = 0x800C4358;
constexpr uint32_t cpu_third_kind = 0x800C435C;
constexpr uint32_t cpu_choice = 0x800C435E;
constexpr uint32_t cpu_next_choice = 0x800C4366;
constexpr uint32_t cpu_row_full = 0x800C4370;
constexpr uint32_t cpu_cand_count = 0x800C43A0;
constexpr uint32_t cpu_fields = 0x800C43A8;
constexpr uint32_t cpu_scratch_fields = 0x800C43C0;
constexpr uint32_t scratch_field_size = 504;

// The full-row flag of row r.
constexpr uint32_t row_full_flag(int32_t r) {
    return cpu_row_full + 12 + (uint32_t)(2 * r);
}
static_assert(row_full_flag(0) == 0x800C437C);

constexpr int32_t top_row = -6;
constexpr int32_t bottom_row = 17;

// Game data.
constexpr uint32_t cpu_fields_reload = 0x80082330;
constexpr uint32_t cpu_column_bonus = 0x80082334;
constexpr uint32_t cpu_step_penalty = 0x800AD438;
constexpr uint32_t cpu_level = 0x801D7B9A;

constexpr uint8_t kind_mask = 0x7F;
// The special kind whose column-4 placement is marked down, and the one that
// is only ever placed at two fixed columns.
constexpr int32_t column4_penalty_kind = 32;
constexpr int32_t two_column_kind = 33;

constexpr int32_t grid_size = 5;

// The side's own field and second field buffer, by `PlayerState.flags` bit 0.
constexpr uint32_t own_fields[2] = {0x801CE2E0, 0x801CD8C0};
constexpr uint32_t second_fields[2] = {0x801BCB38, 0x801D0E10};

inline uint32_t work_field(const uint8_t* rdram, uint32_t index) {
    return MEM_WU(cpu_fields, 4 * (int32_t)index);
}

inline bool inside_field(int32_t offset) {
    return offset >= 0 && offset < (int32_t)sizeof(gameplay::Playfield);
}

// A cell outside the field's 504 bytes counts as filled, like the walls: a
// piece is never tested or written in front of or behind the field.
inline bool cell_filled(const uint8_t* rdram, uint32_t field, int32_t r, int32_t c) {
    int32_t at = gameplay::visible_offset(r, c);
    return !inside_field(at) || MEM_BU(field, at) != 0;
}

// The 25-byte grid of the piece in play: kind table, then kind, then rotation.
inline uint32_t piece_grid(const uint8_t* rdram, uint32_t p) {
    uint32_t table = MEM_WU(p, PLAYER(shape_table));
    uint32_t rotations = MEM_WU(table + 4 * (uint32_t)(int32_t)MEM_B(p, PLAYER(kind)), 0);
    return MEM_WU(rotations + 4u * MEM_BU(p, PLAYER(rotation)), 0);
}

inline int32_t piece_kind(const uint8_t* rdram, uint32_t p) {
    return MEM_BU(p, PLAYER(kind)) & kind_mask;
}

// The move execution that ends every call of the controller: steers the piece
// to the chosen place, decides how it comes down, and writes the pad.
void steer_and_press(uint8_t* rdram, recomp_context* ctx, uint32_t p);

} // namespace zbc::game::opponent

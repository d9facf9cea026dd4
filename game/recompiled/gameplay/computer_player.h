// What the computer player's routines share: its work field, the shape grid
// of the active piece, the candidate lists and the pad word it writes.
#pragma once

#include <cstdint>

#include "gameplay/player_state.h"

namespace zbc::game::gameplay {

constexpr int32_t shape_grid_size = 5;

// Candidate placements: 64 records of 8 bytes per player index, and a count
// word that the choice routines reuse as their loop index.
constexpr uint32_t candidate_lists = 0x801CDEE0;
constexpr uint32_t candidate_list_size = 0x200;
constexpr uint32_t candidate_counts = 0x801CDED4;
constexpr uint32_t candidate_records = 64;
constexpr uint32_t candidate_record_size = 8;

// Bytes of a candidate record.
enum CandidateByte : uint32_t {
    candidate_rotation = 0,
    candidate_column = 1,
    candidate_bumpiness = 2,
    candidate_rows = 3,
    candidate_holes = 4,
    candidate_landing = 5,
    candidate_well = 6,
    candidate_contact = 7,
};
constexpr uint8_t empty_candidate_holes = 0xFF;

// Game bytes the planners and steering read.
constexpr uint32_t computer_table_option = 0x801D2076;
constexpr uint32_t computer_table_index = 0x801D7B9A;

inline uint32_t work_field_of(const uint8_t* rdram, uint32_t player) {
    return recomp::guest_read_u32(rdram, player + PLAYER(field_copy));
}

// The 25-byte grid of the active piece: shape table, kind, rotation.
inline uint32_t piece_grid(const uint8_t* rdram, uint32_t player) {
    uint32_t table = recomp::guest_read_u32(rdram, player + PLAYER(shape_table));
    int32_t kind = (int8_t)recomp::guest_read_u8(rdram, player + PLAYER(kind));
    uint32_t rotations = recomp::guest_read_u32(rdram, table + 4 * (uint32_t)kind);
    return recomp::guest_read_u32(rdram, rotations + 4u * recomp::guest_read_u8(rdram, player + PLAYER(rotation)));
}

inline uint8_t grid_cell(const uint8_t* rdram, uint32_t grid, int32_t row, int32_t column) {
    return recomp::guest_read_u8(rdram, grid + (uint32_t)(row * shape_grid_size + column));
}

inline uint32_t candidate_list_of(const uint8_t* rdram, uint32_t player) {
    return candidate_lists + candidate_list_size * side_of(rdram, player);
}

inline uint32_t candidate_count_of(const uint8_t* rdram, uint32_t player) {
    return candidate_counts + 4 * side_of(rdram, player);
}

// Calls a scan of the player and returns its signed result.
inline int32_t measure(recomp_func_t* routine, uint8_t* rdram, recomp_context* ctx, uint32_t player, uint32_t a1 = 0,
                       uint32_t a2 = 0, uint32_t a3 = 0) {
    call_routine(routine, rdram, ctx, player, a1, a2, a3);
    return (int32_t)ctx->r2;
}

// The computer presses the same buttons in both pad words.
inline void write_pads(uint8_t* rdram, uint32_t player, uint16_t buttons) {
    recomp::guest_write_u16(rdram, recomp::guest_read_u32(rdram, player + PLAYER(pad_pressed)), buttons);
    recomp::guest_write_u16(rdram, recomp::guest_read_u32(rdram, player + PLAYER(pad_held)), buttons);
}

} // namespace zbc::game::gameplay

// The effect objects of the match scene as their kind routines see them: the
// 56-byte record with its per-kind words, the handshake with the results
// tally, the held buttons of the result player, and the object sprite slots
// the sprite effects draw into.
#pragma once

#include <cstdint>

#include "match/match_state.h"

namespace zbc::game::match {

namespace fx {
constexpr uint32_t active = 0x00, kind = 0x01, state = 0x02, substate = 0x03, variant = 0x05, image = 0x06;
constexpr uint32_t alpha = 0x07, layer = 0x08, spin = 0x0A, x = 0x0C, y = 0x10, scale = 0x14;
constexpr uint32_t w18 = 0x18, w1C = 0x1C, w20 = 0x20, w24 = 0x24, w28 = 0x28, w2C = 0x2C, w30 = 0x30, w34 = 0x34;
// The least significant bytes of w18 and w20, which the draws read as levels.
constexpr uint32_t w18_low = 0x1B, w20_low = 0x23, w28_low = 0x2B;
} // namespace fx

constexpr uint8_t fx_kind_line = 0, fx_kind_bar = 1, fx_kind_text = 2, fx_kind_list_line = 3, fx_kind_glide = 4,
                  fx_kind_wobble = 5, fx_kind_zoom = 6;

constexpr uint32_t fx_chain_ready = 0x80102000;
constexpr uint32_t fx_release_state = 0x801D7B93;

constexpr uint16_t button_a_or_b = 0xC000, button_l_or_r = 0x0030;

inline float fx_float(uint8_t* rdram, uint32_t record, uint32_t field) {
    return recomp::guest_read_f32(rdram, record + field);
}
inline void set_fx_float(uint8_t* rdram, uint32_t record, uint32_t field, float value) {
    recomp::guest_write_f32(rdram, record + field, value);
}
inline int8_t fx_state(uint8_t* rdram, uint32_t record) {
    return MEM_B(record, fx::state);
}
inline void set_fx_state(uint8_t* rdram, uint32_t record, int32_t state) {
    MEM_B(record, fx::state) = (int8_t)state;
}

// The result player's held buttons, read afresh at every test.
inline uint16_t result_player_held(uint8_t* rdram, const char* routine) {
    uint32_t record = checked_pointer(rdram, result_player, player_record_size, routine, __FILE__, __LINE__);
    return MEM_HU(MEM_WU(record, player::pad_held), 0);
}
inline uint8_t result_player_side(uint8_t* rdram, const char* routine) {
    uint32_t record = checked_pointer(rdram, result_player, player_record_size, routine, __FILE__, __LINE__);
    return MEM_BU(record, player::side) & 1;
}

// The object sprite slots of the frame: four arrays of 2 x 76 records of 24
// bytes, the half chosen by gfx_frame_index.
constexpr uint32_t obj_sprite_count = 0x801D4470;
constexpr int32_t obj_sprite_slots = 76;
struct ObjSpriteSlot {
    uint32_t sprite, matrix, image, palette;
};
inline ObjSpriteSlot obj_sprite_slot(uint8_t* rdram, int32_t n) {
    uint32_t offset = 1824 * MEM_WU(gfx_frame_index, 0) + 24 * (uint32_t)n;
    return {0x801D4580 + offset, 0x801D1230 + offset, 0x801D8AC0 + offset, 0x801D26E0 + offset};
}

// The 14 command pairs that draw one object sprite of the effects, with the
// slot's records and the primitive alpha.
inline void append_object_sprite_block(uint8_t* rdram, const ObjSpriteSlot& slot, uint8_t alpha) {
    const uint32_t commands[14][2] = {
        {0xBA001402, 0x00000000},          {0x06000000, 0x80079870}, {0xB1000000, 0x00000002},
        {0xFC119623, 0xFF2FFFFF},          {0xFA000000, 0xFFFFFF00u | alpha},
        {0xB900031D, 0x00404240},          {0xBA000E02, 0x00008000}, {0xC1000017, slot.palette},
        {0xC1000017, slot.image},          {0x05170000, slot.matrix}, {0x04000000, slot.sprite},
        {0xBA000E02, 0x00000000},          {0x06000000, 0x800797B0}, {0x06000000, 0x800797A8},
    };
    for (const auto& command : commands) {
        append_command(rdram, command[0], command[1]);
    }
}

} // namespace zbc::game::match

// The screens around the match and the other screens: the guest addresses
// they share beyond the match family's state, and small helpers.
#pragma once

#include <cstdint>
#include <cstring>

#include "match/match_state.h"

namespace zbc::game::screens {

using namespace zbc::game::match;

constexpr uint32_t records_phase = 0x801D5583;
constexpr uint32_t records_page = 0x801D5587;
constexpr uint32_t rest_signal = 0x801D558C;
constexpr uint32_t landing_signal = 0x801D558E;

constexpr uint32_t match_counter = 0x801D7B84;
constexpr uint32_t countdown_digit = 0x801D7B8C;
constexpr uint32_t wipe_active = 0x801D7B8D;
constexpr uint32_t opened_wipe_state = 0x801D7B8E;
constexpr uint32_t flow_text_busy = 0x801D7B94;
constexpr uint32_t records_mark = 0x801D7BA0;
constexpr uint32_t series_restart = 0x801D7BA4;
constexpr uint32_t left_for_records = 0x801D7B4D;
constexpr uint32_t result_word_bc = 0x801D7BBC;
constexpr uint32_t play_time_records = 0x801D7B50;
constexpr uint32_t play_time_total = 0x801D7B68;
constexpr uint32_t stage6_count = 0x800C3F38;

constexpr uint32_t join_flags = 0x801D2071;
constexpr uint32_t countdown_expired = 0x801D2084;

constexpr uint32_t match_bg = 0x801D89A0;
constexpr uint32_t match_bg_palette = 0x801CDCC8;

namespace player_field {
constexpr uint32_t level_chosen = 0x48;
constexpr uint32_t pick_confirmed = 0x53;
constexpr uint32_t series_wins = 0x77;
} // namespace player_field

// Factors of palette_scale, as the f32 bits it takes in a1.
constexpr uint32_t half_bits = 0x3F000000;
constexpr uint32_t forty_percent_bits = 0x3ECCCCCD;

// Buttons.
constexpr uint16_t button_start = 0x1000;

inline float guest_f32(uint8_t* rdram, uint32_t address) {
    uint32_t bits = MEM_WU(address, 0);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline void set_guest_f32(uint8_t* rdram, uint32_t address, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    MEM_W(address, 0) = (int32_t)bits;
}

inline double guest_f64(uint8_t* rdram, uint32_t address) {
    uint64_t bits = ((uint64_t)MEM_WU(address, 0) << 32) | MEM_WU(address, 4);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Both fades cleared at once, as the screens do when they start.
inline void fades_clear(uint8_t* rdram, recomp_context* ctx) {
    call_routine(fade_white_step, rdram, ctx, 3);
    call_routine(fade_black_step, rdram, ctx, 3);
}

inline bool wipe_done(uint8_t* rdram, recomp_context* ctx, uint32_t mode) {
    return call_for_result(wipe_step_fast, rdram, ctx, mode) != 0;
}

} // namespace zbc::game::screens

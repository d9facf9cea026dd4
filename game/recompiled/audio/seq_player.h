// What the sequence player's routines share: its globals at their guest
// addresses, the layout of a channel record, and small helpers.
#pragma once

#include "audio/audio_records.h"

namespace zbc::game::audio::seqp {

// Globals.
constexpr uint32_t handler_table = 0x800A6000;
constexpr uint32_t next_handle = 0x800CD510;
constexpr uint32_t player_record = 0x800D2FC8;
constexpr uint32_t priority_table = 0x800DB054;
constexpr uint32_t usec_per_frame = 0x800DBBD0;
constexpr uint32_t effect_table = 0x800DBC54;
constexpr uint32_t random_register = 0x800DBD38;
constexpr uint32_t frames_per_second = 0x800DBD3C;
constexpr uint32_t channel_array = 0x800DBD40;
constexpr uint32_t current_bank = 0x800DC7D8;
constexpr uint32_t effect_master = 0x800DC7E4;
constexpr uint32_t default_bank = 0x800E5150;
constexpr uint32_t song_master = 0x800E74A8;
constexpr uint32_t voice_array = 0x800E7660;
constexpr uint32_t channel_count = 0x800E7664;
constexpr uint32_t tv_type = 0x80000300;
constexpr uint32_t frame_handler_vram = 0x8005ACE0;

constexpr uint32_t channel_bytes = 288;
constexpr uint32_t voice_bytes = 28;
constexpr uint16_t hold_delta = 0x7FFF;
constexpr uint32_t release_never = 0x7FFFFFFF;
constexpr int32_t not_fading = -1;
constexpr uint8_t release_note = 96;
constexpr uint8_t loop_forever = 255;
constexpr uint32_t loop_levels = 4;

// Envelope phases.
enum EnvelopePhase : uint8_t {
    phase_idle = 0,
    phase_attack = 1,
    phase_decay = 2,
    phase_sustain = 3,
    phase_release = 4,
    phase_finished = 5,
};

// A channel record's fields (offsets in the record).
namespace ch {
constexpr uint32_t event_ptr = 0x00, pending_wave = 0x04, clock = 0x08, fade_remaining = 0x0C, volume_clock = 0x10,
                   bend_clock = 0x14, fade_length = 0x18, vibrato_depth = 0x1C, bend_offset = 0x20,
                   last_pitch = 0x24, note_pitch = 0x28, pitch_offset = 0x2C, bend_ptr = 0x30, volume_ptr = 0x34,
                   next_event = 0x38, note_start = 0x3C, handle = 0x40, priority = 0x44, glide_start = 0x48,
                   glide_reached = 0x4C, release_time = 0x50, attack_slope = 0x54, decay_slope = 0x58,
                   release_slope = 0x5C, envelope_rate = 0x60, vibrato_value = 0x64, bend_scale = 0x68,
                   bend_value = 0x6C, song = 0x70, bank = 0x74, event_base = 0x78, key_map = 0x7C, bend_base = 0x80,
                   volume_base = 0x84, detune = 0x88, autopan_clock = 0x8C, tempo_scale = 0x90, delta = 0x92,
                   tempo_step = 0x94, volume = 0x96, last_volume = 0x98, volume_countdown = 0x9A,
                   bend_countdown = 0x9C, effect_index = 0x9E, tempo_base = 0xA0, ticks = 0xA2, fixed_delta = 0xA4,
                   sound = 0xA6, pan_scale = 0xA8, gate_time = 0xAA, gate_lead = 0xAC, vibrato_delay = 0xAE,
                   explicit_delta = 0xAF, glide_time = 0xB0, semitone = 0xB1, skip_offset = 0xB2, velocity = 0xB3,
                   channel_volume = 0xB4, pan = 0xB5, last_pan = 0xB6, envelope_divider = 0xB7,
                   envelope_start = 0xB8, envelope_peak = 0xB9, envelope_sustain = 0xBA, envelope_phase = 0xBB,
                   envelope_level = 0xBC, envelope_counter = 0xBD, attack_length = 0xBE, decay_length = 0xBF,
                   release_length = 0xC0, sounding = 0xC1, fx_amount = 0xC2, fx_base = 0xC3, fx_applied = 0xC4,
                   release_level = 0xC5, trill_on = 0xC6, trill_off = 0xC7, trill_counter = 0xC8,
                   trill_offset = 0xC9, velocity_flag = 0xCA, default_velocity = 0xCB, autopan_speed = 0xCC,
                   vibrato_period = 0xCD, keep_envelope = 0xCE, legato = 0xCF, trill_interval = 0xD0,
                   autopan_accumulator = 0xD1, autopan_falling = 0xD2, loop_depth = 0xD3, loop_return = 0xD4,
                   loop_volume_ptr = 0xE4, loop_bend_ptr = 0xF4, loop_volume_countdown = 0x104,
                   loop_bend_countdown = 0x10C, loop_count = 0x114, loop_volume = 0x118, loop_bend = 0x11C;
} // namespace ch

// A sound bank's fields.
namespace bank {
constexpr uint32_t flags = 0x10, sound_count = 0x20, coarse_tunes = 0x24, tunings = 0x28, wave_tables = 0x2C;
constexpr uint32_t prepared = 0x80000000;
} // namespace bank

// A song header's fields.
namespace song {
constexpr uint32_t track_count = 0x00, event_table = 0x04, volume_table = 0x08, bend_table = 0x0C,
                   envelope_table = 0x10, key_map_table = 0x14;
constexpr uint32_t relative_limit = 1024;
} // namespace song

inline uint32_t channel(const uint8_t* rdram, uint32_t index) {
    return read_u32(rdram, channel_array) + channel_bytes * index;
}

inline uint32_t voice(const uint8_t* rdram, uint32_t index) {
    return read_u32(rdram, voice_array) + voice_bytes * index;
}

inline int32_t count(const uint8_t* rdram) {
    return read_s32(rdram, channel_count);
}

inline uint32_t microseconds_per_frame(const uint8_t* rdram) {
    return read_u32(rdram, usec_per_frame);
}

// The index of a channel record in the array.
inline uint32_t index_of(const uint8_t* rdram, uint32_t c) {
    return (c - read_u32(rdram, channel_array)) / channel_bytes;
}

// An unsigned division of the player; a zero divisor stops at the console's
// divide trap, reported at the routine's address.
inline uint32_t divide_u32(uint32_t a, uint32_t b, uint32_t routine) {
    if (b == 0) {
        do_break(routine);
    }
    return a / b;
}

inline int32_t divide_s32(int32_t a, int32_t b, uint32_t routine) {
    if (b == 0 || (b == -1 && a == INT32_MIN)) {
        do_break(routine);
    }
    return a / b;
}

} // namespace zbc::game::audio::seqp

namespace zbc::game::audio::seqp {

// Clears a channel record for a new track, keeping only whether its voice
// sounds.
void channel_reset(uint8_t* rdram, uint32_t c);
// Starts the channel's pending wave table on its voice (stopping the sound
// it replaces).
void voice_start(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t index);

} // namespace zbc::game::audio::seqp

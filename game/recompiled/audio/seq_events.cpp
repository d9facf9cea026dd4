// The sequence data as the player reads it: the event interpreter that runs
// a channel's commands up to its next note and starts the note, the command
// handlers, the volume and bend streams, loops, jumps, effects started from a
// song, and the player's random numbers.
#include "audio/seq_player.h"
#include "audio/synth.h"

using namespace zbc::game;
using namespace zbc::game::audio;
using namespace zbc::game::audio::seqp;

namespace {

constexpr uint32_t seqp_cmd_tempo_vram = 0x80058698;

// Constants of the game's read-only data.
constexpr uint32_t vibrato_depth_scale = 0x800AED48, inverted_depth_scale = 0x800AED50;
constexpr uint32_t detune_scale = 0x800AED58, bend_range_scale = 0x800AED60;
constexpr uint32_t bend_centre_long = 0x800AED80, bend_centre_short = 0x800AED88;

constexpr uint32_t tempo_unit = 0x6000;
constexpr int32_t beats_per_minute_unit = 120;
constexpr uint32_t envelope_bytes = 7;
constexpr uint32_t key_map_entry_bytes = 4;

// A number of one byte below 0x80, else 15 bits over two bytes.
uint32_t read_number(const uint8_t* rdram, uint32_t& p) {
    uint32_t b = read_u8(rdram, p++);
    if (b < 0x80) {
        return b;
    }
    return (b & 0x7F) << 8 | read_u8(rdram, p++);
}

uint32_t read_be16(const uint8_t* rdram, uint32_t& p) {
    uint32_t high = read_u8(rdram, p++);
    return high << 8 | read_u8(rdram, p++);
}

void load_envelope(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t number) {
    uint32_t table = read_u32(rdram, read_u32(rdram, c + ch::song) + song::envelope_table);
    call_routine(seqp_cmd_envelope, rdram, ctx, c, table + number * envelope_bytes);
}

float f32_of_double(double value) {
    return (float)value;
}

void apply_bend(uint8_t* rdram, uint32_t c, float value) {
    write_f32(rdram, c + ch::bend_value, value);
    write_f32(rdram, c + ch::bend_offset, value * read_f32(rdram, c + ch::bend_scale));
}

// One control stream stepped tick by tick up to the channel's clock; an
// entry's value is applied when the previous one has run out.
template <typename Apply>
void step_stream(uint8_t* rdram, uint32_t c, uint32_t clock_field, uint32_t ptr_field, uint32_t countdown_field,
                 Apply apply) {
    uint32_t channel_clock = read_u32(rdram, c + ch::clock);
    uint32_t clock = read_u32(rdram, c + clock_field);
    uint32_t p = read_u32(rdram, c + ptr_field);
    uint16_t countdown = read_u16(rdram, c + countdown_field);
    do {
        clock += 256;
        countdown = (uint16_t)(countdown - 1);
        if (countdown == 0) {
            uint32_t v = read_u8(rdram, p++);
            if (v < 0x80) {
                apply(v, false);
                countdown = 1;
            } else {
                uint32_t d = read_number(rdram, p);
                apply(v & 0x7F, true);
                countdown = (uint16_t)(d + 2);
            }
        }
    } while (clock < channel_clock);
    write_u32(rdram, c + clock_field, clock);
    write_u32(rdram, c + ptr_field, p);
    write_u16(rdram, c + countdown_field, countdown);
}

int32_t random_value(uint8_t* rdram, recomp_context* ctx, uint32_t range) {
    call_routine(seqp_random, rdram, ctx, range);
    return (int32_t)ctx->r2;
}

} // namespace

RECOMP_FUNC void seqp_next_event(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t c = arg0(ctx);
    uint32_t index = arg1(ctx);
    uint32_t v = seqp::voice(rdram, index);
    uint32_t p = read_u32(rdram, c + ch::event_ptr);
    while (p != 0) {
        uint8_t byte = read_u8(rdram, p);
        if (byte < 0x80) {
            break;
        }
        call_routine(guest_function(read_u32(rdram, handler_table + 4 * (byte & 0x7Fu))), rdram, ctx, c, p + 1);
        p = (uint32_t)ctx->r2;
    }
    write_u32(rdram, c + ch::event_ptr, p);
    if (p == 0) {
        if (read_u8(rdram, c + ch::sounding) != 0) {
            write_u8(rdram, c + ch::sounding, 0);
            call_routine(synth_set_volume, rdram, ctx, v, 0, microseconds_per_frame(rdram));
            call_routine(synth_stop_voice, rdram, ctx, v);
        }
        return;
    }
    write_f32(rdram, c + ch::glide_start, read_f32(rdram, c + ch::glide_reached));
    uint32_t note = read_u8(rdram, p++);
    uint8_t velocity = read_u8(rdram, c + ch::velocity_flag) != 0 ? read_u8(rdram, p++)
                                                                   : read_u8(rdram, c + ch::default_velocity);
    write_u8(rdram, c + ch::velocity, velocity);
    uint32_t fixed = read_u16(rdram, c + ch::fixed_delta);
    uint32_t delta;
    if (fixed != 0 && read_u8(rdram, c + ch::explicit_delta) == 0) {
        delta = fixed;
    } else {
        if (fixed != 0) {
            write_u8(rdram, c + ch::explicit_delta, 0);
        }
        delta = read_number(rdram, p);
    }
    write_u32(rdram, c + ch::event_ptr, p);
    write_u16(rdram, c + ch::delta, delta);
    uint32_t start = read_u32(rdram, c + ch::next_event);
    write_u32(rdram, c + ch::note_start, start);
    write_u32(rdram, c + ch::next_event, start + delta * 256);
    write_u16(rdram, c + ch::ticks, 0);
    write_u8(rdram, c + ch::trill_counter, read_u8(rdram, c + ch::trill_off));
    write_u8(rdram, c + ch::trill_offset, 0);

    if (note == release_note) {
        if (read_u8(rdram, c + ch::envelope_phase) <= phase_sustain) {
            write_u8(rdram, c + ch::envelope_phase, phase_release);
            write_u32(rdram, c + ch::release_time, read_u32(rdram, c + ch::clock));
            write_u8(rdram, c + ch::envelope_counter, 1);
            write_u8(rdram, c + ch::release_level, read_u8(rdram, c + ch::envelope_level));
        }
        return;
    }
    uint32_t key_map = read_u32(rdram, c + ch::key_map);
    if (key_map != 0) {
        uint32_t entry = key_map + key_map_entry_bytes * note;
        write_u16(rdram, c + ch::sound, read_u8(rdram, entry));
        write_u8(rdram, c + ch::pan, (read_u8(rdram, entry + 2) >> 1) & 0x7F);
        load_envelope(rdram, ctx, c, read_u8(rdram, entry + 1));
        note = read_u8(rdram, entry + 3);
    }
    if (read_u8(rdram, c + ch::keep_envelope) == 0) {
        call_routine(seqp_env_start, rdram, ctx, c);
    }
    if (read_u8(rdram, c + ch::autopan_speed) != 0) {
        call_routine(seqp_autopan_start, rdram, ctx, c);
    }
    uint32_t sound_bank = read_u32(rdram, c + ch::bank);
    uint32_t sound = read_u16(rdram, c + ch::sound);
    if (read_u8(rdram, c + ch::legato) == 0) {
        write_u32(rdram, c + ch::pending_wave, read_u32(rdram, read_u32(rdram, sound_bank + bank::wave_tables) + 4 * sound));
        if (read_u8(rdram, c + ch::sounding) != 0 && read_u16(rdram, c + ch::last_volume) != 0) {
            write_u16(rdram, c + ch::last_volume, 0);
            call_routine(synth_set_volume, rdram, ctx, v, 0, microseconds_per_frame(rdram));
        } else {
            voice_start(rdram, ctx, c, index);
        }
    }
    float tuning = read_f32(rdram, read_u32(rdram, sound_bank + bank::tunings) + 4 * sound);
    write_f32(rdram, c + ch::note_pitch, (float)note + tuning);
    uint8_t amount = read_u8(rdram, c + ch::fx_amount);
    if (amount != read_u8(rdram, c + ch::fx_applied)) {
        uint32_t base = read_u8(rdram, c + ch::fx_base);
        uint8_t send = (uint8_t)(base + (((128 - base) * amount) >> 7));
        write_u8(rdram, c + ch::fx_applied, amount);
        call_routine(synth_set_fx_mix, rdram, ctx, v, send);
    }
}

RECOMP_FUNC void seqp_volume_stream_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t c = arg0(ctx);
    step_stream(rdram, c, ch::volume_clock, ch::volume_ptr, ch::volume_countdown,
                [&](uint32_t value, bool) { write_u8(rdram, c + ch::channel_volume, (uint8_t)value); });
}

RECOMP_FUNC void seqp_bend_stream_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t c = arg0(ctx);
    step_stream(rdram, c, ch::bend_clock, ch::bend_ptr, ch::bend_countdown, [&](uint32_t value, bool long_entry) {
        double centre = read_f64(rdram, long_entry ? bend_centre_long : bend_centre_short);
        apply_bend(rdram, c, f32_of_double((double)value - centre));
    });
}

RECOMP_FUNC void seqp_random(uint8_t* rdram, recomp_context* ctx) {
    int32_t range = (int32_t)arg0(ctx);
    uint32_t reg = read_u32(rdram, random_register);
    for (int i = 0; i < 8; i++) {
        uint32_t t = reg & 0x48000000;
        reg <<= 1;
        if ((t & 0xBFFFFFFF) == 0x08000000) {
            reg |= 1;
        }
    }
    write_u32(rdram, random_register, reg);
    float f = (float)(int32_t)reg * (1.0f / 65536.0f) * (1.0f / 65536.0f);
    set_result(ctx, (uint32_t)TRUNC_W_S((float)range * f));
}

RECOMP_FUNC void seqp_relocate_table(uint8_t* rdram, recomp_context* ctx) {
    uint32_t table = arg0(ctx), base = arg1(ctx), words = arg2(ctx);
    for (uint32_t i = 0; i < words; i++) {
        uint32_t word = read_u32(rdram, table + 4 * i);
        if (word != 0) {
            write_u32(rdram, table + 4 * i, word + base);
        }
    }
}

// Command handlers: a0 the channel, a1 the first argument byte; v0 the next
// event's address (0 ends the track).

#define SEQ_COMMAND(name) RECOMP_FUNC void name(uint8_t* rdram, recomp_context* ctx)
#define SEQ_ARGS                \
    uint32_t c = arg0(ctx);     \
    uint32_t p = arg1(ctx);     \
    (void)rdram;                \
    (void)c

SEQ_COMMAND(seqp_cmd_end) {
    SEQ_ARGS;
    (void)p;
    write_u32(rdram, c + ch::volume_ptr, 0);
    write_u32(rdram, c + ch::bend_ptr, 0);
    write_u32(rdram, c + ch::song, 0);
    write_u16(rdram, c + ch::effect_index, 0);
    write_u32(rdram, c + ch::handle, 0);
    set_result(ctx, 0);
}

SEQ_COMMAND(seqp_cmd_sound) {
    SEQ_ARGS;
    write_u16(rdram, c + ch::sound, read_number(rdram, p));
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_glide) {
    SEQ_ARGS;
    uint8_t t = read_u8(rdram, p++);
    write_u8(rdram, c + ch::glide_time, t);
    if (t != 0) {
        write_f32(rdram, c + ch::glide_reached, read_f32(rdram, c + ch::note_pitch));
    }
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_glide_off) {
    SEQ_ARGS;
    write_u8(rdram, c + ch::glide_time, 0);
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_tempo) {
    SEQ_ARGS;
    int32_t bpm = read_u8(rdram, p++);
    int32_t fps = read_s32(rdram, frames_per_second);
    int32_t q = divide_s32(bpm * (int32_t)tempo_unit / beats_per_minute_unit, fps, seqp_cmd_tempo_vram);
    uint32_t scaled = (uint32_t)mul32(q, read_s16(rdram, c + ch::tempo_scale)) >> 7;
    if (read_u16(rdram, c + ch::effect_index) != 0) {
        write_u16(rdram, c + ch::tempo_step, (uint32_t)q);
    } else {
        uint32_t header = read_u32(rdram, c + ch::song);
        int32_t n = seqp::count(rdram);
        for (int32_t i = 0; i < n; i++) {
            uint32_t other = seqp::channel(rdram, (uint32_t)i);
            if (read_u32(rdram, other + ch::song) == header) {
                write_u16(rdram, other + ch::tempo_base, (uint32_t)q);
                write_u16(rdram, other + ch::tempo_step, scaled);
            }
        }
    }
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_gate_early) {
    SEQ_ARGS;
    write_u16(rdram, c + ch::gate_lead, read_u8(rdram, p++));
    write_u16(rdram, c + ch::gate_time, 0);
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_gate_time) {
    SEQ_ARGS;
    write_u16(rdram, c + ch::gate_time, read_be16(rdram, p));
    write_u16(rdram, c + ch::gate_lead, 0);
    set_result(ctx, p);
}

namespace {

void vibrato(uint8_t* rdram, recomp_context* ctx, bool inverted) {
    SEQ_ARGS;
    write_u8(rdram, c + ch::vibrato_delay, read_u8(rdram, p++));
    write_u8(rdram, c + ch::vibrato_period, read_u8(rdram, p++));
    float depth = (float)read_u8(rdram, p++);
    double scaled = inverted ? (double)(-depth) / read_f64(rdram, inverted_depth_scale)
                             : (double)depth / read_f64(rdram, vibrato_depth_scale);
    write_f32(rdram, c + ch::vibrato_depth, f32_of_double(scaled));
    set_result(ctx, p);
}

void set_byte(uint8_t* rdram, recomp_context* ctx, uint32_t field, uint8_t value) {
    SEQ_ARGS;
    write_u8(rdram, c + field, value);
    set_result(ctx, p);
}

void set_byte_from_argument(uint8_t* rdram, recomp_context* ctx, uint32_t field) {
    SEQ_ARGS;
    write_u8(rdram, c + field, read_u8(rdram, p++));
    set_result(ctx, p);
}

void random_field(uint8_t* rdram, recomp_context* ctx, uint32_t field) {
    SEQ_ARGS;
    uint32_t range = read_u8(rdram, p++);
    uint32_t base = read_u8(rdram, p++);
    int32_t value = random_value(rdram, ctx, range);
    write_u8(rdram, c + field, (uint8_t)(value + (int32_t)base));
    set_result(ctx, p);
}

} // namespace

SEQ_COMMAND(seqp_cmd_vibrato) {
    vibrato(rdram, ctx, false);
}

SEQ_COMMAND(seqp_cmd_vibrato_inverted) {
    vibrato(rdram, ctx, true);
}

SEQ_COMMAND(seqp_cmd_vibrato_off) {
    SEQ_ARGS;
    write_u8(rdram, c + ch::vibrato_period, 0);
    write_f32(rdram, c + ch::vibrato_value, 0.0f);
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_fixed_delta) {
    SEQ_ARGS;
    write_u16(rdram, c + ch::fixed_delta, read_number(rdram, p));
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_explicit_delta) {
    set_byte(rdram, ctx, ch::explicit_delta, 1);
}

SEQ_COMMAND(seqp_cmd_note_offset) {
    set_byte_from_argument(rdram, ctx, ch::semitone);
}

SEQ_COMMAND(seqp_cmd_skip_offset) {
    set_byte(rdram, ctx, ch::skip_offset, 1);
}

SEQ_COMMAND(seqp_cmd_detune) {
    SEQ_ARGS;
    float s = (float)(int8_t)read_u8(rdram, p++);
    float d = f32_of_double((double)s / read_f64(rdram, detune_scale));
    write_f32(rdram, c + ch::pitch_offset, (read_f32(rdram, c + ch::pitch_offset) - read_f32(rdram, c + ch::detune)) + d);
    write_f32(rdram, c + ch::detune, d);
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_envelope_index) {
    SEQ_ARGS;
    GuestFrame frame(ctx, 0x20);
    uint32_t n = read_number(rdram, p);
    load_envelope(rdram, ctx, c, n);
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_keep_envelope) {
    set_byte(rdram, ctx, ch::keep_envelope, 1);
}

SEQ_COMMAND(seqp_cmd_restart_envelope) {
    set_byte(rdram, ctx, ch::keep_envelope, 0);
}

SEQ_COMMAND(seqp_cmd_legato) {
    set_byte(rdram, ctx, ch::legato, 1);
}

SEQ_COMMAND(seqp_cmd_legato_off) {
    set_byte(rdram, ctx, ch::legato, 0);
}

SEQ_COMMAND(seqp_cmd_loop_start) {
    SEQ_ARGS;
    uint8_t count = read_u8(rdram, p++);
    uint32_t d = read_u8(rdram, c + ch::loop_depth);
    write_u8(rdram, c + ch::loop_count + d, count);
    write_u32(rdram, c + ch::loop_return + 4 * d, p);
    write_u32(rdram, c + ch::loop_volume_ptr + 4 * d, read_u32(rdram, c + ch::volume_ptr));
    write_u32(rdram, c + ch::loop_bend_ptr + 4 * d, read_u32(rdram, c + ch::bend_ptr));
    write_u16(rdram, c + ch::loop_volume_countdown + 2 * d, read_u16(rdram, c + ch::volume_countdown));
    write_u16(rdram, c + ch::loop_bend_countdown + 2 * d, read_u16(rdram, c + ch::bend_countdown));
    write_u8(rdram, c + ch::loop_volume + d, read_u8(rdram, c + ch::channel_volume));
    write_u8(rdram, c + ch::loop_bend + d, (uint8_t)TRUNC_W_S(read_f32(rdram, c + ch::bend_value)));
    write_u8(rdram, c + ch::loop_depth, (uint8_t)(d + 1));
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_loop_end) {
    SEQ_ARGS;
    uint32_t d = (uint8_t)(read_u8(rdram, c + ch::loop_depth) - 1);
    uint8_t count = read_u8(rdram, c + ch::loop_count + d);
    if (count != loop_forever) {
        count = (uint8_t)(count - 1);
        write_u8(rdram, c + ch::loop_count + d, count);
        if (count == 0) {
            write_u8(rdram, c + ch::loop_depth, (uint8_t)d);
            set_result(ctx, p);
            return;
        }
    }
    write_u32(rdram, c + ch::volume_ptr, read_u32(rdram, c + ch::loop_volume_ptr + 4 * d));
    write_u32(rdram, c + ch::bend_ptr, read_u32(rdram, c + ch::loop_bend_ptr + 4 * d));
    write_u16(rdram, c + ch::volume_countdown, read_u16(rdram, c + ch::loop_volume_countdown + 2 * d));
    write_u16(rdram, c + ch::bend_countdown, read_u16(rdram, c + ch::loop_bend_countdown + 2 * d));
    write_u8(rdram, c + ch::channel_volume, read_u8(rdram, c + ch::loop_volume + d));
    apply_bend(rdram, c, (float)read_u8(rdram, c + ch::loop_bend + d));
    set_result(ctx, read_u32(rdram, c + ch::loop_return + 4 * d));
}

SEQ_COMMAND(seqp_cmd_trill) {
    SEQ_ARGS;
    write_u8(rdram, c + ch::trill_interval, read_u8(rdram, p++));
    write_u8(rdram, c + ch::trill_on, read_u8(rdram, p++));
    write_u8(rdram, c + ch::trill_off, read_u8(rdram, p++));
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_trill_off) {
    set_byte(rdram, ctx, ch::trill_on, 0);
}

SEQ_COMMAND(seqp_cmd_note_velocity) {
    set_byte(rdram, ctx, ch::velocity_flag, 1);
}

SEQ_COMMAND(seqp_cmd_note_velocity_off) {
    set_byte(rdram, ctx, ch::velocity_flag, 0);
}

SEQ_COMMAND(seqp_cmd_default_velocity) {
    SEQ_ARGS;
    write_u8(rdram, c + ch::default_velocity, read_u8(rdram, p++));
    write_u8(rdram, c + ch::velocity_flag, 0);
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_pan) {
    SEQ_ARGS;
    write_u8(rdram, c + ch::pan, read_u8(rdram, p++) >> 1);
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_skip2) {
    SEQ_ARGS;
    set_result(ctx, p + 2);
}

SEQ_COMMAND(seqp_cmd_key_map) {
    SEQ_ARGS;
    uint32_t k = read_u8(rdram, p++);
    uint32_t header = read_u32(rdram, c + ch::song);
    uint32_t table = read_u32(rdram, header + song::key_map_table);
    write_u32(rdram, c + ch::key_map, header + read_u32(rdram, table + 4 * k));
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_key_map_off) {
    SEQ_ARGS;
    write_u32(rdram, c + ch::key_map, 0);
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_skip1) {
    SEQ_ARGS;
    set_result(ctx, p + 1);
}

SEQ_COMMAND(seqp_cmd_jump) {
    SEQ_ARGS;
    uint32_t e = read_be16(rdram, p);
    uint32_t v = read_be16(rdram, p);
    uint32_t b = read_be16(rdram, p);
    write_u32(rdram, c + ch::volume_ptr, read_u32(rdram, c + ch::volume_base) + v);
    write_u16(rdram, c + ch::volume_countdown, 1);
    write_u32(rdram, c + ch::bend_ptr, read_u32(rdram, c + ch::bend_base) + b);
    write_u16(rdram, c + ch::bend_countdown, 1);
    set_result(ctx, read_u32(rdram, c + ch::event_base) + e);
}

SEQ_COMMAND(seqp_cmd_fx_mix) {
    set_byte_from_argument(rdram, ctx, ch::fx_amount);
}

SEQ_COMMAND(seqp_cmd_random_offset) {
    GuestFrame frame(ctx, 0x20);
    random_field(rdram, ctx, ch::semitone);
}

SEQ_COMMAND(seqp_cmd_random_volume) {
    GuestFrame frame(ctx, 0x20);
    random_field(rdram, ctx, ch::channel_volume);
}

SEQ_COMMAND(seqp_cmd_random_pan) {
    GuestFrame frame(ctx, 0x20);
    random_field(rdram, ctx, ch::pan);
}

SEQ_COMMAND(seqp_cmd_volume) {
    set_byte_from_argument(rdram, ctx, ch::channel_volume);
}

SEQ_COMMAND(seqp_cmd_play_effect) {
    SEQ_ARGS;
    GuestFrame frame(ctx, 0x28);
    uint32_t n = read_number(rdram, p);
    int32_t priority = read_s32(rdram, c + ch::priority);
    write_u32(rdram, c + ch::priority, (uint32_t)add32(priority, 1));
    call_with_stack(seqp_play_effect_ex, rdram, ctx, n, (uint32_t)(int32_t)read_s16(rdram, c + ch::volume),
                    (uint32_t)(int32_t)read_s16(rdram, c + ch::pan_scale), 0, {(uint32_t)priority});
    uint32_t handle = (uint32_t)ctx->r2;
    write_u32(rdram, c + ch::priority, (uint32_t)priority);
    if (handle != 0) {
        int32_t count = seqp::count(rdram);
        for (int32_t i = 0; i < count; i++) {
            uint32_t other = seqp::channel(rdram, (uint32_t)i);
            if (read_u32(rdram, other + ch::handle) == handle) {
                write_u32(rdram, other + ch::handle, read_u32(rdram, c + ch::handle));
                write_u32(rdram, other + ch::bank, read_u32(rdram, c + ch::bank));
            }
        }
    }
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_bend_range) {
    SEQ_ARGS;
    float r = (float)read_u8(rdram, p++);
    float scale = f32_of_double((double)r * read_f64(rdram, bend_range_scale));
    write_f32(rdram, c + ch::bend_scale, scale);
    write_f32(rdram, c + ch::bend_offset, read_f32(rdram, c + ch::bend_value) * scale);
    set_result(ctx, p);
}

SEQ_COMMAND(seqp_cmd_autopan) {
    set_byte_from_argument(rdram, ctx, ch::autopan_speed);
}

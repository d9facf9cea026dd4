// What the sequence player does per sound and per frame between the events
// and the synthesizer: sound banks and their one-time preparation, the
// five-phase envelope, the vibrato, trill and auto-pan oscillators, the pitch
// of a channel and its frequency ratio, and the voice's volume and pan.
#include "audio/seq_player.h"
#include "audio/synth.h"

using namespace zbc::game;
using namespace zbc::game::audio;
using namespace zbc::game::audio::seqp;

namespace {

constexpr uint32_t seqp_update_volume_pan_vram = 0x8005B6CC;

// Constants of the game's read-only data.
constexpr uint32_t attack_scale = 0x800AED30, decay_scale = 0x800AED38, release_scale = 0x800AED40;
constexpr uint32_t pitch_scale = 0x800AED68, ratio_limit = 0x800AED70, vibrato_scale = 0x800AED78;
constexpr uint32_t ratio_rising = 0x800AED90, ratio_falling = 0x800AEDC8, ratio_numerator = 0x800AEE00;
constexpr uint32_t fine_tune_scale = 0x800AEE08;

constexpr int32_t coarse_tune_centre = 48;
constexpr uint32_t wave_prepared = 0x09;
constexpr uint32_t absolute_sample_base = 0xFF000000;
constexpr uint32_t envelope_bytes = 7;
constexpr uint32_t rate_unit = 1024;
constexpr uint8_t autopan_step_units = 64;
constexpr float clamped_ratio = 2.0f;

float f32_of_double(double value) {
    return (float)value;
}

// A polynomial of degree six in x, its powers formed in single precision and
// summed in double.
double polynomial(const uint8_t* rdram, float x, uint32_t coefficients) {
    float y = x * x;
    auto c = [&](uint32_t k) { return read_f64(rdram, coefficients + 8 * k); };
    double r = (double)x * c(0) + c(1);
    r += (double)y * c(2);
    r += (double)(y * x) * c(3);
    r += (double)(y * y) * c(4);
    r += (double)(y * y * x) * c(5);
    r += (double)(y * y * y) * c(6);
    return r;
}

} // namespace

RECOMP_FUNC void seqp_bank_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(seqp_bank_prepare, rdram, ctx, arg0(ctx), arg1(ctx));
}

RECOMP_FUNC void seqp_bank_prepare(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t k = arg0(ctx);
    uint32_t samples = arg1(ctx);
    uint32_t flags = read_u32(rdram, k + bank::flags);
    if ((flags & bank::prepared) != 0) {
        return;
    }
    write_u32(rdram, k + bank::flags, flags | bank::prepared);
    for (uint32_t field : {bank::coarse_tunes, bank::tunings, bank::wave_tables}) {
        uint32_t offset = read_u32(rdram, k + field);
        if (offset != 0) {
            write_u32(rdram, k + field, offset + k);
        }
    }
    uint32_t sounds = read_u32(rdram, k + bank::sound_count);
    uint32_t waves = read_u32(rdram, k + bank::wave_tables);
    for (uint32_t i = 0; i < sounds; i++) {
        uint32_t entry = read_u32(rdram, waves + 4 * i);
        if (entry != 0) {
            write_u32(rdram, waves + 4 * i, entry + k);
        }
    }
    uint32_t tunings = read_u32(rdram, k + bank::tunings);
    uint32_t coarse = read_u32(rdram, k + bank::coarse_tunes);
    for (uint32_t i = 0; i < sounds; i++) {
        int8_t fine = (int8_t)read_u8(rdram, tunings + 4 * i);
        float tuning = f32_of_double((double)(float)fine / read_f64(rdram, fine_tune_scale));
        write_f32(rdram, tunings + 4 * i, tuning);
        tuning = tuning + (float)(int8_t)(uint8_t)(read_u8(rdram, coarse + i) - coarse_tune_centre);
        write_f32(rdram, tunings + 4 * i, tuning);
        uint32_t wave = read_u32(rdram, waves + 4 * i);
        if (read_u8(rdram, wave + wave_prepared) == 0) {
            uint32_t base = read_u32(rdram, wave + WAVE(base));
            if (base < absolute_sample_base) {
                write_u32(rdram, wave + WAVE(base), base + samples);
            }
            write_u8(rdram, wave + wave_prepared, 1);
            uint32_t loop = read_u32(rdram, wave + WAVE(loop));
            if (loop != 0) {
                write_u32(rdram, wave + WAVE(loop), loop + k);
            }
            if (read_u8(rdram, wave + WAVE(type)) == 0) {
                write_u32(rdram, wave + WAVE(codebook), read_u32(rdram, wave + WAVE(codebook)) + k);
            }
        }
    }
    call_routine(func_80061710, rdram, ctx);
}

RECOMP_FUNC void seqp_cmd_envelope(uint8_t* rdram, recomp_context* ctx) {
    uint32_t c = arg0(ctx);
    uint32_t e = arg1(ctx);
    uint8_t bytes[envelope_bytes];
    for (uint32_t i = 0; i < envelope_bytes; i++) {
        bytes[i] = read_u8(rdram, e + i);
    }
    uint8_t divider = bytes[0] == 0 ? 1 : bytes[0];
    write_u8(rdram, c + ch::envelope_divider, divider);
    write_u32(rdram, c + ch::envelope_rate, rate_unit / divider);
    write_u8(rdram, c + ch::envelope_start, bytes[1]);
    write_u8(rdram, c + ch::attack_length, bytes[2]);
    write_u8(rdram, c + ch::envelope_peak, bytes[3]);
    write_u8(rdram, c + ch::decay_length, bytes[4]);
    write_u8(rdram, c + ch::envelope_sustain, bytes[5]);
    write_u8(rdram, c + ch::release_length, bytes[6]);
    write_f32(rdram, c + ch::attack_slope,
              f32_of_double(read_f64(rdram, attack_scale) / (double)(float)bytes[2] * (double)(bytes[3] - bytes[1])));
    write_f32(rdram, c + ch::decay_slope,
              f32_of_double(read_f64(rdram, decay_scale) / (double)(float)bytes[4] * (double)(bytes[5] - bytes[3])));
    write_f32(rdram, c + ch::release_slope, f32_of_double(read_f64(rdram, release_scale) / (double)(float)bytes[6]));
    set_result(ctx, e + envelope_bytes);
}

RECOMP_FUNC void seqp_env_start(uint8_t* rdram, recomp_context* ctx) {
    uint32_t c = arg0(ctx);
    uint32_t release;
    if (read_u16(rdram, c + ch::delta) == hold_delta) {
        release = release_never;
    } else if (read_u16(rdram, c + ch::gate_time) != 0) {
        release = read_u32(rdram, c + ch::note_start) + 256u * read_u16(rdram, c + ch::gate_time);
    } else {
        release = read_u32(rdram, c + ch::next_event) - 256u * read_u16(rdram, c + ch::gate_lead);
    }
    write_u32(rdram, c + ch::release_time, release);
    write_u8(rdram, c + ch::envelope_level, read_u8(rdram, c + ch::envelope_start));
    write_u8(rdram, c + ch::envelope_counter, read_u8(rdram, c + ch::envelope_divider));
    write_u8(rdram, c + ch::envelope_phase, phase_attack);
}

RECOMP_FUNC void seqp_env_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t c = arg0(ctx);
    uint32_t clock = read_u32(rdram, c + ch::clock);
    uint8_t phase = read_u8(rdram, c + ch::envelope_phase);
    uint32_t release_time = read_u32(rdram, c + ch::release_time);
    if (clock >= release_time && phase <= phase_sustain) {
        phase = phase_release;
        write_u8(rdram, c + ch::envelope_phase, phase);
        write_u8(rdram, c + ch::envelope_counter, 1);
        write_u8(rdram, c + ch::release_level, read_u8(rdram, c + ch::envelope_level));
    }
    uint8_t counter = (uint8_t)(read_u8(rdram, c + ch::envelope_counter) - 1);
    write_u8(rdram, c + ch::envelope_counter, counter);
    if (counter != 0) {
        return;
    }
    write_u8(rdram, c + ch::envelope_counter, read_u8(rdram, c + ch::envelope_divider));
    uint32_t elapsed = (clock - read_u32(rdram, c + ch::note_start)) >> 8;
    uint32_t rate = read_u32(rdram, c + ch::envelope_rate);
    int32_t level = read_u8(rdram, c + ch::envelope_level);
    switch (phase) {
        case phase_attack: {
            uint32_t s = (rate * elapsed) >> 10;
            if (s < read_u8(rdram, c + ch::attack_length)) {
                level = TRUNC_W_S(read_f32(rdram, c + ch::attack_slope) * (float)s) + read_u8(rdram, c + ch::envelope_start);
            } else {
                phase = phase_decay;
                level = read_u8(rdram, c + ch::envelope_peak);
            }
            break;
        }
        case phase_decay: {
            uint32_t s = ((elapsed - read_u8(rdram, c + ch::attack_length)) * rate) >> 10;
            if (s < read_u8(rdram, c + ch::decay_length)) {
                level = TRUNC_W_S(read_f32(rdram, c + ch::decay_slope) * (float)s) + read_u8(rdram, c + ch::envelope_peak);
            } else {
                phase = phase_sustain;
                level = read_u8(rdram, c + ch::envelope_sustain);
            }
            break;
        }
        case phase_release: {
            uint32_t s = (rate * ((clock - release_time) >> 8)) >> 10;
            if (s < read_u8(rdram, c + ch::release_length)) {
                int32_t from = read_u8(rdram, c + ch::release_level);
                level = from - TRUNC_W_S((float)s * read_f32(rdram, c + ch::release_slope) * (float)from);
            } else {
                phase = phase_finished;
                level = 0;
            }
            break;
        }
        default:
            break;
    }
    write_u8(rdram, c + ch::envelope_phase, phase);
    write_u8(rdram, c + ch::envelope_level, (uint8_t)level);
}

RECOMP_FUNC void seqp_vibrato_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t c = arg0(ctx);
    int32_t d = (int32_t)read_u16(rdram, c + ch::ticks) - (int32_t)read_u8(rdram, c + ch::vibrato_delay);
    if (d > 0) {
        float t = (float)d / (float)read_u8(rdram, c + ch::vibrato_period);
        float x = f32_of_double((double)(2.0f * t) * read_f64(rdram, vibrato_scale));
        ctx->f12.fl = x;
        game_sinf(rdram, ctx);
        write_f32(rdram, c + ch::vibrato_value, read_f32(rdram, c + ch::vibrato_depth) * ctx->f0.fl);
    }
    ctx->f0.fl = read_f32(rdram, c + ch::vibrato_value);
}

RECOMP_FUNC void seqp_trill_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t c = arg0(ctx);
    uint8_t counter = (uint8_t)(read_u8(rdram, c + ch::trill_counter) - 1);
    if (counter == 0) {
        if (read_u8(rdram, c + ch::trill_offset) != 0) {
            write_u8(rdram, c + ch::trill_offset, 0);
            counter = read_u8(rdram, c + ch::trill_off);
        } else {
            write_u8(rdram, c + ch::trill_offset, read_u8(rdram, c + ch::trill_interval));
            counter = read_u8(rdram, c + ch::trill_on);
        }
    }
    write_u8(rdram, c + ch::trill_counter, counter);
    ctx->f0.fl = (float)(int8_t)read_u8(rdram, c + ch::trill_offset);
}

RECOMP_FUNC void seqp_autopan_start(uint8_t* rdram, recomp_context* ctx) {
    uint32_t c = arg0(ctx);
    write_u32(rdram, c + ch::autopan_clock, read_u32(rdram, c + ch::note_start));
    write_u8(rdram, c + ch::autopan_accumulator, 0);
    write_u8(rdram, c + ch::autopan_falling, read_u8(rdram, c + ch::pan) & 0x40);
}

RECOMP_FUNC void seqp_autopan_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t c = arg0(ctx);
    uint32_t clock = read_u32(rdram, c + ch::clock);
    uint32_t at = read_u32(rdram, c + ch::autopan_clock);
    uint32_t speed = read_u8(rdram, c + ch::autopan_speed);
    uint32_t accumulator = read_u8(rdram, c + ch::autopan_accumulator);
    uint8_t falling = read_u8(rdram, c + ch::autopan_falling);
    uint8_t pan = read_u8(rdram, c + ch::pan);
    do {
        at += 256;
        uint32_t sum = accumulator + speed;
        if (sum >= autopan_step_units) {
            accumulator = sum & 0x3F;
            uint8_t step = (uint8_t)(sum >> 6);
            if (falling != 0) {
                pan = (uint8_t)(pan - step);
                if (pan == 0 || (pan & 0x80) != 0) {
                    pan = 0;
                    falling = 0;
                }
            } else {
                pan = (uint8_t)(pan + step);
                if ((pan & 0x80) != 0) {
                    pan = 127;
                    falling = 1;
                }
            }
        } else {
            accumulator = sum;
        }
    } while (at < clock);
    write_u32(rdram, c + ch::autopan_clock, at);
    write_u8(rdram, c + ch::autopan_accumulator, (uint8_t)accumulator);
    write_u8(rdram, c + ch::autopan_falling, falling);
    write_u8(rdram, c + ch::pan, pan);
}

RECOMP_FUNC void seqp_update_pitch(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t c = arg0(ctx);
    uint32_t index = arg1(ctx);
    float x = f32_from_bits(arg2(ctx));
    float p = read_f32(rdram, c + ch::note_pitch);
    uint8_t glide = read_u8(rdram, c + ch::glide_time);
    if (glide != 0) {
        uint16_t ticks = read_u16(rdram, c + ch::ticks);
        if (ticks <= glide) {
            float start = read_f32(rdram, c + ch::glide_start);
            p = start + (float)ticks * ((p - start) / (float)glide);
        }
        write_f32(rdram, c + ch::glide_reached, p);
    }
    int32_t offset = (1 - (int32_t)read_u8(rdram, c + ch::skip_offset)) * (int8_t)read_u8(rdram, c + ch::semitone);
    write_u8(rdram, c + ch::skip_offset, 0);
    p = ((x + read_f32(rdram, c + ch::bend_offset)) + (float)offset) + p;
    if (!(p == read_f32(rdram, c + ch::last_pitch))) {
        write_f32(rdram, c + ch::last_pitch, p);
        ctx->f12.fl = f32_of_double((double)p * read_f64(rdram, pitch_scale));
        seqp_pitch_ratio(rdram, ctx);
        float r = ctx->f0.fl;
        if ((double)r > read_f64(rdram, ratio_limit)) {
            r = clamped_ratio;
            write_u8(rdram, c + ch::velocity, 0);
        }
        call_routine(synth_set_pitch, rdram, ctx, seqp::voice(rdram, index), f32_bits(r));
    }
}

RECOMP_FUNC void seqp_pitch_ratio(uint8_t* rdram, recomp_context* ctx) {
    float x = ctx->f12.fl;
    if (x == 0.0f) {
        ctx->f0.fl = 1.0f;
    } else if (x > 0.0f) {
        ctx->f0.fl = (float)polynomial(rdram, x, ratio_rising);
    } else {
        ctx->f0.fl = (float)(read_f64(rdram, ratio_numerator) / polynomial(rdram, -x, ratio_falling));
    }
}

RECOMP_FUNC void seqp_update_volume_pan(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t c = arg0(ctx);
    uint32_t index = arg1(ctx);
    uint32_t v = (uint32_t)read_u8(rdram, c + ch::channel_volume) * read_u8(rdram, c + ch::envelope_level) *
                 read_u8(rdram, c + ch::velocity) * (uint32_t)(int32_t)read_s16(rdram, c + ch::volume);
    v >>= 13;
    if (v > 0x7FFF) {
        v = 0x7FFF;
    }
    uint32_t master = read_u16(rdram, read_u16(rdram, c + ch::effect_index) != 0 ? effect_master : song_master);
    v = (v * master) >> 15;
    int32_t remaining = read_s32(rdram, c + ch::fade_remaining);
    if (remaining != not_fading) {
        v = divide_u32(v * (uint32_t)remaining, read_u32(rdram, c + ch::fade_length), seqp_update_volume_pan_vram);
    }
    uint32_t v_addr = seqp::voice(rdram, index);
    if ((uint16_t)v != read_u16(rdram, c + ch::last_volume)) {
        write_u16(rdram, c + ch::last_volume, v);
        call_routine(synth_set_volume, rdram, ctx, v_addr, (uint16_t)v, microseconds_per_frame(rdram));
    }
    uint8_t pan = read_u8(rdram, c + ch::pan);
    if (pan != read_u8(rdram, c + ch::last_pan)) {
        uint32_t out = (uint32_t)(((int32_t)pan * read_s16(rdram, c + ch::pan_scale)) >> 7) & 0x7F;
        write_u8(rdram, c + ch::last_pan, pan);
        call_routine(synth_set_pan, rdram, ctx, v_addr, out);
    }
}

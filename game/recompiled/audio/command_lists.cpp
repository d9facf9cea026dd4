// The audio command lists: per chunk of 184 samples the fixed commands of the
// output stage, and per voice the ADPCM loads and decodes (with loops and the
// end of one-shot samples), the resample or move and the envelope mixer.
#include <algorithm>

#include "audio/synth.h"

using namespace zbc::game;
using namespace zbc::game::audio;

#define STAGE(field) AUDIO_FIELD(OutputStage, field)
#define BUS(field) AUDIO_FIELD(MainBus, field)
#define LOOP(field) AUDIO_FIELD(WaveLoop, field)
#define CODEBOOK(field) AUDIO_FIELD(Codebook, field)

namespace {

enum Opcode : uint32_t {
    op_adpcm = 0x01,
    op_clear = 0x02,
    op_envmix = 0x03,
    op_load = 0x04,
    op_resample = 0x05,
    op_save = 0x06,
    op_set_volume = 0x09,
    op_move = 0x0A,
    op_load_table = 0x0B,
    op_mix = 0x0C,
    op_interleave = 0x0D,
    op_set_loop = 0x0F,
};

constexpr uint32_t command(Opcode op, uint32_t fields) {
    return op << 24 | (fields & 0xFFFFFF);
}

// DMEM buffers.
constexpr uint32_t dmem_scratch = 0x000;
constexpr uint32_t dmem_decoded = 0x170;
constexpr uint32_t dmem_main_left = 0x4E0, dmem_main_right = 0x650;
constexpr uint32_t dmem_aux_left = 0x7C0, dmem_aux_right = 0x930;
constexpr uint32_t chunk_bytes = 0x170;
constexpr uint32_t unity_gain = 0x7FFF;

// Set-volume forms.
constexpr uint32_t volume_left_target = 0x00, volume_right_target = 0x04, volume_current_left_mix = 0x06;

constexpr uint32_t max_pitch_vram = 0x800AEF00;
constexpr uint32_t clamped_pitch_bits = 0x3FFFFEB0; // 1.99996

constexpr uint32_t adpcm_frame_bytes = 9;
constexpr int32_t adpcm_frame_samples = 16;
constexpr uint32_t decode_flag_loop = 2;

enum WaveType : uint8_t { wave_adpcm = 0, wave_raw16 = 1 };

uint32_t physical(uint8_t* rdram, recomp_context* ctx, uint32_t vram) {
    return physical_address(rdram, ctx, vram);
}

uint32_t decode_cmds(uint8_t* rdram, recomp_context* ctx, uint32_t cmd, uint32_t pv, int32_t samples, int32_t bytes,
                     uint32_t out, uint32_t in, uint32_t flags) {
    call_with_stack(synth_decode_cmds, rdram, ctx, cmd, pv, (uint32_t)samples, (uint32_t)bytes,
                    {(uint32_t)(int32_t)(int16_t)out, in, flags});
    return (uint32_t)ctx->r2;
}

// Where the next samples go after a decode: past the skipped part of the
// frame in progress, or past the decoder's 16-sample state.
int32_t decode_advance(int32_t last) {
    return last != 0 ? 2 * last : 32;
}

} // namespace

RECOMP_FUNC void synth_output_chunk(uint8_t* rdram, recomp_context* ctx) {
    uint32_t clock_high = arg0(ctx), clock_low = arg1(ctx);
    uint32_t cmd = arg2(ctx);
    uint32_t d = synth_driver(rdram);
    cmd = emit(rdram, cmd, command(op_clear, dmem_main_left), 2 * chunk_bytes);
    uint32_t pull = read_u32(rdram, read_u32(rdram, d + DRIVER(output_stage)) + STAGE(pull));
    call_routine(guest_function(pull), rdram, ctx, clock_high, clock_low, cmd);
    cmd = (uint32_t)ctx->r2;
    cmd = emit(rdram, cmd, command(op_mix, unity_gain), dmem_aux_left << 16 | dmem_main_left);
    cmd = emit(rdram, cmd, command(op_mix, unity_gain), dmem_aux_right << 16 | dmem_main_right);
    cmd = emit_w0_only(rdram, cmd, command(op_interleave, 0));
    cmd = emit(rdram, cmd, command(op_save, 2 * chunk_bytes << 12 | dmem_scratch), read_u32(rdram, d + DRIVER(output)));
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth_bus_pull(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t clock_high = arg0(ctx), clock_low = arg1(ctx);
    uint32_t cmd = arg2(ctx);
    uint32_t bus = read_u32(rdram, synth_driver(rdram) + DRIVER(main_bus));
    cmd = emit(rdram, cmd, command(op_clear, dmem_aux_left), 2 * chunk_bytes);
    int32_t sources = read_s32(rdram, bus + BUS(source_count));
    uint32_t source_array = read_u32(rdram, bus + BUS(sources));
    for (int32_t i = 0; i < sources; i++) {
        uint32_t pv = read_u32(rdram, source_array + 4 * (uint32_t)i);
        call_with_stack(synth_voice_pull, rdram, ctx, pv, 0, clock_high, clock_low, {cmd});
        cmd = (uint32_t)ctx->r2;
    }
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth_envmix_pull(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t pv = arg0(ctx);
    uint32_t out = arg1(ctx);
    int32_t count = (int32_t)arg3(ctx);
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    if (read_s32(rdram, pv + PVOICE(active)) == 0 || count == 0) {
        set_result(ctx, cmd);
        return;
    }
    // A whole chunk is produced whatever the count.
    call_routine(synth_resample_pull, rdram, ctx, pv, out, cmd);
    cmd = (uint32_t)ctx->r2;
    if (read_s32(rdram, pv + PVOICE(volume_changed)) == 0) {
        write_u32(rdram, cmd, command(op_envmix, 0));
    } else {
        write_u32(rdram, pv + PVOICE(volume_changed), 0);
        int32_t pan = read_s16(rdram, pv + PVOICE(pan));
        int32_t volume = read_s16(rdram, pv + PVOICE(volume));
        int16_t left = (int16_t)((pan_gain(rdram, pan) * volume) >> 15);
        int16_t right = (int16_t)((pan_gain(rdram, 127 - pan) * volume) >> 15);
        write_u16(rdram, pv + PVOICE(left_target), (uint16_t)left);
        write_u16(rdram, pv + PVOICE(right_target), (uint16_t)right);
        uint32_t fraction = frame.sp() + 0x20;
        int32_t length = read_s32(rdram, pv + PVOICE(ramp_length));
        auto rate = [&](uint32_t current, int16_t target, uint32_t rate_field, uint32_t fraction_field) {
            ctx->f12.d = (double)read_s16(rdram, pv + current);
            ctx->f14.d = (double)target;
            call_with_stack(synth_ramp_rate, rdram, ctx, 0, 0, 0, 0, {(uint32_t)length, fraction});
            write_u16(rdram, pv + rate_field, (uint32_t)ctx->r2);
            write_u16(rdram, pv + fraction_field, read_u16(rdram, fraction));
        };
        rate(PVOICE(current_left), left, PVOICE(left_rate), PVOICE(left_rate_fraction));
        rate(PVOICE(current_right), right, PVOICE(right_rate), PVOICE(right_rate_fraction));
        auto rate_word = [&](uint32_t rate_field, uint32_t fraction_field) {
            return (uint32_t)read_u16(rdram, pv + rate_field) << 16 | read_u16(rdram, pv + fraction_field);
        };
        cmd = emit(rdram, cmd, command(op_set_volume, volume_left_target << 16 | (uint16_t)left),
                   rate_word(PVOICE(left_rate), PVOICE(left_rate_fraction)));
        cmd = emit(rdram, cmd,
                   command(op_set_volume, volume_current_left_mix << 16 | read_u16(rdram, pv + PVOICE(current_left))),
                   (uint32_t)read_u16(rdram, pv + PVOICE(dry_gain)) << 16 | read_u16(rdram, pv + PVOICE(wet_gain)));
        cmd = emit(rdram, cmd, command(op_set_volume, volume_right_target << 16 | (uint16_t)right),
                   rate_word(PVOICE(right_rate), PVOICE(right_rate_fraction)));
        write_u32(rdram, cmd, command(op_envmix, 1u << 16 | read_u16(rdram, pv + PVOICE(current_right))));
    }
    write_u32(rdram, cmd + 4, physical(rdram, ctx, read_u32(rdram, pv + PVOICE(envmix_state))));
    cmd += 8;
    write_u16(rdram, out, (uint32_t)(read_s16(rdram, out) + (int32_t)chunk_bytes));
    write_u32(rdram, pv + PVOICE(ramp_position), (uint32_t)read_s32(rdram, pv + PVOICE(ramp_position)) + chunk_samples);
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth_resample_pull(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t pv = arg0(ctx);
    uint32_t out = arg1(ctx);
    uint32_t cmd = arg2(ctx);
    uint32_t p = frame.sp() + 0x18;
    write_u16(rdram, p, dmem_decoded);
    if (read_s32(rdram, pv + PVOICE(unity_pitch)) == 0) {
        float ratio = read_f32(rdram, pv + PVOICE(pitch_ratio));
        if ((double)ratio > read_f64(rdram, max_pitch_vram)) {
            ratio = f32_from_bits(clamped_pitch_bits);
        }
        // Pitch is 1.15 fixed point on the microcode's side.
        float q = (float)TRUNC_W_S(ratio * 32768.0f) * (1.0f / 32768.0f);
        write_f32(rdram, pv + PVOICE(pitch_ratio), q);
        float f = q * 184.0f + read_f32(rdram, pv + PVOICE(resampler_carry));
        int32_t n = TRUNC_W_S(f);
        write_f32(rdram, pv + PVOICE(resampler_carry), f - (float)n);
        call_routine(synth_adpcm_pull, rdram, ctx, pv, p, (uint32_t)n, cmd);
        cmd = (uint32_t)ctx->r2;
        uint32_t pitch = (uint32_t)TRUNC_W_S(32768.0f * q) & 0xFFFF;
        uint32_t first = read_u32(rdram, pv + PVOICE(resampler_first));
        cmd = emit(rdram, cmd,
                   command(op_resample, physical(rdram, ctx, read_u32(rdram, pv + PVOICE(resampler_state)))),
                   pitch << 14 | first << 30 | ((uint32_t)read_s16(rdram, p) & 0xFFF) << 2);
        write_u32(rdram, pv + PVOICE(resampler_first), 0);
    } else {
        call_routine(synth_adpcm_pull, rdram, ctx, pv, p, (uint32_t)chunk_samples, cmd);
        cmd = (uint32_t)ctx->r2;
        cmd = emit(rdram, cmd, command(op_move, (uint32_t)read_s16(rdram, p)),
                   (uint32_t)read_s16(rdram, out) << 16 | chunk_bytes);
    }
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth_adpcm_pull(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t pv = arg0(ctx);
    uint32_t pos = arg1(ctx);
    int32_t n = (int32_t)arg2(ctx);
    uint32_t cmd = arg3(ctx);
    if (n == 0) {
        set_result(ctx, cmd);
        return;
    }
    uint32_t wave = read_u32(rdram, pv + PVOICE(wave_table));
    uint32_t base = read_u32(rdram, wave + WAVE(base));
    uint32_t codebook = read_u32(rdram, wave + WAVE(codebook));
    cmd = emit(rdram, cmd, command(op_load_table, (uint32_t)read_s32(rdram, pv + PVOICE(codebook_size))),
               (codebook + 8) & 0x1FFFFFFF);

    int32_t position = read_s32(rdram, pv + PVOICE(sample_position));
    int32_t last = read_s32(rdram, pv + PVOICE(last_frame_samples));
    int32_t loop_start = read_s32(rdram, pv + PVOICE(loop_start));
    int32_t loop_end = read_s32(rdram, pv + PVOICE(loop_end));
    int32_t loop_count = read_s32(rdram, pv + PVOICE(loop_count));
    bool looping = loop_end < add32(position, n) && loop_count != 0;
    // A position already past the loop end counts as the loop end: the
    // passes below then stay within the chunk length over the loop length
    // instead of listing commands for the whole distance back.
    int32_t wanted = looping ? std::max(sub32(loop_end, position), 0) : n;
    int32_t skip = last != 0 ? adpcm_frame_samples - last : 0;
    int32_t want = sub32(wanted, skip) > 0 ? sub32(wanted, skip) : 0;
    int32_t frames = add32(want, 15) >> 4;
    auto first_flag = [&] { return read_u32(rdram, pv + PVOICE(decoder_first)); };
    auto add_to_pos = [&](int32_t bytes) { write_u16(rdram, pos, (uint32_t)(read_s16(rdram, pos) + bytes)); };
    uint32_t next_frame = read_u32(rdram, pv + PVOICE(next_frame));

    if (looping) {
        cmd = decode_cmds(rdram, ctx, cmd, pv, want, mul32(frames, 9), (uint32_t)read_s16(rdram, pos), 0, first_flag());
        add_to_pos(decode_advance(last));
        last = loop_start & 0xF;
        next_frame = base + (uint32_t)((loop_start >> 4) + 1) * adpcm_frame_bytes;
        write_u32(rdram, pv + PVOICE(next_frame), next_frame);
        position = loop_start;

        int32_t done = wanted;
        int32_t dest = read_s16(rdram, pos);
        int32_t previous_frames = frames;
        int32_t remaining = n;
        for (;;) {
            int32_t next_dest = add32(dest, mul32(2, done));
            int32_t buffer = add32(add32(dest, mul32(32, previous_frames)), 48) & ~31;
            remaining = sub32(remaining, done);
            if (loop_count != -1 && loop_count != 0) {
                loop_count = sub32(loop_count, 1);
                write_u32(rdram, pv + PVOICE(loop_count), (uint32_t)loop_count);
            }
            uint32_t loop_length = (uint32_t)sub32(loop_end, loop_start);
            int32_t k = (uint32_t)remaining < loop_length ? remaining : (int32_t)loop_length;
            int32_t past_frame = sub32(add32(k, last), adpcm_frame_samples);
            want = past_frame > 0 ? past_frame : 0;
            frames = add32(want, 15) >> 4;
            // Every pass decodes again from the frame after the loop start.
            cmd = decode_cmds(rdram, ctx, cmd, pv, want, mul32((int32_t)adpcm_frame_bytes, frames), (uint32_t)buffer, 0,
                              first_flag() | decode_flag_loop);
            cmd = emit(rdram, cmd, command(op_move, (uint32_t)(buffer + 2 * last)),
                       (uint32_t)next_dest << 16 | ((uint32_t)k * 2 & 0xFFFF));
            // A loop of no samples never fills the request; the console
            // would list commands without end.
            if (k >= remaining || k == 0) {
                break;
            }
            done = k;
            dest = next_dest;
            previous_frames = frames;
        }
        position = add32(loop_start, remaining);
        last = add32(remaining, last) & 0xF;
        next_frame += adpcm_frame_bytes * (uint32_t)frames;
    } else {
        uint32_t end = next_frame + (uint32_t)frames * adpcm_frame_bytes;
        int32_t length = read_s32(rdram, wave + WAVE(length));
        int32_t past = (int32_t)(end - (base + (uint32_t)length));
        int32_t over = past > 0 ? past : 0;
        int32_t whole = add32(want, 15) & ~15;
        int32_t zeros_limit = mul32(over / (int32_t)adpcm_frame_bytes, adpcm_frame_samples);
        int32_t zeros = add32(skip, whole) < zeros_limit ? add32(skip, whole) : zeros_limit;
        if ((zeros & ~15) < n) {
            cmd = decode_cmds(rdram, ctx, cmd, pv, sub32(whole, zeros), sub32(mul32(frames, 9), over), (uint32_t)read_s16(rdram, pos), 0,
                              first_flag());
            add_to_pos(decode_advance(last));
            position = add32(position, n);
            last = add32(n, last) & 0xF;
            next_frame += (uint32_t)frames * adpcm_frame_bytes;
            if (zeros != 0) {
                last = 0;
                cmd = emit(rdram, cmd, command(op_clear, (uint32_t)add32(read_s16(rdram, pos), mul32(2, sub32(add32(whole, skip), zeros)))),
                           (uint32_t)zeros * 2);
            }
        } else {
            // Everything requested lies past the end: silence, and the
            // position stays.
            last = 0;
            next_frame = end;
            if (zeros != 0) {
                cmd = emit(rdram, cmd, command(op_clear, (uint32_t)read_s16(rdram, pos)), (uint32_t)zeros * 2);
            }
        }
    }
    write_u32(rdram, pv + PVOICE(sample_position), (uint32_t)position);
    write_u32(rdram, pv + PVOICE(last_frame_samples), (uint32_t)last);
    write_u32(rdram, pv + PVOICE(next_frame), next_frame);
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth_decode_cmds(uint8_t* rdram, recomp_context* ctx) {
    uint32_t cmd = arg0(ctx);
    uint32_t pv = arg1(ctx);
    uint32_t samples = arg2(ctx);
    int32_t bytes = (int32_t)arg3(ctx);
    uint32_t out = (uint32_t)(int32_t)(int16_t)recomp::guest_stack_word(rdram, ctx, 16);
    uint32_t in = recomp::guest_stack_word(rdram, ctx, 20);
    uint32_t flags = recomp::guest_stack_word(rdram, ctx, 24);
    uint32_t a = 0;
    if (bytes > 0) {
        call_routine(guest_function(read_u32(rdram, pv + PVOICE(dma_callback))), rdram, ctx,
                     read_u32(rdram, pv + PVOICE(next_frame)), (uint32_t)bytes, read_u32(rdram, pv + PVOICE(dma_state)));
        uint32_t address = (uint32_t)ctx->r2;
        a = address & 7;
        // The load reads 8 bytes more than the aligned data.
        uint32_t load_bytes = ((((uint32_t)bytes + a) & ~7u) + 8) & 0xFF8;
        cmd = emit(rdram, cmd, command(op_load, load_bytes << 12 | (in & 0xFFF)), address - a);
    }
    if ((flags & decode_flag_loop) != 0) {
        cmd = emit(rdram, cmd, command(op_set_loop, 0), read_u32(rdram, pv + PVOICE(loop_state)) & 0x1FFFFFFF);
    }
    cmd = emit(rdram, cmd, command(op_adpcm, read_u32(rdram, pv + PVOICE(decoder_state))),
               flags << 28 | ((samples << 17) & 0x0FFE0000) | a << 12 | (out & 0xFFF));
    write_u32(rdram, pv + PVOICE(decoder_first), 0);
    set_result(ctx, cmd);
}

namespace {

void load_param(uint8_t* rdram, recomp_context* ctx, uint32_t pv, int32_t type, uint32_t value) {
    if (type == 4) {
        // Reset: start and end of the loop stay; only its count is reloaded.
        write_u32(rdram, pv + PVOICE(last_frame_samples), 0);
        write_u32(rdram, pv + PVOICE(decoder_first), 1);
        write_u32(rdram, pv + PVOICE(sample_position), 0);
        uint32_t wave = read_u32(rdram, pv + PVOICE(wave_table));
        if (wave != 0) {
            write_u32(rdram, pv + PVOICE(next_frame), read_u32(rdram, wave + WAVE(base)));
            uint32_t loop = read_u32(rdram, wave + WAVE(loop));
            if (read_u8(rdram, wave + WAVE(type)) < 2 && loop != 0) {
                write_u32(rdram, pv + PVOICE(loop_count), read_u32(rdram, loop + LOOP(count)));
            }
        }
        return;
    }
    if (type != 5) {
        return;
    }
    uint32_t wave = value;
    write_u32(rdram, pv + PVOICE(wave_table), wave);
    write_u32(rdram, pv + PVOICE(sample_position), 0);
    write_u32(rdram, pv + PVOICE(next_frame), read_u32(rdram, wave + WAVE(base)));
    uint8_t wave_type = read_u8(rdram, wave + WAVE(type));
    if (wave_type != wave_adpcm && wave_type != wave_raw16) {
        return;
    }
    uint32_t loop = read_u32(rdram, wave + WAVE(loop));
    if (wave_type == wave_adpcm) {
        // Whole frames only, rounded in place in the bank.
        int32_t length = read_s32(rdram, wave + WAVE(length));
        write_u32(rdram, wave + WAVE(length), (uint32_t)(length / 9 * 9));
        uint32_t codebook = read_u32(rdram, wave + WAVE(codebook));
        int32_t size = mul32(mul32(read_s32(rdram, codebook + CODEBOOK(order)), read_s32(rdram, codebook + CODEBOOK(predictors))), 16);
        write_u32(rdram, pv + PVOICE(codebook_size), (uint32_t)size);
    }
    if (loop != 0) {
        write_u32(rdram, pv + PVOICE(loop_start), read_u32(rdram, loop + LOOP(start)));
        write_u32(rdram, pv + PVOICE(loop_end), read_u32(rdram, loop + LOOP(end)));
        write_u32(rdram, pv + PVOICE(loop_count), read_u32(rdram, loop + LOOP(count)));
        if (wave_type == wave_adpcm) {
            call_routine(audio_copy_bytes, rdram, ctx, loop + LOOP(state), read_u32(rdram, pv + PVOICE(loop_state)),
                         32);
        }
    } else {
        write_u32(rdram, pv + PVOICE(loop_start), 0);
        write_u32(rdram, pv + PVOICE(loop_end), 0);
        write_u32(rdram, pv + PVOICE(loop_count), 0);
    }
}

} // namespace

RECOMP_FUNC void synth_load_param(uint8_t* rdram, recomp_context* ctx) {
    load_param(rdram, ctx, arg0(ctx), (int32_t)arg1(ctx), arg2(ctx));
}

RECOMP_FUNC void synth_load_set_param(uint8_t* rdram, recomp_context* ctx) {
    load_param(rdram, ctx, arg0(ctx), (int32_t)arg1(ctx), arg2(ctx));
    set_result(ctx, 0);
}

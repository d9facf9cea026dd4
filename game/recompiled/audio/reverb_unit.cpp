// The reverb unit: one circular delay line of 16-bit samples that every chunk
// takes the mono sum of the effects mix and runs through its sections (taps
// mixed forward and back, optionally low-pass filtered, optionally with a
// modulated output tap), the sum of the sections' outputs going back to both
// effects channels.
#include <utility>

#include "audio/synth.h"

using namespace zbc::game;
using namespace zbc::game::audio;

#define CONFIG(field) AUDIO_FIELD(SynthConfig, field)
#define BUS(field) AUDIO_FIELD(MainBus, field)
#define UNIT(field) AUDIO_FIELD(ReverbUnit, field)
#define DELAY(field) AUDIO_FIELD(ReverbDelay, field)
#define LOWPASS(field) AUDIO_FIELD(ReverbLowPass, field)
#define RESAMPLER(field) AUDIO_FIELD(ReverbResampler, field)

namespace {

// Parameter tables of the game's data by effect type; 6 names a table of
// the configuration's own.
constexpr uint32_t table_by_type[6] = {0, 0x800A60C0, 0x800A6128, 0x800A61D8, 0x800A6200, 0x800A61B0};
constexpr uint8_t own_table_type = 6;
constexpr uint32_t fallback_table = 0x800A6228;

// Constants of the game's read-only data: the depth scale of construction and
// of the parameter handler, and the unity pitch of a modulated tap.
constexpr uint32_t build_depth_divisor = 0x800AEE48, build_negative_span = 0x800AEE50;
constexpr uint32_t param_depth_divisor = 0x800AEF30, param_negative_span = 0x800AEF38;
constexpr uint32_t modulated_unity_pitch = 0x800AEF40;

// DMEM of the chunk: the effects channels, the two work buffers and the
// input of a modulated tap.
constexpr uint32_t dmem_aux_left = 0x7C0, dmem_aux_right = 0x930;
constexpr uint32_t dmem_work_a = 0x000, dmem_work_b = 0x170, dmem_modulated_input = 0x2E0;
constexpr uint32_t chunk_bytes = 0x170;
constexpr int32_t chunk = chunk_samples;

// The mono input: 0.7071 (left + right), from -0.2929 left plus 0.7071 right
// added onto the left.
constexpr uint32_t gain_left_trim = 0xDA83, gain_right_in = 0x5A82;

constexpr uint32_t op_clear = 0x02, op_load = 0x04, op_resample = 0x05, op_save = 0x06, op_move = 0x0A,
                   op_load_table = 0x0B, op_mix = 0x0C, op_pole = 0x0E;

constexpr uint32_t command(uint32_t op, uint32_t fields) {
    return op << 24 | (fields & 0xFFFFFF);
}

constexpr uint32_t section_words = 8;
enum SectionWord : uint32_t {
    word_input = 0,
    word_output = 1,
    word_fbcoef = 2,
    word_ffcoef = 3,
    word_gain = 4,
    word_rate = 5,
    word_depth = 6,
    word_cutoff = 7,
};

uint32_t parameter_table(const uint8_t* rdram, uint32_t config) {
    uint8_t type = read_u8(rdram, config + CONFIG(effect_type));
    if (type < own_table_type) {
        return table_by_type[type];
    }
    if (type == own_table_type) {
        return read_u32(rdram, config + CONFIG(custom_reverb));
    }
    return fallback_table;
}

// The modulator's step per output sample for a rate in thousandths of a hertz.
float modulation_increment(int32_t rate, int32_t output_rate) {
    return (float)(2.0 * (double)((float)rate / 1000.0f) / (double)output_rate);
}

// The modulation depth in samples over the section's span of taps.
float modulation_gain(const uint8_t* rdram, int32_t depth, int32_t input, int32_t output, uint32_t divisor,
                      uint32_t negative_span) {
    double span = (double)sub32(output, input);
    if (span < 0.0) {
        span += read_f64(rdram, negative_span);
    }
    return (float)((double)depth / read_f64(rdram, divisor) * span);
}

uint32_t emit_mix(uint8_t* rdram, uint32_t cmd, int16_t gain, uint32_t in, uint32_t out) {
    return emit(rdram, cmd, command(op_mix, (uint16_t)gain), in << 16 | out);
}

uint32_t fx_load(uint8_t* rdram, recomp_context* ctx, uint32_t unit, uint32_t line, uint32_t buf, int32_t count,
                 uint32_t cmd) {
    call_with_stack(synth_fx_load, rdram, ctx, unit, line, buf, (uint32_t)count, {cmd});
    return (uint32_t)ctx->r2;
}

uint32_t fx_save(uint8_t* rdram, recomp_context* ctx, uint32_t unit, uint32_t line, uint32_t buf, uint32_t cmd) {
    call_routine(synth_fx_save, rdram, ctx, unit, line, buf, cmd);
    return (uint32_t)ctx->r2;
}

// One load or save between the delay line and DMEM, split in two where it
// runs past the line's end: the rest continues from the line's base.
uint32_t line_transfer(uint8_t* rdram, recomp_context* ctx, uint32_t op, uint32_t unit, uint32_t p, uint32_t buf,
                       uint32_t bytes, uint32_t cmd) {
    uint32_t base = read_u32(rdram, unit + UNIT(base));
    uint32_t line_bytes = 2 * read_u32(rdram, unit + UNIT(length));
    if (p < base) {
        p += line_bytes;
    }
    uint32_t end = base + line_bytes;
    if (end < p + bytes) {
        uint32_t first = end - p;
        cmd = emit(rdram, cmd, command(op, (first & 0xFFE) << 12 | (buf & 0xFFF)), physical_address(rdram, ctx, p));
        uint32_t rest = p + bytes - end;
        uint32_t second_buf = buf + (first & ~1u);
        cmd = emit(rdram, cmd, command(op, ((rest >> 1) << 13 & 0xFFE000) | (second_buf & 0xFFF)),
                   physical_address(rdram, ctx, base));
        return cmd;
    }
    return emit(rdram, cmd, command(op, (bytes & 0xFFE) << 12 | (buf & 0xFFF)), physical_address(rdram, ctx, p));
}

} // namespace

RECOMP_FUNC void synth_fx_create(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    int16_t bus_index = (int16_t)arg0(ctx);
    uint32_t config = arg1(ctx);
    uint32_t heap = arg2(ctx);
    uint32_t bus = read_u32(rdram, synth_driver(rdram) + DRIVER(main_bus));
    uint32_t slot = bus + BUS(reverb_slot) + 4 * (uint32_t)(int32_t)bus_index;
    call_routine(synth_fx_new, rdram, ctx, slot, config, heap);
    set_result(ctx, read_u32(rdram, slot));
}

RECOMP_FUNC void synth_fx_new(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x38);
    uint32_t slot = arg0(ctx);
    uint32_t config = arg1(ctx);
    uint32_t heap = arg2(ctx);
    uint32_t unit = heap_alloc(rdram, ctx, heap, sizeof(ReverbUnit));
    write_u32(rdram, slot, unit);

    uint32_t table = parameter_table(rdram, config);
    uint8_t sections = (uint8_t)read_u32(rdram, table);
    int32_t length = read_s32(rdram, table + 4);
    write_u8(rdram, unit + UNIT(section_count), sections);
    write_u32(rdram, unit + UNIT(length), (uint32_t)length);
    uint32_t delays = heap_alloc(rdram, ctx, heap, (uint32_t)sections * sizeof(ReverbDelay));
    write_u32(rdram, unit + UNIT(sections), delays);
    uint32_t base = heap_alloc(rdram, ctx, heap, 2 * (uint32_t)length);
    write_u32(rdram, unit + UNIT(base), base);
    write_u32(rdram, unit + UNIT(input), base);
    // The console counts this loop in 16 bits, so a line of 65536 samples or
    // more would clear forever; every sample of the line is cleared once here.
    for (int32_t i = 0; i < length; i++) {
        write_u16(rdram, base + 2 * (uint32_t)i, 0);
    }

    int32_t output_rate = read_s32(rdram, config + CONFIG(output_rate));
    for (uint32_t s = 0; s < sections; s++) {
        uint32_t d = delays + s * sizeof(ReverbDelay);
        uint32_t words = table + 8 + 4 * section_words * s;
        auto word = [&](SectionWord w) { return read_s32(rdram, words + 4 * w); };
        int32_t input = word(word_input), output = word(word_output);
        write_u32(rdram, d + DELAY(input), (uint32_t)input);
        write_u32(rdram, d + DELAY(output), (uint32_t)output);
        write_u16(rdram, d + DELAY(fbcoef), (uint32_t)word(word_fbcoef));
        write_u16(rdram, d + DELAY(ffcoef), (uint32_t)word(word_ffcoef));
        write_u16(rdram, d + DELAY(gain), (uint32_t)word(word_gain));
        int32_t rate = word(word_rate);
        if (rate != 0) {
            write_f32(rdram, d + DELAY(rsinc), modulation_increment(rate, output_rate));
            write_f32(rdram, d + DELAY(rsval), 1.0f);
            write_u32(rdram, d + DELAY(rsdelta), 0);
            write_f32(rdram, d + DELAY(rsgain), modulation_gain(rdram, word(word_depth), input, output,
                                                                build_depth_divisor, build_negative_span));
            uint32_t rs = heap_alloc(rdram, ctx, heap, sizeof(ReverbResampler));
            write_u32(rdram, d + DELAY(rs), rs);
            write_u32(rdram, rs + RESAMPLER(state), heap_alloc(rdram, ctx, heap, 32));
            write_f32(rdram, rs + RESAMPLER(carry), 0.0f);
            write_u32(rdram, rs + RESAMPLER(first), 1);
        } else {
            write_u32(rdram, d + DELAY(rs), 0);
        }
        int32_t cutoff = word(word_cutoff);
        if (cutoff != 0) {
            uint32_t lp = heap_alloc(rdram, ctx, heap, sizeof(ReverbLowPass));
            write_u32(rdram, d + DELAY(lp), lp);
            write_u32(rdram, lp + LOWPASS(fstate), heap_alloc(rdram, ctx, heap, 8));
            write_u16(rdram, lp + LOWPASS(fc), (uint32_t)cutoff);
            call_routine(reverb_lowpass_init, rdram, ctx, lp);
        } else {
            write_u32(rdram, d + DELAY(lp), 0);
        }
    }
}

RECOMP_FUNC void synth_fx_pull(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x40);
    uint32_t clock_high = arg0(ctx), clock_low = arg1(ctx);
    uint32_t cmd = arg2(ctx);
    call_routine(synth_bus_pull, rdram, ctx, clock_high, clock_low, cmd);
    cmd = (uint32_t)ctx->r2;
    uint32_t unit = read_u32(rdram, read_u32(rdram, synth_driver(rdram) + DRIVER(main_bus)) + BUS(reverb));

    cmd = emit_mix(rdram, cmd, (int16_t)gain_left_trim, dmem_aux_left, dmem_aux_left);
    cmd = emit_mix(rdram, cmd, (int16_t)gain_right_in, dmem_aux_right, dmem_aux_left);
    cmd = fx_save(rdram, ctx, unit, read_u32(rdram, unit + UNIT(input)), dmem_aux_left, cmd);
    cmd = emit(rdram, cmd, command(op_clear, dmem_aux_right), chunk_bytes);

    uint32_t a = dmem_work_a, b = dmem_work_b;
    uint32_t previous_output = 0;
    uint32_t input = read_u32(rdram, unit + UNIT(input));
    uint32_t delays = read_u32(rdram, unit + UNIT(sections));
    uint8_t sections = read_u8(rdram, unit + UNIT(section_count));
    for (uint32_t s = 0; s < sections; s++) {
        uint32_t d = delays + s * sizeof(ReverbDelay);
        uint32_t input_tap = read_u32(rdram, d + DELAY(input));
        uint32_t output_tap = read_u32(rdram, d + DELAY(output));
        uint32_t in = input - 2 * input_tap;
        uint32_t out = input - 2 * output_tap;
        if (in == previous_output) {
            std::swap(a, b);
        } else {
            cmd = fx_load(rdram, ctx, unit, in, a, chunk, cmd);
        }
        call_routine(synth_fx_load_output, rdram, ctx, unit, d, b, cmd);
        cmd = (uint32_t)ctx->r2;
        int16_t ffcoef = read_s16(rdram, d + DELAY(ffcoef));
        int16_t fbcoef = read_s16(rdram, d + DELAY(fbcoef));
        int16_t gain = read_s16(rdram, d + DELAY(gain));
        uint32_t lp = read_u32(rdram, d + DELAY(lp));
        uint32_t rs = read_u32(rdram, d + DELAY(rs));
        if (ffcoef != 0) {
            cmd = emit_mix(rdram, cmd, ffcoef, a, b);
            if (rs == 0 && lp == 0) {
                cmd = fx_save(rdram, ctx, unit, out, b, cmd);
            }
        }
        if (fbcoef != 0) {
            cmd = emit_mix(rdram, cmd, fbcoef, b, a);
            cmd = fx_save(rdram, ctx, unit, in, a, cmd);
        }
        if (lp != 0) {
            call_routine(synth_fx_lowpass, rdram, ctx, lp, b, cmd);
            cmd = (uint32_t)ctx->r2;
        }
        if (rs == 0) {
            cmd = fx_save(rdram, ctx, unit, out, b, cmd);
        }
        if (gain != 0) {
            cmd = emit_mix(rdram, cmd, gain, b, dmem_aux_right);
        }
        previous_output = input + 2 * output_tap;
    }

    uint32_t line_bytes = 2 * read_u32(rdram, unit + UNIT(length));
    input += chunk_bytes;
    if (read_u32(rdram, unit + UNIT(base)) + line_bytes < input) {
        input -= line_bytes;
    }
    write_u32(rdram, unit + UNIT(input), input);
    cmd = emit(rdram, cmd, command(op_move, dmem_aux_right), dmem_aux_left << 16 | chunk_bytes);
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth_fx_param(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t unit = arg0(ctx);
    int32_t number = (int32_t)arg1(ctx);
    int32_t value = read_s32(rdram, arg2(ctx));
    set_result(ctx, 0);
    if (number < 2) {
        return;
    }
    int32_t section = (number - 2) / (int32_t)section_words;
    int32_t field = (number - 2) - section * (int32_t)section_words;
    uint32_t d = read_u32(rdram, unit + UNIT(sections)) + (uint32_t)section * sizeof(ReverbDelay);
    switch (field) {
        case word_input:
            write_u32(rdram, d + DELAY(input), (uint32_t)value & ~7u);
            break;
        case word_output:
            write_u32(rdram, d + DELAY(output), (uint32_t)value & ~7u);
            break;
        case word_fbcoef:
            write_u16(rdram, d + DELAY(fbcoef), (uint32_t)value);
            break;
        case word_ffcoef:
            write_u16(rdram, d + DELAY(ffcoef), (uint32_t)value);
            break;
        case word_gain:
            write_u16(rdram, d + DELAY(gain), (uint32_t)value);
            break;
        case word_rate:
            write_f32(rdram, d + DELAY(rsinc),
                      modulation_increment(value, read_s32(rdram, synth_driver(rdram) + DRIVER(output_rate))));
            break;
        case word_depth:
            write_f32(rdram, d + DELAY(rsgain),
                      modulation_gain(rdram, value, read_s32(rdram, d + DELAY(input)),
                                      read_s32(rdram, d + DELAY(output)), param_depth_divisor, param_negative_span));
            break;
        case word_cutoff: {
            uint32_t lp = read_u32(rdram, d + DELAY(lp));
            if (lp != 0) {
                write_u16(rdram, lp + LOWPASS(fc), (uint32_t)value);
                call_routine(reverb_lowpass_init, rdram, ctx, lp);
            }
            break;
        }
        default:
            break;
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void synth_fx_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t unit = arg0(ctx), line = arg1(ctx), buf = arg2(ctx);
    int32_t count = (int32_t)arg3(ctx);
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    set_result(ctx, line_transfer(rdram, ctx, op_load, unit, line, buf, 2 * (uint32_t)count, cmd));
}

RECOMP_FUNC void synth_fx_save(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t unit = arg0(ctx), line = arg1(ctx), buf = arg2(ctx), cmd = arg3(ctx);
    set_result(ctx, line_transfer(rdram, ctx, op_save, unit, line, buf, chunk_bytes, cmd));
}

RECOMP_FUNC void synth_fx_load_output(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t unit = arg0(ctx), d = arg1(ctx), buf = arg2(ctx), cmd = arg3(ctx);
    uint32_t input = read_u32(rdram, unit + UNIT(input));
    int32_t output_tap = read_s32(rdram, d + DELAY(output));
    uint32_t rs = read_u32(rdram, d + DELAY(rs));
    if (rs == 0) {
        set_result(ctx, fx_load(rdram, ctx, unit, input - 2 * (uint32_t)output_tap, buf, chunk, cmd));
        return;
    }
    int32_t span = sub32(output_tap, read_s32(rdram, d + DELAY(input)));
    call_routine(reverb_delay_modulate, rdram, ctx, d, (uint32_t)chunk);
    float m = ctx->f0.fl;
    float q = (float)TRUNC_W_D((double)(m / (float)span) * 32768.0) / 32768.0f;
    float ratio = (float)(read_f64(rdram, modulated_unity_pitch) - (double)q);
    float f = ratio * 184.0f + read_f32(rdram, rs + RESAMPLER(carry));
    int32_t count = TRUNC_W_S(f);
    write_f32(rdram, rs + RESAMPLER(carry), f - (float)count);
    int32_t rsdelta = read_s32(rdram, d + DELAY(rsdelta));
    uint32_t p = input + 2 * (uint32_t)sub32(rsdelta, output_tap);
    uint32_t align = p & 6;
    cmd = fx_load(rdram, ctx, unit, p - align, dmem_modulated_input, add32(count, (int32_t)((p & 7) >> 1)), cmd);
    uint32_t first = read_u32(rdram, rs + RESAMPLER(first));
    uint32_t pitch = (uint32_t)TRUNC_W_S(ratio * 32768.0f) & 0xFFFF;
    cmd = emit(rdram, cmd, command(op_resample, physical_address(rdram, ctx, read_u32(rdram, rs + RESAMPLER(state)))),
               (dmem_modulated_input | align) << 2 | pitch << 14 | ((buf >> 8) & 3) | first << 30);
    write_u32(rdram, rs + RESAMPLER(first), 0);
    write_u32(rdram, d + DELAY(rsdelta), (uint32_t)add32(rsdelta, sub32(count, chunk)));
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth_fx_lowpass(uint8_t* rdram, recomp_context* ctx) {
    uint32_t lp = arg0(ctx), buf = arg1(ctx), cmd = arg2(ctx);
    cmd = emit(rdram, cmd, command(op_load_table, 32), physical_address(rdram, ctx, lp + LOWPASS(fccoef)));
    uint32_t first = read_u32(rdram, lp + LOWPASS(first));
    uint32_t state = physical_address(rdram, ctx, read_u32(rdram, lp + LOWPASS(fstate)));
    cmd = emit(rdram, cmd, command(op_pole, (first & 0xFF) << 16 | read_u16(rdram, lp + LOWPASS(fgain))),
               (buf >> 8) << 24 | (state & 0xFFFFFF));
    write_u32(rdram, lp + LOWPASS(first), 0);
    set_result(ctx, cmd);
}

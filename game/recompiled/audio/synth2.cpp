// The second synthesizer family: construction, the frame that pulls the
// output stage chunk by chunk, players, update records and voice lists; the
// voice chain (sample loader, resampler, envelope mixer); the buses, the
// output stage and the family's copy of the reverb. Nothing in the game
// builds or calls it; a mod may.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "audio/synth.h"
#include "audio/synth2.h"

using namespace zbc::game;
using namespace zbc::game::audio;
using namespace zbc::game::audio::synth2;

#define DELAY(field) AUDIO_FIELD(ReverbDelay, field)
#define LOWPASS(field) AUDIO_FIELD(ReverbLowPass, field)
#define RESAMPLER(field) AUDIO_FIELD(ReverbResampler, field)

namespace {

// Guest addresses of the family's own routines, as stored in unit records.
constexpr uint32_t adpcm_pull_vram = 0x80062A20, raw16_pull_vram = 0x80062E64, load_param_vram = 0x80063200;
constexpr uint32_t auxbus_pull_vram = 0x80063530, auxbus_param_vram = 0x8006360C;
constexpr uint32_t envmix_pull_vram = 0x80063640, envmix_param_vram = 0x80063B8C;
constexpr uint32_t mainbus_pull_vram = 0x80064390, mainbus_param_vram = 0x800644D0;
constexpr uint32_t resampler_pull_vram = 0x80064500, resampler_param_vram = 0x800646EC;
constexpr uint32_t fx_pull_vram = 0x800647B0, fx_set_source_vram = 0x80064B60, fx_param_vram = 0x80064B74;
constexpr uint32_t save_pull_vram = 0x80065390, save_param_vram = 0x80065490;

// Constants of the game's read-only data.
constexpr uint32_t exact_divisor = 0x800AF2D0, exact_offset = 0x800AF2D8;
constexpr uint32_t coarse_divisor = 0x800AF2E0, coarse_offset = 0x800AF2E8;
constexpr uint32_t max_pitch = 0x800AF230;
constexpr uint32_t clamped_pitch_bits = 0x3FFFFEB0; // 1.99996
constexpr uint32_t ramp_floor = 0x800AF1E0;
constexpr uint32_t build_lowpass_scale = 0x800AF110, build_depth_divisor = 0x800AF118,
                   build_negative_span = 0x800AF120;
constexpr uint32_t param_depth_divisor = 0x800AF290, param_negative_span = 0x800AF298;
constexpr uint32_t modulated_unity_pitch = 0x800AF2A0;
constexpr uint32_t pan_table = 0x800A6D20;

constexpr uint32_t table_by_type[6] = {0, 0x800A6B90, 0x800A6BF8, 0x800A6CA8, 0x800A6CD0, 0x800A6C80};
constexpr uint8_t own_table_type = 6;
constexpr uint32_t fallback_table = 0x800A6CF8;

constexpr int32_t max_chunk_samples = 160;
constexpr int32_t adpcm_frame_samples = 16;
constexpr uint32_t adpcm_frame_bytes = 9;
constexpr uint32_t unity_gain = 0x7FFF;
constexpr uint32_t gain_left_trim = 0xDA83, gain_right_in = 0x5A82;
constexpr uint32_t state_bytes = 32, envmix_state_bytes = 80, lowpass_state_bytes = 8;

// Envelope-mixer command and set-volume forms.
constexpr uint32_t envmix_first = 0x09, envmix_continue = 0x08;
constexpr uint32_t volume_current_left = 6, volume_current_right = 4, volume_target_left = 2,
                   volume_target_right = 0, volume_dry_wet = 8;
constexpr uint32_t buffers_aux = 0x08;
constexpr uint32_t decode_first = 1, decode_loop = 2;

uint32_t synth(const uint8_t* rdram) {
    return read_u32(rdram, globals_pointer);
}

uint32_t phys(uint8_t* rdram, recomp_context* ctx, uint32_t vram) {
    return physical_address(rdram, ctx, vram);
}

uint32_t emit_cmd(uint8_t* rdram, uint32_t cmd, Op op, uint32_t fields, uint32_t w1) {
    return emit(rdram, cmd, command(op, fields), w1);
}

uint32_t set_buffers(uint8_t* rdram, uint32_t cmd, uint32_t in, uint32_t out, uint32_t bytes) {
    return emit_cmd(rdram, cmd, op_set_buffers, in & 0xFFFF, out << 16 | (bytes & 0xFFFF));
}

uint32_t mix(uint8_t* rdram, uint32_t cmd, uint32_t gain, uint32_t in, uint32_t out) {
    return emit_cmd(rdram, cmd, op_mix, gain & 0xFFFF, in << 16 | out);
}

void filter_init(uint8_t* rdram, recomp_context* ctx, uint32_t unit, uint32_t pull, uint32_t param,
                 FilterType type) {
    call_routine(synth2_filter_init, rdram, ctx, unit, pull, param, type);
}

// A unit's parameter routine, through the function table as the family
// stores it.
void send_param(uint8_t* rdram, recomp_context* ctx, uint32_t unit, int32_t number, uint32_t value) {
    call_routine(guest_function(read_u32(rdram, unit + fl::param)), rdram, ctx, unit, (uint32_t)number, value);
}

// Pulls a unit: a1 the address of its DMEM output position.
uint32_t pull(uint8_t* rdram, recomp_context* ctx, uint32_t unit, uint32_t position, int32_t n, int32_t offset,
              uint32_t cmd) {
    call_with_stack(guest_function(read_u32(rdram, unit + fl::pull)), rdram, ctx, unit, position, (uint32_t)n,
                    (uint32_t)offset, {cmd});
    return (uint32_t)ctx->r2;
}

void report_failed_check(uint8_t* rdram, recomp_context* ctx) {
    call_routine(func_800621E0, rdram, ctx);
}

uint32_t carve(uint8_t* rdram, recomp_context* ctx, uint32_t heap, uint32_t bytes) {
    return heap_alloc(rdram, ctx, heap, bytes);
}

int32_t family_pan_gain(const uint8_t* rdram, int32_t index) {
    return read_s16(rdram, pan_table + 2 * (uint32_t)(index & 0x7F));
}

uint32_t parameter_table(const uint8_t* rdram, uint32_t config) {
    uint8_t type = read_u8(rdram, config + cf::fx_type);
    if (type >= 1 && type < own_table_type) {
        return table_by_type[type];
    }
    if (type == own_table_type) {
        return read_u32(rdram, config + cf::fx_params);
    }
    return fallback_table;
}

float modulation_increment(int32_t rate, int32_t output_rate) {
    return (float)(2.0 * (double)((float)rate / 1000.0f) / (double)output_rate);
}

float modulation_gain(const uint8_t* rdram, int32_t depth, int32_t input, int32_t output, uint32_t divisor,
                      uint32_t negative_span) {
    double span = (double)sub32(output, input);
    if (span < 0.0) {
        span += read_f64(rdram, negative_span);
    }
    return (float)((double)depth / read_f64(rdram, divisor) * span);
}

// The low-pass record's gain and coefficients from its cutoff, with the
// constructor's own scale.
void lowpass_from_cutoff(uint8_t* rdram, uint32_t lp, double scale) {
    int16_t half = (int16_t)(read_s16(rdram, lp + LOWPASS(fc)) >> 1);
    write_u32(rdram, lp + LOWPASS(first), 1);
    write_u16(rdram, lp + LOWPASS(fgain), (uint32_t)(0x4000 - half));
    uint32_t coef = lp + LOWPASS(fccoef);
    for (uint32_t k = 0; k < 8; k++) {
        write_u16(rdram, coef + 2 * k, 0);
    }
    write_u16(rdram, coef + 16, (uint32_t)half);
    double ffc = (double)half / scale;
    double p = ffc * ffc;
    write_u16(rdram, coef + 18, (uint32_t)TRUNC_W_D(scale * p));
    for (uint32_t k = 10; k < 16; k++) {
        p = p * ffc;
        write_u16(rdram, coef + 2 * k, (uint32_t)TRUNC_W_D(p * scale));
    }
}

// The voices whose records the audio heap could not hold, reported once.
bool heap_short_reported = false;

void report_heap_short(const char* what) {
    if (!heap_short_reported) {
        heap_short_reported = true;
        std::printf("[audio] second synthesizer: the audio heap is full; %s left out\n", what);
    }
}

bool no_output_stage_reported = false;

void report_no_output_stage() {
    if (!no_output_stage_reported) {
        no_output_stage_reported = true;
        std::printf("[audio] second synthesizer: no output stage; its players are not run\n");
    }
}

} // namespace

// --- core ---------------------------------------------------------------

RECOMP_FUNC void synth2_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t globals = arg0(ctx), config = arg1(ctx);
    if (read_u32(rdram, globals_pointer) == 0) {
        write_u32(rdram, globals_pointer, globals);
        call_routine(synth2_new, rdram, ctx, globals, config);
    }
}

RECOMP_FUNC void synth2_close(uint8_t* rdram, recomp_context* ctx) {
    uint32_t globals = arg0(ctx);
    if (read_u32(rdram, globals_pointer) != 0) {
        call_routine(synth2_delete, rdram, ctx, globals);
        write_u32(rdram, globals_pointer, 0);
    }
}

RECOMP_FUNC void synth2_delete(uint8_t* rdram, recomp_context* ctx) {
    write_u32(rdram, arg0(ctx) + sy::players, 0);
}

RECOMP_FUNC void synth2_new(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t s = arg0(ctx), config = arg1(ctx);
    int32_t voices = read_s32(rdram, config + cf::voices);
    int32_t updates = read_s32(rdram, config + cf::updates);
    uint32_t heap = read_u32(rdram, config + cf::heap);
    uint32_t dma_new = read_u32(rdram, config + cf::dma_new);
    write_u32(rdram, s + sy::players, 0);
    write_u32(rdram, s + sy::voice_count, (uint32_t)voices);
    write_u32(rdram, s + sy::cur_samples, 0);
    write_u32(rdram, s + sy::out_samples, 0);
    write_u32(rdram, s + sy::max_chunk, (uint32_t)max_chunk_samples);
    write_u32(rdram, s + sy::output_rate, read_u32(rdram, config + cf::output_rate));
    write_u32(rdram, s + sy::dma_new, dma_new);
    write_u32(rdram, s + sy::heap, heap);
    for (uint32_t list : {sy::free_list, sy::alloc_list, sy::lame_list}) {
        write_u32(rdram, s + list, 0);
        write_u32(rdram, s + list + 4, 0);
    }
    write_u32(rdram, s + sy::update_pool, 0);

    // The console stores whatever the heap returns; a record that did not
    // fit would be written through address 0. Here a synthesizer whose
    // buses or stage do not fit gets no buses, no output stage and no
    // voices, and its frames stay empty.
    uint32_t stage = carve(rdram, ctx, heap, st::size);
    uint32_t aux = carve(rdram, ctx, heap, bus::aux_with_reverb);
    uint32_t aux_sources = carve(rdram, ctx, heap, 4 * (uint32_t)voices);
    uint32_t main = carve(rdram, ctx, heap, bus::size);
    uint32_t main_sources = carve(rdram, ctx, heap, 4 * (uint32_t)voices);
    if (stage == 0 || aux == 0 || aux_sources == 0 || main == 0 || main_sources == 0) {
        report_heap_short("its buses and every voice are");
        write_u32(rdram, s + sy::output, 0);
        write_u32(rdram, s + sy::aux_bus, 0);
        write_u32(rdram, s + sy::main_bus, 0);
        write_u32(rdram, s + sy::voice_count, 0);
        return;
    }
    write_u32(rdram, s + sy::output, stage);
    write_u32(rdram, s + sy::aux_bus, aux);
    write_u32(rdram, s + sy::main_bus, main);
    call_routine(synth2_save_new, rdram, ctx, stage);
    write_u32(rdram, s + sy::aux_bus_count, 1);
    call_routine(synth2_auxbus_new, rdram, ctx, aux, aux_sources, (uint32_t)voices);
    call_routine(synth2_mainbus_new, rdram, ctx, main, main_sources, (uint32_t)voices);
    if (read_u8(rdram, config + cf::fx_type) == 0) {
        send_param(rdram, ctx, main, param_add_source, aux);
    } else {
        call_routine(synth2_alloc_fx, rdram, ctx, s, 0, config, heap);
    }

    uint32_t records = carve(rdram, ctx, heap, (uint32_t)voices * pv::size);
    int32_t kept = 0;
    for (int32_t i = 0; i < voices && records != 0; i++) {
        uint32_t v = records + (uint32_t)i * pv::size;
        uint32_t loader = v + pv::loader, resampler = v + pv::resampler, envmix = v + pv::envmix;
        call_routine(audio_list_insert, rdram, ctx, v, s + sy::free_list);
        write_u32(rdram, v + pv::owner, 0);
        call_routine(synth2_load_new, rdram, ctx, loader, dma_new, heap);
        send_param(rdram, ctx, loader, param_source, 0);
        call_routine(synth2_resampler_new, rdram, ctx, resampler, heap);
        write_u32(rdram, resampler + fl::source, loader);
        call_routine(synth2_envmix_new, rdram, ctx, envmix, heap);
        write_u32(rdram, envmix + fl::source, resampler);
        if (read_u32(rdram, loader + ld::state) == 0 || read_u32(rdram, loader + ld::loop_state) == 0 ||
            read_u32(rdram, resampler + rs::state) == 0 || read_u32(rdram, envmix + em::state) == 0) {
            // Its decoder, resampler or mixer state did not fit: the voice
            // would have the microcode write at address 0.
            call_routine(audio_list_remove, rdram, ctx, v);
            report_heap_short("voices are");
            continue;
        }
        send_param(rdram, ctx, aux, param_add_source, envmix);
        write_u32(rdram, v + pv::control, envmix);
        kept++;
    }
    if (records == 0 && voices > 0) {
        report_heap_short("voices are");
    }
    write_u32(rdram, s + sy::voice_count, (uint32_t)kept);
    send_param(rdram, ctx, stage, param_source, main);

    uint32_t pool = carve(rdram, ctx, heap, (uint32_t)updates * up::size);
    uint32_t previous = 0;
    for (int32_t i = 0; i < updates && pool != 0; i++) {
        uint32_t u = pool + (uint32_t)i * up::size;
        write_u32(rdram, u + up::next, previous);
        previous = u;
    }
    write_u32(rdram, s + sy::update_pool, previous);
    write_u32(rdram, s + sy::heap, heap);
}

RECOMP_FUNC void synth2_alloc_fx(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t s = arg0(ctx);
    int16_t index = (int16_t)arg1(ctx);
    uint32_t config = arg2(ctx), heap = arg3(ctx);
    uint32_t aux = read_u32(rdram, s + sy::aux_bus);
    uint32_t reverb = aux + bus::aux_with_reverb * (uint32_t)(int32_t)index + bus::size;
    call_routine(synth2_fx_new, rdram, ctx, reverb, config, heap);
    send_param(rdram, ctx, reverb, param_source, aux);
    send_param(rdram, ctx, read_u32(rdram, s + sy::main_bus), param_add_source, reverb);
    set_result(ctx, reverb);
}

RECOMP_FUNC void synth2_audio_frame(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t list = arg0(ctx), count_address = arg1(ctx), output = arg2(ctx);
    int32_t n = (int32_t)arg3(ctx);
    uint32_t s = synth(rdram);
    // A synthesizer built without an output stage has nothing to pull its
    // players' sound through: its frames are those of an empty player list.
    const bool has_stage = read_u32(rdram, s + sy::output) != 0;
    if (!has_stage && read_u32(rdram, s + sy::players) != 0) {
        report_no_output_stage();
    }
    if (read_u32(rdram, s + sy::players) == 0 || !has_stage) {
        write_u32(rdram, count_address, 0);
        set_result(ctx, list);
        return;
    }
    uint32_t due = frame.sp() + 0x20;
    uint32_t position = frame.sp() + 0x24;
    auto next_player = [&] {
        call_routine(synth2_next_player, rdram, ctx, s, due);
        return (uint32_t)ctx->r2;
    };
    uint32_t t = next_player();
    write_u32(rdram, s + sy::cur_samples, t);
    while ((int32_t)(t - read_u32(rdram, s + sy::out_samples)) < n) {
        write_u32(rdram, s + sy::cur_samples, t & ~15u);
        uint32_t player = read_u32(rdram, due);
        call_routine(guest_function(read_u32(rdram, player + 8)), rdram, ctx, player);
        call_routine(synth2_time_to_samples_exact, rdram, ctx, s, (uint32_t)ctx->r2);
        write_u32(rdram, player + 16, read_u32(rdram, player + 16) + (uint32_t)ctx->r2);
        t = next_player();
        write_u32(rdram, s + sy::cur_samples, t);
    }
    write_u32(rdram, s + sy::cur_samples, t & ~15u);

    uint32_t cmd = list;
    uint32_t stage = read_u32(rdram, s + sy::output);
    while (n > 0) {
        int32_t chunk = read_s32(rdram, s + sy::max_chunk);
        int32_t c = n < chunk ? n : chunk;
        cmd = emit_cmd(rdram, cmd, op_segment, 0, 0);
        send_param(rdram, ctx, stage, param_output, output);
        write_u16(rdram, position, 0);
        cmd = pull(rdram, ctx, stage, position, c, read_s32(rdram, s + sy::out_samples), cmd);
        output += 4 * (uint32_t)c;
        write_u32(rdram, s + sy::out_samples, read_u32(rdram, s + sy::out_samples) + (uint32_t)c);
        n -= c;
    }
    write_u32(rdram, count_address, (uint32_t)((int32_t)(cmd - list) / 8));
    call_routine(synth2_collect_pvoices, rdram, ctx, s);
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth2_next_player(uint8_t* rdram, recomp_context* ctx) {
    uint32_t s = arg0(ctx), out = arg1(ctx);
    if (read_u32(rdram, s + sy::players) == 0) {
        report_failed_check(rdram, ctx);
    }
    write_u32(rdram, out, 0);
    int32_t best = 0x7FFFFFFF;
    uint32_t chosen = 0;
    uint32_t now = read_u32(rdram, s + sy::out_samples);
    for (uint32_t p = read_u32(rdram, s + sy::players); p != 0; p = read_u32(rdram, p)) {
        int32_t until = (int32_t)(read_u32(rdram, p + 16) - now);
        if (until < best) {
            best = until;
            chosen = p;
        }
    }
    write_u32(rdram, out, chosen);
    set_result(ctx, chosen != 0 ? read_u32(rdram, chosen + 16) : 0);
}

namespace {

int32_t time_to_samples(const uint8_t* rdram, uint32_t s, int32_t t, uint32_t divisor, uint32_t offset) {
    float product = (float)t * (float)read_s32(rdram, s + sy::output_rate);
    return TRUNC_W_D((double)product / read_f64(rdram, divisor) + read_f64(rdram, offset));
}

} // namespace

RECOMP_FUNC void synth2_time_to_samples_exact(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)time_to_samples(rdram, arg0(ctx), (int32_t)arg1(ctx), exact_divisor, exact_offset));
}

RECOMP_FUNC void synth2_time_to_samples(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx,
               (uint32_t)time_to_samples(rdram, arg0(ctx), (int32_t)arg1(ctx), coarse_divisor, coarse_offset) & ~15u);
}

RECOMP_FUNC void synth2_take_update(uint8_t* rdram, recomp_context* ctx) {
    uint32_t s = synth(rdram);
    uint32_t u = read_u32(rdram, s + sy::update_pool);
    if (u != 0) {
        write_u32(rdram, s + sy::update_pool, read_u32(rdram, u + up::next));
        write_u32(rdram, u + up::next, 0);
    }
    set_result(ctx, u);
}

RECOMP_FUNC void synth2_free_update(uint8_t* rdram, recomp_context* ctx) {
    uint32_t u = arg0(ctx);
    uint32_t s = synth(rdram);
    write_u32(rdram, u + up::next, read_u32(rdram, s + sy::update_pool));
    write_u32(rdram, s + sy::update_pool, u);
}

RECOMP_FUNC void synth2_collect_pvoices(uint8_t* rdram, recomp_context* ctx) {
    uint32_t s = arg0(ctx);
    for (uint32_t v = read_u32(rdram, s + sy::lame_list); v != 0; v = read_u32(rdram, s + sy::lame_list)) {
        call_routine(audio_list_remove, rdram, ctx, v);
        call_routine(audio_list_insert, rdram, ctx, v, s + sy::free_list);
    }
}

RECOMP_FUNC void synth2_release_pvoice(uint8_t* rdram, recomp_context* ctx) {
    uint32_t s = arg0(ctx), v = arg1(ctx);
    call_routine(audio_list_remove, rdram, ctx, v);
    call_routine(audio_list_insert, rdram, ctx, v, s + sy::lame_list);
}

// --- voice chain ----------------------------------------------------------

RECOMP_FUNC void synth2_filter_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t unit = arg0(ctx);
    write_u32(rdram, unit + fl::source, 0);
    write_u32(rdram, unit + fl::pull, arg1(ctx));
    write_u32(rdram, unit + fl::param, arg2(ctx));
    write_u16(rdram, unit + fl::inp, 0);
    write_u16(rdram, unit + fl::outp, 0);
    write_u32(rdram, unit + fl::type, arg3(ctx));
}

RECOMP_FUNC void synth2_load_new(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t loader = arg0(ctx), dma_new = arg1(ctx), heap = arg2(ctx);
    filter_init(rdram, ctx, loader, adpcm_pull_vram, load_param_vram, type_loader);
    write_u32(rdram, loader + ld::state, carve(rdram, ctx, heap, state_bytes));
    write_u32(rdram, loader + ld::loop_state, carve(rdram, ctx, heap, state_bytes));
    call_routine(guest_function(dma_new), rdram, ctx, loader + ld::dma_state);
    write_u32(rdram, loader + ld::dma, (uint32_t)ctx->r2);
    write_u32(rdram, loader + ld::lastsam, 0);
    write_u32(rdram, loader + ld::first, 1);
    write_u32(rdram, loader + ld::memin, 0);
}

RECOMP_FUNC void synth2_resampler_new(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t r = arg0(ctx), heap = arg1(ctx);
    filter_init(rdram, ctx, r, resampler_pull_vram, resampler_param_vram, type_resampler);
    write_u32(rdram, r + rs::state, carve(rdram, ctx, heap, state_bytes));
    write_f32(rdram, r + rs::ratio, 1.0f);
    write_u32(rdram, r + rs::unity, 0);
    write_f32(rdram, r + rs::delta, 0.0f);
    write_u32(rdram, r + rs::first, 1);
    write_u32(rdram, r + rs::zero_a, 0);
    write_u32(rdram, r + rs::zero_b, 0);
    write_u32(rdram, r + rs::motion, 0);
}

RECOMP_FUNC void synth2_envmix_new(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t e = arg0(ctx), heap = arg1(ctx);
    filter_init(rdram, ctx, e, envmix_pull_vram, envmix_param_vram, type_envmix);
    write_u32(rdram, e + em::state, carve(rdram, ctx, heap, envmix_state_bytes));
    for (uint32_t field : {em::volume, em::cur_l, em::cur_r, em::target_l, em::target_r}) {
        write_u16(rdram, e + field, 1);
    }
    write_u16(rdram, e + em::rate_l, 1);
    write_u16(rdram, e + em::rate_l_frac, 0);
    write_u16(rdram, e + em::dry, 0);
    write_u16(rdram, e + em::wet, 0);
    write_u16(rdram, e + em::pan, 0);
    write_u32(rdram, e + em::ramp_pos, 0);
    write_u32(rdram, e + em::ramp_len, 0);
    write_u32(rdram, e + em::first, 1);
    write_u32(rdram, e + em::motion, 0);
    write_u32(rdram, e + em::updates, 0);
    write_u32(rdram, e + em::updates_tail, 0);
    write_u32(rdram, e + em::unused, 0);
}

RECOMP_FUNC void synth2_load_param(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t loader = arg0(ctx);
    int32_t number = (int32_t)arg1(ctx);
    uint32_t value = arg2(ctx);
    if (number == param_reset) {
        write_u32(rdram, loader + ld::lastsam, 0);
        write_u32(rdram, loader + ld::first, 1);
        write_u32(rdram, loader + ld::sample, 0);
        uint32_t wave = read_u32(rdram, loader + ld::wave);
        if (wave != 0) {
            write_u32(rdram, loader + ld::memin, read_u32(rdram, wave + WAVE(base)));
            uint32_t loop = read_u32(rdram, wave + WAVE(loop));
            if (read_u8(rdram, wave + WAVE(type)) < 2 && loop != 0) {
                write_u32(rdram, loader + ld::loop_count, read_u32(rdram, loop + AUDIO_FIELD(WaveLoop, count)));
            }
        }
    } else if (number == param_wave) {
        uint32_t wave = value;
        write_u32(rdram, loader + ld::wave, wave);
        write_u32(rdram, loader + ld::sample, 0);
        write_u32(rdram, loader + ld::memin, read_u32(rdram, wave + WAVE(base)));
        uint8_t type = read_u8(rdram, wave + WAVE(type));
        uint32_t loop = read_u32(rdram, wave + WAVE(loop));
        auto loop_fields = [&] {
            if (loop != 0) {
                write_u32(rdram, loader + ld::loop_start, read_u32(rdram, loop + AUDIO_FIELD(WaveLoop, start)));
                write_u32(rdram, loader + ld::loop_end, read_u32(rdram, loop + AUDIO_FIELD(WaveLoop, end)));
                write_u32(rdram, loader + ld::loop_count, read_u32(rdram, loop + AUDIO_FIELD(WaveLoop, count)));
            } else {
                write_u32(rdram, loader + ld::loop_start, 0);
                write_u32(rdram, loader + ld::loop_end, 0);
                write_u32(rdram, loader + ld::loop_count, 0);
            }
        };
        if (type == 0) {
            write_u32(rdram, loader + fl::pull, adpcm_pull_vram);
            int32_t length = read_s32(rdram, wave + WAVE(length));
            write_u32(rdram, wave + WAVE(length), (uint32_t)(length / 9 * 9));
            uint32_t book = read_u32(rdram, wave + WAVE(codebook));
            write_u32(rdram, loader + ld::book_size,
                      (uint32_t)mul32(mul32(read_s32(rdram, book + AUDIO_FIELD(Codebook, order)),
                                            read_s32(rdram, book + AUDIO_FIELD(Codebook, predictors))),
                                      16));
            loop_fields();
            if (loop != 0) {
                call_routine(audio_copy_bytes, rdram, ctx, loop + AUDIO_FIELD(WaveLoop, state),
                             read_u32(rdram, loader + ld::loop_state), state_bytes);
            }
        } else if (type == 1) {
            write_u32(rdram, loader + fl::pull, raw16_pull_vram);
            loop_fields();
        }
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void synth2_adpcm_decode_chunk(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t cmd = arg0(ctx), loader = arg1(ctx);
    int32_t samples = (int32_t)arg2(ctx), bytes = (int32_t)arg3(ctx);
    uint32_t out = read_u32(rdram, frame.caller_slot(16)) & 0xFFFF;
    uint32_t in = read_u32(rdram, frame.caller_slot(20)) & 0xFFFF;
    uint32_t flags = read_u32(rdram, frame.caller_slot(24));
    uint32_t a = 0;
    if (bytes > 0) {
        call_routine(guest_function(read_u32(rdram, loader + ld::dma)), rdram, ctx, read_u32(rdram, loader + ld::memin),
                     (uint32_t)bytes, read_u32(rdram, loader + ld::dma_state));
        uint32_t address = (uint32_t)ctx->r2;
        a = address & 7;
        uint32_t load_bytes = (((uint32_t)bytes + a) & ~7u) + 8;
        cmd = set_buffers(rdram, cmd, in, 0, load_bytes);
        cmd = emit_cmd(rdram, cmd, op_load, 0, address - a);
    }
    if ((flags & decode_loop) != 0) {
        cmd = emit_cmd(rdram, cmd, op_set_loop, 0, read_u32(rdram, loader + ld::loop_state) & 0x1FFFFFFF);
    }
    cmd = set_buffers(rdram, cmd, in + a, out, 2 * (uint32_t)samples);
    cmd = emit_cmd(rdram, cmd, op_adpcm, flags << 16, read_u32(rdram, loader + ld::state) & 0x1FFFFFFF);
    write_u32(rdram, loader + ld::first, 0);
    set_result(ctx, cmd);
}

namespace {

// One piece of a pull: `n` samples from the loader's position, decoded (or,
// for raw samples, loaded) into DMEM `out`; past the wave's end the rest is
// cleared. Returns the new command pointer.
uint32_t decode_piece(uint8_t* rdram, recomp_context* ctx, uint32_t loader, uint32_t out, int32_t n, uint32_t flags,
                      bool adpcm, uint32_t cmd) {
    uint32_t wave = read_u32(rdram, loader + ld::wave);
    uint32_t end = read_u32(rdram, wave + WAVE(base)) + read_u32(rdram, wave + WAVE(length));
    uint32_t memin = read_u32(rdram, loader + ld::memin);
    uint32_t available = end > memin ? end - memin : 0;
    if (adpcm) {
        int32_t last = read_s32(rdram, loader + ld::lastsam);
        int32_t frames = (last + n + adpcm_frame_samples - 1) / adpcm_frame_samples;
        uint32_t bytes = (uint32_t)frames * adpcm_frame_bytes;
        if (bytes > available) {
            bytes = available / adpcm_frame_bytes * adpcm_frame_bytes;
        }
        int32_t decoded = (int32_t)(bytes / adpcm_frame_bytes) * adpcm_frame_samples;
        if (bytes > 0) {
            uint32_t first = read_u32(rdram, loader + ld::first) != 0 ? decode_first : 0;
            call_with_stack(synth2_adpcm_decode_chunk, rdram, ctx, cmd, loader, (uint32_t)decoded, bytes,
                            {out, 0, first | flags});
            cmd = (uint32_t)ctx->r2;
        }
        int32_t used = decoded - last;
        if (used < n) {
            int32_t from = used > 0 ? used : 0;
            cmd = emit_cmd(rdram, cmd, op_clear, out + 2 * (uint32_t)(last + from), 2 * (uint32_t)(n - from));
        }
        uint32_t consumed_frames = (uint32_t)((last + n) / adpcm_frame_samples);
        write_u32(rdram, loader + ld::memin, memin + std::min(consumed_frames * adpcm_frame_bytes, bytes));
        write_u32(rdram, loader + ld::lastsam, (uint32_t)((last + n) & (adpcm_frame_samples - 1)));
    } else {
        uint32_t bytes = std::min(2 * (uint32_t)n, available & ~1u);
        if (bytes > 0) {
            call_routine(guest_function(read_u32(rdram, loader + ld::dma)), rdram, ctx, memin, bytes,
                         read_u32(rdram, loader + ld::dma_state));
            uint32_t address = (uint32_t)ctx->r2;
            cmd = set_buffers(rdram, cmd, out, 0, bytes);
            cmd = emit_cmd(rdram, cmd, op_load, 0, address);
        }
        if (bytes < 2 * (uint32_t)n) {
            cmd = emit_cmd(rdram, cmd, op_clear, out + bytes, 2 * (uint32_t)n - bytes);
        }
        write_u32(rdram, loader + ld::memin, memin + bytes);
    }
    write_u32(rdram, loader + ld::sample, read_u32(rdram, loader + ld::sample) + (uint32_t)n);
    return cmd;
}

// The loaders' common pull: pieces up to the loop end, restarting at the
// loop start while passes remain (-1 never ends), each restart packing its
// samples after the previous piece with a DMEM move.
uint32_t loader_pull(uint8_t* rdram, recomp_context* ctx, bool adpcm) {
    GuestFrame frame(ctx, 0x30);
    uint32_t loader = arg0(ctx), position = arg1(ctx);
    int32_t n = (int32_t)arg2(ctx);
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    if (n <= 0) {
        return cmd;
    }
    uint32_t wave = read_u32(rdram, loader + ld::wave);
    if (adpcm) {
        uint32_t book = read_u32(rdram, wave + WAVE(codebook));
        cmd = emit_cmd(rdram, cmd, op_load_table, read_u32(rdram, loader + ld::book_size),
                       physical_address(rdram, ctx, book + 8));
    }
    uint32_t out = read_u16(rdram, position);
    uint32_t dest = out;
    uint32_t flags = 0;
    while (n > 0) {
        int32_t sample = read_s32(rdram, loader + ld::sample);
        int32_t loop_end = read_s32(rdram, loader + ld::loop_end);
        int32_t count = read_s32(rdram, loader + ld::loop_count);
        bool loops = count != 0 && sample + n > loop_end && loop_end > sample;
        int32_t piece = loops ? loop_end - sample : n;
        uint32_t at = dest == out ? out : dmem_decoded;
        cmd = decode_piece(rdram, ctx, loader, at, piece, flags, adpcm, cmd);
        if (dest != out) {
            cmd = emit_cmd(rdram, cmd, op_move, at, dest << 16 | (2 * (uint32_t)piece & 0xFFFF));
        }
        dest += 2 * (uint32_t)piece;
        n -= piece;
        if (!loops) {
            break;
        }
        int32_t start = read_s32(rdram, loader + ld::loop_start);
        write_u32(rdram, loader + ld::memin,
                  read_u32(rdram, wave + WAVE(base)) +
                      (adpcm ? adpcm_frame_bytes * (uint32_t)(start / adpcm_frame_samples + 1) : 2 * (uint32_t)start));
        write_u32(rdram, loader + ld::lastsam, (uint32_t)(adpcm ? start % adpcm_frame_samples : 0));
        write_u32(rdram, loader + ld::sample, (uint32_t)start);
        if (count != -1) {
            write_u32(rdram, loader + ld::loop_count, (uint32_t)(count - 1));
        }
        flags = decode_loop;
    }
    return cmd;
}

} // namespace

RECOMP_FUNC void synth2_adpcm_pull(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, loader_pull(rdram, ctx, true));
}

RECOMP_FUNC void synth2_raw16_pull(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, loader_pull(rdram, ctx, false));
}

RECOMP_FUNC void synth2_resampler_pull(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t r = arg0(ctx), position = arg1(ctx);
    int32_t n = (int32_t)arg2(ctx), offset = (int32_t)arg3(ctx);
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    if (n == 0) {
        set_result(ctx, cmd);
        return;
    }
    uint32_t source_position = frame.sp() + 0x20;
    write_u16(rdram, source_position, dmem_decoded);
    uint32_t source = read_u32(rdram, r + fl::source);
    uint32_t out = read_u16(rdram, position);
    if (read_u32(rdram, r + rs::unity) == 0) {
        float ratio = read_f32(rdram, r + rs::ratio);
        if ((double)ratio > read_f64(rdram, max_pitch)) {
            ratio = f32_from_bits(clamped_pitch_bits);
        }
        ratio = (float)TRUNC_W_S(ratio * 32768.0f) / 32768.0f;
        write_f32(rdram, r + rs::ratio, ratio);
        float f = ratio * (float)n + read_f32(rdram, r + rs::delta);
        int32_t count = TRUNC_W_S(f);
        cmd = pull(rdram, ctx, source, source_position, count, offset, cmd);
        write_f32(rdram, r + rs::delta, f - (float)count);
        cmd = set_buffers(rdram, cmd, read_u16(rdram, source_position), out, 2 * (uint32_t)n);
        uint32_t first = read_u32(rdram, r + rs::first);
        cmd = emit_cmd(rdram, cmd, op_resample, first << 16 | ((uint32_t)TRUNC_W_S(ratio * 32768.0f) & 0xFFFF),
                       phys(rdram, ctx, read_u32(rdram, r + rs::state)));
        write_u32(rdram, r + rs::first, 0);
    } else {
        cmd = pull(rdram, ctx, source, source_position, n, offset, cmd);
        cmd = emit_cmd(rdram, cmd, op_move, read_u16(rdram, source_position), out << 16 | (2 * (uint32_t)n & 0xFFFF));
    }
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth2_resampler_param(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t r = arg0(ctx);
    int32_t number = (int32_t)arg1(ctx);
    uint32_t value = arg2(ctx);
    uint32_t source = read_u32(rdram, r + fl::source);
    switch (number) {
        case param_source:
            write_u32(rdram, r + fl::source, value);
            break;
        case param_reset:
            write_f32(rdram, r + rs::delta, 0.0f);
            write_u32(rdram, r + rs::first, 1);
            write_u32(rdram, r + rs::motion, 0);
            write_u32(rdram, r + rs::unity, 0);
            send_param(rdram, ctx, source, number, value);
            break;
        case param_pitch:
            write_u32(rdram, r + rs::ratio, value);
            break;
        case param_unity:
            write_u32(rdram, r + rs::unity, 1);
            break;
        case param_start:
            write_u32(rdram, r + rs::motion, 1);
            send_param(rdram, ctx, source, number, value);
            break;
        default:
            send_param(rdram, ctx, source, number, value);
            break;
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void synth2_envmix_param(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t e = arg0(ctx);
    int32_t number = (int32_t)arg1(ctx);
    uint32_t value = arg2(ctx);
    uint32_t source = read_u32(rdram, e + fl::source);
    switch (number) {
        case param_add_update: {
            uint32_t tail = read_u32(rdram, e + em::updates_tail);
            if (tail != 0) {
                write_u32(rdram, tail + up::next, value);
            } else {
                write_u32(rdram, e + em::updates, value);
            }
            write_u32(rdram, e + em::updates_tail, value);
            break;
        }
        case param_source:
            write_u32(rdram, e + fl::source, value);
            break;
        case param_reset:
            write_u32(rdram, e + em::first, 1);
            write_u32(rdram, e + em::motion, 0);
            write_u16(rdram, e + em::volume, 1);
            send_param(rdram, ctx, source, number, value);
            break;
        case param_start:
            write_u32(rdram, e + em::motion, 1);
            send_param(rdram, ctx, source, number, value);
            break;
        default:
            send_param(rdram, ctx, source, number, value);
            break;
    }
    set_result(ctx, 0);
}

namespace {

void targets(const uint8_t* rdram, uint32_t e, int16_t& left, int16_t& right) {
    int32_t pan = read_u16(rdram, e + em::pan);
    int32_t volume = read_s16(rdram, e + em::volume);
    left = (int16_t)((family_pan_gain(rdram, pan) * volume) >> 15);
    right = (int16_t)((family_pan_gain(rdram, 127 - pan) * volume) >> 15);
}

int16_t ramp_advance(uint8_t* rdram, recomp_context* ctx, uint32_t e, uint32_t current, uint32_t rate,
                     uint32_t fraction) {
    ctx->f12.fl = (float)read_s16(rdram, e + current);
    ctx->r5 = reg32(read_u32(rdram, e + em::ramp_pos));
    ctx->r6 = reg32((uint32_t)(int32_t)read_s16(rdram, e + rate));
    ctx->r7 = reg32(read_u16(rdram, e + fraction));
    synth2_ramp_advance(rdram, ctx);
    return (int16_t)TRUNC_W_S(ctx->f0.fl);
}

// The ramp so far becomes the current volumes before a new value lands.
void settle(uint8_t* rdram, recomp_context* ctx, uint32_t e) {
    int16_t left, right;
    if (read_s32(rdram, e + em::ramp_pos) < read_s32(rdram, e + em::ramp_len)) {
        left = ramp_advance(rdram, ctx, e, em::cur_l, em::rate_l, em::rate_l_frac);
        right = ramp_advance(rdram, ctx, e, em::cur_r, em::rate_r, em::rate_r_frac);
    } else {
        targets(rdram, e, left, right);
        write_u16(rdram, e + em::target_l, (uint16_t)left);
        write_u16(rdram, e + em::target_r, (uint16_t)right);
        write_u32(rdram, e + em::ramp_pos, read_u32(rdram, e + em::ramp_len));
    }
    write_u16(rdram, e + em::cur_l, (uint16_t)(left == 0 ? 1 : left));
    write_u16(rdram, e + em::cur_r, (uint16_t)(right == 0 ? 1 : right));
}

} // namespace

RECOMP_FUNC void synth2_envmix_pull(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x38);
    uint32_t e = arg0(ctx);
    int32_t n = (int32_t)arg2(ctx), offset = (int32_t)arg3(ctx);
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    uint32_t input = frame.sp() + 0x28, output = frame.sp() + 0x2C;
    write_u32(rdram, input, 0);
    write_u32(rdram, output, 0);
    auto produce = [&](int32_t count) {
        call_with_stack(synth2_envmix_subframe, rdram, ctx, e, input, output, (uint32_t)count,
                        {(uint32_t)offset, cmd});
        cmd = (uint32_t)ctx->r2;
    };
    uint32_t s = synth(rdram);
    for (uint32_t u = read_u32(rdram, e + em::updates); u != 0; u = read_u32(rdram, e + em::updates)) {
        int32_t time = read_s32(rdram, u + up::time);
        int32_t d = sub32(time, offset);
        if (d > n) {
            break;
        }
        if (d < 0 || d > max_chunk_samples) {
            report_failed_check(rdram, ctx);
        }
        int16_t type = read_s16(rdram, u + up::type);
        uint32_t value = read_u32(rdram, u + up::value);
        switch (type) {
            case 0:
                write_u32(rdram, value + pv::start_offset, 0);
                call_routine(synth2_release_pvoice, rdram, ctx, s, value);
                break;
            case 11:
                produce(d);
                settle(rdram, ctx, e);
                write_u16(rdram, e + em::volume, (uint32_t)(mul32((int32_t)value, (int32_t)value) >> 15));
                write_u32(rdram, e + em::ramp_len, read_u32(rdram, u + up::ramp));
                write_u32(rdram, e + em::ramp_pos, 0);
                write_u32(rdram, e + em::first, 1);
                break;
            case 12:
                produce(d);
                settle(rdram, ctx, e);
                write_u16(rdram, e + em::pan, value);
                write_u32(rdram, e + em::first, 1);
                break;
            case 13: {
                if (read_s16(rdram, u + up::unity) != 0) {
                    send_param(rdram, ctx, e, param_unity, 0);
                }
                send_param(rdram, ctx, e, param_wave, read_u32(rdram, u + up::wave));
                send_param(rdram, ctx, e, param_start, 0);
                write_u32(rdram, e + em::first, 1);
                write_u32(rdram, e + em::ramp_pos, 0);
                int32_t ramp = read_s32(rdram, u + up::start_ramp);
                write_u32(rdram, e + em::ramp_len, (uint32_t)ramp);
                int32_t volume = read_s16(rdram, u + up::volume);
                write_u16(rdram, e + em::volume, (uint32_t)((volume * volume) >> 15));
                write_u16(rdram, e + em::pan, read_u8(rdram, u + up::pan));
                uint8_t send = read_u8(rdram, u + up::fx_mix);
                write_u16(rdram, e + em::dry, (uint32_t)family_pan_gain(rdram, send));
                write_u16(rdram, e + em::wet, (uint32_t)family_pan_gain(rdram, 127 - send));
                if (ramp == 0) {
                    int16_t left, right;
                    targets(rdram, e, left, right);
                    write_u16(rdram, e + em::cur_l, (uint16_t)left);
                    write_u16(rdram, e + em::cur_r, (uint16_t)right);
                } else {
                    write_u16(rdram, e + em::cur_l, 1);
                    write_u16(rdram, e + em::cur_r, 1);
                }
                send_param(rdram, ctx, read_u32(rdram, e + fl::source), param_pitch, value);
                break;
            }
            case 14:
                if (read_s16(rdram, u + up::unity) != 0) {
                    send_param(rdram, ctx, e, param_unity, 0);
                }
                send_param(rdram, ctx, e, param_wave, value);
                send_param(rdram, ctx, e, param_start, 0);
                break;
            case 15:
                produce(d);
                send_param(rdram, ctx, e, param_reset, 0);
                break;
            case 16:
                produce(d);
                settle(rdram, ctx, e);
                write_u16(rdram, e + em::dry, (uint32_t)family_pan_gain(rdram, (int32_t)value));
                write_u16(rdram, e + em::wet, (uint32_t)family_pan_gain(rdram, 127 - (int32_t)value));
                write_u32(rdram, e + em::first, 1);
                break;
            default:
                produce(d);
                send_param(rdram, ctx, e, type, value);
                break;
        }
        n -= d;
        write_u32(rdram, output, read_u32(rdram, output) + 2 * (uint32_t)d);
        offset = time;
        uint32_t next = read_u32(rdram, u + up::next);
        write_u32(rdram, e + em::updates, next);
        if (next == 0) {
            write_u32(rdram, e + em::updates_tail, 0);
        }
        call_routine(synth2_free_update, rdram, ctx, u);
    }
    produce(n);
    if (read_s32(rdram, e + em::ramp_len) < read_s32(rdram, e + em::ramp_pos)) {
        write_u32(rdram, e + em::ramp_pos, read_u32(rdram, e + em::ramp_len));
    }
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth2_envmix_subframe(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x38);
    uint32_t e = arg0(ctx), input = arg1(ctx), output = arg2(ctx);
    int32_t n = (int32_t)arg3(ctx);
    int32_t offset = (int32_t)read_u32(rdram, frame.caller_slot(16));
    uint32_t cmd = read_u32(rdram, frame.caller_slot(20));
    if (read_u32(rdram, e + em::motion) != 1 || n <= 0) {
        set_result(ctx, cmd);
        return;
    }
    uint32_t in = read_u32(rdram, input);
    uint32_t out = read_u32(rdram, output);
    uint32_t position = frame.sp() + 0x28;
    write_u16(rdram, position, in);
    cmd = pull(rdram, ctx, read_u32(rdram, e + fl::source), position, n, offset, cmd);
    cmd = set_buffers(rdram, cmd, in, dmem_main_left + out, 2 * (uint32_t)n);
    cmd = emit_cmd(rdram, cmd, op_set_buffers, buffers_aux << 16 | ((dmem_main_right + out) & 0xFFFF),
                   (dmem_aux_left + out) << 16 | ((dmem_aux_right + out) & 0xFFFF));
    uint32_t state = phys(rdram, ctx, read_u32(rdram, e + em::state));
    if (read_u32(rdram, e + em::first) != 0) {
        write_u32(rdram, e + em::first, 0);
        int16_t left, right;
        targets(rdram, e, left, right);
        write_u16(rdram, e + em::target_l, (uint16_t)left);
        write_u16(rdram, e + em::target_r, (uint16_t)right);
        uint32_t fraction = frame.sp() + 0x2C;
        int32_t length = read_s32(rdram, e + em::ramp_len);
        auto rate = [&](uint32_t current, int16_t target, uint32_t rate_field, uint32_t fraction_field) {
            ctx->f12.fl = (float)read_s16(rdram, e + current);
            ctx->f14.fl = (float)target;
            ctx->r6 = reg32((uint32_t)length);
            ctx->r7 = reg32(fraction);
            synth2_ramp_rate(rdram, ctx);
            write_u16(rdram, e + rate_field, (uint32_t)ctx->r2);
            write_u16(rdram, e + fraction_field, read_u16(rdram, fraction));
        };
        rate(em::cur_l, left, em::rate_l, em::rate_l_frac);
        rate(em::cur_r, right, em::rate_r, em::rate_r_frac);
        auto rate_word = [&](uint32_t rate_field, uint32_t fraction_field) {
            return (uint32_t)read_u16(rdram, e + rate_field) << 16 | read_u16(rdram, e + fraction_field);
        };
        cmd = emit_cmd(rdram, cmd, op_set_volume, volume_current_left << 16 | read_u16(rdram, e + em::cur_l), 0);
        cmd = emit_cmd(rdram, cmd, op_set_volume, volume_current_right << 16 | read_u16(rdram, e + em::cur_r), 0);
        cmd = emit_cmd(rdram, cmd, op_set_volume, volume_target_left << 16 | (uint16_t)left,
                       rate_word(em::rate_l, em::rate_l_frac));
        cmd = emit_cmd(rdram, cmd, op_set_volume, volume_target_right << 16 | (uint16_t)right,
                       rate_word(em::rate_r, em::rate_r_frac));
        cmd = emit_cmd(rdram, cmd, op_set_volume, volume_dry_wet << 16 | read_u16(rdram, e + em::dry),
                       read_u16(rdram, e + em::wet));
        cmd = emit_cmd(rdram, cmd, op_envmix, envmix_first << 16, state);
    } else {
        cmd = emit_cmd(rdram, cmd, op_envmix, envmix_continue << 16, state);
    }
    write_u32(rdram, input, in + 2 * (uint32_t)n);
    write_u32(rdram, e + em::ramp_pos, read_u32(rdram, e + em::ramp_pos) + (uint32_t)n);
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth2_ramp_rate(uint8_t* rdram, recomp_context* ctx) {
    double current = (double)ctx->f12.fl;
    double target = (double)ctx->f14.fl;
    int32_t n = (int32_t)arg2(ctx);
    uint32_t fraction_address = arg3(ctx);
    if (n == 0) {
        bool rising = target >= current;
        write_u16(rdram, fraction_address, rising ? 0xFFFF : 0);
        set_result(ctx, rising ? 0x7FFF : 0);
        return;
    }
    double floor = read_f64(rdram, ramp_floor);
    if (target < floor) {
        target = floor;
    }
    if (current <= 0.0) {
        current = floor;
    }
    // The growth per step of 8 samples that takes current to target in n
    // samples.
    double factor = std::pow(target / current, 8.0 / (double)n);
    int32_t whole = TRUNC_W_D(factor);
    write_u16(rdram, fraction_address, (uint32_t)TRUNC_W_D((factor - (double)whole) * 65536.0));
    set_result(ctx, (uint32_t)(int32_t)(int16_t)whole);
}

RECOMP_FUNC void synth2_ramp_advance(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    float v = ctx->f12.fl;
    uint32_t k = arg1(ctx) >> 3;
    int32_t rate = (int32_t)arg2(ctx);
    uint32_t fraction = arg3(ctx) & 0xFFFF;
    if (k == 0) {
        ctx->f0.fl = v;
        return;
    }
    float r = (float)(int32_t)(fraction + ((uint32_t)rate << 16)) / 65536.0f;
    // r to the power k by repeated squaring, at most 32 squarings.
    float power = 1.0f;
    for (int i = 0; i < 32 && k != 0; i++, k >>= 1) {
        if ((k & 1) != 0) {
            power *= r;
        }
        r *= r;
    }
    ctx->f0.fl = v * power;
}

RECOMP_FUNC void synth2_frexp(uint8_t* rdram, recomp_context* ctx) {
    int exponent = 0;
    double mantissa = std::frexp((double)ctx->f12.d, &exponent);
    write_u32(rdram, arg2(ctx), (uint32_t)exponent);
    ctx->f0.d = mantissa;
}

RECOMP_FUNC void synth2_ldexp(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    double x = ctx->f12.d;
    int32_t n = (int32_t)arg2(ctx);
    ctx->f0.d = n == 0 ? x : x * (double)(int32_t)(1u << ((uint32_t)n & 31));
}

// --- buses and output stage ---------------------------------------------

RECOMP_FUNC void synth2_auxbus_new(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t b = arg0(ctx), sources = arg1(ctx), capacity = arg2(ctx);
    filter_init(rdram, ctx, b, auxbus_pull_vram, auxbus_param_vram, type_aux_bus);
    write_u32(rdram, b + bus::source_count, 0);
    write_u32(rdram, b + bus::max_sources, capacity);
    write_u32(rdram, b + bus::sources, sources);
}

RECOMP_FUNC void synth2_mainbus_new(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t b = arg0(ctx), sources = arg1(ctx), capacity = arg2(ctx);
    filter_init(rdram, ctx, b, mainbus_pull_vram, mainbus_param_vram, type_main_bus);
    write_u32(rdram, b + bus::source_count, 0);
    write_u32(rdram, b + bus::max_sources, capacity);
    write_u32(rdram, b + bus::sources, sources);
}

namespace {

void add_source(uint8_t* rdram, recomp_context* ctx) {
    uint32_t b = arg0(ctx);
    if ((int32_t)arg1(ctx) == param_add_source) {
        uint32_t count = read_u32(rdram, b + bus::source_count);
        write_u32(rdram, read_u32(rdram, b + bus::sources) + 4 * count, arg2(ctx));
        write_u32(rdram, b + bus::source_count, count + 1);
    }
    set_result(ctx, 0);
}

} // namespace

RECOMP_FUNC void synth2_auxbus_param(uint8_t* rdram, recomp_context* ctx) {
    add_source(rdram, ctx);
}

RECOMP_FUNC void synth2_mainbus_param(uint8_t* rdram, recomp_context* ctx) {
    add_source(rdram, ctx);
}

RECOMP_FUNC void synth2_auxbus_pull(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t b = arg0(ctx), position = arg1(ctx);
    int32_t n = (int32_t)arg2(ctx), offset = (int32_t)arg3(ctx);
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    cmd = emit_cmd(rdram, cmd, op_clear, dmem_aux_left, 2 * (uint32_t)n);
    cmd = emit_cmd(rdram, cmd, op_clear, dmem_aux_right, 2 * (uint32_t)n);
    uint32_t sources = read_u32(rdram, b + bus::sources);
    int32_t count = read_s32(rdram, b + bus::source_count);
    for (int32_t i = 0; i < count; i++) {
        cmd = pull(rdram, ctx, read_u32(rdram, sources + 4 * (uint32_t)i), position, n, offset, cmd);
    }
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth2_mainbus_pull(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t b = arg0(ctx), position = arg1(ctx);
    int32_t n = (int32_t)arg2(ctx), offset = (int32_t)arg3(ctx);
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    cmd = emit_cmd(rdram, cmd, op_clear, dmem_main_left, 2 * (uint32_t)n);
    cmd = emit_cmd(rdram, cmd, op_clear, dmem_main_right, 2 * (uint32_t)n);
    uint32_t sources = read_u32(rdram, b + bus::sources);
    int32_t count = read_s32(rdram, b + bus::source_count);
    for (int32_t i = 0; i < count; i++) {
        cmd = pull(rdram, ctx, read_u32(rdram, sources + 4 * (uint32_t)i), position, n, offset, cmd);
        cmd = set_buffers(rdram, cmd, 0, 0, 2 * (uint32_t)n);
        cmd = mix(rdram, cmd, unity_gain, dmem_aux_left, dmem_main_left);
        cmd = mix(rdram, cmd, unity_gain, dmem_aux_right, dmem_main_right);
    }
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth2_save_new(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t stage = arg0(ctx);
    filter_init(rdram, ctx, stage, save_pull_vram, save_param_vram, type_output);
    write_u32(rdram, stage + st::dram, 0);
    write_u32(rdram, stage + st::first, 1);
}

RECOMP_FUNC void synth2_save_pull(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t stage = arg0(ctx), position = arg1(ctx);
    int32_t n = (int32_t)arg2(ctx), offset = (int32_t)arg3(ctx);
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    uint32_t source = read_u32(rdram, stage + fl::source);
    if (source == 0) {
        report_failed_check(rdram, ctx);
    }
    cmd = pull(rdram, ctx, source, position, n, offset, cmd);
    cmd = set_buffers(rdram, cmd, 0, 0, 2 * (uint32_t)n);
    cmd = emit_cmd(rdram, cmd, op_interleave, 0, dmem_main_left << 16 | dmem_main_right);
    cmd = set_buffers(rdram, cmd, 0, 0, 4 * (uint32_t)n);
    cmd = emit_cmd(rdram, cmd, op_save, 0, read_u32(rdram, stage + st::dram));
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth2_save_param(uint8_t* rdram, recomp_context* ctx) {
    uint32_t stage = arg0(ctx);
    int32_t number = (int32_t)arg1(ctx);
    if (number == param_source) {
        write_u32(rdram, stage + fl::source, arg2(ctx));
    } else if (number == param_output) {
        write_u32(rdram, stage + st::dram, arg2(ctx));
    }
    set_result(ctx, 0);
}

// --- reverb ---------------------------------------------------------------

RECOMP_FUNC void synth2_fx_set_source(uint8_t* rdram, recomp_context* ctx) {
    if ((int32_t)arg1(ctx) == param_source) {
        write_u32(rdram, arg0(ctx) + fl::source, arg2(ctx));
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void synth2_fx_new(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x38);
    uint32_t reverb = arg0(ctx), config = arg1(ctx), heap = arg2(ctx);
    filter_init(rdram, ctx, reverb, 0, fx_set_source_vram, type_reverb);
    write_u32(rdram, reverb + fl::pull, fx_pull_vram);
    write_u32(rdram, reverb + rv::param_fn, fx_param_vram);
    uint32_t table = parameter_table(rdram, config);
    uint8_t sections = (uint8_t)read_u32(rdram, table);
    int32_t length = read_s32(rdram, table + 4);
    write_u8(rdram, reverb + rv::section_count, sections);
    write_u32(rdram, reverb + rv::length, (uint32_t)length);
    uint32_t delays = carve(rdram, ctx, heap, (uint32_t)sections * sizeof(ReverbDelay));
    uint32_t base = carve(rdram, ctx, heap, 2 * (uint32_t)length);
    write_u32(rdram, reverb + rv::sections, delays);
    write_u32(rdram, reverb + rv::base, base);
    write_u32(rdram, reverb + rv::input, base);
    if ((delays == 0 && sections != 0) || (base == 0 && length != 0)) {
        // The line or its sections did not fit: a reverb with no sections
        // over no line, which the pull then leaves silent.
        report_heap_short("the reverb is");
        write_u8(rdram, reverb + rv::section_count, 0);
        write_u32(rdram, reverb + rv::length, 0);
        return;
    }
    for (int32_t i = 0; i < length; i++) {
        write_u16(rdram, base + 2 * (uint32_t)i, 0);
    }
    int32_t output_rate = read_s32(rdram, config + cf::output_rate);
    for (uint32_t s = 0; s < sections; s++) {
        uint32_t d = delays + s * sizeof(ReverbDelay);
        uint32_t words = table + 8 + 32 * s;
        auto word = [&](uint32_t w) { return read_s32(rdram, words + 4 * w); };
        int32_t input = word(0), output = word(1);
        write_u32(rdram, d + DELAY(input), (uint32_t)input);
        write_u32(rdram, d + DELAY(output), (uint32_t)output);
        write_u16(rdram, d + DELAY(fbcoef), (uint32_t)word(2));
        write_u16(rdram, d + DELAY(ffcoef), (uint32_t)word(3));
        write_u16(rdram, d + DELAY(gain), (uint32_t)word(4));
        write_u32(rdram, d + DELAY(rs), 0);
        write_u32(rdram, d + DELAY(lp), 0);
        if (word(5) != 0) {
            write_f32(rdram, d + DELAY(rsinc), modulation_increment(word(5), output_rate));
            write_f32(rdram, d + DELAY(rsval), 1.0f);
            write_u32(rdram, d + DELAY(rsdelta), 0);
            write_f32(rdram, d + DELAY(rsgain),
                      modulation_gain(rdram, word(6), input, output, build_depth_divisor, build_negative_span));
            uint32_t record = carve(rdram, ctx, heap, sizeof(ReverbResampler));
            uint32_t state = record != 0 ? carve(rdram, ctx, heap, state_bytes) : 0;
            if (state != 0) {
                write_u32(rdram, d + DELAY(rs), record);
                write_u32(rdram, record + RESAMPLER(state), state);
                write_f32(rdram, record + RESAMPLER(carry), 0.0f);
                write_u32(rdram, record + RESAMPLER(first), 1);
            } else {
                report_heap_short("a reverb modulation is");
            }
        }
        if (word(7) != 0) {
            uint32_t lp = carve(rdram, ctx, heap, sizeof(ReverbLowPass));
            uint32_t state = lp != 0 ? carve(rdram, ctx, heap, lowpass_state_bytes) : 0;
            if (state != 0) {
                write_u32(rdram, d + DELAY(lp), lp);
                write_u32(rdram, lp + LOWPASS(fstate), state);
                write_u16(rdram, lp + LOWPASS(fc), (uint32_t)word(7));
                lowpass_from_cutoff(rdram, lp, read_f64(rdram, build_lowpass_scale));
            } else {
                report_heap_short("a reverb filter is");
            }
        }
    }
}

RECOMP_FUNC void synth2_fx_param(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t reverb = arg0(ctx);
    int32_t number = (int32_t)arg1(ctx);
    int32_t value = read_s32(rdram, arg2(ctx));
    set_result(ctx, 0);
    if (number < 2) {
        return;
    }
    int32_t section = (number - 2) / 8;
    int32_t field = (number - 2) - section * 8;
    uint32_t d = read_u32(rdram, reverb + rv::sections) + (uint32_t)section * sizeof(ReverbDelay);
    switch (field) {
        case 0:
            write_u32(rdram, d + DELAY(input), (uint32_t)value & ~7u);
            break;
        case 1:
            write_u32(rdram, d + DELAY(output), (uint32_t)value & ~7u);
            break;
        case 2:
            write_u16(rdram, d + DELAY(fbcoef), (uint32_t)value);
            break;
        case 3:
            write_u16(rdram, d + DELAY(ffcoef), (uint32_t)value);
            break;
        case 4:
            write_u16(rdram, d + DELAY(gain), (uint32_t)value);
            break;
        case 5:
            write_f32(rdram, d + DELAY(rsinc), modulation_increment(value, read_s32(rdram, synth(rdram) + sy::output_rate)));
            break;
        case 6:
            write_f32(rdram, d + DELAY(rsgain),
                      modulation_gain(rdram, value, read_s32(rdram, d + DELAY(input)), read_s32(rdram, d + DELAY(output)),
                                      param_depth_divisor, param_negative_span));
            break;
        default: {
            uint32_t lp = read_u32(rdram, d + DELAY(lp));
            if (lp != 0) {
                write_u16(rdram, lp + LOWPASS(fc), (uint32_t)value);
                call_routine(reverb_lowpass_init, rdram, ctx, lp);
            }
            break;
        }
    }
}

namespace {

uint32_t line_transfer(uint8_t* rdram, recomp_context* ctx, bool load, uint32_t reverb, uint32_t p, uint32_t b,
                       int32_t n, uint32_t cmd) {
    uint32_t base = read_u32(rdram, reverb + rv::base);
    uint32_t line_bytes = 2 * read_u32(rdram, reverb + rv::length);
    if (p < base) {
        p += line_bytes;
    }
    uint32_t bytes = 2 * (uint32_t)n;
    uint32_t end = base + line_bytes;
    auto one = [&](uint32_t from, uint32_t buffer, uint32_t count) {
        if (load) {
            cmd = set_buffers(rdram, cmd, buffer, 0, count);
            cmd = emit_cmd(rdram, cmd, op_load, 0, phys(rdram, ctx, from));
        } else {
            cmd = set_buffers(rdram, cmd, 0, buffer, count);
            cmd = emit_cmd(rdram, cmd, op_save, 0, phys(rdram, ctx, from));
        }
    };
    if (end < p + bytes) {
        uint32_t first = (end - p) & ~1u;
        one(p, b, first);
        one(base, b + first, bytes - first);
    } else {
        one(p, b, bytes);
    }
    return cmd;
}

} // namespace

RECOMP_FUNC void synth2_fx_load_line(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    set_result(ctx, line_transfer(rdram, ctx, true, arg0(ctx), arg1(ctx), arg2(ctx), (int32_t)arg3(ctx), cmd));
}

RECOMP_FUNC void synth2_fx_save_line(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    set_result(ctx, line_transfer(rdram, ctx, false, arg0(ctx), arg1(ctx), arg2(ctx), (int32_t)arg3(ctx), cmd));
}

RECOMP_FUNC void synth2_fx_lowpass(uint8_t* rdram, recomp_context* ctx) {
    uint32_t lp = arg0(ctx), b = arg1(ctx), cmd = arg3(ctx);
    int32_t n = (int32_t)arg2(ctx);
    cmd = set_buffers(rdram, cmd, b, b, 2 * (uint32_t)n);
    cmd = emit_cmd(rdram, cmd, op_load_table, 32, phys(rdram, ctx, lp + LOWPASS(fccoef)));
    uint32_t first = read_u32(rdram, lp + LOWPASS(first));
    cmd = emit_cmd(rdram, cmd, op_pole, (first & 0xFF) << 16 | read_u16(rdram, lp + LOWPASS(fgain)),
                   phys(rdram, ctx, read_u32(rdram, lp + LOWPASS(fstate))));
    write_u32(rdram, lp + LOWPASS(first), 0);
    set_result(ctx, cmd);
}

namespace {

uint32_t load_line(uint8_t* rdram, recomp_context* ctx, uint32_t reverb, uint32_t p, uint32_t b, int32_t n,
                   uint32_t cmd) {
    call_with_stack(synth2_fx_load_line, rdram, ctx, reverb, p, b, (uint32_t)n, {cmd});
    return (uint32_t)ctx->r2;
}

uint32_t save_line(uint8_t* rdram, recomp_context* ctx, uint32_t reverb, uint32_t p, uint32_t b, int32_t n,
                   uint32_t cmd) {
    call_with_stack(synth2_fx_save_line, rdram, ctx, reverb, p, b, (uint32_t)n, {cmd});
    return (uint32_t)ctx->r2;
}

} // namespace

RECOMP_FUNC void synth2_fx_load_output(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t reverb = arg0(ctx), d = arg1(ctx), b = arg2(ctx);
    int32_t n = (int32_t)arg3(ctx);
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    uint32_t input = read_u32(rdram, reverb + rv::input);
    int32_t output_tap = read_s32(rdram, d + DELAY(output));
    uint32_t record = read_u32(rdram, d + DELAY(rs));
    if (record == 0) {
        set_result(ctx, load_line(rdram, ctx, reverb, input - 2 * (uint32_t)output_tap, b, n, cmd));
        return;
    }
    int32_t span = sub32(output_tap, read_s32(rdram, d + DELAY(input)));
    call_routine(reverb_delay_modulate, rdram, ctx, d, (uint32_t)n);
    float x = ctx->f0.fl;
    float ratio = (float)TRUNC_W_D((double)(x / (float)span) * 32768.0) / 32768.0f;
    float pitch = (float)(read_f64(rdram, modulated_unity_pitch) - (double)ratio);
    float f = pitch * (float)n + read_f32(rdram, record + RESAMPLER(carry));
    int32_t m = TRUNC_W_S(f);
    write_f32(rdram, record + RESAMPLER(carry), f - (float)m);
    int32_t rsdelta = read_s32(rdram, d + DELAY(rsdelta));
    uint32_t p = input + 2 * (uint32_t)sub32(rsdelta, output_tap);
    uint32_t align = p & 6;
    cmd = load_line(rdram, ctx, reverb, p - align, dmem_rs_input, add32(m, (int32_t)(align / 2)), cmd);
    cmd = set_buffers(rdram, cmd, dmem_rs_input + align, b, 2 * (uint32_t)n);
    uint32_t first = read_u32(rdram, record + RESAMPLER(first));
    cmd = emit_cmd(rdram, cmd, op_resample, first << 16 | ((uint32_t)TRUNC_W_S(pitch * 32768.0f) & 0xFFFF),
                   phys(rdram, ctx, read_u32(rdram, record + RESAMPLER(state))));
    write_u32(rdram, record + RESAMPLER(first), 0);
    write_u32(rdram, d + DELAY(rsdelta), (uint32_t)add32(rsdelta, sub32(m, n)));
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth2_fx_pull(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x38);
    uint32_t reverb = arg0(ctx), position = arg1(ctx);
    int32_t n = (int32_t)arg2(ctx), offset = (int32_t)arg3(ctx);
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    uint32_t source = read_u32(rdram, reverb + fl::source);
    if (source == 0) {
        report_failed_check(rdram, ctx);
    }
    cmd = pull(rdram, ctx, source, position, n, offset, cmd);
    uint32_t bytes = 2 * (uint32_t)n;
    cmd = set_buffers(rdram, cmd, 0, 0, bytes);
    cmd = mix(rdram, cmd, gain_left_trim, dmem_aux_left, dmem_aux_left);
    cmd = mix(rdram, cmd, gain_right_in, dmem_aux_right, dmem_aux_left);
    uint32_t input = read_u32(rdram, reverb + rv::input);
    cmd = save_line(rdram, ctx, reverb, input, dmem_aux_left, n, cmd);
    cmd = emit_cmd(rdram, cmd, op_clear, dmem_aux_right, bytes);

    uint32_t a = dmem_work_a, b = dmem_work_b;
    uint32_t previous_output = 0;
    uint32_t delays = read_u32(rdram, reverb + rv::sections);
    uint8_t sections = read_u8(rdram, reverb + rv::section_count);
    for (uint32_t s = 0; s < sections; s++) {
        uint32_t d = delays + s * sizeof(ReverbDelay);
        uint32_t in = input - 2 * read_u32(rdram, d + DELAY(input));
        uint32_t out = input - 2 * read_u32(rdram, d + DELAY(output));
        if (in == previous_output) {
            std::swap(a, b);
        } else {
            cmd = load_line(rdram, ctx, reverb, in, a, n, cmd);
        }
        call_with_stack(synth2_fx_load_output, rdram, ctx, reverb, d, b, (uint32_t)n, {cmd});
        cmd = (uint32_t)ctx->r2;
        int16_t ffcoef = read_s16(rdram, d + DELAY(ffcoef));
        int16_t fbcoef = read_s16(rdram, d + DELAY(fbcoef));
        int16_t gain = read_s16(rdram, d + DELAY(gain));
        uint32_t lp = read_u32(rdram, d + DELAY(lp));
        uint32_t rsr = read_u32(rdram, d + DELAY(rs));
        if (ffcoef != 0) {
            cmd = mix(rdram, cmd, (uint16_t)ffcoef, a, b);
            if (rsr == 0 && lp == 0) {
                cmd = save_line(rdram, ctx, reverb, out, b, n, cmd);
            }
        }
        if (fbcoef != 0) {
            cmd = mix(rdram, cmd, (uint16_t)fbcoef, b, a);
            cmd = save_line(rdram, ctx, reverb, in, a, n, cmd);
        }
        if (lp != 0) {
            call_routine(synth2_fx_lowpass, rdram, ctx, lp, b, (uint32_t)n, cmd);
            cmd = (uint32_t)ctx->r2;
        }
        if (rsr == 0) {
            cmd = save_line(rdram, ctx, reverb, out, b, n, cmd);
        }
        if (gain != 0) {
            cmd = mix(rdram, cmd, (uint16_t)gain, b, dmem_aux_right);
        }
        previous_output = input + 2 * read_u32(rdram, d + DELAY(output));
    }
    uint32_t line_bytes = 2 * read_u32(rdram, reverb + rv::length);
    input += bytes;
    if (input > read_u32(rdram, reverb + rv::base) + line_bytes) {
        input -= line_bytes;
    }
    write_u32(rdram, reverb + rv::input, input);
    cmd = emit_cmd(rdram, cmd, op_move, dmem_aux_right, dmem_aux_left << 16 | (bytes & 0xFFFF));
    set_result(ctx, cmd);
}

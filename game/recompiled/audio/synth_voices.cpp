// The synthesizer: its construction, the players it services each frame, the
// physical voices that virtual voices are bound to (stealing from lower
// priorities), and the timed parameter updates that change a voice only at
// chunk boundaries.
#include "audio/synth.h"

using namespace zbc::game;
using namespace zbc::game::audio;

#define CONFIG(field) AUDIO_FIELD(SynthConfig, field)
#define PLAYER(field) AUDIO_FIELD(SynthPlayer, field)
#define BUS(field) AUDIO_FIELD(MainBus, field)
#define STAGE(field) AUDIO_FIELD(OutputStage, field)

namespace {

constexpr uint32_t synth_bus_pull_vram = 0x8005DFC0;
constexpr uint32_t synth_fx_pull_vram = 0x8005F8F0;
constexpr uint32_t synth_fx_create_vram = 0x80060330;

// Time conversion constants of the game's data.
constexpr uint32_t exact_divisor = 0x800AEE10, exact_offset = 0x800AEE18;
constexpr uint32_t coarse_divisor = 0x800AEE20, coarse_offset = 0x800AEE28;
// Ramp-rate constants of the game's data.
constexpr uint32_t ramp_c1 = 0x800AEED8, ramp_c2 = 0x800AEEE0, ramp_c3 = 0x800AEEE8, ramp_c4 = 0x800AEEF0;

// A stolen voice fades out and stops before its new owner's updates land.
constexpr int32_t steal_offset = 512;
constexpr int32_t steal_fade_samples = steal_offset - 64;

enum UpdateType : int16_t {
    update_release = 0,
    update_queue = 3,
    update_reset = 4,
    update_wave_table = 5,
    update_pitch = 7,
    update_unity_pitch = 8,
    update_activate = 9,
    update_volume = 11,
    update_pan = 12,
    update_start_with_params = 13,
    update_start = 14,
    update_stop = 15,
    update_fx_mix = 16,
};

int64_t param_time(const uint8_t* rdram, uint32_t d) {
    return read_s64(rdram, d + DRIVER(param_time_high));
}

int64_t sample_clock(const uint8_t* rdram, uint32_t d) {
    return read_s64(rdram, d + DRIVER(sample_clock_high));
}

void list_insert(uint8_t* rdram, recomp_context* ctx, uint32_t node, uint32_t after) {
    call_routine(audio_list_insert, rdram, ctx, node, after);
}

void list_remove(uint8_t* rdram, recomp_context* ctx, uint32_t node) {
    call_routine(audio_list_remove, rdram, ctx, node);
}

uint32_t take_update(uint8_t* rdram, recomp_context* ctx) {
    call_routine(synth_take_update, rdram, ctx);
    return (uint32_t)ctx->r2;
}

void queue_update(uint8_t* rdram, recomp_context* ctx, uint32_t pv, uint32_t update) {
    call_routine(synth_voice_param, rdram, ctx, pv, update_queue, update);
}

// The common part of every voice operation: a record stamped with the
// parameter time (late by the voice's update offset), queued on the voice.
// Returns the record, or 0 when the voice is unbound or the pool is empty.
uint32_t start_voice_update(uint8_t* rdram, recomp_context* ctx, uint32_t voice, int16_t type, uint32_t value) {
    uint32_t pv = read_u32(rdram, voice + VOICE(pvoice));
    if (pv == 0) {
        return 0;
    }
    uint32_t u = take_update(rdram, ctx);
    if (u == 0) {
        return 0;
    }
    write_u16(rdram, u + UPDATE(type), (uint16_t)type);
    write_u32(rdram, u + UPDATE(value), value);
    return u;
}

void finish_voice_update(uint8_t* rdram, recomp_context* ctx, uint32_t voice, uint32_t u) {
    uint32_t pv = read_u32(rdram, voice + VOICE(pvoice));
    uint32_t d = synth_driver(rdram);
    write_u32(rdram, u + UPDATE(next), 0);
    int64_t offset = read_s32(rdram, pv + PVOICE(update_offset));
    write_s64(rdram, u + UPDATE(time_high), (int64_t)((uint64_t)param_time(rdram, d) + (uint64_t)offset));
    queue_update(rdram, ctx, pv, u);
}

void voice_operation(uint8_t* rdram, recomp_context* ctx, uint32_t voice, int16_t type, uint32_t value) {
    uint32_t u = start_voice_update(rdram, ctx, voice, type, value);
    if (u != 0) {
        finish_voice_update(rdram, ctx, voice, u);
    }
}

double read_ramp_constant(const uint8_t* rdram, uint32_t address) {
    return read_f64(rdram, address);
}

} // namespace

RECOMP_FUNC void synth_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t globals = arg0(ctx);
    uint32_t config = arg1(ctx);
    if (read_u32(rdram, synth_globals) == 0) {
        write_u32(rdram, synth_globals, globals);
    }
    if (read_u32(rdram, synth_current) == 0) {
        write_u32(rdram, synth_current, globals);
        call_routine(synth_new, rdram, ctx, config);
    }
}

RECOMP_FUNC void synth_close(uint8_t* rdram, recomp_context* ctx) {
    if (read_u32(rdram, synth_globals) != 0) {
        call_routine(synth_clear_players, rdram, ctx);
        write_u32(rdram, synth_globals, 0);
        write_u32(rdram, synth_current, 0);
    }
}

RECOMP_FUNC void synth_clear_players(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    write_u32(rdram, synth_driver(rdram) + DRIVER(first_player), 0);
}

RECOMP_FUNC void synth_new(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t config = arg0(ctx);
    uint32_t d = synth_driver(rdram);
    int32_t voices = read_s32(rdram, config + CONFIG(voice_count));
    int32_t updates = read_s32(rdram, config + CONFIG(update_count));
    uint32_t heap = read_u32(rdram, config + CONFIG(heap));
    uint32_t dma_new = read_u32(rdram, config + CONFIG(dma_new));

    write_u32(rdram, d + DRIVER(first_player), 0);
    write_u32(rdram, d + DRIVER(voice_count), (uint32_t)voices);
    write_u32(rdram, d + DRIVER(output_rate), read_u32(rdram, config + CONFIG(output_rate)));
    write_u32(rdram, d + DRIVER(dma_new), dma_new);
    write_s64(rdram, d + DRIVER(param_time_high), 0);
    write_s64(rdram, d + DRIVER(sample_clock_high), 0);
    write_u32(rdram, d + DRIVER(chunk_size), chunk_samples);
    write_u32(rdram, d + DRIVER(output), 0);
    write_u32(rdram, d + DRIVER(one), 1);

    uint32_t bus = heap_alloc(rdram, ctx, heap, sizeof(MainBus));
    write_u32(rdram, d + DRIVER(main_bus), bus);
    write_u32(rdram, bus + BUS(source_count), 0);
    write_u32(rdram, bus + BUS(source_capacity), (uint32_t)voices);
    write_u32(rdram, bus + BUS(sources), heap_alloc(rdram, ctx, heap, (uint32_t)voices * 4));

    uint32_t stage = heap_alloc(rdram, ctx, heap, sizeof(OutputStage));
    write_u32(rdram, d + DRIVER(output_stage), stage);
    if (read_u8(rdram, config + CONFIG(effect_type)) == 0) {
        write_u32(rdram, stage + STAGE(pull), synth_bus_pull_vram);
    } else {
        call_routine(LOOKUP_FUNC(synth_fx_create_vram), rdram, ctx, 0, config, heap);
        write_u32(rdram, bus + BUS(reverb), (uint32_t)ctx->r2);
        write_u32(rdram, stage + STAGE(pull), synth_fx_pull_vram);
    }

    for (uint32_t list : {DRIVER(free_voices), DRIVER(allocated_voices), DRIVER(released_voices)}) {
        write_u32(rdram, d + list + AUDIO_FIELD(AudioLink, next), 0);
        write_u32(rdram, d + list + AUDIO_FIELD(AudioLink, prev), 0);
    }

    uint32_t pvoices = heap_alloc(rdram, ctx, heap, (uint32_t)voices * sizeof(SynthPVoice));
    for (int32_t i = 0; i < voices; i++) {
        uint32_t pv = pvoices + (uint32_t)i * sizeof(SynthPVoice);
        list_insert(rdram, ctx, pv, d + DRIVER(free_voices));
        write_u32(rdram, pv + PVOICE(owner), 0);
        call_routine(synth_pvoice_init, rdram, ctx, pv, dma_new, heap);
        int32_t count = read_s32(rdram, bus + BUS(source_count));
        write_u32(rdram, read_u32(rdram, bus + BUS(sources)) + 4 * (uint32_t)count, pv);
        write_u32(rdram, bus + BUS(source_count), (uint32_t)(count + 1));
    }

    uint32_t records = heap_alloc(rdram, ctx, heap, (uint32_t)updates * sizeof(SynthUpdate));
    uint32_t previous = 0;
    for (int32_t i = 0; i < updates; i++) {
        uint32_t u = records + (uint32_t)i * sizeof(SynthUpdate);
        write_u32(rdram, u + UPDATE(next), previous);
        previous = u;
    }
    write_u32(rdram, d + DRIVER(free_updates), previous);
    write_u32(rdram, d + DRIVER(heap), heap);
}

RECOMP_FUNC void synth_pvoice_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t pv = arg0(ctx);
    uint32_t dma_new = arg1(ctx);
    uint32_t heap = arg2(ctx);
    write_u32(rdram, pv + PVOICE(decoder_state), heap_alloc(rdram, ctx, heap, 32));
    write_u32(rdram, pv + PVOICE(loop_state), heap_alloc(rdram, ctx, heap, 32));
    call_routine(guest_function(dma_new), rdram, ctx, pv + PVOICE(dma_state));
    write_u32(rdram, pv + PVOICE(dma_callback), (uint32_t)ctx->r2);
    write_u32(rdram, pv + PVOICE(last_frame_samples), 0);
    write_u32(rdram, pv + PVOICE(decoder_first), 1);
    write_u32(rdram, pv + PVOICE(next_frame), 0);
    write_u32(rdram, pv + PVOICE(resampler_state), heap_alloc(rdram, ctx, heap, 32));
    write_f32(rdram, pv + PVOICE(pitch_ratio), 1.0f);
    write_f32(rdram, pv + PVOICE(resampler_carry), 0.0f);
    write_u32(rdram, pv + PVOICE(resampler_first), 1);
    write_u32(rdram, pv + PVOICE(unity_pitch), 0);
    write_u32(rdram, pv + PVOICE(envmix_state), heap_alloc(rdram, ctx, heap, 80));
    write_u32(rdram, pv + PVOICE(volume_changed), 1);
    write_u32(rdram, pv + PVOICE(active), 0);
    for (uint32_t field : {PVOICE(volume), PVOICE(left_target), PVOICE(right_target), PVOICE(current_left),
                           PVOICE(current_right)}) {
        write_u16(rdram, pv + field, 1);
    }
    write_u16(rdram, pv + PVOICE(dry_gain), 0);
    write_u16(rdram, pv + PVOICE(wet_gain), 0);
    write_u16(rdram, pv + PVOICE(left_rate), 1);
    write_u16(rdram, pv + PVOICE(left_rate_fraction), 0);
    write_u32(rdram, pv + PVOICE(ramp_position), 0);
    write_u32(rdram, pv + PVOICE(ramp_length), 0);
    write_u16(rdram, pv + PVOICE(pan), 0);
    write_u32(rdram, pv + PVOICE(first_update), 0);
    write_u32(rdram, pv + PVOICE(last_update), 0);
}

RECOMP_FUNC void synth_add_player(uint8_t* rdram, recomp_context* ctx) {
    uint32_t player = arg0(ctx);
    call_routine(osSetIntMask_recomp, rdram, ctx, 1);
    uint32_t mask = (uint32_t)ctx->r2;
    uint32_t d = synth_driver(rdram);
    write_s64(rdram, player + PLAYER(next_call_high), sample_clock(rdram, d));
    write_u32(rdram, player + PLAYER(next), read_u32(rdram, d + DRIVER(first_player)));
    write_u32(rdram, d + DRIVER(first_player), player);
    call_routine(osSetIntMask_recomp, rdram, ctx, mask);
}

RECOMP_FUNC void synth_take_update(uint8_t* rdram, recomp_context* ctx) {
    uint32_t d = synth_driver(rdram);
    uint32_t u = read_u32(rdram, d + DRIVER(free_updates));
    if (u != 0) {
        write_u32(rdram, d + DRIVER(free_updates), read_u32(rdram, u + UPDATE(next)));
        write_u32(rdram, u + UPDATE(next), 0);
    }
    set_result(ctx, u);
}

RECOMP_FUNC void synth_free_update(uint8_t* rdram, recomp_context* ctx) {
    uint32_t u = arg0(ctx);
    uint32_t d = synth_driver(rdram);
    write_u32(rdram, u + UPDATE(next), read_u32(rdram, d + DRIVER(free_updates)));
    write_u32(rdram, d + DRIVER(free_updates), u);
}

RECOMP_FUNC void synth_release_pvoice(uint8_t* rdram, recomp_context* ctx) {
    uint32_t pv = arg0(ctx);
    list_remove(rdram, ctx, pv);
    list_insert(rdram, ctx, pv, synth_driver(rdram) + DRIVER(released_voices));
}

RECOMP_FUNC void synth_collect_pvoices(uint8_t* rdram, recomp_context* ctx) {
    uint32_t d = synth_driver(rdram);
    for (uint32_t pv = read_u32(rdram, d + DRIVER(released_voices)); pv != 0;
         pv = read_u32(rdram, d + DRIVER(released_voices))) {
        list_remove(rdram, ctx, pv);
        list_insert(rdram, ctx, pv, d + DRIVER(free_voices));
    }
}

RECOMP_FUNC void synth_pick_pvoice(uint8_t* rdram, recomp_context* ctx) {
    uint32_t result = arg0(ctx);
    int16_t priority = (int16_t)arg1(ctx);
    uint32_t d = synth_driver(rdram);
    uint32_t pv = read_u32(rdram, d + DRIVER(released_voices));
    if (pv == 0) {
        pv = read_u32(rdram, d + DRIVER(free_voices));
    }
    if (pv != 0) {
        list_remove(rdram, ctx, pv);
        list_insert(rdram, ctx, pv, d + DRIVER(allocated_voices));
        write_u32(rdram, result, pv);
        set_result(ctx, 0);
        return;
    }
    // Steal: the lowest-priority owner not already being stolen from; on
    // equal priorities the later voice of the list, the earlier allocated.
    int32_t limit = priority;
    uint32_t candidate = 0;
    for (uint32_t v = read_u32(rdram, d + DRIVER(allocated_voices)); v != 0; v = read_u32(rdram, v + PVOICE(link))) {
        int32_t owner_priority = read_s16(rdram, read_u32(rdram, v + PVOICE(owner)) + VOICE(priority));
        if (owner_priority <= limit && read_s32(rdram, v + PVOICE(update_offset)) == 0) {
            candidate = v;
            limit = owner_priority;
        }
    }
    write_u32(rdram, result, candidate);
    set_result(ctx, candidate != 0 ? 1 : 0);
}

RECOMP_FUNC void synth_alloc_voice(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t voice = arg0(ctx);
    uint32_t config = arg1(ctx);
    int16_t priority = read_s16(rdram, config + AUDIO_FIELD(VoiceConfig, priority));
    write_u16(rdram, voice + VOICE(priority), (uint16_t)priority);
    write_u16(rdram, voice + VOICE(fx_bus), read_u16(rdram, config + AUDIO_FIELD(VoiceConfig, fx_bus)));
    write_u16(rdram, voice + VOICE(unity_pitch), read_u8(rdram, config + AUDIO_FIELD(VoiceConfig, unity_pitch)));
    write_u32(rdram, voice + VOICE(wave_table), 0);
    write_u16(rdram, voice + VOICE(state), 0);
    write_u32(rdram, voice + VOICE(pvoice), 0);

    uint32_t picked = frame.sp() + 0x20;
    write_u32(rdram, picked, 0);
    call_routine(synth_pick_pvoice, rdram, ctx, picked, (uint32_t)(int32_t)priority);
    bool stolen = (uint32_t)ctx->r2 != 0;
    uint32_t pv = read_u32(rdram, picked);
    if (pv == 0) {
        set_result(ctx, 0);
        return;
    }
    if (!stolen) {
        write_u32(rdram, pv + PVOICE(update_offset), 0);
        write_u32(rdram, pv + PVOICE(owner), voice);
        write_u32(rdram, voice + VOICE(pvoice), pv);
        set_result(ctx, 1);
        return;
    }
    write_u32(rdram, pv + PVOICE(update_offset), steal_offset);
    write_u32(rdram, read_u32(rdram, pv + PVOICE(owner)) + VOICE(pvoice), 0);
    write_u32(rdram, pv + PVOICE(owner), voice);
    write_u32(rdram, voice + VOICE(pvoice), pv);

    uint32_t d = synth_driver(rdram);
    uint32_t fade = take_update(rdram, ctx);
    if (fade != 0) {
        write_u16(rdram, fade + UPDATE(type), update_volume);
        write_u32(rdram, fade + UPDATE(value), 0);
        write_u32(rdram, fade + UPDATE(ramp_length), steal_fade_samples);
        write_u32(rdram, fade + UPDATE(next), 0);
        write_s64(rdram, fade + UPDATE(time_high), param_time(rdram, d));
        queue_update(rdram, ctx, pv, fade);
        uint32_t stop = take_update(rdram, ctx);
        if (stop != 0) {
            write_u16(rdram, stop + UPDATE(type), update_stop);
            write_u32(rdram, stop + UPDATE(next), 0);
            write_s64(rdram, stop + UPDATE(time_high), (int64_t)((uint64_t)param_time(rdram, d) + steal_offset));
            queue_update(rdram, ctx, pv, stop);
        }
    }
    set_result(ctx, 1);
}

RECOMP_FUNC void synth_start_voice(uint8_t* rdram, recomp_context* ctx) {
    uint32_t voice = arg0(ctx);
    uint32_t u = start_voice_update(rdram, ctx, voice, update_start, arg1(ctx));
    if (u != 0) {
        write_u16(rdram, u + UPDATE(unity_pitch), read_u16(rdram, voice + VOICE(unity_pitch)));
        finish_voice_update(rdram, ctx, voice, u);
    }
}

RECOMP_FUNC void synth_stop_voice(uint8_t* rdram, recomp_context* ctx) {
    voice_operation(rdram, ctx, arg0(ctx), update_stop, 0);
}

RECOMP_FUNC void synth_set_pitch(uint8_t* rdram, recomp_context* ctx) {
    voice_operation(rdram, ctx, arg0(ctx), update_pitch, arg1(ctx));
}

RECOMP_FUNC void synth_set_pan(uint8_t* rdram, recomp_context* ctx) {
    voice_operation(rdram, ctx, arg0(ctx), update_pan, (uint8_t)arg1(ctx));
}

RECOMP_FUNC void synth_set_fx_mix(uint8_t* rdram, recomp_context* ctx) {
    voice_operation(rdram, ctx, arg0(ctx), update_fx_mix, (uint8_t)arg1(ctx));
}

RECOMP_FUNC void synth_set_volume(uint8_t* rdram, recomp_context* ctx) {
    uint32_t voice = arg0(ctx);
    int16_t volume = (int16_t)arg1(ctx);
    uint32_t ramp_time = arg2(ctx);
    uint32_t u = start_voice_update(rdram, ctx, voice, update_volume, (uint32_t)(int32_t)volume);
    if (u != 0) {
        call_routine(synth_time_to_samples, rdram, ctx, ramp_time);
        write_u32(rdram, u + UPDATE(ramp_length), (uint32_t)ctx->r2);
        finish_voice_update(rdram, ctx, voice, u);
    }
}

namespace {

int32_t time_to_samples(const uint8_t* rdram, int32_t t, uint32_t divisor, uint32_t offset) {
    uint32_t d = synth_driver(rdram);
    float product = (float)t * (float)read_s32(rdram, d + DRIVER(output_rate));
    double samples = (double)product / read_f64(rdram, divisor) + read_f64(rdram, offset);
    return TRUNC_W_S((float)samples);
}

} // namespace

RECOMP_FUNC void synth_time_to_samples_exact(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)time_to_samples(rdram, (int32_t)arg0(ctx), exact_divisor, exact_offset));
}

RECOMP_FUNC void synth_time_to_samples(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, (uint32_t)time_to_samples(rdram, (int32_t)arg0(ctx), coarse_divisor, coarse_offset) & ~15u);
}

RECOMP_FUNC void synth_audio_frame(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t list = arg0(ctx);
    uint32_t count_address = arg1(ctx);
    uint32_t output = arg2(ctx);
    int32_t n = (int32_t)arg3(ctx);
    uint32_t d = synth_driver(rdram);
    uint32_t player = read_u32(rdram, d + DRIVER(first_player));
    if (player == 0) {
        write_u32(rdram, count_address, 0);
        set_result(ctx, list);
        return;
    }
    // Only the first player is serviced.
    while ((int64_t)((uint64_t)read_s64(rdram, player + PLAYER(next_call_high)) - (uint64_t)sample_clock(rdram, d)) < n) {
        int64_t next_call = read_s64(rdram, player + PLAYER(next_call_high));
        write_s64(rdram, d + DRIVER(param_time_high), next_call & ~(int64_t)15);
        call_routine(guest_function(read_u32(rdram, player + PLAYER(handler))), rdram, ctx, player);
        call_routine(synth_time_to_samples_exact, rdram, ctx, (uint32_t)ctx->r2);
        int64_t step = (int32_t)ctx->r2;
        write_s64(rdram, player + PLAYER(next_call_high), (int64_t)((uint64_t)read_s64(rdram, player + PLAYER(next_call_high)) + (uint64_t)step));
    }
    write_s64(rdram, d + DRIVER(param_time_high), param_time(rdram, d) & ~(int64_t)15);

    uint32_t cmd = list;
    while (n > 0) {
        int32_t chunk = read_s32(rdram, d + DRIVER(chunk_size));
        int32_t c = n < chunk ? n : chunk;
        n -= c;
        write_u32(rdram, d + DRIVER(output), output);
        int64_t clock = sample_clock(rdram, d);
        ctx->r4 = reg32((uint32_t)((uint64_t)clock >> 32));
        ctx->r5 = reg32((uint32_t)clock);
        ctx->r6 = reg32(cmd);
        synth_output_chunk(rdram, ctx);
        cmd = (uint32_t)ctx->r2;
        write_s64(rdram, d + DRIVER(sample_clock_high), (int64_t)((uint64_t)clock + (uint64_t)c));
        output += 4 * (uint32_t)c;
    }
    write_u32(rdram, count_address, (uint32_t)((int32_t)(cmd - list) / 8));
    call_routine(synth_collect_pvoices, rdram, ctx);
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth_voice_param(uint8_t* rdram, recomp_context* ctx) {
    uint32_t pv = arg0(ctx);
    int32_t type = (int32_t)arg1(ctx);
    uint32_t value = arg2(ctx);
    switch (type) {
        case update_reset:
            write_u32(rdram, pv + PVOICE(volume_changed), 1);
            write_u32(rdram, pv + PVOICE(active), 0);
            write_u16(rdram, pv + PVOICE(volume), 1);
            write_f32(rdram, pv + PVOICE(resampler_carry), 0.0f);
            write_u32(rdram, pv + PVOICE(resampler_first), 1);
            write_u32(rdram, pv + PVOICE(unity_pitch), 0);
            call_routine(synth_load_param, rdram, ctx, pv, update_reset, value);
            break;
        case update_queue: {
            uint32_t last = read_u32(rdram, pv + PVOICE(last_update));
            if (last != 0) {
                write_u32(rdram, last + UPDATE(next), value);
            } else {
                write_u32(rdram, pv + PVOICE(first_update), value);
            }
            write_u32(rdram, pv + PVOICE(last_update), value);
            break;
        }
        case update_activate:
            write_u32(rdram, pv + PVOICE(active), 1);
            break;
        default:
            call_routine(synth_load_param, rdram, ctx, pv, (uint32_t)type, value);
            break;
    }
    set_result(ctx, 0);
}

namespace {

// The volumes of both sides at the end of the ramp, from pan and volume.
void set_targets(uint8_t* rdram, uint32_t pv, int16_t& left, int16_t& right) {
    int32_t pan = read_s16(rdram, pv + PVOICE(pan));
    int32_t volume = read_s16(rdram, pv + PVOICE(volume));
    left = (int16_t)((pan_gain(rdram, pan) * volume) >> 15);
    right = (int16_t)((pan_gain(rdram, 127 - pan) * volume) >> 15);
}

int16_t advance_side(uint8_t* rdram, recomp_context* ctx, uint32_t pv, uint32_t current, uint32_t rate,
                     uint32_t fraction) {
    call_routine(synth_ramp_advance, rdram, ctx, (uint32_t)(int32_t)read_s16(rdram, pv + current),
                 read_u32(rdram, pv + PVOICE(ramp_position)), (uint32_t)(int32_t)read_s16(rdram, pv + rate),
                 read_u16(rdram, pv + fraction));
    return (int16_t)ctx->r2;
}

// The volume, pan and effects-send updates: the ramp so far settles into the
// current volumes before the new value takes its place.
void volume_step(uint8_t* rdram, recomp_context* ctx, uint32_t pv, uint32_t u, int16_t type, int32_t d) {
    int32_t length = read_s32(rdram, pv + PVOICE(ramp_length));
    int32_t position = read_s32(rdram, pv + PVOICE(ramp_position));
    int16_t left, right;
    if (length <= position || d == 0) {
        set_targets(rdram, pv, left, right);
        write_u16(rdram, pv + PVOICE(left_target), (uint16_t)left);
        write_u16(rdram, pv + PVOICE(right_target), (uint16_t)right);
        write_u32(rdram, pv + PVOICE(ramp_position), (uint32_t)length);
    } else {
        left = advance_side(rdram, ctx, pv, PVOICE(current_left), PVOICE(left_rate), PVOICE(left_rate_fraction));
        right = advance_side(rdram, ctx, pv, PVOICE(current_right), PVOICE(right_rate), PVOICE(right_rate_fraction));
    }
    write_u16(rdram, pv + PVOICE(current_left), (uint16_t)(left == 0 ? 1 : left));
    write_u16(rdram, pv + PVOICE(current_right), (uint16_t)(right == 0 ? 1 : right));
    int32_t value = read_s32(rdram, u + UPDATE(value));
    if (type == update_pan) {
        write_u16(rdram, pv + PVOICE(pan), (uint32_t)value);
    } else if (type == update_volume) {
        write_u32(rdram, pv + PVOICE(ramp_position), 0);
        write_u16(rdram, pv + PVOICE(volume), (uint32_t)(mul32(value, value) >> 15));
        write_u32(rdram, pv + PVOICE(ramp_length),
                  (uint32_t)round_to_chunk(read_s32(rdram, u + UPDATE(ramp_length))));
    } else {
        write_u16(rdram, pv + PVOICE(dry_gain), (uint32_t)pan_gain(rdram, value));
        write_u16(rdram, pv + PVOICE(wet_gain), (uint32_t)pan_gain(rdram, 127 - value));
    }
    write_u32(rdram, pv + PVOICE(volume_changed), 1);
}

void start_with_params(uint8_t* rdram, recomp_context* ctx, uint32_t pv, uint32_t u) {
    if (read_s16(rdram, u + UPDATE(unity_pitch)) != 0) {
        write_u32(rdram, pv + PVOICE(unity_pitch), 1);
    }
    call_routine(synth_load_param, rdram, ctx, pv, update_wave_table, read_u32(rdram, u + UPDATE(start_wave_table)));
    write_u32(rdram, pv + PVOICE(active), 1);
    write_u32(rdram, pv + PVOICE(volume_changed), 1);
    write_u32(rdram, pv + PVOICE(ramp_position), 0);
    int32_t ramp = read_s32(rdram, u + UPDATE(start_ramp_length));
    write_u32(rdram, pv + PVOICE(ramp_length), (uint32_t)round_to_chunk(ramp));
    int32_t v = read_s16(rdram, u + update_start_volume);
    write_u16(rdram, pv + PVOICE(volume), (uint32_t)((v * v) >> 15));
    int32_t pan = read_u8(rdram, u + update_start_pan);
    write_u16(rdram, pv + PVOICE(pan), (uint32_t)pan);
    int32_t send = read_u8(rdram, u + update_start_fx_mix);
    write_u16(rdram, pv + PVOICE(dry_gain), (uint32_t)pan_gain(rdram, send));
    write_u16(rdram, pv + PVOICE(wet_gain), (uint32_t)pan_gain(rdram, 127 - send));
    if (ramp == 0) {
        int16_t left, right;
        set_targets(rdram, pv, left, right);
        write_u16(rdram, pv + PVOICE(current_left), (uint16_t)left);
        write_u16(rdram, pv + PVOICE(current_right), (uint16_t)right);
    } else {
        write_u16(rdram, pv + PVOICE(current_left), 1);
        write_u16(rdram, pv + PVOICE(current_right), 1);
    }
    write_u32(rdram, pv + PVOICE(pitch_ratio), read_u32(rdram, u + UPDATE(value)));
}

} // namespace

RECOMP_FUNC void synth_voice_pull(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t pv = arg0(ctx);
    int64_t last = s64_of(arg2(ctx), arg3(ctx));
    uint32_t cmd = read_u32(rdram, frame.caller_slot(16));
    uint32_t out = frame.sp() + 0x20;
    write_u16(rdram, out, 0);
    int32_t remaining = chunk_samples;

    auto generate = [&](int32_t count) {
        call_with_stack(synth_envmix_pull, rdram, ctx, pv, out, 0, (uint32_t)count, {cmd});
        cmd = (uint32_t)ctx->r2;
    };

    for (uint32_t u = read_u32(rdram, pv + PVOICE(first_update)); u != 0;
         u = read_u32(rdram, pv + PVOICE(first_update))) {
        int64_t time = read_s64(rdram, u + UPDATE(time_high));
        call_routine(divide_s64, rdram, ctx, (uint32_t)(((uint64_t)time + 92) >> 32), (uint32_t)((uint64_t)time + 92), 0,
                     (uint32_t)chunk_samples);
        int64_t rounded = (int64_t)(result64(ctx) * chunk_samples);
        int32_t d = (int32_t)((uint32_t)rounded - (uint32_t)last);
        last = rounded;
        if (remaining < d) {
            break;
        }
        if (d < 0 || d > chunk_samples) {
            call_routine(func_800621E0, rdram, ctx);
        }
        int16_t type = read_s16(rdram, u + UPDATE(type));
        int32_t value = read_s32(rdram, u + UPDATE(value));
        switch (type) {
            case update_release: {
                uint32_t released = read_u32(rdram, u + update_release_voice);
                write_u32(rdram, released + PVOICE(update_offset), 0);
                call_routine(synth_release_pvoice, rdram, ctx, released);
                break;
            }
            case update_wave_table:
                generate(d);
                call_routine(synth_load_param, rdram, ctx, pv, update_wave_table, (uint32_t)value);
                break;
            case update_pitch:
                generate(d);
                write_u32(rdram, pv + PVOICE(pitch_ratio), (uint32_t)value);
                break;
            case update_unity_pitch:
                generate(d);
                write_u32(rdram, pv + PVOICE(unity_pitch), 1);
                break;
            case update_volume:
            case update_pan:
            case update_fx_mix:
                generate(d);
                volume_step(rdram, ctx, pv, u, type, d);
                break;
            case update_start_with_params:
                start_with_params(rdram, ctx, pv, u);
                break;
            case update_start:
                if (read_s16(rdram, u + UPDATE(unity_pitch)) != 0) {
                    write_u32(rdram, pv + PVOICE(unity_pitch), 1);
                }
                call_routine(synth_load_param, rdram, ctx, pv, update_wave_table, (uint32_t)value);
                write_u32(rdram, pv + PVOICE(active), 1);
                break;
            case update_stop:
                generate(d);
                call_routine(synth_voice_param, rdram, ctx, pv, update_reset, 0);
                break;
            default:
                generate(d);
                call_routine(synth_voice_param, rdram, ctx, pv, (uint32_t)(int32_t)type, (uint32_t)value);
                break;
        }
        remaining -= d;
        uint32_t next = read_u32(rdram, u + UPDATE(next));
        write_u32(rdram, pv + PVOICE(first_update), next);
        if (next == 0) {
            write_u32(rdram, pv + PVOICE(last_update), 0);
        }
        call_routine(synth_free_update, rdram, ctx, u);
    }
    generate(remaining);
    if (read_s32(rdram, pv + PVOICE(ramp_length)) < read_s32(rdram, pv + PVOICE(ramp_position))) {
        write_u32(rdram, pv + PVOICE(ramp_position), read_u32(rdram, pv + PVOICE(ramp_length)));
    }
    set_result(ctx, cmd);
}

RECOMP_FUNC void synth_ramp_rate(uint8_t* rdram, recomp_context* ctx) {
    double current = ctx->f12.d;
    double target = ctx->f14.d;
    int32_t n = (int32_t)recomp::guest_stack_word(rdram, ctx, 16);
    uint32_t fraction_address = recomp::guest_stack_word(rdram, ctx, 20);
    if (n == 0) {
        bool falling = target < current;
        write_u16(rdram, fraction_address, falling ? 0 : 0xFFFF);
        set_result(ctx, falling ? 0 : 0x7FFF);
        return;
    }
    double c1 = read_ramp_constant(rdram, ramp_c1);
    double c2 = read_ramp_constant(rdram, ramp_c2);
    double c3 = read_ramp_constant(rdram, ramp_c3);
    double c4 = read_ramp_constant(rdram, ramp_c4);
    if (target < c1) {
        target = c1;
    }
    if (current <= 0.0) {
        current = c1;
    }
    double a = (target - current) * (c1 / (double)n) * c2;
    int32_t s = TRUNC_W_D(a);
    double f = (a - (double)(int16_t)s) + c1;
    int32_t t = TRUNC_W_D(f);
    double scaled = (f - (double)(int16_t)t) * c3;
    // The console's unsigned conversion: values from 2^31 on lose that much
    // and get the top bit.
    uint32_t fraction = scaled >= c4 ? (uint32_t)TRUNC_W_D(scaled - c4) | 0x80000000u : (uint32_t)TRUNC_W_D(scaled);
    write_u16(rdram, fraction_address, fraction);
    set_result(ctx, (uint32_t)(int32_t)(int16_t)add32(sub32(s, 1), t));
}

RECOMP_FUNC void synth_ramp_advance(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    int16_t v = (int16_t)arg0(ctx);
    int32_t k = (int32_t)arg1(ctx) >> 3;
    int16_t rate = (int16_t)arg2(ctx);
    uint16_t fraction = (uint16_t)arg3(ctx);
    if (k == 0) {
        set_result(ctx, (uint32_t)(int32_t)v);
        return;
    }
    int16_t from_fraction = (int16_t)(((uint32_t)k * fraction) >> 16);
    int16_t from_rate = (int16_t)mul32(rate, k);
    set_result(ctx, (uint32_t)(int32_t)(int16_t)(from_fraction + from_rate + v));
}

// The sequence player: its channels (one synthesizer voice each), songs and
// effects started on them by priority, the adjustments the sound layer makes
// through a handle, and the frame handler that the synthesizer calls once per
// video frame to run the channels' events and send their voices' state.
#include "audio/audio_manager.h"
#include "audio/seq_player.h"
#include "audio/synth.h"

using namespace zbc::game;
using namespace zbc::game::audio;
using namespace zbc::game::audio::seqp;

namespace {


constexpr uint32_t seqp_create_vram = 0x80059964;
constexpr uint32_t seqp_play_song_vram = 0x80059CA4;

// The configuration's fields the player reads.
constexpr uint32_t config_channels = 0x04, config_priority = 0x0E, config_effects = 0x20,
                   config_priorities = 0x24;

constexpr int32_t ntsc_fps = 60, pal_fps = 50;
constexpr uint32_t ntsc_usec = 16666, pal_usec = 20000;
constexpr uint32_t tempo_unit = 0x6000; // 1/256 ticks per second at 120 beats per minute
constexpr uint16_t full_master = 0x7FFF;
constexpr uint32_t random_seed = 0x12345678;
constexpr uint32_t mask_effects = 1, mask_songs = 2;

constexpr float reset_pitch_sent = 99.9f;
constexpr float reset_bend_scale = 1.0f / 32.0f;
constexpr uint32_t decay_slope_bits = 0x3B808081;   // 1/255
constexpr uint32_t release_slope_bits = 0x3D888889; // 1/15

void set_f32_bits(uint8_t* rdram, uint32_t address, uint32_t bits) {
    write_u32(rdram, address, bits);
}

bool is_effect(const uint8_t* rdram, uint32_t c) {
    return read_u16(rdram, c + ch::effect_index) != 0;
}

bool in_class(const uint8_t* rdram, uint32_t c, uint32_t mask) {
    return is_effect(rdram, c) ? (mask & mask_effects) != 0 : (mask & mask_songs) != 0;
}

uint32_t take_handle(uint8_t* rdram) {
    uint32_t handle = read_u32(rdram, next_handle);
    write_u32(rdram, next_handle, handle + 1);
    return handle;
}

// Applies `apply` to every channel carrying the handle; returns how many.
template <typename Apply>
uint32_t for_handle(uint8_t* rdram, uint32_t handle, Apply apply) {
    if (handle == 0) {
        return 0;
    }
    uint32_t matched = 0;
    int32_t n = seqp::count(rdram);
    for (int32_t i = 0; i < n; i++) {
        uint32_t c = seqp::channel(rdram, (uint32_t)i);
        if (read_u32(rdram, c + ch::handle) == handle) {
            apply(c);
            matched++;
        }
    }
    return matched;
}

void fade(uint8_t* rdram, uint32_t c, int32_t frames) {
    write_u32(rdram, c + ch::fade_remaining, (uint32_t)frames);
    write_u32(rdram, c + ch::fade_length, (uint32_t)(frames == 0 ? 1 : frames));
}

// The channel a song's track plays on: a free one, else the lowest-priority
// effect (the last among equals), else another song's, else one of this song
// playing the same track, else the track's own index.
uint32_t channel_for_track(const uint8_t* rdram, uint32_t header, uint32_t track, uint32_t events) {
    int32_t n = seqp::count(rdram);
    for (int32_t i = 0; i < n; i++) {
        uint32_t c = seqp::channel(rdram, (uint32_t)i);
        if (read_u32(rdram, c + ch::event_ptr) == 0) {
            return c;
        }
    }
    uint32_t lowest = 0;
    int32_t lowest_priority = 0;
    for (int32_t i = 0; i < n; i++) {
        uint32_t c = seqp::channel(rdram, (uint32_t)i);
        if (is_effect(rdram, c)) {
            int32_t priority = read_s32(rdram, c + ch::priority);
            if (lowest == 0 || priority <= lowest_priority) {
                lowest = c;
                lowest_priority = priority;
            }
        }
    }
    if (lowest != 0) {
        return lowest;
    }
    for (int32_t i = 0; i < n; i++) {
        uint32_t c = seqp::channel(rdram, (uint32_t)i);
        if (!is_effect(rdram, c) && read_u32(rdram, c + ch::song) != header) {
            return c;
        }
    }
    for (int32_t i = 0; i < n; i++) {
        uint32_t c = seqp::channel(rdram, (uint32_t)i);
        if (read_u32(rdram, c + ch::song) == header && read_u32(rdram, c + ch::event_base) == events) {
            return c;
        }
    }
    return seqp::channel(rdram, track - divide_u32(track, (uint32_t)n, seqp_play_song_vram) * (uint32_t)n);
}

void relocate(uint8_t* rdram, recomp_context* ctx, uint32_t table, uint32_t base, uint32_t words) {
    call_routine(seqp_relocate_table, rdram, ctx, table, base, words);
}

uint32_t play_effect_ex(uint8_t* rdram, recomp_context* ctx, uint32_t effect, uint32_t volume, uint32_t pan_scale,
                        uint32_t replace, uint32_t priority) {
    call_with_stack(seqp_play_effect_ex, rdram, ctx, effect, volume, pan_scale, replace, {priority});
    return (uint32_t)ctx->r2;
}

// Runs `play` with the bank as the current bank when it is prepared; the
// default bank is current again afterwards.
template <typename Play>
void with_bank(uint8_t* rdram, uint32_t sound_bank, Play play) {
    if (sound_bank != 0 && (read_u32(rdram, sound_bank + bank::flags) & bank::prepared) != 0) {
        write_u32(rdram, current_bank, sound_bank);
    }
    play();
    write_u32(rdram, current_bank, read_u32(rdram, default_bank));
}

} // namespace

namespace zbc::game::audio::seqp {

void channel_reset(uint8_t* rdram, uint32_t c) {
    uint8_t sounding = read_u8(rdram, c + ch::sounding);
    for (uint32_t at = 0; at < channel_bytes; at += 4) {
        write_u32(rdram, c + at, 0);
    }
    write_u8(rdram, c + ch::sounding, sounding);
    int32_t fps = read_s32(rdram, frames_per_second);
    uint32_t step = divide_u32(tempo_unit, (uint32_t)fps, seqp_create_vram);
    write_u16(rdram, c + ch::last_volume, 0xFFFF);
    write_u8(rdram, c + ch::fx_applied, 255);
    write_u8(rdram, c + ch::last_pan, 255);
    write_f32(rdram, c + ch::last_pitch, reset_pitch_sent);
    write_u16(rdram, c + ch::tempo_base, step);
    write_u16(rdram, c + ch::tempo_step, step);
    write_u16(rdram, c + ch::delta, 1);
    write_u8(rdram, c + ch::velocity_flag, 0);
    write_u8(rdram, c + ch::default_velocity, 127);
    write_u8(rdram, c + ch::channel_volume, 127);
    write_f32(rdram, c + ch::bend_scale, reset_bend_scale);
    write_u8(rdram, c + ch::pan, 64);
    write_u16(rdram, c + ch::volume_countdown, 1);
    write_u16(rdram, c + ch::bend_countdown, 1);
    write_u32(rdram, c + ch::fade_remaining, (uint32_t)not_fading);
    write_u16(rdram, c + ch::volume, 128);
    write_u16(rdram, c + ch::pan_scale, 128);
    write_u16(rdram, c + ch::tempo_scale, 128);
    write_u8(rdram, c + ch::envelope_divider, 1);
    write_u8(rdram, c + ch::attack_length, 1);
    write_f32(rdram, c + ch::attack_slope, 1.0f);
    write_u8(rdram, c + ch::envelope_peak, 127);
    write_u8(rdram, c + ch::decay_length, 255);
    set_f32_bits(rdram, c + ch::decay_slope, decay_slope_bits);
    write_u8(rdram, c + ch::envelope_sustain, 127);
    write_u8(rdram, c + ch::release_length, 15);
    set_f32_bits(rdram, c + ch::release_slope, release_slope_bits);
    write_u32(rdram, c + ch::bank, read_u32(rdram, current_bank));
}

void voice_start(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t index) {
    uint32_t v = seqp::voice(rdram, index);
    if (read_u8(rdram, c + ch::sounding) != 0) {
        call_routine(synth_stop_voice, rdram, ctx, v);
    }
    write_u8(rdram, c + ch::sounding, 1);
    call_routine(synth_start_voice, rdram, ctx, v, read_u32(rdram, c + ch::pending_wave));
    write_u32(rdram, c + ch::pending_wave, 0);
}

} // namespace zbc::game::audio::seqp

RECOMP_FUNC void seqp_create(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t config = arg0(ctx);
    int32_t n = read_s32(rdram, config + config_channels);
    write_u32(rdram, channel_count, (uint32_t)n);
    write_u32(rdram, effect_table, read_u32(rdram, config + config_effects));
    write_u32(rdram, priority_table, read_u32(rdram, config + config_priorities));
    bool pal = read_u32(rdram, tv_type) == 0;
    write_u32(rdram, frames_per_second, (uint32_t)(pal ? pal_fps : ntsc_fps));
    write_u32(rdram, usec_per_frame, pal ? pal_usec : ntsc_usec);

    uint32_t heap = audio_heap_record;
    uint32_t voices = heap_alloc(rdram, ctx, heap, (uint32_t)n * voice_bytes);
    uint32_t channels = heap_alloc(rdram, ctx, heap, (uint32_t)n * channel_bytes);
    write_u32(rdram, voice_array, voices);
    write_u32(rdram, channel_array, channels);
    for (uint32_t at = 0; at < (uint32_t)n * voice_bytes; at++) {
        write_u8(rdram, voices + at, 0);
    }
    for (uint32_t at = 0; at < (uint32_t)n * channel_bytes; at++) {
        write_u8(rdram, channels + at, 0);
    }
    call_routine(seqp_set_master_volume, rdram, ctx, mask_effects | mask_songs, full_master);
    write_u32(rdram, next_handle, 1);
    write_u32(rdram, random_register, random_seed);

    write_u32(rdram, player_record + AUDIO_FIELD(SynthPlayer, next), 0);
    write_u32(rdram, player_record + AUDIO_FIELD(SynthPlayer, client_data), player_record);
    write_u32(rdram, player_record + AUDIO_FIELD(SynthPlayer, handler), frame_handler_vram);
    call_routine(synth_add_player, rdram, ctx, player_record);

    uint32_t voice_config = frame.sp() + 0x20;
    write_u16(rdram, voice_config + AUDIO_FIELD(VoiceConfig, priority), read_u16(rdram, config + config_priority));
    write_u16(rdram, voice_config + AUDIO_FIELD(VoiceConfig, fx_bus), 0);
    write_u8(rdram, voice_config + AUDIO_FIELD(VoiceConfig, unity_pitch), 0);
    for (int32_t i = 0; i < n; i++) {
        uint32_t c = channels + channel_bytes * (uint32_t)i;
        write_u8(rdram, c + ch::sounding, 0);
        channel_reset(rdram, c);
        call_routine(synth_alloc_voice, rdram, ctx, voices + voice_bytes * (uint32_t)i, voice_config);
    }
    uint32_t used = read_u32(rdram, heap + AUDIO_FIELD(AudioHeap, cur)) - read_u32(rdram, heap + AUDIO_FIELD(AudioHeap, base));
    set_result(ctx, used);
}

RECOMP_FUNC void seqp_set_master_volume(uint8_t* rdram, recomp_context* ctx) {
    uint32_t mask = arg0(ctx);
    uint32_t volume = arg1(ctx);
    if ((mask & mask_effects) != 0) {
        write_u16(rdram, effect_master, volume);
    }
    if ((mask & mask_songs) != 0) {
        write_u16(rdram, song_master, volume);
    }
}

RECOMP_FUNC void seqp_play_song(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t header = arg0(ctx);
    uint32_t tracks = read_u32(rdram, header + song::track_count);
    if (read_u32(rdram, header + song::event_table) < song::relative_limit) {
        relocate(rdram, ctx, header + song::event_table, header, 5);
        for (uint32_t table : {song::event_table, song::volume_table, song::bend_table}) {
            relocate(rdram, ctx, read_u32(rdram, header + table), header, tracks);
        }
    }
    uint32_t handle = take_handle(rdram);
    uint32_t events = read_u32(rdram, header + song::event_table);
    uint32_t volumes = read_u32(rdram, header + song::volume_table);
    uint32_t bends = read_u32(rdram, header + song::bend_table);
    for (uint32_t i = 0; i < tracks; i++) {
        uint32_t stream = read_u32(rdram, events + 4 * i);
        if (stream == 0) {
            continue;
        }
        uint32_t c = channel_for_track(rdram, header, i, stream);
        channel_reset(rdram, c);
        write_u32(rdram, c + ch::song, header);
        uint32_t volume_stream = read_u32(rdram, volumes + 4 * i);
        write_u32(rdram, c + ch::volume_base, volume_stream);
        write_u32(rdram, c + ch::volume_ptr, volume_stream);
        uint32_t bend_stream = read_u32(rdram, bends + 4 * i);
        write_u32(rdram, c + ch::bend_base, bend_stream);
        write_u32(rdram, c + ch::bend_ptr, bend_stream);
        write_u32(rdram, c + ch::event_base, stream);
        write_u32(rdram, c + ch::event_ptr, stream);
        write_u32(rdram, c + ch::handle, handle);
    }
    set_result(ctx, handle);
}

RECOMP_FUNC void seqp_play_effect(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    set_result(ctx, play_effect_ex(rdram, ctx, arg0(ctx), 128, 128, 0, (uint32_t)-1));
}

RECOMP_FUNC void seqp_play_effect_ex(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t effect = arg0(ctx);
    uint32_t volume = arg1(ctx);
    uint32_t pan_scale = arg2(ctx);
    uint32_t replace = arg3(ctx);
    int32_t priority = read_s32(rdram, frame.caller_slot(16));
    if (priority == -1) {
        priority = read_s32(rdram, read_u32(rdram, priority_table) + 4 * effect);
    }
    auto start = [&](uint32_t c) {
        call_with_stack(seqp_start_effect, rdram, ctx, c, effect, volume, pan_scale, {(uint32_t)priority});
    };
    int32_t n = seqp::count(rdram);
    if (replace != 0) {
        for (int32_t i = 0; i < n; i++) {
            uint32_t c = seqp::channel(rdram, (uint32_t)i);
            if (read_u16(rdram, c + ch::effect_index) == (uint16_t)effect) {
                start(c);
                return;
            }
        }
    }
    uint32_t lowest = 0;
    int32_t lowest_priority = 0;
    for (int32_t i = 0; i < n; i++) {
        uint32_t c = seqp::channel(rdram, (uint32_t)i);
        if (read_u32(rdram, c + ch::event_ptr) == 0) {
            start(c);
            return;
        }
        if (is_effect(rdram, c)) {
            int32_t p = read_s32(rdram, c + ch::priority);
            if (lowest == 0 || p < lowest_priority) {
                lowest = c;
                lowest_priority = p;
            }
        }
    }
    if (lowest != 0 && lowest_priority < priority) {
        start(lowest);
        return;
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void seqp_start_effect(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t c = arg0(ctx);
    uint32_t effect = arg1(ctx);
    uint32_t volume = arg2(ctx);
    uint32_t pan_scale = arg3(ctx);
    int32_t priority = read_s32(rdram, frame.caller_slot(16));
    channel_reset(rdram, c);
    write_u16(rdram, c + ch::effect_index, effect);
    write_u16(rdram, c + ch::volume, volume);
    write_u16(rdram, c + ch::pan_scale, pan_scale);
    uint32_t handle = take_handle(rdram);
    write_u32(rdram, c + ch::handle, handle);
    write_u32(rdram, c + ch::priority, (uint32_t)priority);
    uint32_t stream = read_u32(rdram, read_u32(rdram, effect_table) + 4 * effect);
    write_u32(rdram, c + ch::event_base, stream);
    write_u32(rdram, c + ch::event_ptr, stream);
    set_result(ctx, handle);
}

RECOMP_FUNC void seqp_fade_out_class(uint8_t* rdram, recomp_context* ctx) {
    uint32_t mask = arg0(ctx);
    int32_t frames = (int32_t)arg1(ctx);
    int32_t n = seqp::count(rdram);
    for (int32_t i = 0; i < n; i++) {
        uint32_t c = seqp::channel(rdram, (uint32_t)i);
        if (in_class(rdram, c, mask)) {
            fade(rdram, c, frames);
        }
    }
}

RECOMP_FUNC void seqp_count_active(uint8_t* rdram, recomp_context* ctx) {
    uint32_t mask = arg0(ctx);
    uint32_t active = 0;
    int32_t n = seqp::count(rdram);
    for (int32_t i = 0; i < n; i++) {
        uint32_t c = seqp::channel(rdram, (uint32_t)i);
        if (read_u32(rdram, c + ch::event_ptr) != 0 && in_class(rdram, c, mask)) {
            active++;
        }
    }
    set_result(ctx, active);
}

RECOMP_FUNC void seqp_fade_out(uint8_t* rdram, recomp_context* ctx) {
    int32_t frames = (int32_t)arg1(ctx);
    set_result(ctx, for_handle(rdram, arg0(ctx), [&](uint32_t c) { fade(rdram, c, frames); }));
}

RECOMP_FUNC void seqp_channel_count(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, for_handle(rdram, arg0(ctx), [](uint32_t) {}));
}

RECOMP_FUNC void seqp_set_volume(uint8_t* rdram, recomp_context* ctx) {
    uint32_t volume = arg1(ctx);
    set_result(ctx, for_handle(rdram, arg0(ctx), [&](uint32_t c) { write_u16(rdram, c + ch::volume, volume); }));
}

RECOMP_FUNC void seqp_set_pan_scale(uint8_t* rdram, recomp_context* ctx) {
    uint32_t scale = arg1(ctx);
    set_result(ctx, for_handle(rdram, arg0(ctx), [&](uint32_t c) {
                   write_u16(rdram, c + ch::pan_scale, scale);
                   write_u8(rdram, c + ch::last_pan, 255);
               }));
}

RECOMP_FUNC void seqp_set_transpose(uint8_t* rdram, recomp_context* ctx) {
    float transpose = f32_from_bits(arg1(ctx));
    set_result(ctx, for_handle(rdram, arg0(ctx), [&](uint32_t c) {
                   write_f32(rdram, c + ch::pitch_offset, transpose + read_f32(rdram, c + ch::detune));
               }));
}

RECOMP_FUNC void seqp_set_tempo_scale(uint8_t* rdram, recomp_context* ctx) {
    int32_t scale = (int32_t)arg1(ctx);
    scale = scale <= 0 ? 1 : (scale > 256 ? 256 : scale);
    set_result(ctx, for_handle(rdram, arg0(ctx), [&](uint32_t c) {
                   write_u16(rdram, c + ch::tempo_scale, (uint32_t)scale);
                   write_u16(rdram, c + ch::tempo_step,
                             ((uint32_t)scale * read_u16(rdram, c + ch::tempo_base)) >> 7);
               }));
}

RECOMP_FUNC void seqp_set_fx_base(uint8_t* rdram, recomp_context* ctx) {
    int32_t base = (int32_t)arg1(ctx);
    base = base < 0 ? 0 : (base > 127 ? 127 : base);
    set_result(ctx, for_handle(rdram, arg0(ctx), [&](uint32_t c) {
                   write_u8(rdram, c + ch::fx_base, (uint8_t)base);
                   write_u8(rdram, c + ch::fx_applied, 255);
               }));
}

RECOMP_FUNC void seqp_play_song_with_bank(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t sound_bank = arg0(ctx), header = arg1(ctx);
    with_bank(rdram, sound_bank, [&] { call_routine(seqp_play_song, rdram, ctx, header); });
}

RECOMP_FUNC void seqp_play_effect_with_bank(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t sound_bank = arg0(ctx), effect = arg1(ctx);
    with_bank(rdram, sound_bank, [&] { call_routine(seqp_play_effect, rdram, ctx, effect); });
}

RECOMP_FUNC void seqp_play_effect_ex_with_bank(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t sound_bank = arg0(ctx), effect = arg1(ctx), volume = arg2(ctx), pan_scale = arg3(ctx);
    uint32_t replace = read_u32(rdram, frame.caller_slot(16));
    uint32_t priority = read_u32(rdram, frame.caller_slot(20));
    with_bank(rdram, sound_bank, [&] { play_effect_ex(rdram, ctx, effect, volume, pan_scale, replace, priority); });
}

RECOMP_FUNC void seqp_get_bank(uint8_t* rdram, recomp_context* ctx) {
    uint32_t handle = arg0(ctx);
    uint32_t found = 0;
    if (handle != 0) {
        int32_t n = seqp::count(rdram);
        for (int32_t i = 0; i < n; i++) {
            uint32_t c = seqp::channel(rdram, (uint32_t)i);
            if (read_u32(rdram, c + ch::handle) == handle) {
                found = read_u32(rdram, c + ch::bank);
                break;
            }
        }
    }
    set_result(ctx, found);
}

RECOMP_FUNC void seqp_frame_handler(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    int32_t n = seqp::count(rdram);
    for (int32_t i = 0; i < n; i++) {
        uint32_t index = (uint32_t)i;
        uint32_t c = seqp::channel(rdram, index);
        if (read_u32(rdram, c + ch::event_ptr) == 0) {
            continue;
        }
        if (read_u32(rdram, c + ch::pending_wave) != 0) {
            voice_start(rdram, ctx, c, index);
        }
        uint32_t clock = read_u32(rdram, c + ch::clock) + read_u16(rdram, c + ch::tempo_step);
        write_u32(rdram, c + ch::clock, clock);
        if (read_u16(rdram, c + ch::delta) != hold_delta) {
            while (read_u32(rdram, c + ch::next_event) < clock) {
                call_routine(seqp_next_event, rdram, ctx, c, index);
                if (read_u32(rdram, c + ch::event_ptr) == 0) {
                    break;
                }
            }
            if (read_u32(rdram, c + ch::event_ptr) == 0) {
                continue;
            }
        }
        if (read_u32(rdram, c + ch::volume_ptr) != 0 && read_u32(rdram, c + ch::volume_clock) < clock) {
            call_routine(seqp_volume_stream_step, rdram, ctx, c);
        }
        if (read_u32(rdram, c + ch::bend_ptr) != 0 && read_u32(rdram, c + ch::bend_clock) < clock) {
            call_routine(seqp_bend_stream_step, rdram, ctx, c);
        }
        int32_t remaining = read_s32(rdram, c + ch::fade_remaining);
        if (remaining != not_fading) {
            remaining = sub32(remaining, 1);
            write_u32(rdram, c + ch::fade_remaining, (uint32_t)remaining);
            if (remaining == not_fading) {
                call_routine(seqp_cmd_end, rdram, ctx, c, 0);
                write_u32(rdram, c + ch::event_ptr, 0);
                if (read_u8(rdram, c + ch::sounding) != 0) {
                    write_u8(rdram, c + ch::sounding, 0);
                    call_routine(synth_stop_voice, rdram, ctx, seqp::voice(rdram, index));
                }
            }
        }
        if (read_u8(rdram, c + ch::sounding) != 0) {
            if (read_u8(rdram, c + ch::envelope_phase) != seqp::phase_idle) {
                call_routine(seqp_env_step, rdram, ctx, c);
            }
            if (read_u8(rdram, c + ch::autopan_speed) != 0 && read_u32(rdram, c + ch::autopan_clock) < clock) {
                call_routine(seqp_autopan_step, rdram, ctx, c);
            }
            float sum = read_f32(rdram, c + ch::pitch_offset);
            if (read_u8(rdram, c + ch::vibrato_period) != 0) {
                call_routine(seqp_vibrato_step, rdram, ctx, c);
                sum = sum + ctx->f0.fl;
            }
            if (read_u8(rdram, c + ch::trill_on) != 0) {
                call_routine(seqp_trill_step, rdram, ctx, c);
                sum = sum + ctx->f0.fl;
            }
            if (read_u32(rdram, c + ch::pending_wave) == 0) {
                call_routine(seqp_update_pitch, rdram, ctx, c, index, f32_bits(sum));
                call_routine(seqp_update_volume_pan, rdram, ctx, c, index);
            }
        }
        write_u16(rdram, c + ch::ticks, (read_u32(rdram, c + ch::clock) - read_u32(rdram, c + ch::note_start)) >> 8);
    }
    set_result(ctx, microseconds_per_frame(rdram));
}

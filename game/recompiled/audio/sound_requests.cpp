// The game's sound interface: sound effects requested on ten channels by
// priority and carried out over the following frames (stop, wait for the end,
// start), and music of two parts started some frames apart, with its fade-out
// and a glide of its pitch offset.
#include "audio/synth.h"

using namespace zbc::game;
using namespace zbc::game::audio;

namespace {

constexpr uint32_t sound_channels = 0x800C3DF0;
constexpr uint32_t sound_channel_count = 10;
constexpr uint32_t stoppable_channels = 9; // channel 9 is left playing by a stop of all effects
namespace sc {
constexpr uint32_t bytes = 32;
constexpr uint32_t state = 0x00, handle = 0x04, effect = 0x08, priority = 0x0C, channel = 0x10, pan = 0x14,
                   volume = 0x18, fading = 0x1C;
} // namespace sc

enum ChannelState : int32_t {
    state_idle = 0,
    state_playing = 1,
    state_replace = 2,
    state_start_after_end = 3,
    state_start = 4,
    state_stopped = 5,
};

constexpr uint32_t music = 0x800E7760;
namespace ms {
constexpr uint32_t state = 0x00, handle_a = 0x04, handle_b = 0x08, effect_a = 0x0C, effect_b = 0x10, volume = 0x14,
                   delay = 0x18, fading = 0x1C, fade_step = 0x20, glide = 0x24, glide_step = 0x28, offset = 0x2C,
                   target = 0x30;
} // namespace ms

enum MusicStateValue : int32_t { music_none = 0, music_start_a = 1, music_wait_b = 2, music_playing = 3 };
enum Glide : int32_t { glide_none = 0, glide_rising = 1, glide_falling = 2 };

// Game data tables.
constexpr uint32_t effect_of_sound = 0x8007E340;
constexpr uint32_t centre_sounds = 0x8007E160, left_sounds = 0x8007E200, right_sounds = 0x8007E2A0;
constexpr uint32_t music_parts = 0x8007DF60, music_part_bytes = 12;
constexpr uint32_t mono_music = 0x8007E0E0;
constexpr uint32_t glide_targets = 0x8007E480;
constexpr uint32_t volume_presets = 0x8007E48C;

// Game state bytes.
constexpr uint32_t sound_gate_a = 0x801D2074, sound_gate_b = 0x801D2079;
constexpr uint32_t mono_flag = 0x801D2085;

constexpr uint32_t pan_left = 0x40, pan_centre = 0x80, pan_right = 0xC0;
constexpr uint32_t full_volume = 128;
constexpr int32_t channel_fade_step = 4;
constexpr int32_t fast_fade_step = 2, slow_fade_step = 1;
constexpr uint32_t falling_glide_step_bits = 0x3DF5C28F; // 0.12
constexpr uint32_t rising_glide_step_bits = 0x3D75C28F;  // 0.06
constexpr uint32_t full_master = 0x7FFF;
constexpr uint32_t mask_effects = 1, mask_songs = 2;
constexpr uint32_t priority_from_table = (uint32_t)-1;

uint32_t channel_record(uint32_t channel) {
    return sound_channels + sc::bytes * channel;
}

bool gated_off(const uint8_t* rdram) {
    return read_u8(rdram, sound_gate_a) == 0 && read_u8(rdram, sound_gate_b) == 0;
}

bool mono(const uint8_t* rdram) {
    return read_u8(rdram, mono_flag) == 1;
}

uint32_t call_result(recomp_func_t* routine, uint8_t* rdram, recomp_context* ctx, uint32_t a0 = 0, uint32_t a1 = 0) {
    call_routine(routine, rdram, ctx, a0, a1);
    return (uint32_t)ctx->r2;
}

uint32_t play(uint8_t* rdram, recomp_context* ctx, uint32_t effect, uint32_t volume, uint32_t pan,
              uint32_t priority) {
    call_with_stack(seqp_play_effect_ex, rdram, ctx, effect, volume, pan, 0, {priority});
    return (uint32_t)ctx->r2;
}

bool ended(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    return call_result(seqp_channel_count, rdram, ctx, read_u32(rdram, record + sc::handle)) == 0;
}

void stop(uint8_t* rdram, recomp_context* ctx, uint32_t handle) {
    call_routine(seqp_fade_out, rdram, ctx, handle, 0);
}

// A request from one of the sound tables: channel and priority from its
// entry, the effect from the sound's effect index.
uint32_t request_from_table(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t table, uint32_t pan) {
    uint32_t entry = table + 2 * sound;
    call_with_stack(sound_request, rdram, ctx, read_u32(rdram, effect_of_sound + 4 * sound), read_u8(rdram, entry),
                    read_u8(rdram, entry + 1), full_volume, {pan});
    return (uint32_t)ctx->r2;
}

uint32_t request_side(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t side) {
    uint32_t table = side == 0 ? left_sounds : right_sounds;
    uint32_t pan = mono(rdram) ? pan_centre : (side == 0 ? pan_left : pan_right);
    return request_from_table(rdram, ctx, sound, table, pan);
}

// Both music parts, or part A alone in mono.
template <typename Apply>
void music_parts_do(uint8_t* rdram, Apply apply) {
    apply(read_u32(rdram, music + ms::handle_a));
    if (!mono(rdram)) {
        apply(read_u32(rdram, music + ms::handle_b));
    }
}

void update_channel(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    switch (read_s32(rdram, record + sc::state)) {
        case state_playing: {
            if (ended(rdram, ctx, record)) {
                write_u32(rdram, record + sc::state, state_idle);
                break;
            }
            if (read_s32(rdram, record + sc::fading) != 1) {
                break;
            }
            int32_t volume = sub32(read_s32(rdram, record + sc::volume), channel_fade_step);
            if (volume < 1) {
                write_u32(rdram, record + sc::volume, 0);
                stop(rdram, ctx, read_u32(rdram, record + sc::handle));
                // The fade is over: the channel waits for the sound's end
                // and takes requests by priority meanwhile, and what it
                // starts next plays at its own volume.
                write_u32(rdram, record + sc::state, state_stopped);
                write_u32(rdram, record + sc::fading, 0);
            } else {
                write_u32(rdram, record + sc::volume, (uint32_t)volume);
                call_routine(seqp_set_volume, rdram, ctx, read_u32(rdram, record + sc::handle), (uint32_t)volume);
            }
            break;
        }
        case state_replace:
            stop(rdram, ctx, read_u32(rdram, record + sc::handle));
            write_u32(rdram, record + sc::state, state_start_after_end);
            break;
        case state_start_after_end:
            if (ended(rdram, ctx, record)) {
                write_u32(rdram, record + sc::handle,
                          play(rdram, ctx, read_u32(rdram, record + sc::effect), read_u32(rdram, record + sc::volume),
                               read_u32(rdram, record + sc::pan), 0));
                write_u32(rdram, record + sc::state, state_playing);
            }
            break;
        case state_start:
            write_u32(rdram, record + sc::handle,
                      play(rdram, ctx, read_u32(rdram, record + sc::effect), read_u32(rdram, record + sc::volume),
                           read_u32(rdram, record + sc::pan), 0));
            write_u32(rdram, record + sc::state, state_playing);
            write_u32(rdram, record + sc::fading, 0);
            break;
        case state_stopped:
            if (ended(rdram, ctx, record)) {
                write_u32(rdram, record + sc::state, state_idle);
            }
            break;
        default:
            break;
    }
}

void update_music(uint8_t* rdram, recomp_context* ctx) {
    uint32_t volume = read_u32(rdram, music + ms::volume);
    switch (read_s32(rdram, music + ms::state)) {
        case music_start_a:
            write_u32(rdram, music + ms::handle_a,
                      play(rdram, ctx, read_u32(rdram, music + ms::effect_a), volume, pan_centre, priority_from_table));
            if (mono(rdram)) {
                write_u32(rdram, music + ms::state, music_playing);
                write_u32(rdram, music + ms::delay, 0);
            } else {
                write_u32(rdram, music + ms::state, music_wait_b);
            }
            break;
        case music_wait_b: {
            int32_t delay = sub32(read_s32(rdram, music + ms::delay), 1);
            write_u32(rdram, music + ms::delay, (uint32_t)delay);
            if (delay == 0) {
                write_u32(rdram, music + ms::handle_b,
                          play(rdram, ctx, read_u32(rdram, music + ms::effect_b), volume, pan_centre,
                               priority_from_table));
                write_u32(rdram, music + ms::state, music_playing);
            }
            break;
        }
        default:
            break;
    }

    if (read_s32(rdram, music + ms::fading) == 1) {
        int32_t faded = sub32(read_s32(rdram, music + ms::volume), read_s32(rdram, music + ms::fade_step));
        if (faded < 0) {
            music_parts_do(rdram, [&](uint32_t handle) { stop(rdram, ctx, handle); });
            write_u32(rdram, music + ms::fading, 0);
            write_u32(rdram, music + ms::volume, 0);
            write_u32(rdram, music + ms::state, music_none);
        } else {
            write_u32(rdram, music + ms::volume, (uint32_t)faded);
            music_parts_do(rdram,
                           [&](uint32_t handle) { call_routine(seqp_set_volume, rdram, ctx, handle, (uint32_t)faded); });
        }
    }

    float current = read_f32(rdram, music + ms::offset);
    float target = read_f32(rdram, music + ms::target);
    float step = read_f32(rdram, music + ms::glide_step);
    switch (read_s32(rdram, music + ms::glide)) {
        case glide_rising:
            current = current + step;
            if (target <= current) {
                current = target;
                write_u32(rdram, music + ms::glide, glide_none);
            }
            write_f32(rdram, music + ms::offset, current);
            break;
        case glide_falling:
            current = current - step;
            if (current <= target) {
                current = target;
                write_u32(rdram, music + ms::glide, glide_none);
            }
            write_f32(rdram, music + ms::offset, current);
            break;
        default:
            break;
    }

    uint32_t offset_bits = read_u32(rdram, music + ms::offset);
    int32_t state = read_s32(rdram, music + ms::state);
    if (state == music_wait_b) {
        call_routine(seqp_set_transpose, rdram, ctx, read_u32(rdram, music + ms::handle_a), offset_bits);
    } else if (state == music_playing) {
        music_parts_do(rdram, [&](uint32_t handle) { call_routine(seqp_set_transpose, rdram, ctx, handle, offset_bits); });
    }
}

} // namespace

RECOMP_FUNC void sound_request(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t effect = arg0(ctx), channel = arg1(ctx), volume = arg3(ctx);
    int32_t priority = (int32_t)arg2(ctx);
    uint32_t pan = read_u32(rdram, frame.caller_slot(16));
    uint32_t record = channel_record(channel);
    int32_t state = read_s32(rdram, record + sc::state);
    bool at_least = priority >= read_s32(rdram, record + sc::priority);
    int32_t next;
    switch (state) {
        case state_idle:
            next = state_start;
            break;
        case state_playing:
            next = at_least ? state_replace : -1;
            break;
        case state_replace:
        case state_start:
            next = at_least ? state : -1;
            break;
        case state_start_after_end:
        case state_stopped:
            next = at_least ? state_start_after_end : -1;
            break;
        default:
            next = -1;
            break;
    }
    if (next < 0) {
        set_result(ctx, 0);
        return;
    }
    write_u32(rdram, record + sc::state, (uint32_t)next);
    write_u32(rdram, record + sc::effect, effect);
    write_u32(rdram, record + sc::priority, (uint32_t)priority);
    write_u32(rdram, record + sc::channel, channel);
    write_u32(rdram, record + sc::pan, pan);
    write_u32(rdram, record + sc::volume, volume);
    set_result(ctx, 1);
}

RECOMP_FUNC void sound_play(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    if (gated_off(rdram)) {
        set_result(ctx, (uint32_t)-1);
        return;
    }
    set_result(ctx, request_from_table(rdram, ctx, arg0(ctx), centre_sounds, pan_centre));
}

RECOMP_FUNC void sound_play_fixed(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    set_result(ctx, request_from_table(rdram, ctx, arg0(ctx), centre_sounds, pan_centre));
}

RECOMP_FUNC void sound_play_side(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    if (gated_off(rdram)) {
        set_result(ctx, (uint32_t)-1);
        return;
    }
    uint32_t sound = arg0(ctx), side = arg1(ctx);
    set_result(ctx, request_side(rdram, ctx, sound, side));
}

RECOMP_FUNC void sound_play_side_any(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t sound = arg0(ctx), side = arg1(ctx);
    set_result(ctx, request_side(rdram, ctx, sound, side));
}

RECOMP_FUNC void sound_stop_effects(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (uint32_t channel = 0; channel < stoppable_channels; channel++) {
        uint32_t record = channel_record(channel);
        switch (read_s32(rdram, record + sc::state)) {
            case state_start:
                write_u32(rdram, record + sc::state, state_idle);
                break;
            case state_playing:
            case state_replace:
                stop(rdram, ctx, read_u32(rdram, record + sc::handle));
                write_u32(rdram, record + sc::state, state_stopped);
                break;
            case state_idle:
            case state_start_after_end:
                write_u32(rdram, record + sc::state, state_stopped);
                break;
            default:
                break;
        }
    }
}

RECOMP_FUNC void sound_channel_fade_out(uint8_t* rdram, recomp_context* ctx) {
    write_u32(rdram, channel_record(arg0(ctx)) + sc::fading, 1);
}

RECOMP_FUNC void sound_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    call_routine(func_80061710, rdram, ctx);
    for (uint32_t channel = 0; channel < sound_channel_count; channel++) {
        update_channel(rdram, ctx, channel_record(channel));
    }
    update_music(rdram, ctx);
}

RECOMP_FUNC void sound_reset(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (uint32_t channel = 0; channel < sound_channel_count; channel++) {
        write_u32(rdram, channel_record(channel) + sc::state, state_idle);
        write_u32(rdram, channel_record(channel) + sc::fading, 0);
    }
    call_routine(seqp_set_master_volume, rdram, ctx, mask_songs, full_master);
    call_routine(seqp_set_master_volume, rdram, ctx, mask_effects, full_master);
    for (uint32_t field = ms::state; field <= ms::delay; field += 4) {
        write_u32(rdram, music + field, 0);
    }
    for (uint32_t field = ms::glide; field <= ms::target; field += 4) {
        write_u32(rdram, music + field, 0);
    }
}

RECOMP_FUNC void music_play(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t id = arg0(ctx);
    if (gated_off(rdram)) {
        set_result(ctx, (uint32_t)-1);
        return;
    }
    if (read_s32(rdram, music + ms::state) == music_none) {
        write_u32(rdram, music + ms::handle_a, 0);
        write_u32(rdram, music + ms::handle_b, 0);
    } else {
        music_parts_do(rdram, [&](uint32_t handle) { stop(rdram, ctx, handle); });
    }
    write_u32(rdram, music + ms::state, music_start_a);
    uint32_t entry = music_parts + music_part_bytes * id;
    write_u32(rdram, music + ms::effect_a, read_u32(rdram, mono(rdram) ? mono_music + 4 * id : entry));
    write_u32(rdram, music + ms::effect_b, read_u32(rdram, entry + 4));
    write_u32(rdram, music + ms::volume, full_volume);
    write_u32(rdram, music + ms::delay, read_u32(rdram, entry + 8));
    write_u32(rdram, music + ms::fading, 0);
    write_u32(rdram, music + ms::glide, glide_none);
    write_f32(rdram, music + ms::offset, 0.0f);
    set_result(ctx, 1);
}

RECOMP_FUNC void music_stop(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    music_parts_do(rdram, [&](uint32_t handle) { stop(rdram, ctx, handle); });
    write_u32(rdram, music + ms::state, music_none);
    write_u32(rdram, music + ms::fading, 0);
}

RECOMP_FUNC void music_fade_out_fast(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    write_u32(rdram, music + ms::fading, 1);
    write_u32(rdram, music + ms::volume, full_volume);
    write_u32(rdram, music + ms::fade_step, (uint32_t)fast_fade_step);
}

RECOMP_FUNC void music_fade_out_slow(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    write_u32(rdram, music + ms::fading, 1);
    write_u32(rdram, music + ms::volume, full_volume);
    write_u32(rdram, music + ms::fade_step, (uint32_t)slow_fade_step);
}

RECOMP_FUNC void music_set_transpose(uint8_t* rdram, recomp_context* ctx) {
    uint32_t index = arg0(ctx);
    float target = read_f32(rdram, glide_targets + 4 * index);
    write_f32(rdram, music + ms::target, target);
    float current = read_f32(rdram, music + ms::offset);
    if (current == target) {
        write_u32(rdram, music + ms::glide, glide_none);
    } else if ((double)(current - target) >= 0.0) {
        write_u32(rdram, music + ms::glide, glide_falling);
        write_u32(rdram, music + ms::glide_step, falling_glide_step_bits);
    } else {
        write_u32(rdram, music + ms::glide, glide_rising);
        write_u32(rdram, music + ms::glide_step, rising_glide_step_bits);
    }
}

RECOMP_FUNC void music_set_volume(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t volume = read_u32(rdram, volume_presets + 4 * arg0(ctx));
    music_parts_do(rdram, [&](uint32_t handle) { call_routine(seqp_set_volume, rdram, ctx, handle, volume); });
}

// The small phase and step routines of the match screen, reached through its
// phase and step tables: the exit check every phase starts with, the stage
// load, the speed comparison and ramp, the wipe phases, and the held buttons
// of the human players for the mode scenes.
#include "match/match_state.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint8_t exit_phase = 7;

constexpr uint32_t pad_current = 0x800DC760;
constexpr uint32_t pad_record_size = 6;

// Stage data: a ROM base per scene set, its block table and the two images.
constexpr uint32_t stage_bases = 0x80079BBC;
constexpr uint32_t stage_images = 0x8007B2D0;
constexpr uint32_t block_table = 0x8019D070;
constexpr uint32_t block_table_bytes = 1680;
constexpr uint32_t block_entry_size = 12;
constexpr uint32_t stage_header = 0x801CDAC8;
constexpr uint32_t stage_header_bytes = 512;
constexpr uint32_t first_image = 0x8014E240;
constexpr uint32_t first_image_bytes = 1024;
constexpr uint32_t second_image = 0x8014E640;
constexpr uint32_t second_image_bytes = 1440;
constexpr uint32_t stage_graphics_set = 5;
constexpr uint8_t stage_loading_frames = 2;
constexpr uint32_t stage_actor_kind = 43;
constexpr uint32_t stage_actor_count = 10;
constexpr uint32_t actor_kind = 0x29;
constexpr uint32_t actor_word = 0x44;
constexpr uint32_t stage_volume = 0x801D2089, stage_volume_copy = 0x801D2088;
constexpr uint8_t stage_volume_value = 127;

constexpr uint32_t actors_loaded_flag = 0x801D7BA2;

constexpr uint32_t speed_change_sound = 18;
constexpr uint8_t after_ramp_phase = 4;

constexpr uint8_t screen_after_wipe = 5;
constexpr int16_t wait_frames = 120;

void advance_step(uint8_t* rdram) {
    MEM_BU(screen_step, 0) = (uint8_t)(MEM_BU(screen_step, 0) + 1);
}

uint8_t speed_target(uint8_t* rdram, uint32_t record) {
    return speed_table_value(rdram, MEM_BU(record, player::level), MEM_BU(record, player::speed_step));
}

// Both fades cleared at once, then one step of the wipe closing.
bool clear_fades_and_close_wipe(uint8_t* rdram, recomp_context* ctx) {
    call_routine(fade_white_step, rdram, ctx, 3);
    call_routine(fade_black_step, rdram, ctx, 3);
    return call_for_result(wipe_step_fast, rdram, ctx, 0) != 0;
}

} // namespace

RECOMP_FUNC void scene_exit_check(uint8_t* rdram, recomp_context* ctx) {
    if (MEM_BU(scene_exit_flag, 0) != 0) {
        MEM_BU(screen_phase, 0) = exit_phase;
        MEM_BU(screen_step, 0) = 0;
        set_result(ctx, 1);
        return;
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void phase_idle(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    if (call_for_result(scene_exit_check, rdram, ctx) == 0) {
        pad_latch(rdram, ctx);
    }
}

ZBC_EMPTY_ROUTINE(phase_empty)

RECOMP_FUNC void human_buttons_held(uint8_t* rdram, recomp_context* ctx) {
    uint32_t first = is_computer(rdram, player_1) ? 0 : MEM_HU(pad_current, 0);
    uint32_t second = is_computer(rdram, player_2) ? 0 : MEM_HU(pad_current, pad_record_size);
    ctx->r4 = reg32(first);
    ctx->r3 = reg32(second);
    set_result(ctx, first | second);
}

RECOMP_FUNC void stage_load_step(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    advance_step(rdram);
    uint8_t set = MEM_BU(stage_set, 0);
    uint32_t base = MEM_WU(stage_bases, 4 * set);
    call_routine(rom_dma_read, rdram, ctx, base + stage_header_bytes, block_table, block_table_bytes);
    call_routine(rom_dma_read, rdram, ctx, base, stage_header, stage_header_bytes);
    uint8_t i = MEM_BU(stage_images, 2 * set);
    call_routine(rom_dma_read, rdram, ctx, base + MEM_WU(block_table, block_entry_size * i), first_image,
                 first_image_bytes);
    uint8_t j = MEM_BU(stage_images + 1, 2 * set);
    call_routine(rom_dma_read, rdram, ctx, base + MEM_WU(block_table, block_entry_size * j), second_image,
                 second_image_bytes);
    call_routine(gfx_set_load, rdram, ctx, stage_graphics_set);
    MEM_BU(stage_loading, 0) = stage_loading_frames;
    for (uint32_t k = 0; k < stage_actor_count; k++) {
        uint32_t actor = call_for_result(actor_alloc, rdram, ctx, 0);
        if (actor == 0) {
            continue;
        }
        MEM_BU(actor, actor_active) = 1;
        MEM_BU(actor, actor_kind) = stage_actor_kind;
        MEM_W(actor, actor_word) = (int32_t)k;
    }
    MEM_BU(stage_volume, 0) = stage_volume_value;
    MEM_BU(stage_volume_copy, 0) = MEM_BU(stage_volume, 0);
}

RECOMP_FUNC void stage_actors_step(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    if (MEM_BU(match_variant, 0) > 1) {
        return;
    }
    MEM_BU(actors_loaded_flag, 0) = 0;
    advance_step(rdram);
    stage_actors_load(rdram, ctx);
}

RECOMP_FUNC void speed_compare_step(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    if (MEM_BU(match_variant, 0) != 0) {
        return;
    }
    advance_step(rdram);
    for (uint32_t record : players) {
        uint8_t target = speed_target(rdram, record);
        uint8_t value = MEM_BU(record, player::speed_value);
        int32_t direction = value < target ? 1 : value > target ? -1 : 0;
        MEM_W(record, player::phase_word) = direction;
        if (direction != 0) {
            ctx->r4 = reg32(speed_change_sound);
            ctx->r5 = reg32(MEM_BU(record, player::side) & 1);
            sound_play_side(rdram, ctx);
        }
    }
}

RECOMP_FUNC void speed_ramp_phase(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (uint32_t record : players) {
        MEM_BU(record, player::speed_value) =
            (uint8_t)(MEM_BU(record, player::speed_value) + MEM_W(record, player::phase_word));
    }
    uint32_t arrived = 0;
    for (uint32_t record : players) {
        if (MEM_BU(record, player::speed_value) == speed_target(rdram, record)) {
            MEM_W(record, player::phase_word) = 0;
            arrived++;
        }
    }
    if (arrived == 2 && MEM_BU(stage_loading, 0) == 0) {
        MEM_BU(screen_phase, 0) = after_ramp_phase;
        screen_copy_to_buffer(rdram, ctx);
    }
}

RECOMP_FUNC void phase_wipe_to_screen5(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    if (!clear_fades_and_close_wipe(rdram, ctx)) {
        return;
    }
    MEM_BU(screen_id, 0) = screen_after_wipe;
    MEM_BU(screen_phase, 0) = 0;
    MEM_BU(screen_step, 0) = 0;
    MEM_BU(match_outcome, 0) = 0;
}

RECOMP_FUNC void phase_wait_and_wipe(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(fade_white_step, rdram, ctx, 3);
    call_routine(fade_black_step, rdram, ctx, 3);
    switch (MEM_BU(screen_step, 0)) {
    case 0:
        MEM_BU(screen_step, 0) = 1;
        MEM_H(screen_countdown, 0) = wait_frames;
        break;
    case 1: {
        int16_t countdown = MEM_H(screen_countdown, 0);
        MEM_H(screen_countdown, 0) = (int16_t)(countdown - 1);
        if (countdown == 1) {
            MEM_BU(screen_step, 0) = 2;
        }
        break;
    }
    case 2:
        if (call_for_result(wipe_step_fast, rdram, ctx, 0) != 0) {
            MEM_BU(screen_phase, 0) = 1;
            for (uint32_t record : players) {
                MEM_BU(record, player::speed_step) = 2;
                MEM_BU(record, player::speed_value) = speed_table_value(rdram, MEM_BU(record, player::level), 2);
            }
        }
        break;
    default:
        break;
    }
}

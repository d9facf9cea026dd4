// The start of a match: everything the match screen shows is loaded in the
// one frame the screen starts in (palettes, backgrounds, graphics sets, the
// two characters, the music), the computer rows are chosen, and the match
// state, both players and the object pools are reset for the opening.
#include "match/match_state.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint8_t opening_phase = 2;
constexpr uint8_t fields_hidden_variant = 2;

constexpr uint32_t actors_wanted = 0x801D7B97;
constexpr uint32_t match_counter = 0x801D7B84;
constexpr uint32_t shared_next_kind = 0x801D7B7C;
constexpr uint32_t rare_roll_flag = 0x801D7BAA;
constexpr uint32_t match_started = 0x801D7B96;
constexpr uint32_t pause_owner = 0x801D7B99;
constexpr uint32_t scene_cleared_byte = 0x801D5585;
constexpr uint32_t cleared_bytes[] = {0x801D7B8A, 0x801D7B90, 0x801D7B91, 0x801D7B92};
constexpr uint32_t button_config = 0x801CCDA0;

namespace field {
constexpr uint32_t pad_speed = 32;
constexpr uint32_t held_piece = 0x02, held_flags = 0x03;
constexpr uint32_t piece_shown = 0x49, field_shown = 0x4A;
constexpr uint32_t computer_row_copy = 0x60;
constexpr uint32_t pad_lock = 0x78;
constexpr uint32_t buttons = 0x80;
} // namespace field

// Working fields and second field buffers of the two players.
constexpr uint32_t working_fields[2] = {0x801CE2E0, 0x801CD8C0};
constexpr uint32_t second_fields[2] = {0x801BCB38, 0x801D0E10};

// The pools cleared for every match.
constexpr uint32_t match_objects = 0x801D7BD0, match_object_count = 24, match_object_size = 104;
constexpr uint32_t fx_objects = 0x801D55A0, fx_object_count = 96, fx_object_size = 56;
constexpr uint32_t match_trails = 0x801CD3B0, match_trail_count = 8, match_trail_size = 162;

// Load destinations.
constexpr uint32_t palette_blocks = 0x8014F620, palette_block_bytes = 128;
constexpr uint32_t character_images[2] = {0x80151C40, 0x80152040};
constexpr uint32_t character_image_bytes = 0x400;
constexpr uint32_t character_palette = 0x80152440;
constexpr uint32_t field_backgrounds = 0x801D53C0, bg_object_size = 112;
constexpr uint32_t shared_field_palette = 0x80150D80;

// ROM offsets.
constexpr uint32_t palette_block_rom = 0x130440;
constexpr uint32_t character_image_rom = 0x120080;
constexpr uint32_t character_palette_rom = 0x12FFC0;
struct FixedPalette {
    uint32_t rom, stage_stride, to, bytes;
};
constexpr FixedPalette fixed_palettes[] = {
    {0x131020, 0, 0x80150020, 32},
    {0x130F40, 32, 0x80150040, 32},
    {0x131040, 0, 0x80150060, 480},
    {0x131220, 0, 0x80150240, 32},
};

// Game tables.
constexpr uint32_t stage_music = 0x8007BFC0;
constexpr uint32_t palette_lists = 0x8007B930;
constexpr uint32_t palette_block_offsets = 0x800799D4;
constexpr uint32_t field_layers = 0x8007F18C;
constexpr uint32_t graphics_sets = 0x8007BA50, graphics_set_size = 24, graphics_set_palette = 0x14;
constexpr uint32_t characters = 0x8007C734, character_record_size = 3;
constexpr uint32_t character_image_offsets = 0x800798C0;

constexpr uint32_t demo_music = 15;
constexpr uint32_t demo_sets[] = {0, 1, 51, 52};
constexpr uint32_t palette_set = 4;
constexpr uint32_t two_player_sets[2] = {17, 18};
constexpr uint32_t two_player_templates = 17;
constexpr uint8_t end_of_list = 0xFF;
constexpr uint32_t bg_palette_set_byte = 0x2A, bg_palette = 0x30;

constexpr uint8_t character_actor_kind = 44;
constexpr uint32_t actor_kind = 0x29, actor_word = 0x44;

constexpr uint8_t fixed_row_stage_1 = 1, fixed_row_other = 4, demo_row = 8;
constexpr uint8_t two_player_variant = 2;

void load_graphics_sets(uint8_t* rdram, recomp_context* ctx, uint32_t first, uint32_t last) {
    for (uint32_t set = first; set <= last; set++) {
        call_routine(gfx_set_load, rdram, ctx, set);
    }
}

void field_background(uint8_t* rdram, recomp_context* ctx, uint32_t i, uint32_t template_index, uint32_t palette) {
    uint32_t object = field_backgrounds + bg_object_size * i;
    call_routine(bg_object_from_template, rdram, ctx, object, template_index);
    MEM_BU(object, bg_palette_set_byte) = 0;
    call_routine(s2d_bg_init, rdram, ctx, object);
    MEM_W(object, bg_palette) = (int32_t)palette;
}

bool two_player_scenery(uint8_t* rdram) {
    return MEM_B(player_1, player::game_variant) == two_player_variant &&
           MEM_B(player_2, player::game_variant) == two_player_variant;
}

void load_field_backgrounds(uint8_t* rdram, recomp_context* ctx) {
    if (two_player_scenery(rdram)) {
        for (uint32_t set : two_player_sets) {
            call_routine(gfx_set_load, rdram, ctx, set);
        }
        for (uint32_t i = 0; i < 2; i++) {
            field_background(rdram, ctx, i, two_player_templates + i, shared_field_palette);
        }
        for (uint32_t record : players) {
            MEM_BU(record, player::speed_step) = 0;
            MEM_BU(record, player::target_speed_step) = 0;
        }
        return;
    }
    for (uint32_t i = 0; i < 4; i++) {
        int32_t set = MEM_B(field_layers + 2 * i, 0);
        int32_t template_index = MEM_B(field_layers + 2 * i + 1, 0);
        call_routine(gfx_set_load, rdram, ctx, (uint32_t)set);
        uint32_t palette = MEM_WU(graphics_sets + graphics_set_size * (uint32_t)set, graphics_set_palette);
        field_background(rdram, ctx, i, (uint32_t)template_index, palette);
    }
}

void load_characters(uint8_t* rdram, recomp_context* ctx) {
    uint8_t choices = MEM_BU(player_choices, 0);
    uint8_t chosen[2] = {(uint8_t)(choices >> 4), (uint8_t)(choices & 0x0F)};
    for (uint32_t i = 0; i < 2; i++) {
        uint8_t image = MEM_BU(characters + character_record_size * chosen[i], 0);
        call_routine(rom_dma_read, rdram, ctx, character_image_rom + MEM_WU(character_image_offsets, 4 * image),
                     character_images[i], character_image_bytes);
    }
    call_routine(rom_dma_read, rdram, ctx, character_palette_rom + 32 * MEM_BU(stage_set, 0), character_palette, 32);
    for (uint32_t i = 0; i < 2; i++) {
        uint32_t actor = call_for_result(actor_alloc, rdram, ctx, i);
        if (actor == 0) {
            continue;
        }
        MEM_BU(actor, actor_active) = 1;
        MEM_BU(actor, actor_kind) = character_actor_kind;
        MEM_W(actor, actor_word) = (int32_t)i;
    }
}

void choose_computer_rows(uint8_t* rdram) {
    uint8_t active = MEM_BU(game_active, 0);
    uint8_t stage = MEM_BU(match_stage, 0);
    if (active == 1 && stage <= 3) {
        uint8_t row = stage == 1 ? fixed_row_stage_1 : fixed_row_other;
        for (uint32_t record : players) {
            MEM_BU(record, player::computer_row) = row;
            MEM_BU(record, field::computer_row_copy) = row;
        }
    } else if (stage != demo_stage && active != 0) {
        for (uint32_t record : players) {
            MEM_BU(record, player::computer_row) = MEM_BU(record, field::computer_row_copy);
        }
    } else {
        for (uint32_t record : players) {
            MEM_BU(record, player::computer_row) = demo_row;
            MEM_BU(record, field::computer_row_copy) = demo_row;
        }
    }
}

} // namespace

RECOMP_FUNC void match_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    MEM_BU(screen_phase, 0) = opening_phase;
    for (uint32_t record : players) {
        MEM_BU(record, player::speed_value) = field::pad_speed;
    }
    MEM_BU(actors_wanted, 0) = 0;
    for (uint32_t record : players) {
        MEM_BU(record, field::pad_lock) = 0;
    }
    if (MEM_BU(match_stage, 0) != demo_stage && MEM_BU(demo_match_flag, 0) == 0) {
        for (uint32_t i = 0; i < 2; i++) {
            for (uint32_t k = 0; k < 3; k++) {
                MEM_H(players[i], field::buttons + 2 * k) = MEM_H(button_config, 6 * i + 2 * k);
            }
        }
    }
    MEM_BU(scene_cleared_byte, 0) = 0;
    stage_choose(rdram, ctx);
    if (MEM_BU(game_active, 0) != 0) {
        ctx->r4 = MEM_BU(match_stage, 0) == demo_stage ? reg32(demo_music)
                                                        : (gpr)MEM_B(stage_music, MEM_BU(stage_set, 0));
        music_play(rdram, ctx);
    }
    MEM_BU(match_counter, 0) = (uint8_t)(MEM_BU(match_counter, 0) & 0x7F);
    MEM_W(result_player, 0) = 0;

    scene_records_clear(rdram, ctx);
    match_bg_load(rdram, ctx);
    drawlist_init(rdram, ctx);
    match_fx_reset(rdram, ctx);
    bool demo = MEM_BU(match_stage, 0) == demo_stage;
    if (demo) {
        MEM_BU(match_variant, 0) = 0;
        stage_actors_load(rdram, ctx);
        for (uint32_t set : demo_sets) {
            call_routine(gfx_set_load, rdram, ctx, set);
        }
        msg_windows_reset(rdram, ctx);
        sprite_objects_clear(rdram, ctx);
    } else {
        MEM_BU(match_variant, 0) = fields_hidden_variant;
        stage_bg_load(rdram, ctx);
        sprite_objects_clear(rdram, ctx);
        match_sprites_setup(rdram, ctx);
    }

    uint8_t set = MEM_BU(stage_set, 0);
    uint32_t list = MEM_WU(palette_lists, 4 * set);
    for (uint32_t k = 0;; k++) {
        uint8_t block = MEM_BU(list, k);
        if (block == end_of_list) {
            break;
        }
        call_routine(rom_dma_read, rdram, ctx, palette_block_rom + MEM_WU(palette_block_offsets, 4 * block),
                     palette_blocks + palette_block_bytes * k, palette_block_bytes);
    }
    for (const FixedPalette& p : fixed_palettes) {
        call_routine(rom_dma_read, rdram, ctx, p.rom + p.stage_stride * set, p.to, p.bytes);
    }
    call_routine(gfx_set_load, rdram, ctx, palette_set);

    load_field_backgrounds(rdram, ctx);

    for (uint32_t s : {14u, 15u, 16u, 19u, 20u}) {
        call_routine(gfx_set_load, rdram, ctx, s);
    }
    load_graphics_sets(rdram, ctx, 21, 32);
    load_graphics_sets(rdram, ctx, 35, 50);
    load_graphics_sets(rdram, ctx, 33, 34);
    load_graphics_sets(rdram, ctx, 53, 57);

    if (!demo) {
        load_characters(rdram, ctx);
    }
    handler_index_select(rdram, ctx);
    choose_computer_rows(rdram);
    match_setup(rdram, ctx);
}

RECOMP_FUNC void match_setup(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    MEM_BU(screen_phase, 0) = opening_phase;
    MEM_BU(match_outcome, 0) = 0;
    MEM_BU(pause_owner, 0) = 0;
    MEM_BU(pause_flag, 0) = 0;
    MEM_BU(match_started, 0) = 1;
    MEM_BU(shared_next_kind, 0) = (uint8_t)(call_for_result(game_rand, rdram, ctx) % 7);
    for (uint32_t clock : {badge_clock_frames, badge_clock_seconds, badge_clock_minutes, badge_clock_hours,
                           match_clock_frames, match_clock_seconds, match_clock_minutes, match_clock_hours}) {
        MEM_BU(clock, 0) = 0;
    }
    for (uint32_t byte : cleared_bytes) {
        MEM_BU(byte, 0) = 0;
    }
    // A rare roll never comes two matches running.
    if (MEM_BU(rare_roll_flag, 0) != 0) {
        MEM_BU(rare_roll_flag, 0) = 0;
    } else {
        MEM_BU(rare_roll_flag, 0) = call_for_result(game_rand, rdram, ctx) % 32 == 0 ? 1 : 0;
    }
    for (uint32_t i = 0; i < 2; i++) {
        uint32_t record = players[i];
        MEM_BU(record, player::play_state) = 0;
        MEM_BU(record, field::held_piece) = 0;
        MEM_BU(record, field::held_flags) = 0;
        MEM_BU(record, player::demo_kind) = 0;
        MEM_BU(record, player::demo_signal) = 0;
        MEM_W(record, player::field) = (int32_t)working_fields[i];
        MEM_W(record, player::planning_field) = (int32_t)second_fields[i];
    }
    for (uint32_t record : players) {
        MEM_H(MEM_WU(record, player::pad_pressed), 0) = 0;
        MEM_H(MEM_WU(record, player::pad_held), 0) = 0;
    }
    for (uint32_t record : players) {
        call_routine(field_reset, rdram, ctx, record);
    }
    for (uint32_t record : players) {
        MEM_BU(record, field::piece_shown) = 0;
        MEM_BU(record, field::field_shown) = 0;
    }
    for (uint32_t i = 0; i < match_object_count; i++) {
        for (uint32_t b = 0; b < 4; b++) {
            MEM_BU(match_objects + match_object_size * i, b) = 0;
        }
    }
    for (uint32_t i = 0; i < fx_object_count; i++) {
        uint32_t fx = fx_objects + fx_object_size * i;
        MEM_BU(fx, 0) = 0;
        MEM_BU(fx, 2) = 0;
        MEM_BU(fx, 3) = 0;
    }
    for (uint32_t i = 0; i < match_trail_count; i++) {
        MEM_BU(match_trails + match_trail_size * i, 0) = 0;
    }
    bool both_pads = MEM_B(player_1, player::active) != 0 && MEM_B(player_2, player::active) != 0;
    if (!both_pads && MEM_BU(match_stage, 0) == 6 && MEM_BU(menu_special_flag, 0) != 1) {
        call_routine(wipe_step_fast, rdram, ctx, 3);
        call_routine(fade_white_step, rdram, ctx, 2);
    } else {
        call_routine(wipe_step_fast, rdram, ctx, 2);
        call_routine(fade_white_step, rdram, ctx, 3);
    }
    call_routine(fade_black_step, rdram, ctx, 3);
    if (MEM_BU(actors_wanted, 0) != 0) {
        stage_actors_load(rdram, ctx);
    }
}

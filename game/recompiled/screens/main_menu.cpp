// The main menu screen (screen 11): its set-up, the main menu's 2 x 2 grid, the
// player-count page and the two-way choice, and the drawing every frame does
// whatever the page: the scrolling three-band background, the page's sprites
// and texts, and the message windows.
#include "screens/main_menu.h"

#include "match/match_state.h"
#include "zbc/game/functions.h"

using namespace zbc::game;
using namespace zbc::game::screens;
using zbc::game::match::append_command;

namespace {

constexpr uint8_t last_phase = 15;
constexpr uint8_t game_setup_screen = 10, main_menu_screen = 11;
constexpr int16_t choice_pause = 60;
constexpr uint32_t match_mode_flag = 0x801D7B89;
constexpr uint32_t match_players_copy = 0x801D7BA2;
constexpr uint32_t menu_special_flag = 0x801D7B98;

namespace player {
constexpr uint32_t active = 0x00, side = 0x05, new_game_counter = 0x68, byte_77 = 0x77, game_variant = 0x5A;
} // namespace player

// Backgrounds: the S2DEX fields and the game's draw kind.
namespace bg {
constexpr uint32_t imageW = 0x02, frameX = 0x04, frameW = 0x06, imageH = 0x0A, frameY = 0x0C, frameH = 0x0E;
constexpr uint32_t imagePtr = 0x10, imageFmt = 0x16, imageSiz = 0x17, imagePal = 0x18, draw_kind = 0x2A;
constexpr uint32_t tlut = 0x30;
} // namespace bg
constexpr uint32_t top_band = 0x801D6AA0, bottom_band = 0x801D3520;
constexpr uint32_t middle_copy_a = 0x801D89A0, middle_copy_b = 0x801D20A8;
constexpr uint8_t draw_copy = 0;
constexpr uint16_t band_lines_192 = 192, band_frame_y_768 = 768;
constexpr uint16_t middle_width = 1536, middle_height = 576, middle_frame_y = 192;
constexpr int16_t middle_copy_a_x = 1536, middle_copy_b_x = 0;
// Half a pixel a frame; a copy that reaches -1536 starts again at 1528.
constexpr int16_t band_step = 2, band_wrap_at = -1536, band_wrap_to = 1528;

constexpr uint32_t top_band_image = 0x8010A840;
constexpr uint32_t bands_image = 0x80103040, middle_image = 0x80128A40, middle_tlut = 0x801CDCC8;
struct RomImage {
    uint32_t rom;
    uint32_t destination;
    uint32_t bytes;
};
constexpr RomImage bands_rom{0xFE140, bands_image, 0xF000};
constexpr RomImage middle_rom{0x10D140, middle_image, 0xD800};
constexpr RomImage middle_tlut_rom{0x11A940, middle_tlut, 512};

constexpr uint32_t palette_set_table = 0x8007F40C;
constexpr uint32_t sprite_palette_slot_24 = 0x801CD0B0;
constexpr uint32_t menu_palette_count = 11;

// The darkening layer of the option pages.
constexpr uint32_t darken_list = 0x80086D70;
constexpr uint32_t dl_call = 0x06000000, set_prim_colour = 0xFA000000, half_black = 128;
constexpr uint32_t fill_screen_0 = 0xF65003C0, fill_screen_1 = 0x00000000;

// Main-menu texts: two lines per item.
struct ItemText {
    uint32_t string;
    int32_t x;
    int32_t y;
};
constexpr ItemText item_texts[4][2] = {
    {{0x800ACD50, 34, 90}, {0x800ACD58, 42, 106}},
    {{0x800ACD60, 34, 140}, {0x800ACD68, 58, 156}},
    {{0x800ACD70, 182, 90}, {0x800ACD58, 182, 106}},
    {{0x800ACD78, 198, 140}, {0x800ACD80, 182, 156}},
};
constexpr ItemText choice_headings[2] = {{0x800ACD94, 88, 40}, {0x800ACDA0, 112, 56}};
constexpr uint32_t heading_palette = 3;

constexpr uint32_t two_way_texts = 0x8009070C;
constexpr int32_t two_way_window_x = 54, two_way_window_y = 184;

struct Frame {
    uint8_t* rdram;
    recomp_context* ctx;
    uint32_t port;
    bool no_sprites;
};

bool wipe_done(uint8_t* rdram, recomp_context* ctx, bool open) {
    call_routine(wipe_step_fast, rdram, ctx, open ? 1 : 0);
    return (uint32_t)ctx->r2 != 0;
}

void set_phase(uint8_t* rdram, uint8_t phase) {
    MEM_BU(screen_phase, 0) = phase;
}

void both_players_variant(uint8_t* rdram, uint8_t variant) {
    MEM_BU(player_1, player::game_variant) = variant;
    MEM_BU(player_2, player::game_variant) = variant;
}

void background_set_up(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    MEM_BU(object, bg::draw_kind) = draw_copy;
    call_routine(bg_object_init, rdram, ctx, object);
}

void middle_band_set_up(uint8_t* rdram, recomp_context* ctx, uint32_t object, int16_t frame_x) {
    background_set_up(rdram, ctx, object);
    MEM_BU(object, bg::imageFmt) = 2;
    MEM_BU(object, bg::imageSiz) = 1;
    MEM_HU(object, bg::imageW) = middle_width;
    MEM_HU(object, bg::frameW) = middle_width;
    MEM_HU(object, bg::imageH) = middle_height;
    MEM_HU(object, bg::frameH) = middle_height;
    MEM_H(object, bg::frameY) = (int16_t)middle_frame_y;
    MEM_H(object, bg::frameX) = frame_x;
    MEM_HU(object, bg::imagePal) = 0;
    MEM_W(object, bg::imagePtr) = (int32_t)middle_image;
    MEM_W(object, bg::tlut) = (int32_t)middle_tlut;
    call_routine(s2d_bg_init, rdram, ctx, object);
}

void rom_image_read(uint8_t* rdram, recomp_context* ctx, const RomImage& image) {
    call_routine(rom_dma_read, rdram, ctx, image.rom, image.destination, image.bytes);
}

void set_up(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    sprite_objects_clear(rdram, ctx);
    func_80041910(rdram, ctx);
    call_routine(palette_copy, rdram, ctx, MEM_WU(palette_set_table, 0), sprite_palette_slot_24, menu_palette_count);

    all_item_palettes_normal(rdram);
    MEM_BU(wipe_active, 0) = wipe_covering;
    MEM_BU(menu_handoff, 0) = 0;
    MEM_BU(menu_skip_flag, 0) = 0;
    MEM_BU(match_mode_flag, 0) = 0;
    // The countdown and the cursor in one store.
    MEM_W(screen_countdown, 0) = 0;
    MEM_BU(menu_back_flag, 0) = 0;
    call_routine(music_play, rdram, ctx, menu_music);
    menu_backgrounds_set_up(rdram, ctx);

    msg_windows_reset(rdram, ctx);
    call_routine(sound_play, rdram, ctx, sound_back);
    set_phase(rdram, 4);
}

void backgrounds_set_up(uint8_t* rdram, recomp_context* ctx) {
    background_set_up(rdram, ctx, top_band);
    MEM_HU(top_band, bg::imageH) = band_lines_192;
    MEM_HU(top_band, bg::frameH) = band_lines_192;
    MEM_W(top_band, bg::imagePtr) = (int32_t)top_band_image;
    call_routine(s2d_bg_init, rdram, ctx, top_band);

    background_set_up(rdram, ctx, bottom_band);
    MEM_HU(bottom_band, bg::imageH) = band_lines_192;
    MEM_HU(bottom_band, bg::frameH) = band_lines_192;
    MEM_H(bottom_band, bg::frameY) = (int16_t)band_frame_y_768;
    call_routine(s2d_bg_init, rdram, ctx, bottom_band);
    rom_image_read(rdram, ctx, bands_rom);

    middle_band_set_up(rdram, ctx, middle_copy_a, middle_copy_a_x);
    middle_band_set_up(rdram, ctx, middle_copy_b, middle_copy_b_x);
    rom_image_read(rdram, ctx, middle_rom);
    rom_image_read(rdram, ctx, middle_tlut_rom);
}

void player_count_opens(Frame& f) {
    uint8_t* rdram = f.rdram;
    if (wipe_done(rdram, f.ctx, true)) {
        set_phase(rdram, 2);
        MEM_BU(player_1, player::new_game_counter) = 0;
        MEM_BU(player_2, player::new_game_counter) = 0;
    }
}

void player_count_input(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    uint16_t pressed = pad_pressed(rdram, f.port);
    if ((pressed & (button::left | button::right)) != 0) {
        MEM_H(menu_cursor, 0) = (int16_t)(1 - MEM_H(menu_cursor, 0));
        sound_on_side(rdram, ctx, sound_move, f.port);
    }
    MEM_BU(menu_pad_count, 0) = connected_pad_count(rdram);
    if ((pressed & button::a) == 0) {
        if ((pressed & button::b) != 0) {
            MEM_BU(menu_back_flag, 0) = 1;
            MEM_BU(wipe_active, 0) = wipe_covering;
            set_phase(rdram, 3);
            msg_windows_reset(rdram, ctx);
            call_routine(sound_play, rdram, ctx, sound_back);
        }
        return;
    }
    if (MEM_BU(menu_pad_count, 0) < 2 && MEM_H(menu_cursor, 0) == 1) {
        sound_on_side(rdram, ctx, sound_refuse, f.port);
        return;
    }
    MEM_BU(menu_back_flag, 0) = 0;
    set_phase(rdram, 3);
    msg_windows_reset(rdram, ctx);
    sound_on_side(rdram, ctx, sound_confirm, f.port);
    MEM_H(screen_countdown, 0) = choice_pause;
    MEM_BU(wipe_active, 0) = wipe_covering;
}

void player_count_leaves(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    if (MEM_BU(menu_back_flag, 0) != 0) {
        if (wipe_done(rdram, ctx, false)) {
            f.no_sprites = true;
            sprite_objects_clear(rdram, ctx);
            call_routine(music_fade_out_fast, rdram, ctx);
            MEM_BU(wipe_active, 0) = wipe_covering;
            // Screen 11 at phase 0 in one store: the screen starts again.
            MEM_HU(screen_id, 0) = (uint16_t)(main_menu_screen << 8);
            MEM_BU(menu_players, 0) = 0;
        }
        return;
    }
    const bool two_players = MEM_H(menu_cursor, 0) == 1;
    const uint16_t skip_buttons = button::l | button::r;
    bool skip = two_players ? ((pad_pressed(rdram, 0) | pad_pressed(rdram, 1)) & skip_buttons) != 0
                            : (pad_pressed(rdram, f.port) & skip_buttons) != 0;
    if (skip) {
        MEM_BU(menu_skip_flag, 0) = 1;
    }
    if (MEM_BU(menu_skip_flag, 0) == 0) {
        MEM_H(screen_countdown, 0) = (int16_t)(MEM_H(screen_countdown, 0) - 1);
        if (MEM_H(screen_countdown, 0) != 0) {
            return;
        }
    }
    sprite_objects_clear(rdram, ctx);
    f.no_sprites = true;
    MEM_BU(menu_handoff, 0) = 1;
    set_phase(rdram, 0);
    MEM_BU(screen_id, 0) = game_setup_screen;
    uint8_t players = (uint8_t)MEM_H(menu_cursor, 0);
    MEM_BU(menu_players, 0) = players;
    MEM_BU(match_players_copy, 0) = players;
    if (two_players) {
        MEM_BU(player_1, player::active) = 1;
        MEM_BU(player_1, player::side) = 0;
        MEM_BU(player_1, player::byte_77) = 0;
        MEM_BU(player_2, player::active) = 1;
        MEM_BU(player_2, player::side) = 1;
        MEM_BU(player_2, player::byte_77) = 0;
    }
}

void main_menu_opens(Frame& f) {
    uint8_t* rdram = f.rdram;
    if (wipe_done(rdram, f.ctx, true)) {
        MEM_BU(wipe_active, 0) = wipe_covering;
        msg_windows_reset(rdram, f.ctx);
        set_phase(rdram, 5);
    }
}

// The grid: items 0 and 1 are the left column, 0 and 2 the top row.
void main_menu_input(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    uint16_t pressed = pad_pressed(rdram, f.port);
    int16_t cursor = MEM_H(menu_cursor, 0);
    bool moved = true;
    if ((pressed & (button::left | button::right)) != 0) {
        cursor = (int16_t)(cursor < 2 ? cursor + 2 : cursor - 2);
    } else if ((pressed & button::up) != 0) {
        cursor = (int16_t)(cursor == 1 || cursor == 3 ? cursor - 1 : cursor + 1);
    } else if ((pressed & button::down) != 0) {
        cursor = (int16_t)(cursor == 0 || cursor == 2 ? cursor + 1 : cursor - 1);
    } else {
        moved = false;
    }
    if (moved) {
        MEM_H(menu_cursor, 0) = cursor;
        sound_on_side(rdram, ctx, sound_move, f.port);
    }
    for (int16_t i = 0; i < 4; i++) {
        MEM_BU(menu_item_palette, (uint32_t)i) = i == cursor ? item_palette_chosen : item_palette_normal;
    }
    if ((pressed & button::a) != 0) {
        set_phase(rdram, 6);
        sound_on_side(rdram, ctx, sound_confirm, f.port);
        MEM_H(screen_countdown, 0) = choice_pause;
        MEM_BU(wipe_active, 0) = wipe_covering;
    }
}

void main_menu_dispatch(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    if (!wipe_done(rdram, ctx, false)) {
        return;
    }
    msg_windows_reset(rdram, ctx);
    sprite_objects_clear(rdram, ctx);
    switch (MEM_H(menu_cursor, 0)) {
    case 0:
    case 2:
        both_players_variant(rdram, MEM_H(menu_cursor, 0) == 0 ? 0 : 1);
        MEM_BU(menu_back_flag, 0) = 0;
        sprite_objects_clear(rdram, ctx);
        menu_sprites_init(rdram, ctx);
        set_phase(rdram, 1);
        MEM_H(menu_cursor, 0) = 0;
        break;
    case 1:
        sprite_objects_clear(rdram, ctx);
        func_80041E74(rdram, ctx);
        MEM_BU(menu_back_flag, 0) = 0;
        MEM_BU(menu_row, 0) = 0;
        MEM_BU(menu_row_p1, 0) = 0;
        set_phase(rdram, 13);
        MEM_H(menu_cursor, 0) = 0;
        all_item_palettes_normal(rdram);
        break;
    case 3:
        call_routine(music_stop, rdram, ctx);
        call_routine(sound_stop_effects, rdram, ctx);
        sprite_objects_clear(rdram, ctx);
        set_phase(rdram, 7);
        MEM_BU(menu_row, 0) = 0;
        MEM_BU(menu_row_p1, 0) = 0;
        MEM_H(menu_cursor, 0) = 0;
        msg_windows_reset(rdram, ctx);
        options_page_open(rdram, ctx);
        break;
    default:
        break;
    }
}

void page_opens(Frame& f) {
    uint8_t* rdram = f.rdram;
    if (wipe_done(rdram, f.ctx, true)) {
        MEM_BU(wipe_active, 0) = wipe_covering;
        set_phase(rdram, (uint8_t)(MEM_BU(screen_phase, 0) + 1));
    }
}

void two_way_opens(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    if (!wipe_done(rdram, ctx, true)) {
        return;
    }
    MEM_BU(wipe_active, 0) = wipe_covering;
    MEM_BU(menu_item_palette, MEM_BU(menu_row, 0)) = item_palette_chosen;
    set_phase(rdram, 14);
    msg_windows_reset(rdram, ctx);
    window_create(rdram, ctx, 0, two_way_window_x, two_way_window_y, MEM_WU(two_way_texts, 0));
}

void two_way_input(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    uint16_t pressed = pad_pressed(rdram, f.port);
    if ((pressed & (button::left | button::right)) != 0) {
        uint8_t row = (uint8_t)(1 - MEM_BU(menu_row, 0));
        MEM_BU(menu_row, 0) = row;
        MEM_H(menu_cursor, 0) = row;
        MEM_BU(menu_item_palette, row) = item_palette_chosen;
        // The other alternative's palette, counted back from item 1.
        MEM_BU(menu_item_palette + 1 - row, 0) = item_palette_normal;
        sound_on_side(rdram, ctx, sound_change, f.port);
        uint32_t shown = MEM_WU(screen_windows, 0);
        if (shown != 0) {
            window_restart(rdram, shown, MEM_WU(two_way_texts + 4 * row, 0));
        }
    } else if ((pressed & button::a) != 0) {
        MEM_BU(menu_row_p1, 0) = 0;
        set_phase(rdram, 15);
        sound_on_side(rdram, ctx, sound_confirm, f.port);
    } else if ((pressed & button::b) != 0) {
        MEM_BU(menu_row_p1, 0) = 1;
        set_phase(rdram, 15);
        call_routine(sound_play, rdram, ctx, sound_back);
    }
}

void two_way_leaves(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    if (!wipe_done(rdram, ctx, false)) {
        return;
    }
    msg_windows_reset(rdram, ctx);
    sprite_objects_clear(rdram, ctx);
    f.no_sprites = true;
    if (MEM_BU(menu_row_p1, 0) != 0) {
        func_80041910(rdram, ctx);
        set_phase(rdram, 4);
        MEM_H(menu_cursor, 0) = 0;
        return;
    }
    set_phase(rdram, 0);
    MEM_BU(screen_id, 0) = game_setup_screen;
    MEM_BU(menu_players, 0) = 0;
    MEM_BU(menu_handoff, 0) = 1;
    uint8_t row = MEM_BU(menu_row, 0);
    if (row == 1) {
        both_players_variant(rdram, 0);
    } else if (row == 0) {
        both_players_variant(rdram, 2);
    }
    MEM_BU(menu_special_flag, 0) = 1;
}

void run_phase(Frame& f, uint8_t phase) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    if (phase != 0) {
        call_routine(scene_leave_step, rdram, ctx);
        if ((uint32_t)ctx->r2 == 1) {
            return;
        }
    }
    switch (phase) {
    case 0: set_up(f); break;
    case 1: player_count_opens(f); break;
    case 2: player_count_input(f); break;
    case 3: player_count_leaves(f); break;
    case 4: main_menu_opens(f); break;
    case 5: main_menu_input(f); break;
    case 6: main_menu_dispatch(f); break;
    case 7:
    case 10: page_opens(f); break;
    case 8: options_input(rdram, ctx, f.port); break;
    case 9: options_close(rdram, ctx); break;
    case 11: button_page_input(rdram, ctx, f.port); break;
    case 12: button_page_close(rdram, ctx); break;
    case 13: two_way_opens(f); break;
    case 14: two_way_input(f); break;
    case 15: two_way_leaves(f); break;
    default: break;
    }
}

void middle_band_scroll(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    call_routine(bg_object_queue, rdram, ctx, object);
    int16_t x = (int16_t)(MEM_H(object, bg::frameX) - band_step);
    MEM_H(object, bg::frameX) = x == band_wrap_at ? band_wrap_to : x;
}

void text(uint8_t* rdram, recomp_context* ctx, const ItemText& t, uint32_t palette) {
    call_routine(text_draw_big, rdram, ctx, t.string, (uint32_t)t.x, (uint32_t)t.y, palette);
}

void draw(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    menu_backgrounds_queue(rdram, ctx);

    uint8_t phase = MEM_BU(screen_phase, 0);
    if (!f.no_sprites) {
        if (phase <= 3) {
            func_80041778(rdram, ctx);
        } else if (phase <= 6) {
            func_80041BE8(rdram, ctx);
        } else if (phase >= 13 && phase <= last_phase) {
            func_80042040(rdram, ctx);
        }
    }
    if (phase >= 7 && phase <= 12) {
        append_command(rdram, dl_call, darken_list);
        append_command(rdram, set_prim_colour, half_black);
        append_command(rdram, fill_screen_0, fill_screen_1);
    }
    if (phase >= 4 && phase <= 6) {
        for (uint32_t item = 0; item < 4; item++) {
            uint32_t palette = MEM_BU(menu_item_palette, item);
            text(rdram, ctx, item_texts[item][0], palette);
            text(rdram, ctx, item_texts[item][1], palette);
        }
    }
    call_routine(drawlist_flush, rdram, ctx);
    if (phase >= 7 && phase <= 12) {
        option_page_texts(rdram, ctx, phase);
    } else if (phase >= 13 && phase <= last_phase) {
        text(rdram, ctx, choice_headings[0], heading_palette);
        text(rdram, ctx, choice_headings[1], heading_palette);
    }
    call_routine(msg_windows_run, rdram, ctx);
}

} // namespace

namespace zbc::game::screens {

void menu_backgrounds_set_up(uint8_t* rdram, recomp_context* ctx) {
    backgrounds_set_up(rdram, ctx);
}

void menu_backgrounds_queue(uint8_t* rdram, recomp_context* ctx) {
    middle_band_scroll(rdram, ctx, middle_copy_a);
    middle_band_scroll(rdram, ctx, middle_copy_b);
    call_routine(bg_object_queue, rdram, ctx, top_band);
    call_routine(bg_object_queue, rdram, ctx, bottom_band);
}

void window_restart(uint8_t* rdram, uint32_t window_record, uint32_t text) {
    MEM_W(window_record, window::word_6c) = 1;
    MEM_W(window_record, window::text) = (int32_t)text;
    for (uint32_t step = 0; step < 3; step++) {
        MEM_BU(window_record, window::steps + step) = 0;
    }
}

void window_create(uint8_t* rdram, recomp_context* ctx, uint32_t slot, int32_t x, int32_t y, uint32_t text) {
    call_routine(msg_window_alloc, rdram, ctx);
    uint32_t record = (uint32_t)ctx->r2;
    MEM_W(screen_windows + 4 * slot, 0) = (int32_t)record;
    if (record == 0) {
        return;
    }
    MEM_BU(record, window::active) = 1;
    MEM_W(record, window::x) = x;
    MEM_W(record, window::y) = y;
    MEM_HU(record, window::halfword_66) = 0;
    window_restart(rdram, record, text);
}

void all_item_palettes_normal(uint8_t* rdram) {
    for (uint32_t item = 0; item < 4; item++) {
        MEM_BU(menu_item_palette, item) = item_palette_normal;
    }
}

void sound_on_side(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t side) {
    call_routine(sound_play_side, rdram, ctx, sound, side);
}

} // namespace zbc::game::screens

RECOMP_FUNC void func_8000C758(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    // The menu is worked from port 0 unless player 1's record is unused.
    Frame f{rdram, ctx, MEM_BU(player_1, player::active) != 0 ? 0u : 1u, false};
    uint8_t phase = MEM_BU(screen_phase, 0);
    if (phase <= last_phase) {
        run_phase(f, phase);
    }
    draw(f);
}

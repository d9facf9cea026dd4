// The game set-up screen (screen 10), between the main menu and play: the
// character line-up, the level page of one player and the rounds page of
// two, their pauses, and the ways out (back to the main menu, this screen
// again, or on to play or a computer-only match).
#include "match/match_state.h"
#include "screens/lineup.h"
#include "screens/main_menu.h"
#include "zbc/game/functions.h"

using namespace zbc::game;
using namespace zbc::game::screens;
using namespace zbc::game::sprites;

namespace {

constexpr uint8_t last_phase = 13;
constexpr uint8_t main_menu_screen = 11, play_screen = 2, story_screen = 1, versus_screen = 8;
constexpr int16_t pause_frames = 60, confirmed_wait = 120;

constexpr uint32_t lineup_flag = 0x800C3F58;
constexpr uint32_t setup_return_flag = 0x801D7BA4;
constexpr uint32_t match_players_copy = 0x801D7BA2;
// The player record to send back to the main menu's player choice.
constexpr uint32_t leaving_player = 0x801D7BBC;
constexpr uint32_t rounds_to_win = 0x801D2077;
constexpr uint32_t join_flags = 0x801D2071;
constexpr uint32_t option_level = 0x801D0B60;
constexpr uint32_t level_tables = 0x8007F1D8;
constexpr uint32_t player_1_variant = 0x801D25FA;
constexpr uint8_t max_rounds = 3, min_rounds = 1;

constexpr uint32_t rounds_text = 0x800ACDE8;
constexpr int32_t rounds_text_x = 80, rounds_text_y = 205;
constexpr uint32_t rounds_text_palette = 4;
constexpr uint32_t rounds_images = 0x8007F557;
constexpr int32_t rounds_image_x = 232, rounds_image_y = 192;

constexpr uint32_t palette_set_table = 0x8007F40C;
constexpr uint32_t sprite_palette_slot_24 = 0x801CD0B0;
constexpr uint32_t menu_palette_count = 11;

namespace player {
constexpr uint32_t active = 0x00, side = 0x05, level_chosen = 0x48, pick_confirmed = 0x53, level = 0x56,
                   new_game_counter = 0x68, story = 0x6D, level_choice = 0x75;
} // namespace player
constexpr uint8_t computer_side_1 = 0x80, computer_side_2 = 0x81;

struct Frame {
    uint8_t* rdram;
    recomp_context* ctx;
    uint32_t port;
    bool no_sprites;
};

void set_phase(uint8_t* rdram, uint8_t phase) {
    MEM_BU(screen_phase, 0) = phase;
}

void advance_phase(uint8_t* rdram) {
    set_phase(rdram, (uint8_t)(MEM_BU(screen_phase, 0) + 1));
}

bool wipe(uint8_t* rdram, recomp_context* ctx, bool open) {
    call_routine(wipe_step_fast, rdram, ctx, open ? 1 : 0);
    return (uint32_t)ctx->r2 != 0;
}

bool player_takes_part(uint8_t* rdram, uint32_t record) {
    return MEM_BU(record, player::active) != 0;
}

bool both_take_part(uint8_t* rdram) {
    return player_takes_part(rdram, player_1) && player_takes_part(rdram, player_2);
}

uint32_t human_record(uint8_t* rdram) {
    return player_takes_part(rdram, player_1) ? player_1 : player_2;
}

uint8_t open_wipe_state(uint8_t* rdram) {
    return MEM_BU(menu_players, 0) != 0 ? wipe_covering : 0;
}

void back_sound(const Frame& f) {
    call_routine(sound_play, f.rdram, f.ctx, sound_back);
}

bool skip_pressed(uint8_t* rdram, bool either_controller, uint32_t port) {
    uint16_t pressed = either_controller ? (uint16_t)(pad_pressed(rdram, 0) | pad_pressed(rdram, 1))
                                         : pad_pressed(rdram, port);
    return (pressed & (button::l | button::r)) != 0;
}

// A pause of screen_countdown frames that L or R ends at once; true when it
// has ended.
bool pause_over(uint8_t* rdram, bool skip) {
    if (skip) {
        MEM_BU(menu_skip_flag, 0) = 1;
    }
    if (MEM_BU(menu_skip_flag, 0) != 0) {
        return true;
    }
    MEM_H(screen_countdown, 0) = (int16_t)(MEM_H(screen_countdown, 0) - 1);
    return MEM_H(screen_countdown, 0) == 0;
}

// A wait that nothing shortens; true in the frame it ends.
bool wait_over(uint8_t* rdram) {
    MEM_H(screen_countdown, 0) = (int16_t)(MEM_H(screen_countdown, 0) - 1);
    return MEM_H(screen_countdown, 0) == 0;
}

void rounds_page_prepare(const Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    set_phase(rdram, 10);
    sprite_objects_clear(rdram, ctx);
    func_800437FC(rdram, ctx);
    screen_images_load(rdram, ctx);
}

void level_page_prepare(const Frame& f) {
    set_phase(f.rdram, 6);
    sprite_objects_clear(f.rdram, f.ctx);
    func_80042954(f.rdram, f.ctx);
}

// Whether the characters are to be picked anew.
bool lineup_wanted(uint8_t* rdram) {
    if (both_take_part(rdram)) {
        return MEM_BU(setup_return_flag, 0) == 0;
    }
    uint32_t human = human_record(rdram);
    bool confirmed = MEM_BU(human, player::pick_confirmed) != 0;
    uint32_t result = MEM_WU(match::result_player, 0);
    if (result == MEM_WU(match::reference_player, 0) && result != 0) {
        return !confirmed;
    }
    return !(confirmed && MEM_BU(human, player::level_chosen) == 0);
}

void enter(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    // The pause and the cursor in one store.
    MEM_W(screen_countdown, 0) = pause_frames << 16;
    MEM_BU(menu_back_flag, 0) = 0;
    set_phase(rdram, 1);
    msg_windows_reset(rdram, ctx);
    MEM_BU(wipe_active, 0) = open_wipe_state(rdram);
    if (MEM_BU(menu_handoff, 0) == 0) {
        call_routine(music_play, rdram, ctx, menu_music);
        menu_backgrounds_set_up(rdram, ctx);
        MEM_BU(menu_skip_flag, 0) = 0;
    }
    MEM_BU(menu_handoff, 0) = 0;
    call_routine(menu_palettes_set, rdram, ctx, 0);
    call_routine(palette_copy, rdram, ctx, MEM_WU(palette_set_table, 0), sprite_palette_slot_24, menu_palette_count);
    sprite_objects_clear(rdram, ctx);
    bool lineup_shown = lineup_wanted(rdram);
    MEM_BU(lineup_flag, 0) = lineup_shown ? 1 : 0;
    if (lineup_shown) {
        lineup_sprites_setup(rdram, ctx);
    }
    if (wipe(rdram, ctx, true)) {
        MEM_BU(wipe_active, 0) = open_wipe_state(rdram);
    } else {
        call_routine(sound_play, rdram, ctx, sound_back);
    }
}

void opens(Frame& f) {
    uint8_t* rdram = f.rdram;
    if (!wipe(rdram, f.ctx, true)) {
        return;
    }
    MEM_BU(wipe_active, 0) = open_wipe_state(rdram);
    if (MEM_BU(lineup_flag, 0) != 0) {
        set_phase(rdram, 2);
    } else if (MEM_BU(setup_return_flag, 0) != 0) {
        rounds_page_prepare(f);
    } else {
        level_page_prepare(f);
        MEM_H(screen_countdown, 0) = pause_frames;
        MEM_H(menu_cursor, 0) = 0;
    }
}

bool lineup_pause_skip(const Frame& f) {
    return skip_pressed(f.rdram, both_take_part(f.rdram), f.port);
}

void lineup_pause(Frame& f) {
    uint8_t* rdram = f.rdram;
    if (pause_over(rdram, lineup_pause_skip(f))) {
        MEM_BU(menu_skip_flag, 0) = 0;
        MEM_H(screen_countdown, 0) = 0;
        set_phase(rdram, 3);
    }
}

void accept_back(const Frame& f) {
    uint8_t* rdram = f.rdram;
    MEM_BU(menu_back_flag, 0) = 1;
    MEM_BU(wipe_active, 0) = wipe_covering;
    back_sound(f);
}

void character_page(Frame& f) {
    uint8_t* rdram = f.rdram;
    const bool players_two = MEM_BU(menu_players, 0) != 0;
    if (both_take_part(rdram)) {
        if (MEM_H(menu_cursor, 0) > 1) {
            MEM_H(screen_countdown, 0) = confirmed_wait;
            MEM_BU(wipe_active, 0) = wipe_covering;
            set_phase(rdram, 4);
        }
        if (MEM_BU(menu_back_flag, 0) != 0 || !players_two) {
            return;
        }
        // A player may go back only while not holding a pick.
        for (uint32_t port = 0; port < 2; port++) {
            if (MEM_BU(aux_object(2 * port), SOBJ(step)) == 0 && (pad_pressed(rdram, port) & button::b) != 0) {
                set_phase(rdram, 4);
                accept_back(f);
                return;
            }
        }
        return;
    }
    if (MEM_H(menu_cursor, 0) != 0) {
        MEM_H(screen_countdown, 0) = confirmed_wait;
        MEM_BU(wipe_active, 0) = wipe_covering;
        advance_phase(rdram);
    }
    if (MEM_BU(aux_object(2 * f.port), SOBJ(step)) == 0 && (pad_pressed(rdram, f.port) & button::b) != 0) {
        accept_back(f);
        advance_phase(rdram);
    }
}

void back_to_main_menu(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    MEM_BU(wipe_active, 0) = wipe_covering;
    MEM_BU(screen_id, 0) = main_menu_screen;
    MEM_BU(menu_players, 0) = 0;
    MEM_BU(match_players_copy, 0) = 0;
    // The word may have been cleared on the way out to the records.
    uint32_t leaving = MATCH_PLAYER_AT(leaving_player, "func_8000E7EC");
    if (MEM_BU(leaving, player::side) != 0) {
        MEM_BU(player_1, player::active) = 0;
        MEM_BU(player_1, player::side) = computer_side_1;
    } else {
        MEM_BU(player_2, player::active) = 0;
        MEM_BU(player_2, player::side) = computer_side_2;
    }
    MEM_BU(player_1, player::pick_confirmed) = 0;
    MEM_BU(player_2, player::pick_confirmed) = 0;
    MEM_BU(menu_skip_flag, 0) = 0;
    MEM_BU(menu_back_flag, 0) = 0;
    if (MEM_BU(match::menu_special_flag, 0) == 1) {
        MEM_BU(match::menu_special_flag, 0) = 0;
        sprite_objects_clear(rdram, ctx);
        func_80041E74(rdram, ctx);
        MEM_BU(menu_row, 0) = 0;
        MEM_BU(menu_row_p1, 0) = 0;
        set_phase(rdram, 13);
    } else {
        sprite_objects_clear(rdram, ctx);
        menu_sprites_init(rdram, ctx);
        set_phase(rdram, 1);
    }
    all_item_palettes_normal(rdram);
    MEM_H(screen_countdown, 0) = 0;
    MEM_H(menu_cursor, 0) = 0;
}

void after_character_page(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    if (MEM_BU(menu_back_flag, 0) != 0) {
        if (wipe(rdram, ctx, false)) {
            f.no_sprites = true;
            sprite_objects_clear(rdram, ctx);
            msg_windows_reset(rdram, ctx);
            back_to_main_menu(f);
        }
        return;
    }
    if (!wait_over(rdram)) {
        return;
    }
    MEM_H(screen_countdown, 0) = pause_frames;
    set_phase(rdram, 5);
    if (both_take_part(rdram) && MEM_BU(menu_players, 0) == 0) {
        set_phase(rdram, 13);
        back_sound(f);
    }
}

void lineup_leaves(Frame& f) {
    uint8_t* rdram = f.rdram;
    if (!pause_over(rdram, lineup_pause_skip(f))) {
        return;
    }
    if (both_take_part(rdram)) {
        rounds_page_prepare(f);
    } else {
        level_page_prepare(f);
    }
    MEM_BU(menu_back_flag, 0) = 0;
    MEM_H(screen_countdown, 0) = pause_frames;
    MEM_H(menu_cursor, 0) = 0;
}

void level_pause(Frame& f) {
    uint8_t* rdram = f.rdram;
    if (pause_over(rdram, skip_pressed(rdram, false, f.port))) {
        MEM_H(menu_cursor, 0) = 1;
        MEM_H(screen_countdown, 0) = 0;
        MEM_BU(wipe_active, 0) = 0;
        set_phase(rdram, 7);
        msg_windows_reset(rdram, f.ctx);
    }
}

void level_page(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    const uint16_t pressed = pad_pressed(rdram, f.port);
    int16_t cursor = MEM_H(menu_cursor, 0);
    if ((pressed & button::left) != 0) {
        MEM_H(menu_cursor, 0) = (int16_t)(cursor == 0 ? 2 : cursor - 1);
        sound_on_side(rdram, ctx, sound_move, f.port);
    } else if ((pressed & button::right) != 0) {
        MEM_H(menu_cursor, 0) = (int16_t)(cursor == 2 ? 0 : cursor + 1);
        sound_on_side(rdram, ctx, sound_move, f.port);
    }
    if ((pressed & button::a) == 0) {
        if ((pressed & button::b) != 0) {
            MEM_BU(menu_back_flag, 0) = 1;
            MEM_BU(wipe_active, 0) = wipe_covering;
            set_phase(rdram, 8);
            back_sound(f);
        }
        return;
    }
    set_phase(rdram, 8);
    sound_on_side(rdram, ctx, sound_confirm, f.port);
    MEM_H(screen_countdown, 0) = pause_frames;
    MEM_BU(wipe_active, 0) = wipe_covering;
    // Per choice: the chooser's level, then the other player's.
    const uint32_t levels = MEM_WU(level_tables, 4 * (uint32_t)MEM_BU(option_level, 0));
    const int32_t choice = MEM_H(menu_cursor, 0);
    const uint32_t human = human_record(rdram);
    const uint32_t other = human == player_1 ? player_2 : player_1;
    const uint8_t variant = MEM_BU(player_1_variant, 0);
    // The first choice of the first variant plays the computer at level one.
    const bool computer_match = !(variant == 1 || variant == 2 || choice != 0 || MEM_BU(match::menu_special_flag, 0) == 1);
    const uint32_t stored = computer_match ? 1 : (uint32_t)choice;
    MEM_BU(human, player::level) = MEM_BU(levels, 2 * stored);
    MEM_BU(human, player::level_choice) = (uint8_t)stored;
    MEM_BU(human, player::level_chosen) = 1;
    MEM_BU(other, player::level) = MEM_BU(levels, 2 * stored + 1);
    call_routine(players_set_level, rdram, ctx, computer_match ? 2 : 0);
}

// Phase 0 again, with the backgrounds and the music set up anew.
void restart(const Frame& f) {
    uint8_t* rdram = f.rdram;
    MEM_BU(wipe_active, 0) = wipe_covering;
    set_phase(rdram, 0);
    for (uint32_t record : {player_1, player_2}) {
        MEM_BU(record, player::pick_confirmed) = 0;
        MEM_BU(record, player::level_chosen) = 0;
    }
}

void after_level_page(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    if (MEM_BU(menu_back_flag, 0) != 0) {
        if (wipe(rdram, ctx, false)) {
            f.no_sprites = true;
            sprite_objects_clear(rdram, ctx);
            msg_windows_reset(rdram, ctx);
            restart(f);
            MEM_BU(menu_players, 0) = 0;
        }
        return;
    }
    if (wait_over(rdram)) {
        MEM_H(screen_countdown, 0) = pause_frames;
        set_phase(rdram, 9);
        back_sound(f);
    }
}

void leave_for_play(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    if (!wipe(rdram, ctx, false)) {
        return;
    }
    sprite_objects_clear(rdram, ctx);
    msg_windows_reset(rdram, ctx);
    call_routine(music_fade_out_fast, rdram, ctx);
    MEM_BU(wipe_active, 0) = wipe_covering;
    MEM_BU(match::demo_match_flag, 0) = 0;
    if (MEM_BU(match::menu_special_flag, 0) == 1) {
        MEM_HU(screen_id, 0) = (uint16_t)(play_screen << 8);
        return;
    }
    const uint8_t variant = MEM_BU(player_1_variant, 0);
    if ((variant != 0 && variant != 1) || (variant == 0 && MEM_H(menu_cursor, 0) == 0)) {
        MEM_BU(match::demo_match_flag, 0) = 1;
        MEM_BU(player_1, player::new_game_counter) = 0;
        MEM_BU(player_2, player::new_game_counter) = 0;
        MEM_BU(match::demo_index, 0) = player_takes_part(rdram, player_1) ? 3 : 4;
        demo_match_setup(rdram, ctx);
        return;
    }
    uint8_t next = MEM_BU(human_record(rdram), player::story) != 0 ? story_screen : versus_screen;
    MEM_BU(screen_id, 0) = next;
    set_phase(rdram, 0);
}

void rounds_pause(Frame& f) {
    uint8_t* rdram = f.rdram;
    if (pause_over(rdram, skip_pressed(rdram, true, f.port))) {
        MEM_H(screen_countdown, 0) = 0;
        MEM_H(menu_cursor, 0) = 0;
        set_phase(rdram, 11);
    }
}

void rounds_page(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    const uint16_t either = (uint16_t)(pad_pressed(rdram, 0) | pad_pressed(rdram, 1));
    if (MEM_H(menu_cursor, 0) > 1) {
        MEM_H(screen_countdown, 0) = confirmed_wait;
        MEM_BU(join_flags, 0) = 3;
        MEM_BU(join_flags, 1) = 3;
        set_phase(rdram, 12);
        MEM_BU(match::match_mode_flag, 0) = MEM_BU(menu_players, 0);
        match_round_setup(rdram, ctx);
    } else if (MEM_BU(match::menu_special_flag, 0) != 1) {
        uint8_t rounds = MEM_BU(rounds_to_win, 0);
        if ((either & button::right) != 0) {
            if (rounds < max_rounds) {
                MEM_BU(rounds_to_win, 0) = (uint8_t)(rounds + 1);
            }
        } else if ((either & button::left) != 0) {
            if (rounds > min_rounds) {
                MEM_BU(rounds_to_win, 0) = (uint8_t)(rounds - 1);
            }
        }
    }
    for (uint32_t port = 0; port < 2; port++) {
        if (MEM_BU(lineup::lineup_pick, port) == 0 && MEM_BU(setup_return_flag, 0) == 0 &&
            (pad_pressed(rdram, port) & button::b) != 0) {
            set_phase(rdram, 12);
            accept_back(f);
            return;
        }
    }
}

void after_rounds_page(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    if (MEM_BU(menu_back_flag, 0) != 0) {
        if (wipe(rdram, ctx, false)) {
            f.no_sprites = true;
            sprite_objects_clear(rdram, ctx);
            MEM_BU(setup_return_flag, 0) = 0;
            restart(f);
        }
        return;
    }
    if (wait_over(rdram)) {
        MEM_H(screen_countdown, 0) = pause_frames;
        set_phase(rdram, 13);
        call_routine(players_set_level, rdram, ctx, 0);
        back_sound(f);
    }
}

void leave_for_two_players(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    if (!wipe(rdram, ctx, false)) {
        return;
    }
    sprite_objects_clear(rdram, ctx);
    call_routine(music_fade_out_fast, rdram, ctx);
    MEM_BU(setup_return_flag, 0) = 0;
    MEM_BU(screen_id, 0) = play_screen;
    set_phase(rdram, 0);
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
    case 0: enter(f); break;
    case 1: opens(f); break;
    case 2: lineup_pause(f); break;
    case 3: character_page(f); break;
    case 4: after_character_page(f); break;
    case 5: lineup_leaves(f); break;
    case 6: level_pause(f); break;
    case 7: level_page(f); break;
    case 8: after_level_page(f); break;
    case 9: leave_for_play(f); break;
    case 10: rounds_pause(f); break;
    case 11: rounds_page(f); break;
    case 12: after_rounds_page(f); break;
    case 13: leave_for_two_players(f); break;
    default: break;
    }
}

void draw(Frame& f) {
    uint8_t* rdram = f.rdram;
    recomp_context* ctx = f.ctx;
    menu_backgrounds_queue(rdram, ctx);
    const uint8_t phase = MEM_BU(screen_phase, 0);
    if (!f.no_sprites) {
        if (phase <= 5) {
            func_800354C0(rdram, ctx);
        } else if (phase <= 9) {
            func_80042BA8(rdram, ctx);
        } else if (phase <= last_phase) {
            if (MEM_BU(menu_players, 0) != 0) {
                func_80043CF4(rdram, ctx);
            } else {
                func_800354C0(rdram, ctx);
            }
        }
    }
    drawlist_flush(rdram, ctx);
    if (MEM_BU(match::menu_special_flag, 0) != 1 && (phase == 11 || phase == 12)) {
        call_routine(text_draw_big, rdram, ctx, rounds_text, rounds_text_x, rounds_text_y, rounds_text_palette);
        call_routine(blink_phase, rdram, ctx);
        int32_t bob = (int32_t)ctx->r2;
        uint32_t image = MEM_BU(rounds_images + MEM_BU(rounds_to_win, 0), 0);
        call_routine(screen_image_draw, rdram, ctx, image, rounds_image_x, (uint32_t)(rounds_image_y + bob));
    }
}

} // namespace

RECOMP_FUNC void func_8000E7EC(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    // The screen is worked from port 0 unless player 1's record is unused.
    Frame f{rdram, ctx, player_takes_part(rdram, player_1) ? 0u : 1u, false};
    const uint8_t phase = MEM_BU(screen_phase, 0);
    if (phase <= last_phase) {
        run_phase(f, phase);
    }
    draw(f);
}

// The test menu: a task that draws a list of nine rows on a plain text
// screen, opens the page of the chosen row and, on the last row, puts the
// game back together and hands its slot to the root task.
#include "testmenu/test_menu.h"

using namespace zbc::game;
using namespace zbc::game::testmenu;

namespace {

constexpr uint32_t root_task_vram = 0x80000C50;

// The static lists every screen starts its frame with.
constexpr uint32_t frame_preamble[] = {0x800797B0, 0x800797A8, 0x800854E0};
constexpr uint32_t display_list_call = 0x06000000;

// Game data: the menu's twelve lines and their places, the text page's five.
constexpr uint32_t menu_strings = 0x800910A4, menu_positions = 0x800912B8, menu_line_count = 12;
constexpr uint32_t options_line = 7;
constexpr uint32_t text_page_strings = 0x800910F0, text_page_positions = 0x800912E8, text_page_line_count = 5;
constexpr int32_t cursor_x = 90, cursor_top = 50, cursor_spacing = 15;

constexpr int8_t last_row = 8;

enum State : int8_t {
    state_entry = 0,
    state_menu = 1,
    state_pad = 2,
    state_hold_flags = 3,
    state_sound = 4,
    state_colour_bars = 5,
    state_grid = 6,
    state_text_page = 7,
    state_options = 8,
    state_rom_check = 9,
    state_leave = 10,
};

// The options kept in the snapshot, block offsets +0x00..+0x03 and +0x1A..+0x1F.
constexpr uint32_t snapshot_first_count = 4, snapshot_second_count = 6;

// A and Start held together on controller 1 leave the pages that do not
// return by themselves.
void leave_page_on_hold(uint8_t* rdram, int8_t state) {
    if (!holds_all(rdram, button_a | button_start)) {
        return;
    }
    back_to_menu(rdram);
    if (state == state_hold_flags) {
        MEM_BU(test_flags + 1, 0) = 0;
        MEM_BU(test_flags, 0) = 0;
    }
}

void stop_all_sound(uint8_t* rdram, recomp_context* ctx) {
    call_routine(music_stop, rdram, ctx);
    call_routine(sound_stop_effects, rdram, ctx);
}

void enter(uint8_t* rdram, recomp_context* ctx) {
    MEM_BU(test_menu_flag, 0) = 1;
    MEM_BU(flow::rules::coin_hold, 0) = 1;
    // The first flag, then the coins and credits of both credit records.
    using flow::credit_record, flow::rules::record_coins, flow::rules::record_credits;
    for (uint32_t counter : {test_flags, credit_record(1) + record_coins, credit_record(1) + record_credits,
                             credit_record(0) + record_coins, credit_record(0) + record_credits}) {
        MEM_BU(counter, 0) = 0;
    }
    MEM_B(test_menu_cursor, 0) = 0;
    MEM_BU(test_page_step, 0) = 0;
    // The menu always starts from the defaults, and the snapshot holds them.
    call_routine(options_set_defaults, rdram, ctx);
    for (uint32_t i = 0; i < snapshot_first_count; i++) {
        MEM_BU(option_snapshot_first, i) = MEM_BU(flow::option::block, i);
    }
    for (uint32_t i = 0; i < snapshot_second_count; i++) {
        MEM_BU(option_snapshot_second, i) = MEM_BU(flow::option::coin_rule, i);
    }
    stop_all_sound(rdram, ctx);
    MEM_B(sub_screen_id, 0) = state_menu;
}

void run_menu(uint8_t* rdram, recomp_context* ctx) {
    call_routine(test_menu_draw, rdram, ctx);
    uint16_t pressed = pressed_buttons(rdram, 0);
    int8_t cursor = MEM_B(test_menu_cursor, 0);
    if ((pressed & button_up) != 0) {
        MEM_B(test_menu_cursor, 0) = cursor <= 0 ? last_row : (int8_t)(cursor - 1);
    } else if ((pressed & button_down) != 0) {
        MEM_B(test_menu_cursor, 0) = cursor > last_row - 1 ? 0 : (int8_t)(cursor + 1);
    } else if ((pressed & button_a) != 0) {
        MEM_BU(test_page_step, 0) = 0;
        MEM_B(sub_screen_id, 0) = (int8_t)(cursor + state_pad);
    }
}

void draw_text_page(uint8_t* rdram, recomp_context* ctx) {
    draw_labels(rdram, ctx, text_page_strings, text_page_positions, text_page_line_count);
}

void leave(uint8_t* rdram, recomp_context* ctx) {
    // The reset clears the controllers-present mask with the match settings,
    // though the controllers are still there.
    uint8_t kept_pads = MEM_BU(pads_present, 0);
    call_routine(game_state_init, rdram, ctx);
    MEM_BU(flow::screen_id, 0) = 0;
    MEM_BU(flow::screen_id + 1, 0) = 0;
    MEM_BU(pads_present, 0) = kept_pads;
    // The edited options take effect now; nothing stores them in the settings.
    call_routine(options_apply, rdram, ctx);
    MEM_W(draw_control_word, 0) = 0;
    MEM_BU(test_menu_flag, 0) = 0;
    MEM_BU(flow::rules::coin_hold, 0) = 0;
    call_routine(task_chain, rdram, ctx, root_task_vram);
}

} // namespace

RECOMP_FUNC void test_menu_task(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    for (;;) {
        for (uint32_t list : frame_preamble) {
            emit(rdram, display_list_call, list);
        }
        int8_t state = MEM_B(sub_screen_id, 0);
        switch (state) {
        case state_entry:
            enter(rdram, ctx);
            break;
        case state_menu:
            run_menu(rdram, ctx);
            break;
        case state_pad:
            call_routine(test_pad_page, rdram, ctx);
            leave_page_on_hold(rdram, state);
            break;
        case state_hold_flags:
            call_routine(test_hold_flags_page, rdram, ctx);
            leave_page_on_hold(rdram, state);
            break;
        case state_colour_bars:
            call_routine(test_colour_bars_page, rdram, ctx);
            leave_page_on_hold(rdram, state);
            break;
        case state_grid:
            call_routine(test_grid_page, rdram, ctx);
            leave_page_on_hold(rdram, state);
            break;
        case state_text_page:
            draw_text_page(rdram, ctx);
            leave_page_on_hold(rdram, state);
            break;
        case state_sound:
            call_routine(test_sound_page, rdram, ctx);
            if (holds_all(rdram, button_a | button_start)) {
                stop_all_sound(rdram, ctx);
                back_to_menu(rdram);
            }
            break;
        case state_options:
            call_routine(test_options_page, rdram, ctx);
            break;
        case state_rom_check:
            call_routine(test_rom_check_page, rdram, ctx);
            break;
        case state_leave:
            leave(rdram, ctx);
            // task_chain ends this task's thread; it never comes back here.
            return;
        default:
            break;
        }
        call_routine(task_yield, rdram, ctx, 1);
    }
}

RECOMP_FUNC void test_menu_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    bool edited = options_differ_from_reference(rdram);
    for (uint32_t i = 0; i < menu_line_count; i++) {
        uint32_t colour = i == options_line && edited ? colour_highlight : colour_normal;
        draw_text(rdram, ctx, MEM_WU(menu_strings, 4 * i), table_coordinate(rdram, menu_positions + 4 * i),
                  table_coordinate(rdram, menu_positions + 4 * i + 2), colour);
    }
    draw_text(rdram, ctx, cursor_mark, cursor_x, cursor_top + cursor_spacing * MEM_B(test_menu_cursor, 0));
}

RECOMP_FUNC void test_text_page_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    draw_text_page(rdram, ctx);
}

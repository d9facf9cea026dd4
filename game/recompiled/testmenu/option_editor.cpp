// The test menu's option editor: a main page of four rows, two pages that
// edit the ten option bytes in place, a page that restores the defaults and
// a parting message. The edits reach the match settings when the test menu
// is left, and are never stored in the settings memory from here.
#include "testmenu/test_menu.h"

using namespace zbc::game;
using namespace zbc::game::testmenu;
namespace option = zbc::game::flow::option;

namespace {

constexpr uint32_t option_page = 0x8009188C, option_main_row = 0x8009188D, option_row = 0x8009188E;
constexpr uint32_t option_page_timer = 0x8009188F;

enum Page : uint8_t { page_main = 0, page_coins = 1, page_match = 2, page_reset = 3, page_leave = 4 };

// Main page rows.
constexpr int8_t main_row_coins = 0, main_row_match = 1, main_row_reset = 2, main_row_leave = 3;
constexpr int8_t main_last_row = 3;
// The coin page edits +0x1A..+0x1F, the match page +0x00..+0x03; each has a
// leave row after them.
constexpr int8_t coin_leave_row = 6, match_leave_row = 4, wins_row = 3;
constexpr int8_t switch_a_row = 1, switch_b_row = 2;

// Game data: the upper bound of each row's value.
constexpr uint32_t coin_row_maximums = 0x80091880, match_row_maximums = 0x80091888;

// The rule that keeps switch_c on.
constexpr uint8_t switch_c_rule = 17;
constexpr uint8_t leave_message_frames = 60;

struct Default {
    uint32_t option;
    uint8_t value;
};
constexpr Default option_defaults[] = {
    {option::handicap, 2}, {option::switch_a, 1},       {option::switch_b, 0}, {option::wins_needed, 1},
    {option::coin_rule, 0}, {option::coin_slot_mode, 0}, {option::switch_c, 1}, {option::sound_on, 1},
    {option::mono, 0},     {option::diagonal_filter, 1},
};

// Game data for drawing.
constexpr uint32_t value_names = 0x800911C0;
constexpr uint32_t number_format = 0x800AE7E0, slot_mark = 0x800AE7DC;
constexpr uint32_t leave_message_top = 0x800AE7B0, leave_message_bottom = 0x800AE7D0;
constexpr uint32_t slot_mode_names = 0x800AE700;
constexpr uint32_t main_labels = 0x80091174, main_label_positions = 0x80091808, main_label_count = 6;
constexpr uint32_t main_options_label = 3;
constexpr uint32_t main_hint_position = 0x80091820, main_hint = 0x8009118C, main_reset_hint = 0x80091190;
constexpr uint32_t coin_labels = 0x80091194, coin_label_positions = 0x80091844, coin_label_count = 9;
constexpr uint32_t coin_leave_position = 0x80091868, coin_leave_line = 0x800911B8, coin_leave_line_on = 0x800911BC;
constexpr uint32_t match_labels = 0x80091238, match_label_positions = 0x80091824, match_label_count = 7;
constexpr uint32_t match_extra_labels = 0x8009125C, match_extra_positions = 0x8009186C, match_extra_count = 2;
constexpr uint32_t switch_a_position = 0x80091874, switch_b_position = 0x80091878, wins_position = 0x8009187C;
constexpr uint32_t match_leave_position = 0x80091840;

int8_t s8(uint8_t* rdram, uint32_t at) {
    return MEM_B(at, 0);
}

// One row step of a list whose rows run 0..last: up from 0 goes to the last
// row, down from the last row to 0.
bool step_row(uint8_t* rdram, uint16_t pressed, uint32_t row, int8_t last) {
    int8_t value = s8(rdram, row);
    if ((pressed & button_up) != 0) {
        MEM_B(row, 0) = value <= 0 ? last : (int8_t)(value - 1);
        return true;
    }
    if ((pressed & button_down) != 0) {
        MEM_B(row, 0) = value > last - 1 ? 0 : (int8_t)(value + 1);
        return true;
    }
    return false;
}

// Right and left through 0..maximum, each end wrapping to the other.
void step_value(uint8_t* rdram, uint16_t pressed, uint32_t at, int8_t maximum) {
    int8_t value = s8(rdram, at);
    if ((pressed & button_right) != 0) {
        MEM_B(at, 0) = value < maximum ? (int8_t)(value + 1) : 0;
    } else if ((pressed & button_left) != 0) {
        MEM_B(at, 0) = value > 0 ? (int8_t)(value - 1) : maximum;
    }
}

void main_page_input(uint8_t* rdram) {
    uint16_t pressed = pressed_buttons(rdram, 0);
    if (!step_row(rdram, pressed, option_main_row, main_last_row) && (pressed & button_a) != 0) {
        switch (s8(rdram, option_main_row)) {
        case main_row_coins:
            MEM_BU(option_page, 0) = page_coins;
            MEM_B(option_row, 0) = 0;
            MEM_BU(edit_prev_coin_rule, 0) = MEM_BU(option_snapshot_second, 0);
            MEM_BU(edit_saved_switch_c, 0) = MEM_BU(option_snapshot_second, 2);
            break;
        case main_row_match:
            MEM_BU(option_page, 0) = page_match;
            MEM_B(option_row, 0) = 0;
            break;
        case main_row_leave:
            MEM_BU(option_page, 0) = page_leave;
            MEM_B(option_row, 0) = 0;
            MEM_BU(option_page_timer, 0) = 0;
            break;
        default:
            break;
        }
    }
    if (s8(rdram, option_main_row) == main_row_reset && holds_all(rdram, button_a | button_b)) {
        MEM_BU(option_page, 0) = page_reset;
        MEM_B(option_row, 0) = 0;
    }
}

void coin_page_input(uint8_t* rdram) {
    uint16_t pressed = pressed_buttons(rdram, 0);
    int8_t row = s8(rdram, option_row);
    if (step_row(rdram, pressed, option_row, coin_leave_row)) {
    } else if ((pressed & (button_right | button_left)) != 0) {
        if (row != coin_leave_row) {
            step_value(rdram, pressed, option::coin_rule + (uint32_t)row, s8(rdram, coin_row_maximums + (uint32_t)row));
        }
    } else if ((pressed & button_a) != 0 && row == coin_leave_row) {
        MEM_BU(option_page, 0) = page_main;
        MEM_B(option_row, 0) = 0;
    }
    // While rule 17 is chosen switch_c stays on; the user's own value comes
    // back when another rule is chosen.
    uint8_t rule = MEM_BU(option::coin_rule, 0);
    if (rule == switch_c_rule) {
        MEM_BU(option::switch_c, 0) = 1;
    } else {
        if (MEM_BU(edit_prev_coin_rule, 0) == switch_c_rule) {
            MEM_BU(option::switch_c, 0) = MEM_BU(edit_saved_switch_c, 0);
        }
        MEM_BU(edit_saved_switch_c, 0) = MEM_BU(option::switch_c, 0);
    }
    MEM_BU(edit_prev_coin_rule, 0) = rule;
    // The controller filter follows the option at once, so it can be tried.
    MEM_BU(flow::config::diagonal_filter, 0) = MEM_BU(option::diagonal_filter, 0);
}

void match_page_input(uint8_t* rdram) {
    uint16_t pressed = pressed_buttons(rdram, 0);
    int8_t row = s8(rdram, option_row);
    if (step_row(rdram, pressed, option_row, match_leave_row)) {
    } else if ((pressed & (button_right | button_left)) != 0) {
        uint32_t at = option::block + (uint32_t)row;
        if (row == wins_row) {
            // At least one win is always needed.
            int8_t maximum = s8(rdram, match_row_maximums + wins_row);
            int8_t wins = s8(rdram, at);
            if ((pressed & button_right) != 0) {
                MEM_B(at, 0) = wins < maximum ? (int8_t)(wins + 1) : 1;
            } else {
                MEM_B(at, 0) = wins - 1 > 0 ? (int8_t)(wins - 1) : maximum;
            }
        } else if (row != match_leave_row) {
            step_value(rdram, pressed, at, s8(rdram, match_row_maximums + (uint32_t)row));
        }
    } else if ((pressed & button_a) != 0 && row == match_leave_row) {
        MEM_BU(option_page, 0) = page_main;
        MEM_B(option_row, 0) = 0;
    }
    // switch_b on needs switch_a on; each side gives way only while its own
    // row is being changed.
    row = s8(rdram, option_row);
    if (row == switch_b_row && MEM_BU(option::switch_b, 0) == 1) {
        MEM_BU(option::switch_a, 0) = 1;
    }
    if (row == switch_a_row && MEM_BU(option::switch_a, 0) == 0) {
        MEM_BU(option::switch_b, 0) = 0;
    }
}

uint32_t value_name(uint8_t* rdram, uint32_t index) {
    return MEM_WU(value_names, 4 * index);
}

uint32_t changed_colour(uint8_t* rdram, uint32_t option, uint32_t snapshot) {
    return MEM_BU(option, 0) != MEM_BU(snapshot, 0) ? colour_highlight : colour_normal;
}

void draw_main_page(uint8_t* rdram, recomp_context* ctx) {
    bool edited = options_differ_from_reference(rdram);
    for (uint32_t i = 0; i < main_label_count; i++) {
        uint32_t colour = i == main_options_label && edited ? colour_highlight : colour_normal;
        draw_text(rdram, ctx, MEM_WU(main_labels, 4 * i), table_coordinate(rdram, main_label_positions + 4 * i),
                  table_coordinate(rdram, main_label_positions + 4 * i + 2), colour);
    }
    int8_t row = s8(rdram, option_main_row);
    draw_text(rdram, ctx, MEM_WU(row == main_row_reset ? main_reset_hint : main_hint, 0),
              table_coordinate(rdram, main_hint_position), table_coordinate(rdram, main_hint_position + 2));
    draw_text(rdram, ctx, cursor_mark, 90, 60 + 20 * row);
}

void draw_coin_page(uint8_t* rdram, recomp_context* ctx) {
    draw_labels(rdram, ctx, coin_labels, coin_label_positions, coin_label_count);
    int8_t row = s8(rdram, option_row);
    draw_text(rdram, ctx, cursor_mark, 20, 50 + 20 * row);
    draw_text(rdram, ctx, MEM_WU(row == coin_leave_row ? coin_leave_line_on : coin_leave_line, 0),
              table_coordinate(rdram, coin_leave_position), table_coordinate(rdram, coin_leave_position + 2));

    constexpr int32_t x = 140;
    auto colour = [&](uint32_t k) { return changed_colour(rdram, option::coin_rule + k, option_snapshot_second + k); };
    uint8_t rule = MEM_BU(option::coin_rule, 0);
    if (rule == 18) {
        draw_text(rdram, ctx, value_name(rdram, 19), x, 50, colour(0));
    } else if (rule == switch_c_rule) {
        draw_text(rdram, ctx, value_name(rdram, 17), x, 45, colour(0));
        draw_text(rdram, ctx, value_name(rdram, 18), x, 55, colour(0));
    } else {
        draw_text(rdram, ctx, value_name(rdram, rule), x, 50, colour(0));
    }
    uint32_t mode = MEM_BU(option::coin_slot_mode, 0);
    draw_text(rdram, ctx, value_name(rdram, 20 + MEM_BU(slot_mode_names, 2 * mode)), x, 70, colour(1));
    draw_text(rdram, ctx, value_name(rdram, 20 + MEM_BU(slot_mode_names, 2 * mode + 1)), 210, 70, colour(1));
    draw_text(rdram, ctx, value_name(rdram, 24 + MEM_BU(option::switch_c, 0)), x, 90, colour(2));
    draw_text(rdram, ctx, value_name(rdram, 24 + MEM_BU(option::sound_on, 0)), x, 110, colour(3));
    draw_text(rdram, ctx, value_name(rdram, 26 + MEM_BU(option::mono, 0)), x, 130, colour(4));
    draw_text(rdram, ctx, value_name(rdram, 28 + MEM_BU(option::diagonal_filter, 0)), x, 150, colour(5));
}

void draw_match_page(uint8_t* rdram, recomp_context* ctx) {
    draw_labels(rdram, ctx, match_labels, match_label_positions, match_label_count);
    int8_t row = s8(rdram, option_row);
    draw_text(rdram, ctx, cursor_mark, 20, 60 + 20 * row);
    draw_labels(rdram, ctx, match_extra_labels, match_extra_positions, match_extra_count);

    auto colour = [&](uint32_t k) { return changed_colour(rdram, option::block + k, option_snapshot_first + k); };
    int32_t handicap = MEM_BU(option::handicap, 0);
    for (int32_t i = 0; i < 5; i++) {
        if (i != handicap) {
            draw_text(rdram, ctx, slot_mark, 190 + 20 * i, 60);
        }
    }
    draw_number(rdram, ctx, number_format, handicap, 190 + 20 * handicap, 60, colour(0));
    auto at = [&](uint32_t position, uint32_t half) { return table_coordinate(rdram, position + half); };
    draw_text(rdram, ctx, value_name(rdram, 43 + MEM_BU(option::switch_a, 0)), at(switch_a_position, 0),
              at(switch_a_position, 2), colour(1));
    draw_text(rdram, ctx, value_name(rdram, 43 + MEM_BU(option::switch_b, 0)), at(switch_b_position, 0),
              at(switch_b_position, 2), colour(2));
    draw_number(rdram, ctx, number_format, 2 * MEM_BU(option::wins_needed, 0) - 1, at(wins_position, 0),
                at(wins_position, 2), colour(3));
    draw_text(rdram, ctx, value_name(rdram, row == match_leave_row ? 38 : 37), at(match_leave_position, 0),
              at(match_leave_position, 2));
}

} // namespace

RECOMP_FUNC void test_options_page(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    if (MEM_BU(test_page_step, 0) == 0) {
        MEM_BU(test_page_step, 0) = 1;
        MEM_B(option_main_row, 0) = 0;
        MEM_BU(option_page, 0) = page_main;
    }
    switch (MEM_BU(option_page, 0)) {
    case page_reset:
        for (const Default& d : option_defaults) {
            MEM_BU(d.option, 0) = d.value;
        }
        MEM_BU(option_page, 0) = page_main;
        break;
    case page_leave:
        draw_text(rdram, ctx, leave_message_top, 40, 100);
        draw_text(rdram, ctx, leave_message_bottom, 220, 120);
        if (MEM_BU(option_page_timer, 0) < leave_message_frames) {
            MEM_BU(option_page_timer, 0) = (uint8_t)(MEM_BU(option_page_timer, 0) + 1);
        } else {
            back_to_menu(rdram);
            MEM_B(option_main_row, 0) = 0;
            MEM_BU(option_page_timer, 0) = 0;
        }
        return;
    case page_main:
        main_page_input(rdram);
        break;
    case page_coins:
        coin_page_input(rdram);
        break;
    case page_match:
        match_page_input(rdram);
        break;
    default:
        // A page byte beyond the five pages draws nothing.
        return;
    }
    switch (MEM_BU(option_page, 0)) {
    case page_main:
    case page_reset:
        draw_main_page(rdram, ctx);
        break;
    case page_coins:
        draw_coin_page(rdram, ctx);
        break;
    case page_match:
        draw_match_page(rdram, ctx);
        break;
    default:
        // The parting message shows from the next frame on.
        break;
    }
}

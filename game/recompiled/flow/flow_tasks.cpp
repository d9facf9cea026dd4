// The two bodies of task slot 0, which replace each other for the whole run:
// between games the attract task waits for Start or coins, brings up the
// start screen and takes the credits of a start; during a game the game task
// runs the two player panels once a frame until nobody plays.
#include "flow/flow_state.h"

using namespace zbc::game;
using namespace zbc::game::flow;

namespace {

constexpr uint32_t flow_attract_task_vram = 0x800035E0, flow_game_task_vram = 0x80001F30;
constexpr uint32_t start_sound = 59;
constexpr uint8_t start_screen = 2, start_screen_follow_up = 3;
constexpr uint8_t title_credit_prompt = 1, title_free_play = 2, title_in_game = 8;
constexpr uint8_t first_match_rule = 1;
constexpr uint8_t computer_flag = 0x80;

void set_both_displays(uint8_t* rdram, uint8_t mode) {
    MEM_BU(panels[0], panel::display) = mode;
    MEM_BU(panels[1], panel::display) = mode;
}

uint8_t start_cost(uint8_t* rdram) {
    return MEM_BU(rules::two_credit_start, 0) == 1 ? 2 : 1;
}

uint32_t side_record(uint8_t* rdram, uint32_t side) {
    return credit_record(MEM_BU(rules::coin_slot_mode, 0) == 1 ? side : 0);
}

// The wait before anything happens: until other screen 2 comes up by itself,
// Start is pressed (its bits are returned) or coins are present (then the
// start screen comes without a start sound).
enum class WaitEnd { start_or_screen, coins };

WaitEnd wait_for_a_player(uint8_t* rdram, recomp_context* ctx, uint32_t& pressed) {
    for (;;) {
        call_routine(task_yield, rdram, ctx, 1);
        if (MEM_BU(other_screen_id, 0) == start_screen) {
            pressed = 0;
            return WaitEnd::start_or_screen;
        }
        pressed = call_for_result(start_pressed, rdram, ctx);
        if (pressed != 0) {
            return WaitEnd::start_or_screen;
        }
        uint8_t sum = credits_and_coins(rdram);
        MEM_BU(config::coin_sum, 0) = sum;
        if (sum != 0) {
            stop_sound_effects(rdram, ctx);
            return WaitEnd::coins;
        }
        if (MEM_BU(config::options_applied, 0) == 1) {
            set_both_displays(rdram, display_free_play);
            MEM_BU(rules::title_text, 0) = title_free_play;
        } else {
            set_both_displays(rdram, display_credit);
            MEM_BU(rules::title_text, 0) = 0;
        }
    }
}

void bring_up_start_screen(uint8_t* rdram) {
    if (MEM_BU(draw_path, 0) == 0 &&
        (MEM_BU(other_screen_id, 0) == start_screen || MEM_BU(other_screen_id, 0) == start_screen_follow_up)) {
        return;
    }
    MEM_BU(draw_path, 0) = 0;
    MEM_BU(sub_screen_id, 0) = 0;
    MEM_BU(other_screen_id, 0) = start_screen;
    MEM_BU(flow_text_off, 0) = 0;
}

// Takes the cost of a start from the pressing side's record; false when the
// side cannot pay. Only one side is ever in the pressed bits here.
bool pay_for_start(uint8_t* rdram, uint32_t pressed) {
    uint8_t cost = start_cost(rdram);
    bool paid = false;
    for (uint32_t side = 0; side < 2; side++) {
        if ((pressed & side_bit(side)) == 0) {
            continue;
        }
        uint32_t record = side_record(rdram, side);
        if (MEM_BU(record, rules::record_credits) >= cost) {
            MEM_BU(record, rules::record_credits) = (uint8_t)(MEM_BU(record, rules::record_credits) - cost);
            paid = true;
        }
    }
    return paid;
}

void show_start_prompt(uint8_t* rdram) {
    if (MEM_BU(config::options_applied, 0) == 1) {
        set_both_displays(rdram, display_free_play);
        MEM_BU(rules::title_text, 0) = title_free_play;
        return;
    }
    uint8_t needed = MEM_BU(rules::two_credit_start, 0) == 1 ? 2 : 1;
    MEM_BU(rules::title_text, 0) = MEM_BU(credit_record(0), rules::record_credits) >= needed ? title_credit_prompt : 0;
}

} // namespace

RECOMP_FUNC void flow_attract_task(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    flow_panels_reset(rdram, ctx);
    MEM_BU(panels[1], panel::side) = 1;
    MEM_W(panels[1], panel::player) = (int32_t)player_2;
    MEM_W(panels[0], panel::player) = (int32_t)player_1;
    MEM_BU(panels[0], panel::side) = 0;
    call_routine(task_yield, rdram, ctx, 1);
    for (;;) {
        MEM_BU(rules::flow_restart, 0) = 0;
        uint32_t pressed = 0;
        if (wait_for_a_player(rdram, ctx, pressed) == WaitEnd::start_or_screen) {
            stop_sound_effects(rdram, ctx);
            if (pressed != 0) {
                play_side_sound(rdram, ctx, start_sound, pressed >> 1);
            }
        }
        bring_up_start_screen(rdram);
        call_routine(task_yield, rdram, ctx, 2);

        for (;;) {
            call_routine(task_yield, rdram, ctx, 1);
            if (MEM_BU(rules::flow_restart, 0) != 0) {
                break;
            }
            show_start_prompt(rdram);
            uint32_t pressed_now = call_for_result(start_pressed, rdram, ctx);
            if (pressed_now == 0) {
                continue;
            }
            uint32_t joining;
            if (MEM_BU(config::switch_b, 0) == 0) {
                // Both Starts in one frame start the left side alone.
                if (pressed_now == 3) {
                    pressed_now = 1;
                }
                joining = pressed_now;
            } else {
                joining = 3;
                if (pressed_now == 3) {
                    pressed_now = 1;
                }
            }
            if (MEM_BU(config::options_applied, 0) == 0 && !pay_for_start(rdram, pressed_now)) {
                continue;
            }
            stop_sound_effects(rdram, ctx);
            play_side_sound(rdram, ctx, start_sound, pressed_now >> 1);
            MEM_BU(rules::title_text, 0) = title_in_game;
            set_both_displays(rdram, display_wins);
            MEM_BU(config::game_on, 0) = 1;
            MEM_BU(config::joined, 0) = (uint8_t)joining;
            MEM_BU(config::playing, 0) = (uint8_t)joining;
            MEM_W(panel_player, 0) = (int32_t)((joining & 1) != 0 ? player_1 : player_2);
            match_start_setup(rdram, ctx);
            call_routine(task_chain, rdram, ctx, flow_game_task_vram);
        }
    }
}

RECOMP_FUNC void flow_game_task(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    do {
        call_routine(task_yield, rdram, ctx, 1);
        call_routine(flow_panel_run, rdram, ctx, panels[0]);
        call_routine(flow_panel_run, rdram, ctx, panels[1]);
    } while (MEM_BU(config::playing, 0) != 0);
    set_both_displays(rdram, display_game_over);
    while (MEM_BU(config::game_on, 0) != 0) {
        call_routine(task_yield, rdram, ctx, 1);
    }
    call_routine(task_chain, rdram, ctx, flow_attract_task_vram);
}

RECOMP_FUNC void flow_panels_reset(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (uint32_t record : panels) {
        for (uint32_t offset = 0; offset < panel_size; offset++) {
            MEM_BU(record, offset) = 0;
        }
    }
    set_both_displays(rdram, MEM_BU(config::options_applied, 0) == 1 ? display_free_play : display_credit);
}

// The state byte indexes the game's table unchecked: a state beyond the
// table's thirteen words reaches whatever word follows, and a word that is
// no routine stops the program at the function lookup.
RECOMP_FUNC void flow_panel_run(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    LOOKUP_FUNC(MEM_W(panel_state_table, 4 * (uint32_t)MEM_BU(record, panel::state)))(rdram, ctx);
}

RECOMP_FUNC void start_pressed(uint8_t* rdram, recomp_context* ctx) {
    uint32_t sides = 0;
    for (uint32_t side = 0; side < 2; side++) {
        if ((pressed_buttons(rdram, side) & button_start) != 0) {
            sides |= side_bit(side);
        }
    }
    set_result(ctx, sides);
}

RECOMP_FUNC void players_set_control(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_BU(player_1, player::joined) = 0;
    MEM_BU(player_2, player::joined) = 0;
    MEM_BU(player_1, player::flags) = computer_flag;
    MEM_BU(player_2, player::flags) = computer_flag | 1;
    uint8_t joined = MEM_BU(config::joined, 0);
    if ((joined & 1) != 0) {
        MEM_BU(player_1, player::joined) = 1;
        MEM_BU(player_1, player::flags) = 0;
    }
    if ((joined & 2) != 0) {
        MEM_BU(player_2, player::joined) = 1;
        MEM_BU(player_2, player::flags) = 1;
    }
}

RECOMP_FUNC void match_start_setup(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    // draw_path 1 and other_screen_id 0 in one halfword store.
    MEM_HU(draw_path, 0) = 0x0100;
    MEM_BU(char_select, 0) = 0;
    // The screen, its phase and step and the byte after them in one word store.
    MEM_W(screen_id, 0) = 0;
    MEM_BU(match_rule, 0) = first_match_rule;
    MEM_BU(play_freeze, 0) = 0;
    players_set_control(rdram, ctx);
}

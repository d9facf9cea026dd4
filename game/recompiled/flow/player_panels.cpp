// The player panels: one state machine per side that follows what the side
// does during a game (playing alone or against the other side, the continue
// countdown after a loss, the ranking, game over, waiting for credit and
// joining with Start). Each state routine chooses the panel's text and moves
// the panel on by storing its state; the game task runs both once a frame.
#include "flow/flow_state.h"

using namespace zbc::game;
using namespace zbc::game::flow;

namespace {

constexpr int16_t countdown_start = 9, countdown_after_coin = 10;
constexpr int16_t frames_per_count = 180;
constexpr int16_t game_over_frames = 240;
constexpr uint32_t newcomer_sound = 6, countdown_sound = 11, start_sound = 59;
constexpr uint8_t newcomer_mark = 1;
constexpr uint32_t newcomer_banner_scale = 0x3FC00000; // 1.5f
constexpr uint8_t wait_end_substate = 1;
constexpr uint8_t screen_after_continue = 11, screen_continue = 7;

uint8_t side_of(uint8_t* rdram, uint32_t record) {
    return MEM_BU(record, panel::side);
}

uint8_t own_bit(uint8_t* rdram, uint32_t record) {
    return side_bit(side_of(rdram, record));
}

uint8_t other_bit(uint8_t* rdram, uint32_t record) {
    return (uint8_t)(own_bit(rdram, record) ^ 3);
}

bool has_bit(uint8_t* rdram, uint32_t byte, uint8_t bit) {
    return (MEM_BU(byte, 0) & bit) != 0;
}

void set_bits(uint8_t* rdram, uint32_t byte, uint8_t bits) {
    MEM_BU(byte, 0) = (uint8_t)(MEM_BU(byte, 0) | bits);
}

// A move to another state starts it at its first step.
void enter(uint8_t* rdram, uint32_t record, uint8_t state) {
    MEM_BU(record, panel::state) = state;
    MEM_BU(record, panel::substate) = 0;
}

// A move that keeps the step, for states that resume where they were.
void enter_keeping_step(uint8_t* rdram, uint32_t record, uint8_t state) {
    MEM_BU(record, panel::state) = state;
}

void set_display(uint8_t* rdram, uint32_t record, uint8_t mode) {
    MEM_BU(record, panel::display) = mode;
}

// Moves to a state that returns to this one and its display later.
void enter_remembering(uint8_t* rdram, uint32_t record, uint8_t state) {
    MEM_BU(record, panel::saved_state) = MEM_BU(record, panel::state);
    MEM_BU(record, panel::saved_display) = MEM_BU(record, panel::display);
    enter_keeping_step(rdram, record, state);
}

uint32_t side_record(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    return credit_record(call_for_result(panel_credit_index, rdram, ctx, record));
}

uint8_t side_credits(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    return MEM_BU(side_record(rdram, ctx, record), rules::record_credits);
}

bool enough_credit(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    if (MEM_BU(config::options_applied, 0) == 1) {
        return true;
    }
    uint8_t needed = MEM_BU(config::two_credit_start, 0) == 1 ? 2 : 1;
    return side_credits(rdram, ctx, record) >= needed;
}

void pay(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint8_t cost) {
    if (MEM_BU(config::options_applied, 0) != 0) {
        return;
    }
    uint32_t credits = side_record(rdram, ctx, record);
    MEM_BU(credits, rules::record_credits) = (uint8_t)(MEM_BU(credits, rules::record_credits) - cost);
}

// The checks at the top of the waiting states; true when the panel moved.
bool common_checks(uint8_t* rdram, recomp_context* ctx, uint32_t record, bool partner_can_share) {
    if (MEM_BU(flow_end_hold, 0) != 0) {
        call_routine(panel_to_wait_end, rdram, ctx, record);
        return true;
    }
    if (MEM_BU(config::switch_a, 0) == 0 && !partner_can_share && has_bit(rdram, config::playing, other_bit(rdram, record))) {
        enter(rdram, record, panel_state_wait_other);
        return true;
    }
    if (((MEM_BU(players_hold, 0) | MEM_BU(panel_hold, 0)) & own_bit(rdram, record)) != 0) {
        enter_remembering(rdram, record, panel_state_held);
        return true;
    }
    return false;
}

void start_countdown_later(uint8_t* rdram, uint32_t record, uint8_t state) {
    enter(rdram, record, state);
    MEM_BU(config::countdown_over, 0) = 0;
    MEM_H(record, panel::count) = countdown_start;
    MEM_BU(countdown_shown, 0) = (uint8_t)countdown_start;
}

// With banner_off both panels show one countdown.
void share_countdown(uint8_t* rdram, uint32_t record) {
    int16_t count = MEM_H(record, panel::count), ticks = MEM_H(record, panel::ticks);
    for (uint32_t each : panels) {
        MEM_H(each, panel::count) = count;
        MEM_H(each, panel::ticks) = ticks;
    }
}

void join_with_start(uint8_t* rdram, recomp_context* ctx, uint32_t pressed) {
    stop_sound_effects(rdram, ctx);
    play_side_sound(rdram, ctx, start_sound, pressed >> 1);
}

// One frame of the running countdown.
void count_down(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    bool shared = MEM_BU(banner_off, 0) != 0;
    uint32_t credits = side_record(rdram, ctx, record);
    int32_t mark = MEM_BU(credits, rules::record_credits) * 10 + MEM_BU(credits, rules::record_coins);
    if (MEM_BU(record, panel::credit_mark) < mark) {
        // A coin came in: the countdown starts again from the top.
        MEM_H(record, panel::count) = countdown_after_coin;
        MEM_BU(countdown_shown, 0) = (uint8_t)countdown_after_coin;
        MEM_H(record, panel::ticks) = 1;
        if (shared) {
            share_countdown(rdram, record);
        }
    }
    MEM_BU(record, panel::credit_mark) = (uint8_t)mark;

    uint32_t side = side_of(rdram, record);
    int16_t step = (held_buttons(rdram, side) & (button_a | button_b)) != 0 ? 2 : 1;
    if ((pressed_buttons(rdram, side) & (button_a | button_b)) != 0) {
        step = MEM_H(record, panel::ticks);
    }
    MEM_H(record, panel::ticks) = (int16_t)(MEM_H(record, panel::ticks) - step);
    if (MEM_H(record, panel::ticks) > 0) {
        return;
    }
    MEM_H(record, panel::count) = (int16_t)(MEM_H(record, panel::count) - 1);
    if (MEM_H(record, panel::count) < 0) {
        MEM_BU(config::countdown_over, 0) = 1;
        MEM_H(record, panel::count) = 0;
        MEM_BU(countdown_shown, 0) = 0;
        if (!shared) {
            enter(rdram, record, panel_state_ranking);
        } else {
            enter(rdram, record, panel_state_game_over);
            share_countdown(rdram, record);
        }
        return;
    }
    MEM_BU(countdown_shown, 0) = (uint8_t)MEM_H(record, panel::count);
    play_side_sound(rdram, ctx, countdown_sound, side);
    MEM_H(record, panel::ticks) = frames_per_count;
    if (shared) {
        share_countdown(rdram, record);
    }
}

} // namespace

RECOMP_FUNC void panel_start(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    uint8_t joined = MEM_BU(config::joined, 0);
    if ((joined & own_bit(rdram, record)) == 0) {
        enter(rdram, record, panel_state_no_credit);
        return;
    }
    if ((joined & other_bit(rdram, record)) != 0) {
        enter(rdram, record, panel_state_play_versus);
        if (MEM_BU(banner_off, 0) == 0) {
            // A newcomer in a one-player game: the scene is left for the
            // newcomer's match.
            uint32_t player = FLOW_PANEL_PLAYER(record, "panel_start");
            MEM_BU(config::wins_needed, 0) = 1;
            MEM_BU(player, player::newcomer_mark) = newcomer_mark;
            MEM_BU(player, player::intro_seen) = 0;
            MEM_BU(banner_alpha, 0) = 0;
            MEM_BU(scene_exit, 0) = 1;
            MEM_W(banner_scale, 0) = (int32_t)newcomer_banner_scale;
            MEM_W(match_newcomer, 0) = (int32_t)player;
            play_side_sound(rdram, ctx, newcomer_sound, side_of(rdram, record));
        }
        return;
    }
    enter(rdram, record, panel_state_play_solo);
    if (MEM_BU(record, panel::rejoined) == 0) {
        match_start_setup(rdram, ctx);
        players_set_control(rdram, ctx);
    }
}

RECOMP_FUNC void panel_play_solo(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t record = arg0(ctx);
    set_display(rdram, record, display_wins);
    if (MEM_BU(flow_end_hold, 0) != 0) {
        enter(rdram, record, panel_state_ranking);
        return;
    }
    if (has_bit(rdram, config::joined, own_bit(rdram, record))) {
        if (has_bit(rdram, config::joined, other_bit(rdram, record))) {
            enter(rdram, record, panel_state_play_versus);
        }
        return;
    }
    if (MEM_BU(menu_mode_flag, 0) == 1) {
        enter(rdram, record, panel_state_ranking);
    } else if (MEM_BU(panel_player_fixed, 0) != 0) {
        enter(rdram, record, panel_state_game_over);
    } else if (MEM_BU(config::switch_c, 0) == 0) {
        enter(rdram, record, panel_state_ranking);
    } else {
        start_countdown_later(rdram, record, panel_state_wait_continue_screen);
        MEM_BU(record, panel::continue_flag) = 0;
        // The other side waits while this one decides.
        set_bits(rdram, panel_hold, other_bit(rdram, record));
    }
}

RECOMP_FUNC void panel_play_versus(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t record = arg0(ctx);
    set_display(rdram, record, display_wins);
    bool shared = MEM_BU(banner_off, 0) != 0;
    bool continues = MEM_BU(config::switch_c, 0) != 0;
    if (!has_bit(rdram, config::joined, own_bit(rdram, record))) {
        if (continues) {
            start_countdown_later(rdram, record, panel_state_continue);
            MEM_BU(record, panel::continue_flag) = shared ? 0 : 1;
        } else {
            enter(rdram, record, panel_state_game_over);
        }
        return;
    }
    if (has_bit(rdram, config::joined, other_bit(rdram, record))) {
        return;
    }
    // The partner left.
    if (continues && shared) {
        start_countdown_later(rdram, record, panel_state_wait_continue_screen);
        MEM_BU(record, panel::continue_flag) = 0;
    } else if (MEM_BU(config::switch_b, 0) == 0) {
        enter(rdram, record, panel_state_play_solo);
    } else {
        enter(rdram, record, panel_state_game_over);
    }
}

RECOMP_FUNC void panel_continue(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    bool shared = MEM_BU(banner_off, 0) != 0;
    MEM_BU(config::continue_side, 0) = (uint8_t)(side_of(rdram, record) + 1);
    if (common_checks(rdram, ctx, record, shared)) {
        return;
    }
    uint8_t own = own_bit(rdram, record);
    if (shared && has_bit(rdram, config::joined, other_bit(rdram, record))) {
        // The partner continued: this side comes back with it.
        set_bits(rdram, config::joined, own);
        MEM_BU(panel_hold, 0) = (uint8_t)(MEM_BU(panel_hold, 0) & own);
        enter(rdram, record, panel_state_play_versus);
        MEM_BU(record, panel::rejoined) = 1;
        return;
    }
    bool can_pay = MEM_BU(config::options_applied, 0) != 0 || side_credits(rdram, ctx, record) != 0;
    bool countdown_left = !shared || MEM_H(record, panel::count) != 0 || MEM_H(record, panel::ticks) != 0;
    if (can_pay && countdown_left) {
        uint32_t pressed = call_for_result(start_pressed, rdram, ctx);
        if ((pressed & own) != 0) {
            join_with_start(rdram, ctx, pressed);
            // A continue costs one credit whatever a start costs.
            pay(rdram, ctx, record, 1);
            set_bits(rdram, config::joined, own);
            MEM_BU(panel_hold, 0) = (uint8_t)(MEM_BU(panel_hold, 0) & own);
            enter(rdram, record, panel_state_start);
            MEM_BU(record, panel::rejoined) = 1;
            return;
        }
    }
    if (MEM_BU(record, panel::substate) == 0) {
        MEM_BU(record, panel::substate) = 1;
        MEM_H(record, panel::count) = countdown_start;
        MEM_BU(countdown_shown, 0) = (uint8_t)countdown_start;
        MEM_H(record, panel::ticks) = frames_per_count;
        MEM_BU(record, panel::credit_mark) = 0;
        set_display(rdram, record, display_countdown);
        return;
    }
    if (MEM_BU(record, panel::substate) == 1) {
        count_down(rdram, ctx, record);
    }
}

RECOMP_FUNC void panel_game_over(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t record = arg0(ctx);
    uint8_t own = own_bit(rdram, record);
    if (MEM_BU(record, panel::substate) == 0) {
        MEM_BU(record, panel::substate) = 1;
        MEM_H(record, panel::count) = game_over_frames;
        set_display(rdram, record, display_game_over);
        MEM_BU(config::joined, 0) = (uint8_t)(MEM_BU(config::joined, 0) & ~own);
        MEM_BU(config::playing, 0) = (uint8_t)(MEM_BU(config::playing, 0) & ~own);
        return;
    }
    if (MEM_BU(record, panel::substate) != 1) {
        return;
    }
    MEM_H(record, panel::count) = (int16_t)(MEM_H(record, panel::count) - 1);
    if (MEM_H(record, panel::count) != 0) {
        return;
    }
    if (((MEM_BU(players_hold, 0) | MEM_BU(panel_hold, 0)) & own) != 0) {
        // Held by a transition: the panel starts over once it is let go.
        MEM_BU(record, panel::saved_display) = display_wait;
        MEM_BU(record, panel::saved_state) = panel_state_start;
        enter_keeping_step(rdram, record, panel_state_held);
    } else {
        enter(rdram, record, panel_state_start);
        MEM_BU(record, panel::rejoined) = 0;
    }
}

RECOMP_FUNC void panel_no_credit(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    if (common_checks(rdram, ctx, record, false)) {
        return;
    }
    if (MEM_BU(banner_off, 0) != 0) {
        enter(rdram, record, panel_state_play_versus);
    } else if (MEM_BU(menu_mode_flag, 0) == 1) {
        enter_remembering(rdram, record, panel_state_mode_held);
    } else if (MEM_BU(config::options_applied, 0) == 1) {
        set_display(rdram, record, display_free_play);
        enter(rdram, record, panel_state_ready);
    } else {
        set_display(rdram, record, display_credit);
        if (enough_credit(rdram, ctx, record)) {
            enter(rdram, record, panel_state_ready);
        }
    }
}

RECOMP_FUNC void panel_ready(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    if (common_checks(rdram, ctx, record, false)) {
        return;
    }
    if (MEM_BU(banner_off, 0) != 0) {
        enter(rdram, record, panel_state_play_versus);
        return;
    }
    if (MEM_BU(menu_mode_flag, 0) == 1) {
        MEM_BU(record, panel::saved_state) = MEM_BU(record, panel::state);
        MEM_BU(record, panel::saved_display) = MEM_BU(record, panel::display);
        enter(rdram, record, panel_state_mode_held);
        return;
    }
    if (!enough_credit(rdram, ctx, record)) {
        enter(rdram, record, panel_state_no_credit);
        return;
    }
    uint32_t pressed = call_for_result(start_pressed, rdram, ctx);
    uint8_t own = own_bit(rdram, record);
    if ((pressed & own) == 0) {
        return;
    }
    join_with_start(rdram, ctx, pressed);
    pay(rdram, ctx, record, MEM_BU(config::two_credit_start, 0) == 1 ? 2 : 1);
    enter(rdram, record, panel_state_start);
    set_bits(rdram, config::joined, own);
    set_bits(rdram, config::playing, own);
}

RECOMP_FUNC void panel_wait_end(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t record = arg0(ctx);
    set_display(rdram, record, display_wait);
    if (MEM_BU(flow_end_hold, 0) == 0) {
        enter(rdram, record, panel_state_game_over);
    }
}

RECOMP_FUNC void panel_to_wait_end(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t record = arg0(ctx);
    MEM_BU(record, panel::state) = panel_state_wait_end;
    MEM_BU(record, panel::substate) = wait_end_substate;
}

RECOMP_FUNC void panel_wait_other(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t record = arg0(ctx);
    set_display(rdram, record, display_other_plays);
    if (!has_bit(rdram, config::playing, other_bit(rdram, record))) {
        enter(rdram, record, panel_state_no_credit);
        if (MEM_BU(banner_off, 0) != 0) {
            enter(rdram, record, panel_state_play_versus);
        }
    }
}

RECOMP_FUNC void panel_held(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t record = arg0(ctx);
    set_display(rdram, record, display_wait);
    uint8_t own = own_bit(rdram, record);
    bool held_in_continue = MEM_BU(record, panel::saved_state) == panel_state_continue;
    if (held_in_continue && MEM_BU(record, panel::continue_flag) == 1 &&
        (MEM_BU(screen_id, 0) == screen_after_continue || !has_bit(rdram, config::joined, own))) {
        enter(rdram, record, panel_state_game_over);
        return;
    }
    if (MEM_BU(panel_player_fixed, 0) != 0 && held_in_continue) {
        enter(rdram, record, panel_state_game_over);
        return;
    }
    if (((MEM_BU(players_hold, 0) | MEM_BU(panel_hold, 0)) & own) == 0) {
        enter_keeping_step(rdram, record, MEM_BU(record, panel::saved_state));
        set_display(rdram, record, MEM_BU(record, panel::saved_display));
    }
}

RECOMP_FUNC void panel_mode_held(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t record = arg0(ctx);
    set_display(rdram, record, display_wait);
    if (MEM_BU(menu_mode_flag, 0) != 1) {
        enter(rdram, record, MEM_BU(record, panel::saved_state));
        set_display(rdram, record, MEM_BU(record, panel::saved_display));
    }
}

RECOMP_FUNC void panel_wait_continue_screen(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t record = arg0(ctx);
    set_display(rdram, record, display_wait);
    if (MEM_BU(screen_id, 0) == screen_continue) {
        // The step is kept, so the countdown begins at its first step.
        enter_keeping_step(rdram, record, panel_state_continue);
    }
}

RECOMP_FUNC void panel_credit_index(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    set_result(ctx, MEM_BU(rules::coin_slot_mode, 0) == 1 ? MEM_BU(record, panel::side) : 0);
}

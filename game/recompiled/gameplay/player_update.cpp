// The per-frame step of a player: housekeeping, computer control, auto-repeat
// and the timed speed-up, then the handler of the player's state; the state
// handlers of round start, entry delay, top-out, pressure and rising rows; the
// danger effects, rumble requests and the computer's adaptive level.
#include "gameplay/player_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;

namespace {

// Match-flow and option bytes.
constexpr uint32_t match_freeze = 0x801D7B7F;
constexpr uint32_t scene_exit = 0x801D7B83;
constexpr uint32_t input_pause = 0x801D7B7D;
constexpr uint32_t clock_frames = 0x801D7B80;
constexpr uint32_t screen_phase = 0x801D7B71;
constexpr uint32_t screen_sub_phase = 0x801D7B72;
constexpr uint32_t round_counter = 0x801D7B97;
constexpr uint32_t computer_table_index = 0x801D7B9A;
constexpr uint32_t match_option = 0x801D2074;
constexpr uint32_t computer_table_option = 0x801D2076;
constexpr uint32_t round_wins_needed = 0x801D2077;
constexpr uint32_t rumble_enable_mask = 0x801D2071;
constexpr uint32_t rumble_frames = 0x801D2088;
constexpr uint32_t no_rumble_a = 0x801D2081;
constexpr uint32_t no_rumble_b = 0x801D7B89;
constexpr uint32_t no_rumble_c = 0x801D7B9C;
constexpr uint32_t story_match = 0x801D7B98;
constexpr uint32_t story_computer_level = 0x801D7B9E;
constexpr uint32_t computer_table_choice = 0x801D7BAA;
constexpr uint32_t winner_record_a = 0x801D7BB4;
constexpr uint32_t winner_record_b = 0x801D7BBC;

// Tables of the game image.
constexpr uint32_t state_handlers = 0x80081554;
constexpr uint32_t computer_tables[3] = {0x80081574, 0x80081590, 0x800815AC};
constexpr uint32_t soft_drop_patterns = 0x8007C0D4;
constexpr uint32_t speed_level_caps = 0x8007C60C;
constexpr uint32_t level_thresholds = 0x8007C064;
constexpr uint32_t level_caps = 0x8007C086;
constexpr uint32_t level_floors = 0x8007C093;
constexpr uint32_t level_bonuses = 0x8007C0BC;
constexpr uint32_t level_speed_limits = 0x8007C1F4;

constexpr uint32_t sound_top_out = 13;
constexpr uint32_t sound_pressure_meter = 16;
constexpr uint32_t sound_meter_step = 18;
constexpr uint32_t sound_pressure = 38;
constexpr uint32_t sound_danger = 40;
constexpr uint32_t sound_rising_row = 42;
constexpr uint32_t sound_critical = 53;
constexpr uint32_t sound_calm = 54;

constexpr uint32_t event_loss = 6;
constexpr uint32_t event_win = 5;

constexpr int8_t state_control = 1;
constexpr int8_t state_after_lock = 2;
constexpr int8_t state_lost = 3;
constexpr int8_t state_idle = 5;
constexpr int32_t max_computer_level = 8;
constexpr uint8_t grey_cell = 8;
constexpr uint8_t garbage_cell = 16;

uint16_t pressed(const uint8_t* rdram, uint32_t p) {
    return MEM_HU(MEM_WU(p, PLAYER(pad_pressed)), 0);
}

uint16_t held(const uint8_t* rdram, uint32_t p) {
    return MEM_HU(MEM_WU(p, PLAYER(pad_held)), 0);
}

uint32_t opponent_of(const uint8_t* rdram, uint32_t p) {
    return MEM_WU(p, PLAYER(opponent));
}

uint16_t frame_count(const uint8_t* rdram) {
    return MEM_HU(frame_counter, 0);
}

void enter_state(uint8_t* rdram, uint32_t p, int8_t state) {
    MEM_B(p, PLAYER(state)) = state;
    MEM_BU(p, PLAYER(sub_state)) = 0;
    MEM_BU(p, PLAYER(sub_state_aux)) = 0;
}

uint32_t computer_table(const uint8_t* rdram, uint32_t p) {
    if (MEM_BU(match_option, 0) == 0) {
        return computer_tables[0];
    }
    if (MEM_BU(opponent_of(rdram, p), PLAYER(opponent_mode)) == 2) {
        return computer_tables[1];
    }
    if (MEM_BU(computer_table_option, 0) == 0) {
        return computer_tables[2];
    }
    return MEM_BU(computer_table_choice, 0) == 0 ? computer_tables[0] : computer_tables[1];
}

void computer_control(uint8_t* rdram, recomp_context* ctx, uint32_t p) {
    uint32_t pressed_at = MEM_WU(p, PLAYER(pad_pressed));
    uint32_t held_at = MEM_WU(p, PLAYER(pad_held));
    if (MEM_BU(play_mode, 0) != special_play_mode) {
        MEM_HU(pressed_at, 0) = 0;
        MEM_HU(held_at, 0) = 0;
        call_routine(computer_level_adjust, rdram, ctx, opponent_of(rdram, p));
    }
    uint32_t routine = MEM_WU(computer_table(rdram, p) + 4 * MEM_BU(computer_table_index, 0), 0);
    ctx->r4 = reg32(p);
    LOOKUP_FUNC(routine)(rdram, ctx);
    int32_t level = MEM_B(p, PLAYER(computer_level));
    if (MEM_BU(soft_drop_patterns + (uint32_t)(level * 32) + (frame_count(rdram) & 31u), 0) == 0) {
        // Down alone is held back on these frames, which paces a computer's soft drop.
        if (MEM_HU(pressed_at, 0) == button_down) {
            MEM_HU(pressed_at, 0) = 0;
        }
        if (MEM_HU(held_at, 0) == button_down) {
            MEM_HU(held_at, 0) = 0;
        }
    }
}

// One speed level every 20 seconds from the third minute on, for people only.
void timed_speed_up(uint8_t* rdram, recomp_context* ctx, uint32_t p) {
    int32_t t = MEM_BU(clock_minutes, 0) * 60 + MEM_BU(clock_seconds, 0);
    if (t / 60 <= 2 || t % 20 != 0 || MEM_BU(clock_frames, 0) != 0) {
        return;
    }
    uint32_t speed_set = MEM_BU(p, PLAYER(speed_set));
    call_routine(player_speed_level, rdram, ctx, p);
    if ((int32_t)ctx->r2 < MEM_B(speed_level_caps + speed_set, 0)) {
        MEM_HU(p, PLAYER(piece_count)) += (uint16_t)MEM_B(pieces_per_level + speed_set, 0);
    }
}

} // namespace

RECOMP_FUNC void player_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    if (MEM_B(p, PLAYER(flicker)) != 0) {
        MEM_B(p, PLAYER(flicker)) -= 1;
    }
    if (MEM_BU(scene_exit, 0) != 0 || MEM_BU(match_freeze, 0) != 0) {
        return;
    }
    if (is_computer(rdram, p) && MEM_BU(p, PLAYER(in_play)) == 1) {
        computer_control(rdram, ctx, p);
    }
    int8_t type = MEM_B(p, PLAYER(player_type));
    if (type != 2) {
        call_routine(player_danger_pulse, rdram, ctx, p);
    }
    if (MEM_BU(input_pause, 0) != 0) {
        return;
    }
    if ((held(rdram, p) & (button_left | button_right)) != 0) {
        int32_t count = MEM_W(p, PLAYER(repeat_count)) + 1;
        MEM_W(p, PLAYER(repeat_count)) = count;
        MEM_WU(move_pad, 0) = count > 9 ? MEM_WU(p, PLAYER(pad_held)) : MEM_WU(p, PLAYER(pad_pressed));
    } else {
        MEM_W(p, PLAYER(repeat_count)) = 0;
        MEM_WU(move_pad, 0) = MEM_WU(p, PLAYER(pad_pressed));
    }
    uint32_t opponent = opponent_of(rdram, p);
    if (type != 2 && MEM_B(opponent, PLAYER(state)) == state_lost) {
        return;
    }
    uint16_t now = pressed(rdram, p);
    if ((now & 0x000F) != 0) {
        MEM_BU(p, PLAYER(c_toggle)) = MEM_BU(p, PLAYER(c_toggle)) == 0;
    }
    if (!is_computer(rdram, p) && type == 2 && (now & 0xC000) == 0xC000) {
        MEM_BU(opponent, PLAYER(show_next)) = MEM_BU(opponent, PLAYER(show_next)) == 0;
        MEM_BU(p, PLAYER(ab_toggle)) = MEM_BU(p, PLAYER(ab_toggle)) == 0;
    }
    call_routine(player_danger_sound, rdram, ctx, p);
    if (!is_computer(rdram, p)) {
        timed_speed_up(rdram, ctx, p);
    }
    int32_t state = MEM_B(p, PLAYER(state));
    ctx->r4 = reg32(p);
    LOOKUP_FUNC(MEM_WU(state_handlers + (uint32_t)(state * 4), 0))(rdram, ctx);
}

RECOMP_FUNC void player_state_start(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t p = arg0(ctx);
    if (MEM_BU(p, PLAYER(sub_state)) == 0) {
        call_routine(player_init, rdram, ctx, p);
        if (MEM_B(p, PLAYER(player_type)) == 2 && is_computer(rdram, p)) {
            MEM_B(p, PLAYER(state)) = state_idle;
            call_routine(field_fill, rdram, ctx, p, grey_cell);
            MEM_BU(p, PLAYER(show_next)) = 1;
        }
        return;
    }
    if (MEM_BU(screen_phase, 0) != 4) {
        return;
    }
    if (MEM_BU(play_mode, 0) != special_play_mode) {
        MEM_BU(p, PLAYER(show_next)) = 1;
        MEM_BU(p, PLAYER(piece_visible)) = 1;
    }
    enter_state(rdram, p, state_control);
    MEM_BU(p, PLAYER(in_play)) = 1;
}

RECOMP_FUNC void player_state_entry_delay(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t p = arg0(ctx);
    switch (MEM_BU(p, PLAYER(sub_state))) {
    case 0:
        MEM_BU(p, PLAYER(sub_state)) = 1;
        MEM_W(p, PLAYER(delay)) = 30;
        break;
    case 1: {
        int32_t delay = MEM_W(p, PLAYER(delay)) - ((held(rdram, p) & button_down) != 0 ? 2 : 1);
        MEM_W(p, PLAYER(delay)) = delay;
        if (delay <= 0) {
            MEM_B(p, PLAYER(state)) = state_control;
            MEM_BU(p, PLAYER(sub_state)) = 0;
            call_routine(piece_spawn, rdram, ctx, p);
        }
        break;
    }
    default:
        break;
    }
}

ZBC_EMPTY_ROUTINE(player_state_idle)
ZBC_EMPTY_ROUTINE(gameplay_stub_a)
ZBC_EMPTY_ROUTINE(gameplay_stub_b)

namespace {

void top_out_begin(uint8_t* rdram, recomp_context* ctx, uint32_t p) {
    uint32_t opponent = opponent_of(rdram, p);
    uint32_t side = side_of(rdram, p);
    MEM_W(p, PLAYER(work)) = visible_rows;
    MEM_BU(p, PLAYER(sub_state)) = 1;
    MEM_B(p, PLAYER(shake)) = 0;
    MEM_B(opponent, PLAYER(shake)) = 0;
    play_sound(rdram, ctx, sound_top_out, side_of(rdram, opponent));
    play_sound(rdram, ctx, sound_calm, side);
    play_sound(rdram, ctx, sound_calm, side_of(rdram, opponent));
    MEM_BU(p, PLAYER(combo)) = 0;
    MEM_BU(opponent, PLAYER(combo)) = 0;
    set_character_reaction(rdram, p, 9);
    post_event(rdram, ctx, p, event_loss);
    if (MEM_B(p, PLAYER(player_type)) != 2) {
        if (MEM_BU(match_option, 0) == 1) {
            ctx->r4 = reg32(p);
            fx_spawn_pair(rdram, ctx);
        }
        set_character_reaction(rdram, opponent, 10);
        post_event(rdram, ctx, opponent, event_win);
    }
}

// One visible row per frame turns grey, from the floor row up.
void top_out_colour(uint8_t* rdram, uint32_t p) {
    uint32_t field = field_of(rdram, p);
    int32_t row = MEM_W(p, PLAYER(work));
    for (int32_t k = 0; k < playable_columns; k++) {
        uint32_t cell = field + (uint32_t)visible_offset(row, k);
        if (MEM_BU(cell, 0) != 0) {
            MEM_BU(cell, 0) = grey_cell;
        }
    }
    row -= 1;
    MEM_W(p, PLAYER(work)) = row;
    if (row >= 0) {
        return;
    }
    MEM_BU(rumble_frames, 0) = 3;
    MEM_BU(rumble_frames + 1, 0) = 3;
    if (MEM_BU(play_mode, 0) == special_play_mode) {
        MEM_BU(p, PLAYER(sub_state)) = 2;
        return;
    }
    uint32_t opponent = opponent_of(rdram, p);
    MEM_BU(p, PLAYER(in_play)) = 255;
    bool both_type2_people = MEM_B(p, PLAYER(player_type)) == 2 && MEM_B(opponent, PLAYER(player_type)) == 2 &&
                             !is_computer(rdram, p) && !is_computer(rdram, opponent);
    MEM_BU(p, PLAYER(sub_state)) = both_type2_people && MEM_B(opponent, PLAYER(state)) != state_lost ? 4 : 3;
}

void set_winner(uint8_t* rdram, uint32_t loser, uint32_t winner) {
    MEM_WU(winner_record_a, 0) = winner;
    MEM_WU(winner_record_b, 0) = winner;
    MEM_BU(loser, PLAYER(win_streak)) = 0;
    if (MEM_BU(no_rumble_a, 0) != 0 || MEM_BU(no_rumble_b, 0) != 0 || MEM_BU(no_rumble_c, 0) != 0) {
        MEM_BU(rumble_enable_mask, 0) = 0;
    } else {
        MEM_BU(rumble_enable_mask, 0) &= (uint8_t)(side_of(rdram, winner) + 1);
    }
}

void increment_to_99(uint8_t* rdram, uint32_t address) {
    if (MEM_BU(address, 0) < 99) {
        MEM_BU(address, 0) += 1;
    }
}

void round_result(uint8_t* rdram, recomp_context* ctx, uint32_t loser) {
    uint32_t winner = opponent_of(rdram, loser);
    if (is_computer(rdram, loser)) {
        MEM_BU(match_freeze, 0) = 1;
        MEM_BU(screen_phase, 0) = 5;
        MEM_BU(screen_sub_phase, 0) = 0;
        set_winner(rdram, loser, winner);
        return;
    }
    MEM_BU(match_freeze, 0) = 0x81;
    if (is_computer(rdram, winner)) {
        MEM_BU(screen_phase, 0) = 5;
        MEM_BU(screen_sub_phase, 0) = 8;
        if (MEM_BU(story_match, 0) == 1) {
            play_time_add(rdram, ctx);
        }
        set_winner(rdram, loser, winner);
        return;
    }
    MEM_BU(winner, PLAYER(round_wins)) += 1;
    if (MEM_BU(round_wins_needed, 0) > MEM_BU(winner, PLAYER(round_wins))) {
        MEM_BU(screen_phase, 0) = 9;
        MEM_BU(screen_sub_phase, 0) = 0;
        MEM_BU(round_counter, 0) += 1;
        return;
    }
    MEM_BU(screen_phase, 0) = 5;
    MEM_BU(screen_sub_phase, 0) = 8;
    set_winner(rdram, loser, winner);
    increment_to_99(rdram, winner + PLAYER(win_streak));
    increment_to_99(rdram, winner + PLAYER(match_wins));
}

} // namespace

RECOMP_FUNC void player_state_lost(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    switch (MEM_BU(p, PLAYER(sub_state))) {
    case 0:
        top_out_begin(rdram, ctx, p);
        top_out_colour(rdram, p);
        break;
    case 1:
        top_out_colour(rdram, p);
        break;
    case 3:
        round_result(rdram, ctx, p);
        break;
    case 4:
        if (MEM_B(opponent_of(rdram, p), PLAYER(state)) == state_lost) {
            MEM_BU(p, PLAYER(sub_state)) = 3;
        }
        break;
    default:
        break;
    }
}

namespace {

void drain_meter(uint8_t* rdram, uint32_t p) {
    uint8_t meter = MEM_BU(p, PLAYER(meter));
    MEM_BU(p, PLAYER(meter)) = meter < 2 ? 0 : (uint8_t)(meter - 2);
    MEM_B(p, PLAYER(shake)) = (frame_count(rdram) & 2) != 0 ? -4 : 0;
}

// Moves the first hole found under a cell one row up through its column;
// true when a column moved.
bool collapse_one_hole(uint8_t* rdram, uint32_t field) {
    for (int32_t k = 0; k < playable_columns; k++) {
        bool above_filled = false;
        for (int32_t v = 0; v < visible_rows; v++) {
            uint8_t value = MEM_BU(field, visible_offset(v, k));
            if (value != 0) {
                above_filled = true;
                continue;
            }
            if (!above_filled) {
                continue;
            }
            int32_t column = first_playable_column + k;
            for (int32_t r = v + hidden_rows; r > hidden_rows - 1; r--) {
                MEM_BU(field, field_offset(r, column)) = MEM_BU(field, field_offset(r - 1, column));
            }
            return true;
        }
    }
    return false;
}

// The column whose top cell is lowest (the floor counting), the last on ties.
int32_t shortest_column(const uint8_t* rdram, uint32_t field) {
    int32_t best = 0;
    int32_t best_row = -1;
    for (int32_t k = 0; k < playable_columns; k++) {
        int32_t v = 0;
        while (v < visible_rows && MEM_BU(field, visible_offset(v, k)) == 0) {
            v++;
        }
        if (v >= best_row) {
            best_row = v;
            best = k;
        }
    }
    return best;
}

} // namespace

RECOMP_FUNC void player_state_pressure(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    uint32_t field = field_of(rdram, p);
    uint8_t sub_state = MEM_BU(p, PLAYER(sub_state));
    switch (sub_state) {
    case 0:
        MEM_BU(p, PLAYER(sub_state)) = 1;
        if (MEM_BU(p, PLAYER(level_base_next)) != 0) {
            MEM_B(p, PLAYER(level_base)) = (int8_t)MEM_BU(p, PLAYER(level_base_next));
            MEM_BU(p, PLAYER(level_base_next)) -= 1;
        }
        set_character_reaction(rdram, p, 11);
        play_sound(rdram, ctx, sound_pressure, side_of(rdram, p));
        for (int32_t r = 0; r < hidden_rows; r++) {
            for (int32_t k = 0; k < playable_columns; k++) {
                MEM_BU(field, field_offset(r, first_playable_column + k)) = 0;
            }
        }
        break;
    case 1: {
        bool moved = collapse_one_hole(rdram, field);
        if (moved) {
            MEM_BU(p, PLAYER(sub_state)) = 2;
            MEM_W(p, PLAYER(delay)) = 3;
        }
        drain_meter(rdram, p);
        if (!moved && MEM_BU(p, PLAYER(meter)) == 0) {
            MEM_BU(p, PLAYER(sub_state)) = 3;
            MEM_B(p, PLAYER(shake)) = 0;
        }
        break;
    }
    case 2:
        MEM_W(p, PLAYER(delay)) -= 1;
        if (MEM_W(p, PLAYER(delay)) == 0) {
            MEM_BU(p, PLAYER(sub_state)) = 1;
        }
        drain_meter(rdram, p);
        break;
    case 3: {
        int32_t column = shortest_column(rdram, field);
        MEM_W(p, PLAYER(work)) = column;
        MEM_BU(p, PLAYER(sub_state)) = 4;
        MEM_BU(field, visible_offset(0, column)) = 0;
        break;
    }
    case 4: {
        int32_t column = MEM_W(p, PLAYER(work));
        for (int32_t v = visible_rows - 1; v >= 1; v--) {
            MEM_BU(field, visible_offset(v, column)) = MEM_BU(field, visible_offset(v - 1, column));
        }
        if (MEM_BU(field, visible_offset(visible_rows - 1, column)) == 0) {
            MEM_BU(p, PLAYER(sub_state)) = 5;
        }
        break;
    }
    case 5: {
        MEM_BU(p, PLAYER(clear_flash)) = 0;
        MEM_BU(p, PLAYER(sub_state)) = 6;
        fx_obj_alloc(rdram, ctx);
        uint32_t object = (uint32_t)ctx->r2;
        if (object != 0) {
            MEM_BU(object, 0) = 1;
            MEM_BU(object, 1) = 0;
            MEM_BU(object, 5) = 0;
            MEM_WU(object, 0x18) = side_of(rdram, p);
            MEM_BU(p, PLAYER(effect_step)) = 1;
        }
        break;
    }
    case 6:
        if (MEM_BU(p, PLAYER(effect_step)) == 41) {
            MEM_BU(p, PLAYER(sub_state)) = 7;
        }
        break;
    case 7:
        MEM_BU(p, PLAYER(sub_state)) = 8;
        play_sound(rdram, ctx, sound_pressure_meter, side_of(rdram, p));
        break;
    case 8:
        if (MEM_BU(p, PLAYER(effect_step)) == 101) {
            MEM_BU(p, PLAYER(sub_state)) = 9;
            recomp::guest_write_f32(rdram, p + PLAYER(meter_scale), 1.0f);
            uint32_t row = meter_thresholds + MEM_BU(p, PLAYER(speed_set)) * 11u + MEM_BU(p, PLAYER(meter_step));
            if (MEM_BU(row, 0) < MEM_BU(row, 1)) {
                MEM_BU(p, PLAYER(meter_step)) += 1;
                play_sound(rdram, ctx, sound_meter_step, side_of(rdram, p));
            }
        }
        break;
    case 9:
        if (MEM_BU(p, PLAYER(meter_limit)) == meter_threshold(rdram, p)) {
            if (MEM_HU(p, PLAYER(piece_count)) < 40) {
                MEM_HU(p, PLAYER(piece_count)) = 40;
            }
            enter_state(rdram, p, state_after_lock);
            MEM_W(p, PLAYER(last_clear)) = 0;
            MEM_BU(forced_kind_zero_count, 0) = 5;
        } else {
            MEM_BU(p, PLAYER(meter_limit)) += 1;
        }
        break;
    default:
        break;
    }
}

RECOMP_FUNC void player_state_rising_rows(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    uint32_t field = field_of(rdram, p);
    switch (MEM_BU(p, PLAYER(sub_state))) {
    case 0:
        MEM_BU(p, PLAYER(sub_state)) = 1;
        break;
    case 1: {
        // A field without any hole keeps its hole in the first playable column.
        int32_t hole = first_playable_column;
        for (int32_t r = 1; r < playable_rows; r++) {
            for (int32_t c = first_playable_column; c < first_playable_column + playable_columns; c++) {
                uint8_t value = MEM_BU(field, field_offset(r, c));
                if (value == 0) {
                    hole = c;
                }
                MEM_BU(field, field_offset(r - 1, c)) = value;
            }
        }
        for (int32_t c = first_playable_column; c < first_playable_column + playable_columns; c++) {
            MEM_BU(field, field_offset(playable_rows - 1, c)) = c == hole ? 0 : garbage_cell;
        }
        play_sound(rdram, ctx, sound_rising_row, side_of(rdram, p));
        MEM_BU(p, PLAYER(rows_to_rise)) -= 1;
        if (MEM_BU(p, PLAYER(rows_to_rise)) != 0) {
            MEM_W(p, PLAYER(work)) = 5;
            MEM_BU(p, PLAYER(sub_state)) = 2;
        } else {
            MEM_B(p, PLAYER(state)) = state_control;
            MEM_BU(p, PLAYER(sub_state)) = 0;
            MEM_BU(p, PLAYER(piece_visible)) = 1;
            call_routine(player_danger_check, rdram, ctx, p);
            call_routine(piece_spawn_check, rdram, ctx, p);
        }
        break;
    }
    case 2:
        MEM_W(p, PLAYER(work)) -= 1;
        if (MEM_W(p, PLAYER(work)) == 0) {
            MEM_BU(p, PLAYER(sub_state)) = 1;
        }
        break;
    default:
        break;
    }
}

RECOMP_FUNC void player_danger_pulse(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    int32_t threshold = meter_threshold(rdram, p);
    int32_t pulse = MEM_BU(p, PLAYER(danger_pulse));
    if (MEM_BU(p, PLAYER(meter)) < threshold - 6) {
        pulse = 128;
    } else if ((frame_count(rdram) & 0x20) != 0) {
        pulse = pulse + 5 > 208 ? 208 : pulse + 5;
    } else {
        pulse = pulse - 5 < 48 ? 48 : pulse - 5;
    }
    MEM_BU(p, PLAYER(danger_pulse)) = (uint8_t)pulse;
}

RECOMP_FUNC void player_danger_sound(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t p = arg0(ctx);
    int8_t state = MEM_B(p, PLAYER(state));
    if ((frame_count(rdram) & 0x7F) != 0 || state == state_lost || state == state_idle) {
        return;
    }
    call_routine(field_min_clearance, rdram, ctx, p);
    int32_t clearance = (int32_t)ctx->r2;
    uint32_t side = side_of(rdram, p);
    if (clearance < 2) {
        if (MEM_BU(p, PLAYER(danger_level)) != 2) {
            MEM_BU(p, PLAYER(danger_level)) = 2;
            play_sound(rdram, ctx, sound_critical, side);
        }
        return;
    }
    uint8_t level = clearance < 6 ? 1 : 0;
    if (MEM_BU(p, PLAYER(danger_level)) != level) {
        MEM_BU(p, PLAYER(danger_level)) = level;
        play_sound(rdram, ctx, level == 1 ? sound_danger : sound_calm, side);
    }
}

RECOMP_FUNC void player_rumble(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    int32_t frames = (int32_t)arg1(ctx);
    if (MEM_BU(match_option, 0) == 0 || MEM_B(p, PLAYER(player_type)) == 2) {
        return;
    }
    uint32_t request = rumble_frames + side_of(rdram, p);
    int32_t length = (MEM_BU(request, 0) & 0x7F) + frames;
    MEM_BU(request, 0) = (uint8_t)(0x80 | (length > 120 ? 120 : length));
}

namespace {

constexpr int32_t counter_first = 0x86;
constexpr int32_t counter_sum = 0x92;
constexpr int32_t bonus_countdown = 0x94;

int32_t clamp_level(int32_t level) {
    return level > max_computer_level ? max_computer_level : (level < 0 ? 0 : level);
}

// The human's performance figure that moves the computer's level.
int32_t performance_sum(uint8_t* rdram, uint32_t human, uint32_t mode) {
    int32_t copies[6];
    for (int32_t i = 0; i < 6; i++) {
        copies[i] = MEM_H(human, counter_first + 2 * i);
    }
    MEM_H(human, counter_sum) = 0;
    int32_t sum = 0;
    if (mode > 3) {
        if (MEM_BU(clock_frames, 0) == 0) {
            MEM_H(human, perf_pieces) -= 1;
        }
        for (int32_t copy : copies) {
            sum += copy;
        }
    } else if (mode >= 1 && MEM_BU(clock_minutes, 0) == 0) {
        for (int32_t i = 0; i < 5; i++) {
            sum += copies[i] > 0 ? copies[i] : 0;
        }
        sum += copies[5] > 0 ? 10 * copies[5] : 0;
    }
    MEM_H(human, counter_sum) = (int16_t)sum;
    return sum;
}

} // namespace

RECOMP_FUNC void computer_level_adjust(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t human = arg0(ctx);
    uint32_t computer = opponent_of(rdram, human);
    if (MEM_BU(story_match, 0) == 1) {
        MEM_B(computer, PLAYER(computer_level)) = MEM_B(story_computer_level, 0);
        return;
    }
    uint32_t mode = MEM_BU(play_mode, 0);
    int32_t sum = performance_sum(rdram, human, mode);
    int32_t level = MEM_B(computer, PLAYER(computer_level));
    if ((MEM_WU(clock_frames, 0) & 0xFFFF00u) == 0x100) {
        level -= 4;
    }
    int32_t high = MEM_H(level_thresholds + (uint32_t)(4 * level), 0);
    int32_t low = MEM_H(level_thresholds + 2 + (uint32_t)(4 * level), 0);
    if (sum >= high || sum <= low) {
        level = sum >= high ? (level + 1 > max_computer_level ? max_computer_level : level + 1)
                            : (level - 1 < 0 ? 0 : level - 1);
        for (int32_t i = 0; i < 7; i++) {
            MEM_H(human, counter_first + 2 * i) = 0;
        }
    }
    if (mode <= 2) {
        int32_t cap = MEM_BU(level_caps + 2 * mode, 0);
        level = level > cap ? cap : level;
    }
    uint32_t minutes = MEM_BU(clock_minutes, 0);
    int32_t floor = MEM_BU(level_floors + 5 * mode + (minutes > 4 ? 4 : minutes), 0);
    level = level < floor ? floor : level;
    if (mode > 3 || minutes != 0) {
        int16_t countdown = MEM_H(human, bonus_countdown);
        MEM_H(human, bonus_countdown) = (int16_t)(countdown - 1);
        if (countdown <= 1) {
            uint32_t step = MEM_BU(human, PLAYER(level_step));
            MEM_H(human, bonus_countdown) = (int16_t)(60 * MEM_BU(level_bonuses + 1 + 2 * step, 0));
            uint8_t bonus = MEM_BU(level_bonuses + 2 * step, 0);
            MEM_BU(computer, PLAYER(level_bonus)) = bonus;
            level += bonus;
            MEM_BU(computer, PLAYER(boost_used)) = 0;
            if (step <= 9) {
                MEM_BU(human, PLAYER(level_step)) = (uint8_t)(step + 1);
            }
        }
    }
    call_routine(attack_queue_count_strong, rdram, ctx, computer);
    uint32_t strong = (uint32_t)ctx->r2;
    if (MEM_BU(computer, PLAYER(boost_used)) == 0 && strong > 2) {
        MEM_BU(computer, PLAYER(boost_used)) = 1;
        MEM_BU(computer, PLAYER(saved_level)) = (uint8_t)level;
        level = MEM_BU(level_caps + 2 * mode, 0);
    } else if (MEM_BU(computer, PLAYER(boost_used)) == 1 && strong == 0) {
        level = (int8_t)MEM_BU(computer, PLAYER(saved_level));
        MEM_BU(computer, PLAYER(boost_used)) = 0;
    }
    level = clamp_level(level);
    call_routine(fall_interval, rdram, ctx, computer);
    int32_t interval = (int32_t)ctx->r2;
    if (MEM_B(level_speed_limits + (uint32_t)level, 0) >= interval && level < max_computer_level) {
        level += 1;
    }
    if (mode == 1 && level > 2) {
        level = 2;
    }
    MEM_B(computer, PLAYER(computer_level)) = (int8_t)level;
    if (MEM_BU(match_option, 0) == 0) {
        MEM_B(player1_record, PLAYER(computer_level)) = 6;
        MEM_B(player2_record, PLAYER(computer_level)) = 8;
    }
}

// The game flow's text over every screen: the credit and start prompts, each
// side's panel text (countdown, game over, name entry, wins) and the status
// line. The texts are the game's strings and format strings; the overlay
// decides which one is drawn, with which numbers, where and when.
#include <algorithm>

#include "flow/flow_state.h"

using namespace zbc::game;
using namespace zbc::game::flow;

namespace {

// The game's strings.
namespace text {
constexpr uint32_t insert_coins_two = 0x800AC790, one_more_coin = 0x800AC7A0, two_credits_start = 0x800AC7B4;
constexpr uint32_t insert_coin = 0x800AC7D0, press_start = 0x800AC7DC, credit_few = 0x800AC7F8;
constexpr uint32_t one_coin_more = 0x800AC814, coins_more_format = 0x800AC834, press_start_short = 0x800AC858;
constexpr uint32_t player_label = 0x800AC890, computer_label = 0x800AC8A0, countdown_format = 0x800AC8B0;
constexpr uint32_t waiting = 0x800AC8C0, game_over_second = 0x800AC8CC, game_over = 0x800AC8D4;
constexpr uint32_t rank_line_1 = 0x800AC8E0, rank_line_2 = 0x800AC8E8, rank_format = 0x800AC8F0;
constexpr uint32_t win_format = 0x800AC8F8, wins_format = 0x800AC900, other_plays = 0x800AC90C;
constexpr uint32_t coins_format = 0x800AC944, coins_left_format = 0x800AC954;
constexpr uint32_t credit_line_1 = 0x800AC96C, two_credit_line_2 = 0x800AC974, one_more_line_1 = 0x800AC97C;
constexpr uint32_t one_more_line_2 = 0x800AC984, coins_line_2_format = 0x800AC98C;
constexpr uint32_t more_line_1_format = 0x800AC998, more_line_2 = 0x800AC9A0, free_join = 0x800AC9A8;
// Three-byte ordinal suffixes, one per rank up to the fourth.
constexpr uint32_t rank_suffixes = 0x8007C23C;
} // namespace text

constexpr uint32_t flow_palette = 2, name_palette = 0;
constexpr uint16_t phase_40 = 0x40, on_30 = 0x30, phase_80 = 0x80;
constexpr uint8_t highest_display_mode = 10;
constexpr uint8_t game_over_screen = 17;
constexpr uint32_t left_column = 24, right_column = 200, panel_row = 16, rank_row = 20;
constexpr uint32_t prompt_row = 136, second_row = 144, centre_x = 160;

// Two 64-byte text buffers in the routine's guest frame.
constexpr uint32_t frame_size = 0xA8, buffer_offset = 0x20, buffer_size = 0x40;

uint16_t frame_counter(uint8_t* rdram) {
    return MEM_HU(draw_frame_counter, 0);
}
bool in_phase(uint8_t* rdram, uint16_t bits) {
    return (frame_counter(rdram) & bits) != 0;
}

void draw(uint8_t* rdram, recomp_context* ctx, uint32_t string, int32_t x, int32_t y,
          uint32_t palette = flow_palette) {
    ctx->r4 = reg32(string);
    ctx->r5 = reg32((uint32_t)x);
    ctx->r6 = reg32((uint32_t)y);
    ctx->r7 = reg32(palette);
    text_draw_string(rdram, ctx);
}

// sprintf into a buffer with up to two numbers; v0 is the text's length.
uint32_t format(uint8_t* rdram, recomp_context* ctx, uint32_t buffer, uint32_t format_string, uint32_t a = 0,
                uint32_t b = 0) {
    return call_for_result(game_sprintf, rdram, ctx, buffer, format_string, a, b);
}

// Centred on x 160 in 8-pixel glyphs.
void draw_centred(uint8_t* rdram, recomp_context* ctx, uint32_t buffer, int32_t y) {
    uint32_t length = call_for_result(game_strlen, rdram, ctx, buffer);
    draw(rdram, ctx, buffer, (int32_t)(centre_x - 4 * length), y);
}

uint32_t player_of_side(uint32_t side) {
    return side == 0 ? player_1 : player_2;
}

uint32_t record_of_side(uint8_t* rdram, uint32_t side) {
    return credit_record(MEM_BU(rules::coin_slot_mode, 0) == 1 ? side : 0);
}

uint8_t credits_needed(uint8_t* rdram) {
    return MEM_BU(rules::two_credit_start, 0) != 0 ? 2 : 1;
}

// Whether the side plays as a person or the computer.
void draw_player_label(uint8_t* rdram, recomp_context* ctx, int32_t x, int32_t y, uint32_t side) {
    if (MEM_BU(config::playing, 0) == 0) {
        return;
    }
    if (MEM_B(player_of_side(side), player::player_type) == 0) {
        draw(rdram, ctx, text::player_label, x - 8, y);
    } else {
        draw(rdram, ctx, text::computer_label, x - 4, y);
    }
}

void draw_panel_mode(uint8_t* rdram, recomp_context* ctx, int32_t x, int32_t y, uint32_t record, uint8_t mode,
                     uint32_t buffer) {
    uint32_t side = MEM_BU(record, panel::side);
    switch (mode) {
    case display_credit:
        call_routine(panel_credit_text, rdram, ctx, (uint32_t)x, (uint32_t)y, side);
        if (MEM_BU(record_of_side(rdram, side), rules::record_credits) >= credits_needed(rdram)) {
            MEM_BU(record, panel::display) = display_ready;
        }
        break;
    case display_ready:
    case display_free_play:
        if (in_phase(rdram, phase_40)) {
            draw(rdram, ctx, text::press_start_short, x + 4, y);
        } else {
            draw_player_label(rdram, ctx, x, y, side);
        }
        break;
    case display_countdown:
        format(rdram, ctx, buffer, text::countdown_format, (uint32_t)(int32_t)MEM_H(record, panel::count));
        draw(rdram, ctx, buffer, x + 4, y);
        break;
    case display_game_over:
        if (MEM_BU(panel_text_alt, 0) != 0) {
            draw(rdram, ctx, text::waiting, x + 4, y);
        } else if (MEM_BU(screen_id, 0) == game_over_screen && in_phase(rdram, phase_40)) {
            draw(rdram, ctx, text::press_start_short, x + 4, y);
            draw(rdram, ctx, text::game_over_second, x + 20, y + 8);
        } else {
            draw(rdram, ctx, text::game_over, x + 12, y);
        }
        break;
    case display_wait:
        draw(rdram, ctx, text::waiting, x + 4, y);
        break;
    case display_name_entry: {
        int32_t column = side == 0 ? left_column : right_column;
        uint8_t rank = MEM_BU(record, panel::rank);
        uint32_t suffix = std::min<uint32_t>(rank, 3);
        if (!in_phase(rdram, phase_40)) {
            format(rdram, ctx, buffer, text::rank_format, rank + 1u, text::rank_suffixes + 3 * suffix);
            draw(rdram, ctx, buffer, column, rank_row, name_palette);
        } else {
            draw(rdram, ctx, text::rank_line_1, column, rank_row, name_palette);
            draw(rdram, ctx, text::rank_line_2, column, rank_row + 8, name_palette);
        }
        ctx->r4 = reg32(record + panel::name);
        ctx->r5 = reg32((uint32_t)(column + 48));
        ctx->r6 = reg32(rank_row);
        ctx->r7 = reg32(name_palette);
        text_draw_big(rdram, ctx);
        break;
    }
    case 7:
        if (in_phase(rdram, on_30)) {
            draw(rdram, ctx, text::waiting, x + 4, y);
        }
        break;
    case display_wins: {
        uint8_t wins = MEM_BU(player_of_side(side), player::wins_shown);
        if (wins != 0) {
            format(rdram, ctx, buffer, wins == 1 ? text::win_format : text::wins_format, wins);
            draw(rdram, ctx, buffer, x + 20, y);
        }
        break;
    }
    case display_other_plays:
        if (in_phase(rdram, on_30)) {
            draw(rdram, ctx, text::other_plays, x + 4, y);
        }
        break;
    default:
        break;
    }
}

void draw_two_lines(uint8_t* rdram, recomp_context* ctx, int32_t x, int32_t y, uint32_t first, uint32_t second) {
    draw(rdram, ctx, first, x + 16, y);
    draw(rdram, ctx, second, x + 16, y + 8);
}

} // namespace

RECOMP_FUNC void flow_text_overlay(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    if (MEM_BU(flow_text_off, 0) != 0) {
        return;
    }
    if (MEM_BU(rules::coin_slot_mode, 0) == 1) {
        call_routine(panel_text_draw, rdram, ctx, left_column, panel_row, panels[0]);
        call_routine(panel_text_draw, rdram, ctx, right_column, panel_row, panels[1]);
    } else {
        title_text_draw(rdram, ctx);
    }
    status_line_draw(rdram, ctx);
}

RECOMP_FUNC void title_text_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, frame_size);
    uint32_t buffer = frame.sp() + buffer_offset;
    bool two_credit = MEM_BU(rules::two_credit_start, 0) != 0;
    uint8_t per_batch = MEM_BU(rules::coins_per_batch, 0);
    uint8_t credits = MEM_BU(credit_record(0), rules::record_credits);
    uint8_t coins = MEM_BU(credit_record(0), rules::record_coins);
    switch (MEM_BU(rules::title_text, 0)) {
    case 0:
        if (!in_phase(rdram, on_30)) {
            break;
        }
        if (two_credit) {
            if (credits == 0) {
                draw(rdram, ctx, text::insert_coins_two, 104, prompt_row);
            } else {
                draw(rdram, ctx, text::one_more_coin, 88, prompt_row);
            }
            draw(rdram, ctx, text::two_credits_start, 56, second_row);
        } else if (per_batch == 1) {
            draw(rdram, ctx, text::insert_coin, 116, prompt_row);
        } else {
            call_routine(coin_text_format, rdram, ctx, coins, buffer);
            draw_centred(rdram, ctx, buffer, prompt_row);
        }
        break;
    case 1: {
        if (!in_phase(rdram, on_30)) {
            break;
        }
        uint8_t few = 2;
        if (two_credit) {
            draw(rdram, ctx, text::two_credits_start, 56, second_row);
            few = 4;
        }
        if (credits < few) {
            draw(rdram, ctx, text::credit_few, 60, prompt_row);
        } else {
            draw(rdram, ctx, text::press_start, 52, prompt_row);
        }
        if (per_batch == 1) {
            break;
        }
        int32_t left = (int8_t)(uint8_t)(per_batch - coins);
        if (left == 1) {
            draw(rdram, ctx, text::one_coin_more, 40, second_row);
        } else if (left >= 2 && left < per_batch) {
            format(rdram, ctx, buffer, text::coins_more_format, (uint32_t)left);
            draw_centred(rdram, ctx, buffer, second_row);
        }
        break;
    }
    case 2:
        if (in_phase(rdram, on_30)) {
            draw(rdram, ctx, text::press_start_short, 116, prompt_row);
        }
        break;
    case 8:
        call_routine(panel_text_draw, rdram, ctx, left_column, panel_row, panels[0]);
        call_routine(panel_text_draw, rdram, ctx, right_column, panel_row, panels[1]);
        break;
    default:
        break;
    }
}

RECOMP_FUNC void panel_text_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, frame_size);
    int32_t x = (int32_t)arg0(ctx), y = (int32_t)arg1(ctx);
    uint32_t record = arg2(ctx);
    uint8_t mode = MEM_BU(panel_wins_shown, 0) != 0 ? (uint8_t)display_wins : MEM_BU(record, panel::display);
    if (mode > highest_display_mode) {
        return;
    }
    draw_panel_mode(rdram, ctx, x, y, record, mode, frame.sp() + buffer_offset);
}

RECOMP_FUNC void panel_credit_text(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, frame_size);
    int32_t x = (int32_t)arg0(ctx), y = (int32_t)arg1(ctx);
    uint32_t side = arg2(ctx);
    uint32_t first = frame.sp() + buffer_offset, second = first + buffer_size;
    if (!in_phase(rdram, phase_40)) {
        draw_player_label(rdram, ctx, x, y, side);
        return;
    }
    uint32_t record = record_of_side(rdram, side);
    uint8_t per_batch = MEM_BU(rules::coins_per_batch, 0);
    bool free_join_shown = MEM_BU(config::switch_a, 0) != 0 && !in_phase(rdram, phase_80);
    if (MEM_BU(rules::two_credit_start, 0) == 1) {
        if (MEM_BU(record, rules::record_credits) == 0) {
            format(rdram, ctx, first, text::credit_line_1);
            format(rdram, ctx, second, text::two_credit_line_2);
        } else {
            format(rdram, ctx, first, text::one_more_line_1);
            format(rdram, ctx, second, text::one_more_line_2);
        }
        draw_two_lines(rdram, ctx, x, y, first, second);
        return;
    }
    if (MEM_BU(rules::two_credit_start, 0) != 0) {
        return;
    }
    if (per_batch == 1) {
        if (free_join_shown) {
            draw(rdram, ctx, text::free_join, x + 16, y);
        } else {
            draw(rdram, ctx, text::insert_coin, x, y);
        }
        return;
    }
    if (per_batch < 1) {
        return;
    }
    uint8_t coins = MEM_BU(record, rules::record_coins);
    if (coins == 0) {
        if (free_join_shown) {
            draw(rdram, ctx, text::free_join, x + 16, y);
            return;
        }
        format(rdram, ctx, first, text::credit_line_1);
        format(rdram, ctx, second, text::coins_line_2_format, per_batch);
    } else {
        int32_t left = (int32_t)per_batch - coins;
        if (left == 1) {
            format(rdram, ctx, first, text::one_more_line_1);
            format(rdram, ctx, second, text::one_more_line_2);
        } else {
            format(rdram, ctx, first, text::more_line_1_format, (uint32_t)left);
            format(rdram, ctx, second, text::more_line_2);
        }
    }
    draw_two_lines(rdram, ctx, x, y, first, second);
}

RECOMP_FUNC void coin_text_format(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t coins = arg0(ctx);
    uint32_t buffer = arg1(ctx);
    uint8_t per_batch = MEM_BU(rules::coins_per_batch, 0);
    if (coins == 0) {
        format(rdram, ctx, buffer, text::coins_format, per_batch);
        return;
    }
    int32_t left = (int32_t)per_batch - (int32_t)coins;
    if (left == 1) {
        format(rdram, ctx, buffer, text::one_more_coin);
    } else {
        format(rdram, ctx, buffer, text::coins_left_format, (uint32_t)left);
    }
}

// The game task that draws every frame: the match-family screen of the screen
// table with the wipe, fades, banner and clocks over it, or the other screen,
// or nothing; and the two match clocks.
#include <cstdio>

#include "match/match_state.h"
#include "oslayer/errors.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint32_t white_fade_flags = 0x8007F0D4;
constexpr uint32_t black_fade_flags = 0x8007F0E4;
constexpr uint32_t screen_table = 0x8007F0F4;
constexpr uint32_t badge_second_frames = 0x8007F13C;

// Badge-clock minutes 59 and hours 99 in the top half of the word at its minutes.
constexpr uint32_t badge_clock_cap = 0x3B630000;
constexpr uint8_t hours_cap = 99;

bool side_playing(uint8_t* rdram, uint32_t record) {
    return MEM_B(record, player::play_state) > 0;
}

bool side_plays_alone(uint8_t* rdram, uint32_t record) {
    return MEM_B(record, player::game_variant) == 2;
}

// Minutes and hours of a clock once its seconds have run over; both clocks
// stop at 99:59:59.
void carry_minutes(uint8_t* rdram, uint32_t minutes, uint32_t hours) {
    MEM_BU(minutes, 0) = (uint8_t)(MEM_BU(minutes, 0) + 1);
    if (MEM_BU(minutes, 0) == 60) {
        bool capped = MEM_BU(hours, 0) == hours_cap;
        MEM_BU(minutes, 0) = capped ? 59 : 0;
        if (!capped) {
            MEM_BU(hours, 0) = (uint8_t)(MEM_BU(hours, 0) + 1);
        }
    }
}

void tick_badge_clock(uint8_t* rdram) {
    uint32_t k = MEM_BU(badge_clock_minutes, 0) < 3 ? MEM_BU(badge_clock_minutes, 0) : 3;
    uint8_t frames = (uint8_t)(MEM_BU(badge_clock_frames, 0) + 1);
    MEM_BU(badge_clock_frames, 0) = frames;
    // An equality test: a count already past the table's value runs on
    // through 255 and round again.
    if ((int32_t)frames != MEM_W(badge_second_frames, 4 * k)) {
        return;
    }
    MEM_BU(badge_clock_frames, 0) = 0;
    MEM_BU(badge_clock_seconds, 0) = (uint8_t)(MEM_BU(badge_clock_seconds, 0) + 1);
    if (MEM_BU(badge_clock_seconds, 0) == 60) {
        MEM_BU(badge_clock_seconds, 0) = (MEM_WU(badge_clock_minutes, 0) & 0xFFFF0000u) == badge_clock_cap ? 59 : 0;
        carry_minutes(rdram, badge_clock_minutes, badge_clock_hours);
    }
}

void tick_match_clock(uint8_t* rdram) {
    MEM_BU(match_clock_frames, 0) = (uint8_t)(MEM_BU(match_clock_frames, 0) + 1);
    if (MEM_BU(match_clock_frames, 0) != 60) {
        return;
    }
    MEM_BU(match_clock_frames, 0) = 0;
    MEM_BU(match_clock_seconds, 0) = (uint8_t)(MEM_BU(match_clock_seconds, 0) + 1);
    if (MEM_BU(match_clock_seconds, 0) == 60) {
        bool capped = MEM_BU(match_clock_hours, 0) == hours_cap && MEM_BU(match_clock_minutes, 0) == 59;
        MEM_BU(match_clock_seconds, 0) = capped ? 59 : 0;
        carry_minutes(rdram, match_clock_minutes, match_clock_hours);
    }
}

} // namespace

void zbc::game::match::stray_pointer(uint32_t pointer, uint32_t read_from, const char* routine, const char* file,
                                     int line) {
    char text[128];
    std::snprintf(text, sizeof(text), "`%s`: guest pointer 0x%08X read from 0x%08X lies outside guest memory",
                  routine, pointer, read_from);
    oslayer::fatal_guest_data_error(text, pointer, file, line, routine);
}

RECOMP_FUNC void draw_task(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (;;) {
        MEM_HU(draw_frame_count, 0) = (uint16_t)(MEM_HU(draw_frame_count, 0) + 1);
        switch (MEM_B(draw_path, 0)) {
        case 1:
            screen_draw(rdram, ctx);
            empty_routine(rdram, ctx);
            flow_text_overlay(rdram, ctx);
            break;
        case 0:
            other_screen_draw(rdram, ctx);
            flow_text_overlay(rdram, ctx);
            empty_routine(rdram, ctx);
            break;
        default:
            break;
        }
        call_routine(task_yield, rdram, ctx, 1);
    }
}

RECOMP_FUNC void screen_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_table_entry(rdram, ctx, screen_table + 4 * (uint32_t)MEM_BU(screen_id, 0));
    wipe_draw(rdram, ctx);
    // The flags are read after the screen's routine, which may have changed
    // the screen. Neither table is bounded: screens 16 and 17 read the next
    // table's first bytes.
    if (MEM_B(white_fade_flags, MEM_BU(screen_id, 0)) != 0) {
        fade_white_draw(rdram, ctx);
    }
    if (MEM_B(black_fade_flags, MEM_BU(screen_id, 0)) != 0) {
        fade_black_draw(rdram, ctx);
    }
    screen_banner_draw(rdram, ctx);
    match_clocks_tick(rdram, ctx);
}

ZBC_EMPTY_ROUTINE(empty_routine)

RECOMP_FUNC void match_clocks_tick(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    if (MEM_BU(pause_flag, 0) != 0 || MEM_BU(match_stage, 0) == demo_stage) {
        return;
    }
    bool a = side_playing(rdram, player_1), b = side_playing(rdram, player_2);
    bool ma = side_plays_alone(rdram, player_1), mb = side_plays_alone(rdram, player_2);
    if (!((a && (b || ma)) || (mb && b))) {
        return;
    }
    tick_badge_clock(rdram);
    tick_match_clock(rdram);
}

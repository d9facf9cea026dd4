// Steps of the other-screen table that do their work in one call or over a
// few calls kept in sub_screen_id, and then move other_screen_id on.
#include "screens/screens_state.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t enter_wait_counter = 0x801D558C;
constexpr uint32_t player_1_variant = 0x801D25FA, player_2_variant = 0x801D7A4A;
constexpr uint8_t no_records_row = 255;
constexpr int16_t flags_reset_next_frames = 100, layers_next_frames = 1800;
constexpr uint32_t layers_music = 11;
constexpr uint16_t enter_wait_calls = 2;

void next_other_screen(uint8_t* rdram) {
    MEM_BU(other_screen_id, 0) = (uint8_t)(MEM_BU(other_screen_id, 0) + 1);
}

} // namespace

RECOMP_FUNC void screen_flags_reset(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_BU(records_mark, 0) = no_records_row;
    MEM_BU(game_active, 0) = 0;
    MEM_BU(menu_special_flag, 0) = 0;
    MEM_BU(player_2_variant, 0) = 0;
    MEM_BU(player_1_variant, 0) = 0;
    MEM_BU(sub_screen_id, 0) = 0;
    MEM_H(other_screen_timer, 0) = flags_reset_next_frames;
    next_other_screen(rdram);
}

RECOMP_FUNC void page_seq_screen(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    switch (MEM_B(sub_screen_id, 0)) {
    case 0:
        page_seq_start(rdram, ctx);
        MEM_BU(sub_screen_id, 0) = 1;
        page_seq_run(rdram, ctx);
        break;
    case 1:
        page_seq_run(rdram, ctx);
        break;
    default:
        break;
    }
}

// The set-up waits two calls after the first, so that it happens in the
// screen's fourth frame.
RECOMP_FUNC void layers_screen_enter(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    switch (MEM_B(sub_screen_id, 0)) {
    case 0:
        MEM_BU(sub_screen_id, 0) = 1;
        MEM_HU(enter_wait_counter, 0) = 0;
        break;
    case 1: {
        uint16_t counted = (uint16_t)(MEM_HU(enter_wait_counter, 0) + 1);
        MEM_HU(enter_wait_counter, 0) = counted;
        if (counted == enter_wait_calls) {
            MEM_BU(sub_screen_id, 0) = 2;
            MEM_HU(enter_wait_counter, 0) = 0;
        }
        break;
    }
    case 2:
        screen_layers_setup(rdram, ctx);
        call_routine(music_play, rdram, ctx, layers_music);
        MEM_BU(match_stage, 0) = 1;
        MEM_BU(player_choices, 0) = 0;
        MEM_W(screen_id, 0) = 0;
        MEM_BU(match_freeze, 0) = 0;
        MEM_H(other_screen_timer, 0) = layers_next_frames;
        MEM_BU(sub_screen_id, 0) = 0;
        next_other_screen(rdram);
        break;
    default:
        break;
    }
}

// The screens around the match: their addresses, the callees they reach, and
// a fixture that logs those callees in order.
#pragma once

#include <algorithm>

#include "match_fixture.h"

namespace zbc::test {

namespace screens {
// The screens.
constexpr uint32_t new_game_screen = 0x80007338, match_reset_screen = 0x80007674;
constexpr uint32_t countdown_screen = 0x800076EC;

// Callees.
constexpr uint32_t rom_dma_read = 0x80006D98, bg_object_from_template = 0x800177F4;
constexpr uint32_t bg_object_init = 0x80017760, bg_object_queue = 0x80017D38, s2d_bg_init = 0x80066D30;
constexpr uint32_t obj_sprite_from_template = 0x800178E0, obj_sprite_queue = 0x8001817C;
constexpr uint32_t objmtx_set_rotation = 0x80018514;
constexpr uint32_t wipe_step_fast = 0x8002CFB8, fade_black_step = 0x8002D0D4, fade_white_step = 0x8002D378;
constexpr uint32_t match_fx_reset = 0x8002EA40, match_bg_load = 0x8001C1F0, palette_scale = 0x8001D670;
constexpr uint32_t rom_load_compressed = 0x80053078;
constexpr uint32_t music_play = 0x800067C8, sound_play = 0x800064C0, sound_stop_effects = 0x80006708;
constexpr uint32_t music_fade_out_fast = 0x80006998;
constexpr uint32_t players_set_control = 0x80003A14, pad_latch = 0x80005074, play_time_sum = 0x80011288;
constexpr uint32_t game_sprintf = 0x80066CA0, game_rand = 0x8006CEB0;
constexpr uint32_t text_draw_big = 0x8004EC44, text_draw_big_alt = 0x8004F1A4, text_draw_string = 0x8004DAB8;

// State.
constexpr uint32_t match_counter = 0x801D7B84, countdown_digit = 0x801D7B8C, wipe_active = 0x801D7B8D;
constexpr uint32_t opened_wipe_state = 0x801D7B8E, flow_text_busy = 0x801D7B94, records_mark = 0x801D7BA0;
constexpr uint32_t series_restart = 0x801D7BA4, stage6_count = 0x800C3F38;
constexpr uint32_t join_flags = 0x801D2071, countdown_expired = 0x801D2084;
constexpr uint32_t records_page = 0x801D5587, rest_signal = 0x801D558C, landing_signal = 0x801D558E;
constexpr uint32_t match_bg = 0x801D89A0;
constexpr uint32_t layer(uint32_t n) { return 0x801D6AA0 + 112 * n; }

constexpr uint32_t half_bits = 0x3F000000, forty_percent_bits = 0x3ECCCCCD;
} // namespace screens

class ScreensTest : public MatchTest {
protected:
    CallLog log{rdram()};

    // Stand-ins for the common callees; wipe_step_fast reports `wipe_result`.
    void spy_common() {
        using namespace screens;
        log.spy(wipe_step_fast, "wipe", 1, [this](uint8_t*, recomp_context* ctx) { ctx->r2 = wipe_result; });
        log.spy(fade_white_step, "white", 1);
        log.spy(fade_black_step, "black", 1);
        log.spy(bg_object_queue, "bg_queue", 1);
        log.spy(bg_object_from_template, "bg_template", 2);
        log.spy(rom_dma_read, "dma", 3);
        log.spy(music_play, "music", 1);
        log.spy(match_bg_load, "match_bg_load");
        log.spy(palette_scale, "palette_scale", 2);
        log.spy(sound_stop_effects, "stop_effects");
        log.spy(music_fade_out_fast, "music_fade");
    }

    // Both players facing each other, each with pad halfwords of its own.
    void plant_players() {
        using namespace match;
        mem.set_u32(player_1 + 0xD0, player_2);
        mem.set_u32(player_2 + 0xD0, player_1);
        mem.set_u32(player_1 + 0xB4, 0x80382000);
        mem.set_u32(player_1 + 0xB8, 0x80382002);
        mem.set_u32(player_2 + 0xB4, 0x80382004);
        mem.set_u32(player_2 + 0xB8, 0x80382006);
        mem.fill(0x80382000, 8, 0);
    }

    uint32_t wipe_result = 0;
};

} // namespace zbc::test

// The match family's state at the game's addresses, the routines' addresses
// and fixtures that run them on plain guest memory or, for the draw task, in
// the game's real task system on the OS layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "display_list.h"
#include "game_fixture.h"
#include "guest_table.h"

namespace zbc::test {

namespace match {
// Routines of the match family.
constexpr uint32_t draw_task = 0x80006FB0, screen_draw = 0x8000705C, empty_routine = 0x800070F4;
constexpr uint32_t match_clocks_tick = 0x800070FC;
constexpr uint32_t other_screen_draw = 0x8002C568, other_screen_forward = 0x8002C93C;
constexpr uint32_t demo_match_screen = 0x8002C958, demo_match_close = 0x8002C9E4;
constexpr uint32_t demo_screen_start = 0x8002CA50, other_screen_sub_step = 0x8002CA98;
constexpr uint32_t demo_match_setup = 0x8002CAB4, demo_message_screen = 0x8002CC10;
constexpr uint32_t game_state_init = 0x8000B87C, players_set_level = 0x8000C1F4;
constexpr uint32_t match_new_game_reset = 0x8000BA44, handler_index_select = 0x8000C494;
constexpr uint32_t player_speed_reset = 0x8000C520;
constexpr uint32_t screen_copy_to_buffer = 0x8000BAC8, scene_records_clear = 0x8000BB3C;
constexpr uint32_t palette_load_rom = 0x8000C4EC, screen_darken = 0x8000C6A0, sprite_palette_set = 0x8000C704;
constexpr uint32_t scene_exit_check = 0x8000B80C, phase_idle = 0x8000A74C, phase_empty = 0x8000B6DC;
constexpr uint32_t human_buttons_held = 0x8000B840, stage_load_step = 0x8000A2FC;
constexpr uint32_t stage_actors_step = 0x8000A4A8, speed_compare_step = 0x8000A4EC;
constexpr uint32_t speed_ramp_phase = 0x8000A640, phase_wipe_to_screen5 = 0x8000B688;
constexpr uint32_t phase_wait_and_wipe = 0x8000B6E4;
constexpr uint32_t stage_choose = 0x8000BFD8, match_end_step = 0x8000B12C, play_time_add = 0x8000C554;

// Routines of other areas that are not built yet: the tests stand in for them.
constexpr uint32_t match_text_overlay = 0x80003AA8;
constexpr uint32_t options_apply = 0x8004D958;
constexpr uint32_t sound_stop_effects = 0x80006708, forwarded_screen = 0x8004A950;
// The message windows: window i's record and its state byte.
constexpr uint32_t msg_window_record(uint32_t i) { return 0x800DBD60 + 316 * i; }
constexpr uint32_t msg_window_state = 0x04, msg_window_glyph_buf = 0x10;
constexpr uint32_t sound_play_side = 0x8000637C, music_fade_out_fast = 0x80006998;

// Draw control and the screen and match block.
constexpr uint32_t draw_path = 0x801D5580, other_screen_id = 0x801D5581, sub_screen_id = 0x801D5582;
constexpr uint32_t demo_index = 0x801D5584, kept_level = 0x801D5586, other_screen_timer = 0x801D5588;
constexpr uint32_t screen_id = 0x801D7B70, screen_phase = 0x801D7B71, screen_step = 0x801D7B72;
constexpr uint32_t screen_countdown = 0x801D7B74, match_freeze = 0x801D7B7D, all_stages_cleared = 0x801D7B7E;
constexpr uint32_t match_outcome = 0x801D7B7F, scene_exit_flag = 0x801D7B83, match_stage = 0x801D7B85;
constexpr uint32_t stage_set = 0x801D7B86, match_variant = 0x801D7B87, match_mode_flag = 0x801D7B89;
constexpr uint32_t player_choices = 0x801D7B8B, pause_flag = 0x801D7B8F, stage_loading = 0x801D7B95;
constexpr uint32_t menu_special_flag = 0x801D7B98, handler_index = 0x801D7B9A, demo_match_flag = 0x801D7B9C;
constexpr uint32_t saved_choices = 0x801D7B9D, special_rounds = 0x801D7B9E, special_wins = 0x801D7B9F;
constexpr uint32_t stage_history = 0x801D7BAC, stage_column = 0x801D7BB0;
constexpr uint32_t result_player = 0x801D7BB4, reference_player = 0x801D7BB8, frame_count = 0x801D7BC0;
// match_clock and badge_clock: frames, seconds, minutes, hours.
constexpr uint32_t match_clock[4] = {0x801D7B80, 0x801D7B81, 0x801D7B82, 0x801D7BA5};
constexpr uint32_t badge_clock[4] = {0x801D7BA6, 0x801D7BA7, 0x801D7BA8, 0x801D7BA9};
constexpr uint32_t play_time_records = 0x801D7B50;

constexpr uint32_t game_active = 0x801D2074, level_setting = 0x801D2076, continue_allowed = 0x801D207A;

constexpr uint32_t player_1 = 0x801D25A0, player_2 = 0x801D79F0;
constexpr uint32_t speed_table = 0x8007C668;
constexpr uint32_t actor_lists[2] = {0x801D3520, 0x801D6AA0};

constexpr uint32_t dl_head = 0x800D2FE4, frame_index = 0x800CCB40;
constexpr uint32_t white_level = 0x80086D69, black_level = 0x80086D68, wipe_top = 0x80086D60;

// Game tables.
constexpr uint32_t white_flags = 0x8007F0D4, black_flags = 0x8007F0E4, screen_table = 0x8007F0F4;
constexpr uint32_t badge_second_frames = 0x8007F13C, other_screen_table = 0x80086108;

// Test-owned guest memory.
constexpr uint32_t display_list = 0x80400000;
constexpr uint32_t routines = 0x80390000; // stand-in routine k at routines + 16k
inline uint32_t routine(uint32_t k) {
    return routines + 16 * k;
}
} // namespace match

// The calls a routine makes, in order, as text: "name(a0, a1)" for each
// stand-in (arguments in decimal below 0x10000, else in hex) and, between
// them, "dl w0 w1" for every command the routine appended itself at
// gfx_dl_head. The stand-ins catch direct calls too (install_entry_fake).
class CallLog {
public:
    explicit CallLog(uint8_t* rdram) : rdram_(rdram) {}

    // A stand-in showing `shown` arguments; `also` runs after the note.
    FakeFunction& spy(uint32_t vram, const std::string& name, int shown = 0,
                      std::function<void(uint8_t*, recomp_context*)> also = {}) {
        FakeFunction& fake = install_entry_fake(vram);
        install(fake, name, shown, std::move(also));
        return fake;
    }
    // The same for a routine that is reached through the function table only.
    FakeFunction& spy_by_address(uint32_t vram, const std::string& name, int shown = 0,
                                 std::function<void(uint8_t*, recomp_context*)> also = {}) {
        FakeFunction& fake = install_fake(vram);
        install(fake, name, shown, std::move(also));
        return fake;
    }

    void start_display_list(uint32_t at) {
        recomp::guest_write_u32(rdram_, match::dl_head, at);
        seen_ = at;
    }
    std::vector<std::string> take() {
        note_display_list();
        std::vector<std::string> out;
        out.swap(entries_);
        return out;
    }

private:
    static std::string number(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof(text), value < 0x10000 ? "%u" : "%08X", value);
        return text;
    }
    void note_display_list() {
        uint32_t head = recomp::guest_read_u32(rdram_, match::dl_head);
        for (; seen_ != 0 && seen_ + 8 <= head; seen_ += 8) {
            char text[32];
            std::snprintf(text, sizeof(text), "dl %08X %08X", recomp::guest_read_u32(rdram_, seen_),
                          recomp::guest_read_u32(rdram_, seen_ + 4));
            entries_.push_back(text);
        }
    }
    void install(FakeFunction& fake, const std::string& name, int shown,
                 std::function<void(uint8_t*, recomp_context*)> also) {
        fake.behaves([this, name, shown, also](uint8_t* rdram, recomp_context* ctx) {
            note_display_list();
            std::string text = name;
            if (shown > 0) {
                text += "(";
                for (int i = 0; i < shown; i++) {
                    text += (i ? ", " : "") + number((uint32_t)(&ctx->r4)[i]);
                }
                text += ")";
            }
            entries_.push_back(text);
            if (also) {
                also(rdram, ctx);
            }
            // A stand-in that draws moves the head: what it drew is its own.
            seen_ = seen_ != 0 ? recomp::guest_read_u32(rdram, match::dl_head) : 0;
        });
    }

    uint8_t* rdram_;
    uint32_t seen_ = 0;
    std::vector<std::string> entries_;
};

// The game data a match start reads, for a start on the real loaders: stage
// 4 of scenery set 3 with the palette blocks 5 and 2, characters 6 and 9
// (images 4 and 7), field layers of the sets 36..39 with templates 8..11, a
// button configuration, the players' pad halfwords and opponents, opponent
// lists that all name scenery set 3, and a scenery without layers or stage
// characters.
inline void plant_match_start_data(uint8_t* rdram) {
    auto u8 = [rdram](uint32_t a, uint8_t v) { recomp::guest_write_u8(rdram, a, v); };
    auto u16 = [rdram](uint32_t a, uint16_t v) { recomp::guest_write_u16(rdram, a, v); };
    auto u32 = [rdram](uint32_t a, uint32_t v) { recomp::guest_write_u32(rdram, a, v); };
    using namespace match;
    u8(match_stage, 4);
    u8(stage_set, 3);
    u32(0x8007B930 + 4 * 3, 0x80381000);
    u8(0x80381000, 5);
    u8(0x80381001, 2);
    u8(0x80381002, 0xFF);
    u32(0x800799D4 + 4 * 5, 0x300);
    u32(0x800799D4 + 4 * 2, 0x500);
    u8(0x8007BFC0 + 3, 0x0B);
    u8(player_choices, 0x69);
    u8(0x8007C734 + 3 * 6, 4);
    u8(0x8007C734 + 3 * 9, 7);
    u32(0x800798C0 + 4 * 4, 0x1000);
    u32(0x800798C0 + 4 * 7, 0x2400);
    for (uint32_t i = 0; i < 4; i++) {
        u8(0x8007F18C + 2 * i, (uint8_t)(36 + i));
        u8(0x8007F18D + 2 * i, (uint8_t)(8 + i));
        u32(0x8007BA50 + 24 * (36 + i) + 0x14, 0x80155000 + 0x100 * i);
    }
    for (uint32_t k = 0; k < 6; k++) {
        u16(0x801CCDA0 + 2 * k, (uint16_t)(0x1100 + k));
    }
    u32(player_1 + 0xB4, 0x80382000);
    u32(player_1 + 0xB8, 0x80382002);
    u32(player_2 + 0xB4, 0x80382004);
    u32(player_2 + 0xB8, 0x80382006);
    u32(player_1 + 0xD0, player_2);
    u32(player_2 + 0xD0, player_1);
    u32(reference_player, player_1);
    for (uint32_t c = 0; c < 16; c++) {
        // Stage 0 reads the pair before the list.
        u32(0x80087E64 + 4 * c, 0x80383002 + 0x20 * c);
        for (uint32_t n = 0; n < 9; n++) {
            u8(0x80383000 + 0x20 * c + 2 * n, 2);
            u8(0x80383000 + 0x20 * c + 2 * n + 1, 3);
        }
    }
    u8(player_1 + 0x60, 6);
    u8(player_2 + 0x60, 7);
    // Scenery 3's layer list (stage_bg_load): empty.
    u32(0x8007B8D8 + 4 * 3, 0x80384000);
    u8(0x80384000, 3);
    u32(0x8007B86C + 4 * 3, 0x80384100);
    // Scenery 3 has no stage characters (stage_actors_load).
    u32(0x80079BD8 + 4 * 3, 0x80384200);
    for (uint32_t i = 0; i < 7; i++) {
        u8(0x80384200 + 8 * i, 2);
    }
    // The characters' palette sets (match_sprites_setup).
    for (uint32_t k = 0; k < 16; k++) {
        u32(0x80089C98 + 4 * k, 0x80385000);
    }
}

// The state and draw tables of the effect kinds (game data) bound to the
// game's routines: the kind-0 variants, the typed text, the list lines, the
// two gliding texts, the wobbling badge and the zoom badge.
inline void plant_effect_state_tables(uint8_t* rdram) {
    auto table = [rdram](uint32_t at, std::initializer_list<uint32_t> routines) {
        for (uint32_t routine : routines) {
            recomp::guest_write_u32(rdram, at, routine);
            at += 4;
        }
    };
    table(0x80082B90, {0x80029560, 0x80029BA4, 0x80029CC0, 0x80029CC0});
    table(0x80082BA0, {0x8002A250, 0x8002A57C, 0x8002A5B0});
    table(0x80082BAC, {0x8002A6B0, 0x8002A6F8, 0x8002A738});
    table(0x80082BC0, {0x8002A930, 0x8002A9AC, 0x8002A9BC, 0x8002ABC8, 0x8002AD80});
    table(0x80082BE0, {0x8002AFE8, 0x8002B060, 0x8002B0D8});
    table(0x80082BEC, {0x8002B110, 0x8002B158, 0x8002B324});
    table(0x80082C00, {0x8002B3D0, 0x8002B440, 0x8002B4DC, 0x8002B574, 0x8002B5E8, 0x8002B674});
    table(0x80082C20, {0x8002BDE0, 0x8002BFB4, 0x8002BFD8});
}

class MatchTest : public GameTest {
protected:
    MatchTest() { mem.set_u32(match::dl_head, match::display_list); }

    std::vector<DisplayCommand> drawn() {
        return read_display_list(rdram(), match::display_list, mem.u32(match::dl_head));
    }

    // A table of speed values with a distinct value in every cell.
    void plant_speed_table() {
        for (uint32_t level = 0; level <= 10; level++) {
            for (uint32_t step = 0; step <= 10; step++) {
                mem.set_u8(match::speed_table + 11 * level + step, (uint8_t)(16 * level + step + 1));
            }
        }
    }
    static uint8_t speed_value(uint32_t level, uint32_t step) { return (uint8_t)(16 * level + step + 1); }
};

// The draw task in slot 0 of the game's real task system, run frame by frame
// as the main loop runs it.
class DrawTaskTest : public GameOsTest {
protected:
    int frame = 0;
    std::vector<std::string> events;

    void note(const std::string& what) { events.push_back(std::to_string(frame) + " " + what); }

    // Runs the frames in one guest program (the task system starts once a
    // test); `before` and `after` run around each frame.
    void run(int frames, std::function<void(int)> before = {}, std::function<void(int)> after = {}) {
        os.run_guest_program(
            [&] {
                call(0x80004450);
                call(0x800045A0, {0, match::draw_task});
                for (; frame < frames; frame++) {
                    if (before) {
                        before(frame);
                    }
                    call(0x800044EC);
                    if (after) {
                        after(frame);
                    }
                }
            },
            {.priority = 5});
    }

    // A stand-in that notes each call.
    FakeFunction& noting(uint32_t vram, const std::string& name) {
        FakeFunction& fake = install_fake(vram);
        fake.behaves([this, name](uint8_t*, recomp_context*) { note(name); });
        return fake;
    }

    uint8_t u8(uint32_t vram) { return recomp::guest_read_u8(rdram(), vram); }
    void set_u8(uint32_t vram, uint8_t v) { recomp::guest_write_u8(rdram(), vram, v); }
    uint16_t u16(uint32_t vram) { return recomp::guest_read_u16(rdram(), vram); }
    void set_u16(uint32_t vram, uint16_t v) { recomp::guest_write_u16(rdram(), vram, v); }
    void set_u32(uint32_t vram, uint32_t v) { recomp::guest_write_u32(rdram(), vram, v); }
};

} // namespace zbc::test

// The test menu's routines and state at the game's addresses, game data
// planted with values that tell every string and position apart, and a log
// of the text the routines draw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "recomp/guest_memory.h"
#include "sound_fakes.h"

namespace zbc::test {

namespace testmenu {
// Routines.
constexpr uint32_t test_menu_task = 0x8004D534, test_menu_draw = 0x8004ADF0, test_text_page_draw = 0x8004AF80;
constexpr uint32_t test_rom_check_page = 0x8004B010, rom_check_reset = 0x8004B210, rom_check_compare = 0x8004B2EC;
constexpr uint32_t test_pad_page = 0x8004B394, test_hold_flags_page = 0x8004B7B8, test_grid_page = 0x8004B8A8;
constexpr uint32_t test_options_page = 0x8004BD00, test_colour_bars_page = 0x8004CC9C;
constexpr uint32_t test_sound_page = 0x8004CFF4;
// Callees.
constexpr uint32_t text_draw_string = 0x8004DAB8, game_sprintf = 0x80066CA0;
constexpr uint32_t game_state_init = 0x8000B87C, root_task = 0x80000C50;
constexpr uint32_t task_system_init = 0x80004450, task_create = 0x800045A0, task_run_all = 0x800044EC;

// State.
constexpr uint32_t draw_control_word = 0x801D5580, sub_screen_id = 0x801D5582, test_page_step = 0x801D5583;
constexpr uint32_t test_menu_cursor = 0x800910A3;
constexpr uint32_t snapshot_first = 0x800CD514, snapshot_second = 0x800D2738;
constexpr uint32_t print_buffer = 0x800E7458, gfx_dl_head = 0x800D2FE4;
constexpr uint32_t screen_id = 0x801D7B70, screen_phase = 0x801D7B71;

// The option block and the settings and rules the menu touches.
constexpr uint32_t handicap = 0x801D0B60, switch_a = 0x801D0B61, switch_b = 0x801D0B62, wins_needed = 0x801D0B63;
constexpr uint32_t coin_rule = 0x801D0B7A, coin_slot_mode = 0x801D0B7B, switch_c = 0x801D0B7C;
constexpr uint32_t sound_on = 0x801D0B7D, mono = 0x801D0B7E, diagonal_filter = 0x801D0B7F;
constexpr uint32_t options[10] = {handicap, switch_a, switch_b, wins_needed, coin_rule,
                                  coin_slot_mode, switch_c, sound_on, mono, diagonal_filter};
constexpr uint8_t option_defaults[10] = {2, 1, 0, 1, 0, 0, 1, 1, 0, 1};
constexpr uint32_t match_config = 0x801D2070, match_config_size = 56;
constexpr uint32_t config_handicap = 0x801D2076, config_wins_needed = 0x801D2077;
constexpr uint32_t test_menu_flag = 0x801D2075, edit_saved_switch_c = 0x801D2082, edit_prev_coin_rule = 0x801D2083;
constexpr uint32_t config_diagonal_filter = 0x801D2086, pads_present = 0x801D2087;
constexpr uint32_t test_flags = 0x801D7B42, coin_hold = 0x801D7B4C;
constexpr uint32_t option_reference = 0x800AE268, coin_rule_table = 0x800AE6B8;

// Fixed strings of the game data.
constexpr uint32_t cursor_mark = 0x800AE78C, lit_mark = 0x800AE7A8, unlit_mark = 0x800AE7AC;

// Controllers.
constexpr uint32_t pad_held(uint32_t k) { return 0x800DC760 + 6 * k; }
constexpr uint32_t pad_pressed(uint32_t k) { return 0x800CCC38 + 6 * k; }
constexpr uint16_t button_a = 0x8000, button_b = 0x4000, button_z = 0x2000, button_start = 0x1000;
constexpr uint16_t button_up = 0x0800;
constexpr uint16_t button_down = 0x0400, button_left = 0x0200, button_right = 0x0100, button_c_up = 0x0008;

// The game data's string-pointer tables and position tables, planted as a
// whole: the pointer stored at address A is string_at(A), the pair of
// signed halfwords at A is {x_at(A), y_at(A)} (y negative, so a coordinate
// read unsigned shows).
constexpr uint32_t string_tables_begin = 0x800910A4, string_tables_end = 0x80091278;
constexpr uint32_t position_ranges[][2] = {
    {0x800912B8, 0x80091320}, {0x8009136C, 0x800913F0}, {0x80091800, 0x80091880}, {0x80091890, 0x800918B0}};
constexpr uint32_t string_at(uint32_t a) { return 0x80500000 + (a & 0xFFFF); }
constexpr int32_t x_at(uint32_t a) { return (int32_t)(10 + ((a >> 2) & 0x3FF)); }
constexpr int32_t y_at(uint32_t a) { return -(int32_t)(20 + ((a >> 2) & 0x3FF)); }
} // namespace testmenu

// Byte-order-aware access to guest memory for both kinds of fixture.
class GuestBytes {
public:
    explicit GuestBytes(uint8_t* rdram) : rdram_(rdram) {}
    uint8_t u8(uint32_t a) const { return recomp::guest_read_u8(rdram_, a); }
    int8_t s8(uint32_t a) const { return (int8_t)u8(a); }
    uint16_t u16(uint32_t a) const { return recomp::guest_read_u16(rdram_, a); }
    uint32_t u32(uint32_t a) const { return recomp::guest_read_u32(rdram_, a); }
    void set_u8(uint32_t a, uint8_t v) const { recomp::guest_write_u8(rdram_, a, v); }
    void set_u16(uint32_t a, uint16_t v) const { recomp::guest_write_u16(rdram_, a, v); }
    void set_u32(uint32_t a, uint32_t v) const { recomp::guest_write_u32(rdram_, a, v); }

    void plant_menu_data() const {
        using namespace testmenu;
        for (uint32_t a = string_tables_begin; a < string_tables_end; a += 4) {
            set_u32(a, string_at(a));
        }
        for (const auto& range : position_ranges) {
            for (uint32_t a = range[0]; a < range[1]; a += 4) {
                set_u16(a, (uint16_t)x_at(a));
                set_u16(a + 2, (uint16_t)y_at(a));
            }
        }
    }
    // The controller-1 buttons (and controller 2's) of one frame.
    void set_pads(uint16_t pressed, uint16_t held, uint16_t pressed_2 = 0, uint16_t held_2 = 0) const {
        using namespace testmenu;
        set_u16(pad_pressed(0), pressed);
        set_u16(pad_held(0), held);
        set_u16(pad_pressed(1), pressed_2);
        set_u16(pad_held(1), held_2);
    }

private:
    uint8_t* rdram_;
};

// One string drawn: the string's address (for the text buffer, what was
// printed into it), its place and its colour select.
struct Drawn {
    uint32_t string = 0;
    int32_t x = 0, y = 0;
    uint32_t colour = 0;
    std::string printed;
    bool operator==(const Drawn&) const = default;
};
inline void PrintTo(const Drawn& d, std::ostream* out) {
    char text[64];
    std::snprintf(text, sizeof(text), "(%08X, %d, %d, %u", d.string, d.x, d.y, d.colour);
    *out << text << (d.printed.empty() ? "" : ", " + d.printed) << ")";
}
// A string of a table drawn at the pair of a position table.
inline Drawn placed(uint32_t string_word, uint32_t position, uint32_t colour = 0) {
    using namespace testmenu;
    return {string_at(string_word), x_at(position), y_at(position), colour, {}};
}
inline Drawn printed(uint32_t format, int32_t number, int32_t x, int32_t y, uint32_t colour = 0) {
    char text[32];
    std::snprintf(text, sizeof(text), "%08X %d", format, number);
    return {testmenu::print_buffer, x, y, colour, text};
}

// Stands in for the text drawing and the game's print, which the menu calls
// directly: every string drawn is logged, a printed number as its format and
// value.
class DrawLog {
public:
    DrawLog() {
        install_entry_fake(testmenu::game_sprintf).behaves([this](uint8_t*, recomp_context* ctx) {
            char text[32];
            std::snprintf(text, sizeof(text), "%08X %d", (uint32_t)ctx->r5, (int32_t)ctx->r6);
            last_print_ = text;
            ctx->r2 = 1;
        });
        install_entry_fake(testmenu::text_draw_string).behaves([this](uint8_t*, recomp_context* ctx) {
            Drawn d{(uint32_t)ctx->r4, (int32_t)ctx->r5, (int32_t)ctx->r6, (uint32_t)ctx->r7, {}};
            if (d.string == testmenu::print_buffer) {
                d.printed = last_print_;
            }
            drawn.push_back(d);
        });
    }
    DrawLog(const DrawLog&) = delete;
    DrawLog& operator=(const DrawLog&) = delete;

    std::vector<Drawn> take() {
        std::vector<Drawn> out;
        out.swap(drawn);
        return out;
    }
    bool contains(const Drawn& d) const {
        for (const Drawn& e : drawn) {
            if (e == d) {
                return true;
            }
        }
        return false;
    }

    std::vector<Drawn> drawn;

private:
    std::string last_print_;
};

// The pages on plain guest memory, called once a frame.
class TestMenuPageTest : public GameTest {
protected:
    GuestBytes g{rdram()};
    DrawLog draw;
    SoundFakes sound{SoundFakeReach::entry};

    TestMenuPageTest() { g.plant_menu_data(); }

    // One frame of a page with these buttons of controller 1.
    void frame(uint32_t page, uint16_t pressed = 0, uint16_t held = 0) {
        g.set_pads(pressed, held);
        call(page);
    }
};

} // namespace zbc::test

// The main menu screen routine on plain guest memory: every routine it calls
// is a recording fake (the wipe finishes at once, no leave request is
// pending, message windows come from a small test pool), and a frame is one
// call with the buttons newly pressed on ports 0 and 1.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "display_list.h"
#include "game_fixture.h"
#include "guest_table.h"

namespace zbc::test::menu {

constexpr uint32_t main_menu = 0x8000C758;

// Callees.
constexpr uint32_t scene_leave_step = 0x80008CDC, wipe_step_fast = 0x8002CFB8;
constexpr uint32_t sprite_objects_clear = 0x80031BEC, scene_pools_reset = 0x80053390;
constexpr uint32_t palette_copy = 0x8005334C, bg_object_init = 0x80017760, s2d_bg_init = 0x80066D30;
constexpr uint32_t bg_object_queue = 0x80017D38, rom_dma_read = 0x80006D98, text_draw_big = 0x8004EC44;
constexpr uint32_t drawlist_flush = 0x80051D6C, msg_window_alloc = 0x8005357C, msg_windows_run = 0x800533F0;
constexpr uint32_t sound_play_side = 0x8000637C, sound_play = 0x800064C0, sound_stop_effects = 0x80006708;
constexpr uint32_t music_play = 0x800067C8, music_stop = 0x80006944, music_fade_out_fast = 0x80006998;
// The menu sprite routines.
constexpr uint32_t menu_sprites_init = 0x80041668, count_page_sprites = 0x80041778;
constexpr uint32_t grid_sprites_init = 0x80041910, grid_sprites = 0x80041BE8;
constexpr uint32_t two_way_sprites_init = 0x80041E74, two_way_sprites = 0x80042040;

// State.
constexpr uint32_t screen_id = 0x801D7B70, screen_phase = 0x801D7B71, screen_countdown = 0x801D7B74;
constexpr uint32_t menu_cursor = 0x801D7B76, wipe_active = 0x801D7B8D, match_mode_flag = 0x801D7B89;
constexpr uint32_t match_players_copy = 0x801D7BA2, menu_special_flag = 0x801D7B98;
constexpr uint32_t menu_back_flag = 0x800DB050, menu_players = 0x8007F418, menu_handoff = 0x8007F419;
constexpr uint32_t menu_skip_flag = 0x8007F41A, menu_row = 0x8007F41B, menu_row_p1 = 0x8007F41C;
constexpr uint32_t menu_row_p2 = 0x8007F41D, menu_pad_count = 0x800C3F50, menu_item_palette = 0x800C3F59;
constexpr uint32_t screen_windows = 0x800D5030, pad_connected_mask = 0x801D2087;
constexpr uint32_t level_setting = 0x801D2076, sound_mono = 0x801D2085;
constexpr uint32_t option_level = 0x801D0B60, option_sound_mono = 0x801D0B7E;
constexpr uint32_t button_choice = 0x800C3F44, button_mask_table = 0x8007F420, button_config = 0x801CCDA0;
constexpr uint32_t player_1 = 0x801D25A0, player_2 = 0x801D79F0;
constexpr uint32_t dl_head = 0x800D2FE4;
constexpr uint32_t pad_pressed(uint32_t port) { return 0x800CCC38 + 6 * port; }

// Backgrounds.
constexpr uint32_t top_band = 0x801D6AA0, bottom_band = 0x801D3520;
constexpr uint32_t middle_a = 0x801D89A0, middle_b = 0x801D20A8;

// Test-owned memory: the display list and the message windows handed out.
constexpr uint32_t display_list = 0x80400000;
constexpr uint32_t window_pool = 0x80410000, window_size = 0x100;

namespace pad {
constexpr uint16_t a = 0x8000, b = 0x4000, start = 0x1000, up = 0x0800, down = 0x0400, left = 0x0200,
                   right = 0x0100, l = 0x0020, r = 0x0010;
} // namespace pad

struct Text {
    uint32_t string;
    int32_t x, y;
    uint32_t palette;
    bool operator==(const Text&) const = default;
};

inline void PrintTo(const Text& t, std::ostream* out) {
    *out << std::hex << "{0x" << t.string << std::dec << ", " << t.x << ", " << t.y << ", " << t.palette << "}";
}

class MainMenuTest : public GameTest {
protected:
    FakeFunction* leave_step;
    FakeFunction* wipe;
    FakeFunction* sound_side;
    FakeFunction* sound_centre;
    FakeFunction* music;
    FakeFunction* text;
    FakeFunction* window_alloc;
    uint32_t windows_handed_out = 0;

    MainMenuTest() {
        leave_step = &install_entry_fake(scene_leave_step);
        leave_step->returns(0);
        wipe = &install_entry_fake(wipe_step_fast);
        wipe->returns(1);
        for (uint32_t vram : {sprite_objects_clear, scene_pools_reset, palette_copy, bg_object_init, s2d_bg_init,
                              bg_object_queue, rom_dma_read, drawlist_flush, msg_windows_run, sound_stop_effects,
                              music_stop, music_fade_out_fast}) {
            fakes[vram] = &install_entry_fake(vram);
        }
        sound_side = &install_entry_fake(sound_play_side);
        sound_centre = &install_entry_fake(sound_play);
        music = &install_entry_fake(music_play);
        text = &install_entry_fake(text_draw_big);
        window_alloc = &install_entry_fake(msg_window_alloc);
        window_alloc->behaves([this](uint8_t*, recomp_context* ctx) {
            ctx->r2 = (gpr)(int64_t)(int32_t)(window_pool + window_size * windows_handed_out++);
        });
        for (uint32_t vram : {menu_sprites_init, count_page_sprites, grid_sprites_init, grid_sprites,
                              two_way_sprites_init, two_way_sprites}) {
            fakes[vram] = &install_entry_fake(vram);
        }
        mem.set_u32(dl_head, display_list);
        mem.set_u8(player_1, 1);
        mem.set_u8(pad_connected_mask, 0x3);
    }

    // One frame with these buttons newly pressed on ports 0 and 1.
    void frame(uint16_t port_0 = 0, uint16_t port_1 = 0) {
        mem.set_u16(pad_pressed(0), port_0);
        mem.set_u16(pad_pressed(1), port_1);
        call(main_menu);
        mem.set_u16(pad_pressed(0), 0);
        mem.set_u16(pad_pressed(1), 0);
    }

    void at_phase(uint8_t phase) {
        mem.set_u8(screen_id, 11);
        mem.set_u8(screen_phase, phase);
    }

    uint8_t phase() { return mem.u8(screen_phase); }
    uint32_t window(uint32_t slot) { return mem.u32(screen_windows + 4 * slot); }
    size_t calls_of(uint32_t vram) const { return fakes.at(vram)->call_count(); }

    // Sounds played on a side: (sound, side) in order.
    std::vector<std::pair<uint32_t, uint32_t>> side_sounds() const {
        std::vector<std::pair<uint32_t, uint32_t>> sounds;
        for (const RecordedCall& c : sound_side->calls()) {
            sounds.emplace_back(c.a0, c.a1);
        }
        return sounds;
    }

    std::vector<uint32_t> centred_sounds() const {
        std::vector<uint32_t> sounds;
        for (const RecordedCall& c : sound_centre->calls()) {
            sounds.push_back(c.a0);
        }
        return sounds;
    }

    std::vector<uint32_t> music_played() const {
        std::vector<uint32_t> ids;
        for (const RecordedCall& c : music->calls()) {
            ids.push_back(c.a0);
        }
        return ids;
    }

    // The texts drawn: string, x, y, palette.
    std::vector<Text> texts() const {
        std::vector<Text> drawn;
        for (const RecordedCall& c : text->calls()) {
            drawn.push_back({c.a0, (int32_t)c.a1, (int32_t)c.a2, c.a3});
        }
        return drawn;
    }

    std::vector<DisplayCommand> drawn_commands() {
        return read_display_list(rdram(), display_list, mem.u32(dl_head));
    }

    std::map<uint32_t, FakeFunction*> fakes;
};

} // namespace zbc::test::menu

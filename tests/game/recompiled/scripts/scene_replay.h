// The scripted story scenes on plain guest memory: a fixture that stands in
// for the mode scene (the story window, a text of several pages, the scene's
// characters), gives every kind an animation block in the "ROM", and replays
// a scene frame by frame as the order of play: who turns the pager on, who
// speaks which turn, who raises the signal, changes the music, plays a sound,
// flashes the screen and confirms the last page.
//
// One replay case is one row of a table: the script, the variant byte, the
// characters in the order the scene runs them with the slot each one's
// animation block must go to, the scene's data words, the number of pages,
// the expected order of play, the frames the window takes to type a page,
// the frames the scene lasts and where every character ends it. Within one
// character's call, the music, sounds and flashes it starts come first, then
// the pager, cue and last-page mark it left. A sound or a music is one event
// of the play however often it is played again; the signal is noted at the
// end of every frame on which it changed, with the character that last set
// it and the frame ("k5 signal 2 at 14"), so a signal raised early, late or
// overwritten changes the play.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "guest_table.h"

namespace zbc::test::scenes {

// Callees the scripts reach.
constexpr uint32_t rom_dma_read = 0x80006D98, sprite_set_image = 0x80053234, drawlist_push = 0x80051C7C;
constexpr uint32_t palette_copy = 0x8005334C;
constexpr uint32_t music_play = 0x800067C8, music_stop = 0x80006944, sound_stop_effects = 0x80006708;
constexpr uint32_t sound_play = 0x800064C0, fade_white_step = 0x8002D378;

// The pager and the scene's shared state.
constexpr uint32_t story_page_step = 0x800357A8;
constexpr uint32_t scene_timer = 0x800DBC4C, scene_signal = 0x800DBC4E, scene_cue = 0x800DBC50;
constexpr uint32_t scene_page_result = 0x800DBC52;
constexpr uint32_t story_window = 0x800D5030, story_pages_left = 0x800D2FA2, story_page_index = 0x800D2FA8;
constexpr uint32_t story_page_wait = 0x800D2FAA, story_text_done = 0x800D2FAC, story_pager_on = 0x800D2FAE;
constexpr uint32_t story_text_set = 0x801D6AC9, story_page_lists = 0x8008F244;
constexpr uint32_t scene_music_pending = 0x80088184, scene_music_no = 0x8008B8B0;
constexpr uint32_t story_last_page_seen = 0x8008B970;
constexpr uint32_t match_stage = 0x801D7B85, screen_id = 0x801D7B70, draw_frame_count = 0x801D7BC0;
constexpr uint32_t player_1 = 0x801D25A0;
constexpr uint32_t pad_pressed(uint32_t port) { return 0x800CCC38 + 6 * port; }

// Per-kind game data.
constexpr uint32_t scene_char_anim_base = 0x80087060, scene_char_rom = 0x8008707C, scene_char_banks = 0x800870D0;
constexpr uint32_t scene_kinds = 7;
constexpr uint32_t slot_buffers = 0x8014E240, slot_size = 0x700;
constexpr uint32_t slot_buffer(uint32_t slot) { return slot_buffers + slot_size * slot; }

// Test-owned memory: the window, the page list and its texts, the "ROM" the
// animation blocks are read from, the bank lists.
constexpr uint32_t window = 0x80420000;
constexpr uint32_t page_list = 0x80430000, page_texts = 0x80440000;
constexpr uint32_t page_text(uint32_t i) { return page_texts + 0x100 * i; }
constexpr uint8_t text_set = 2;
constexpr uint32_t rom_base = 0x00200000, rom_mirror = 0x80500000;
constexpr uint32_t kind_rom(uint32_t kind) { return rom_base + slot_size * kind; }
constexpr uint32_t bank_lists = 0x80580000;
constexpr uint32_t anim_base = 0x06000000; // the base space the blocks' words are in

// The window's fields.
constexpr uint32_t window_text = 0x14, window_page_finished = 0x68, window_hurry = 0x6C;

// Each kind's block: anim a is one image entry (image 100 x kind + a, shown
// `hold` + 1 calls) and a jump back to it.
constexpr uint32_t anims_per_block = 20, list_offset = 0x80, list_size = 16;
constexpr uint8_t standard_hold = 2;
constexpr int16_t image_of(uint32_t kind, uint32_t anim) { return (int16_t)(100 * kind + anim); }

constexpr uint32_t characters = 0x801D8590, object_size = 52;
constexpr uint32_t object(uint32_t i) { return characters + object_size * i; }
namespace field {
constexpr uint32_t active = 0, step = 1, sub = 2, wanted_anim = 3, anim = 4, side = 5, kind = 6, frame_timer = 7,
                   frame = 8, flip_x = 0x10, x = 0x14, y = 0x18;
} // namespace field

struct Word {
    uint32_t address;
    int32_t value;
};

struct Character {
    uint8_t kind;
    uint8_t slot; // where its animation block must be loaded; no_block: none
};
constexpr uint8_t no_block = 0xFF;

// Where a character ends the scene.
struct End {
    uint8_t step;
    int32_t x;
    int32_t y;
    uint8_t anim;
    int16_t flip_x;
    bool operator==(const End&) const = default;
};

inline void PrintTo(const End& e, std::ostream* out) {
    *out << "{" << +e.step << ", " << e.x << ", " << e.y << ", " << +e.anim << ", " << e.flip_x << "}";
}

struct ReplayCase {
    const char* name;
    uint32_t script;
    uint8_t variant;
    std::vector<Character> cast; // in the order the scene runs them
    std::vector<Word> data;      // the scene's data words
    uint32_t pages;
    std::vector<std::string> order;
    uint32_t typing_frames; // frames the window takes to type a page
    uint32_t frames;        // frames until the last page is confirmed
    std::vector<End> ends;  // in the order of the cast
};

inline void PrintTo(const ReplayCase& c, std::ostream* out) {
    *out << c.name;
}

class SceneTest : public GameTest {
protected:
    // Frames the window takes to type a page before it reports it finished.
    uint32_t typing_frames = 3;

    FakeFunction* dma;
    FakeFunction* set_image;
    FakeFunction* push;
    FakeFunction* music;
    FakeFunction* sound;
    FakeFunction* white;
    FakeFunction* palettes;
    std::vector<std::string> events;
    uint8_t speaker = 0xFF;
    uint32_t flashes = 0;

    SceneTest() {
        dma = &install_entry_fake(rom_dma_read);
        dma->behaves([](uint8_t* rdram, recomp_context* ctx) {
            uint32_t from = rom_mirror + ((uint32_t)ctx->r4 - rom_base);
            for (uint32_t i = 0; i < (uint32_t)ctx->r6; i += 4) {
                recomp::guest_write_u32(rdram, (uint32_t)ctx->r5 + i, recomp::guest_read_u32(rdram, from + i));
            }
        });
        set_image = &install_entry_fake(sprite_set_image);
        palettes = &install_entry_fake(palette_copy);
        push = &install_entry_fake(drawlist_push);
        music = &install_entry_fake(music_play);
        music->behaves(
            [this](uint8_t*, recomp_context* ctx) { note_once("music " + std::to_string((uint32_t)ctx->r4)); });
        install_entry_fake(music_stop);
        install_entry_fake(sound_stop_effects);
        sound = &install_entry_fake(sound_play);
        sound->behaves(
            [this](uint8_t*, recomp_context* ctx) { note_once("sound " + std::to_string((uint32_t)ctx->r4)); });
        white = &install_entry_fake(fade_white_step);
        white->behaves([this](uint8_t*, recomp_context* ctx) {
            if ((uint32_t)ctx->r4 == 2 && flashes++ == 0) {
                note("flash");
            }
        });
        // The kinds' word tables stand back to back: seven kinds each.
        for (uint32_t kind = 0; kind < scene_kinds; kind++) {
            plant_block(kind, standard_hold);
            mem.set_u32(scene_char_rom + 4 * kind, kind_rom(kind));
            mem.set_u32(scene_char_anim_base + 4 * kind, anim_base + 0x10000 * kind);
            mem.set_u32(scene_char_banks + 4 * kind, bank_lists + 16 * kind);
            for (uint32_t sub = 0; sub < 4; sub++) {
                mem.set_u8(bank_lists + 16 * kind + sub, (uint8_t)(40 + kind));
            }
        }
        mem.set_u32(story_window, window);
        mem.set_u8(player_1, 1);
    }

    // The kind's block in the "ROM": every anim one entry held `hold` + 1
    // calls, then a jump back to it.
    void plant_block(uint32_t kind, uint8_t hold) {
        uint32_t block = rom_mirror + slot_size * kind;
        for (uint32_t a = 0; a < anims_per_block; a++) {
            uint32_t list = list_offset + list_size * a;
            mem.set_u32(block + 4 * a, anim_base + 0x10000 * kind + list);
            GuestTable(rdram(), block + list).u8(hold).u8(0).u16((uint16_t)image_of(kind, a)).u8(0).u8(1).u16(0xFFFF);
        }
    }

    // A frame list of the kind's block: (hold, control, image) entries.
    struct Entry {
        int8_t hold;
        int8_t control;
        uint16_t image;
    };
    void plant_list(uint32_t kind, uint32_t anim, const std::vector<Entry>& entries) {
        uint32_t block = rom_mirror + slot_size * kind;
        uint32_t list = 0x400;
        mem.set_u32(block + 4 * anim, anim_base + 0x10000 * kind + list);
        GuestTable t(rdram(), block + list);
        for (const Entry& e : entries) {
            t.u8((uint8_t)e.hold).u8((uint8_t)e.control).u16(e.image);
        }
    }

    // The mode scene's part: a text of `pages` pages on the story window,
    // the first one typing, the pager off.
    void open_story(uint32_t pages) {
        mem.set_u32(story_page_lists + 4 * text_set, page_list);
        mem.set_u8(story_text_set, text_set);
        for (uint32_t i = 0; i < pages; i++) {
            mem.set_u32(page_list + 4 * i, page_text(i));
        }
        mem.set_u16(story_pages_left, (uint16_t)pages);
        mem.set_u16(story_page_index, 0);
        mem.set_u16(story_page_wait, 0);
        mem.set_u16(story_text_done, 0);
        mem.set_u16(story_pager_on, 0);
        mem.set_u32(window + window_text, page_text(0));
        mem.set_u32(window + window_page_finished, 0);
    }

    void cast(uint8_t variant, const std::vector<Character>& characters_in_order) {
        for (uint32_t i = 0; i < characters_in_order.size(); i++) {
            mem.set_u8(object(i) + field::active, 1);
            mem.set_u8(object(i) + field::side, variant);
            mem.set_u8(object(i) + field::kind, characters_in_order[i].kind);
        }
        cast_size = (uint32_t)characters_in_order.size();
    }

    void data(const std::vector<Word>& words) {
        for (const Word& w : words) {
            mem.set_u32(w.address, (uint32_t)w.value);
        }
    }

    // The window's own part at the start of a frame: a page is finished
    // `typing_frames` frames after it was put up.
    void window_types() {
        uint32_t text = mem.u32(window + window_text);
        if (text != typed_text) {
            typed_text = text;
            typed_frames = 0;
        }
        if (++typed_frames > typing_frames) {
            mem.set_u32(window + window_page_finished, 1);
        }
    }

    void note(const std::string& what) {
        events.push_back("k" + std::to_string(speaker) + " " + what);
    }
    void note_once(const std::string& what) {
        std::string event = "k" + std::to_string(speaker) + " " + what;
        if (std::find(events.begin(), events.end(), event) == events.end()) {
            events.push_back(event);
        }
    }

    // One call of the script for character i, noting what it changed.
    void run_character(uint32_t script, uint32_t i) {
        speaker = mem.u8(object(i) + field::kind);
        const int16_t cue = (int16_t)mem.u16(scene_cue);
        const int16_t signal = (int16_t)mem.u16(scene_signal);
        const bool pager_on = mem.u16(story_pager_on) != 0;
        const bool done = mem.u16(story_text_done) == 1;
        const bool seen = mem.u8(story_last_page_seen) != 0;
        call(script, {object(i)});
        if (!pager_on && mem.u16(story_pager_on) != 0) {
            note("pager on");
        } else if ((int16_t)mem.u16(scene_cue) != cue) {
            note("spoke " + std::to_string(cue));
        }
        if ((int16_t)mem.u16(scene_signal) != signal) {
            signal_setter = speaker;
        }
        if (!seen && mem.u8(story_last_page_seen) != 0) {
            note("last page seen");
        }
        if (!done && mem.u16(story_text_done) == 1) {
            note("done");
        }
    }

    // One frame of the scene: the draw task's counter, the window, then every
    // character in turn.
    void frame(uint32_t script, uint16_t port_0 = 0, uint16_t port_1 = 0) {
        frames_played++;
        mem.set_u16(draw_frame_count, (uint16_t)(mem.u16(draw_frame_count) + 1));
        window_types();
        mem.set_u16(pad_pressed(0), port_0);
        mem.set_u16(pad_pressed(1), port_1);
        for (uint32_t i = 0; i < cast_size; i++) {
            run_character(script, i);
        }
        mem.set_u16(pad_pressed(0), 0);
        mem.set_u16(pad_pressed(1), 0);
        const int16_t signal = (int16_t)mem.u16(scene_signal);
        if (signal != frame_end_signal) {
            frame_end_signal = signal;
            speaker = signal_setter;
            note("signal " + std::to_string(signal) + " at " + std::to_string(frames_played));
        }
    }

    // Where character i stands now.
    End end_of(uint32_t i) {
        return {mem.u8(object(i) + field::step), mem.s32(object(i) + field::x), mem.s32(object(i) + field::y),
                mem.u8(object(i) + field::anim), mem.s16(object(i) + field::flip_x)};
    }

    // Frames until the last page is confirmed (the mode scene then ends the
    // scene) or the limit; returns the frames played.
    uint32_t play(uint32_t script, uint32_t limit = 4000) {
        for (uint32_t n = 1; n <= limit; n++) {
            frame(script);
            if (mem.u16(story_text_done) == 1) {
                return n;
            }
        }
        return limit;
    }

    void stage(const ReplayCase& c) {
        typing_frames = c.typing_frames;
        data(c.data);
        cast(c.variant, c.cast);
        open_story(c.pages);
    }

    uint32_t cast_size = 0;
    uint32_t typed_text = 0;
    uint32_t typed_frames = 0;
    uint32_t frames_played = 0;
    int16_t frame_end_signal = 0;
    uint8_t signal_setter = 0xFF;
};

// One character of a scene at a chosen step, called frame by frame.
class SceneScript : public SceneTest {
protected:
    uint32_t script = 0;

    // Character 0 of the scene at this step, its block already in its slot.
    void character(uint32_t routine, uint8_t variant, uint8_t kind, uint8_t slot, uint8_t step) {
        script = routine;
        cast(variant, {{kind, slot}});
        mem.set_u8(object(0) + field::step, step);
        for (uint32_t i = 0; slot != no_block && i < slot_size; i += 4) {
            mem.set_u32(slot_buffer(slot) + i, mem.u32(rom_mirror + slot_size * kind + i));
        }
    }

    void run(int calls = 1, uint16_t port_0 = 0) {
        for (int i = 0; i < calls; i++) {
            mem.set_u16(pad_pressed(0), port_0);
            call(script, {object(0)});
        }
        mem.set_u16(pad_pressed(0), 0);
    }

    uint8_t step() { return mem.u8(object(0) + field::step); }
    int32_t x() { return mem.s32(object(0) + field::x); }
    int16_t signal() { return (int16_t)mem.u16(scene_signal); }
    int16_t timer() { return (int16_t)mem.u16(scene_timer); }
    uint8_t wanted() { return mem.u8(object(0) + field::wanted_anim); }
    uint8_t anim() { return mem.u8(object(0) + field::anim); }
    int16_t frame_index() { return (int16_t)mem.u16(object(0) + field::frame); }
    // The image the last frame step queued.
    uint32_t shown() { return set_image->calls().back().a2; }
    void in_anim(uint8_t animation) {
        mem.set_u8(object(0) + field::anim, animation);
        mem.set_u8(object(0) + field::wanted_anim, animation);
    }

    // The last page on screen, finished, on this cue.
    void last_page_on_cue(int16_t cue) {
        open_story(1);
        mem.set_u16(story_pager_on, 1);
        mem.set_u32(window + window_page_finished, 1);
        mem.set_u16(scene_cue, (uint16_t)cue);
    }
};

// The replay of one row: the order of play, and each character's block
// loaded once into its slot in its first frame. The test of it is in
// scene_order_test.cpp; each table of scenes instantiates it.
class SceneOrderOfPlay : public SceneTest, public ::testing::WithParamInterface<ReplayCase> {};

inline std::string replay_name(const ::testing::TestParamInfo<ReplayCase>& info) {
    return info.param.name;
}

} // namespace zbc::test::scenes

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graphics_fixture.h"
#include "stage_fixture.h"

namespace message_window_tests {

using namespace zbc::test;

// The routines.
constexpr uint32_t msg_windows_reset = 0x80053390, msg_windows_run = 0x800533F0, msg_window_alloc = 0x8005357C,
                   msg_window_clear = 0x800535B0, msg_window_draw = 0x80053CC0;

// The window records and their fields.
constexpr uint32_t windows = 0x800DBD60, window_size = 316;
constexpr uint32_t active = 0x00, state = 0x04, type_state = 0x05, scroll_state = 0x06, x_field = 0x08,
                   y_field = 0x0C, glyph_buf = 0x10, text = 0x14, clip_x = 0x18, clip_y = 0x1C, clip_w = 0x20,
                   clip_h = 0x24, scroll = 0x28, scroll_target = 0x2C, scroll_lines = 0x30, scroll_pause = 0x34,
                   row_offsets = 0x38, colour = 0x4C, instant = 0x50, delay = 0x54, speed = 0x58, col = 0x5C,
                   row = 0x60, prompt_frame = 0x64, prompt = 0x66, finished = 0x68, advance = 0x6C, cells = 0x70;
constexpr uint32_t glyph_buffers = 0x80173A40, glyph_buffer_size = 0x1980;

// Game data.
constexpr uint32_t font_rom = 0x6C43B0, font_page = 0x800A5680, font_page_ext = 0x800A5684;
constexpr uint32_t palettes = 0x800A5440, prompt_bob = 0x800A568C, prompt_flag = 0x801D2074;
constexpr uint32_t char_strings = 0x80093AE0, big_font_rom = 0x6CBBB0;
constexpr uint32_t page_offset = 0x2000, ext_page_offset = 0x6000;

constexpr uint32_t texts = 0x80360000;
constexpr uint32_t pi_queue = 0x800E4800, pi_buffer = 0x800E7758;

constexpr uint32_t window_at(uint32_t i) {
    return windows + window_size * i;
}

constexpr uint32_t cell_at(uint32_t window, uint32_t r, uint32_t j) {
    return window + cells + 4 * (17 * r + j);
}

// A window's fields over any guest memory.
struct Window {
    uint8_t* rdram;
    uint32_t at;

    uint32_t u32(uint32_t field) const { return recomp::guest_read_u32(rdram, at + field); }
    int32_t s32(uint32_t field) const { return (int32_t)u32(field); }
    int8_t s8(uint32_t field) const { return (int8_t)recomp::guest_read_u8(rdram, at + field); }
    int16_t s16(uint32_t field) const { return (int16_t)recomp::guest_read_u16(rdram, at + field); }
    void set(uint32_t field, uint32_t value) const { recomp::guest_write_u32(rdram, at + field, value); }
    void set8(uint32_t field, uint8_t value) const { recomp::guest_write_u8(rdram, at + field, value); }
    void set16(uint32_t field, uint16_t value) const { recomp::guest_write_u16(rdram, at + field, value); }
    uint32_t cell(uint32_t r, uint32_t j) const { return recomp::guest_read_u32(rdram, cell_at(at, r, j)); }
    void set_cell(uint32_t r, uint32_t j, uint32_t value) const { recomp::guest_write_u32(rdram, cell_at(at, r, j), value); }
    uint32_t glyph(uint32_t r, uint32_t j) const { return u32(glyph_buf) + u32(row_offsets + 4 * r) + 128 * j; }

    // What game code does to show a text.
    void show(uint32_t text_address, int32_t x, int32_t y, uint16_t prompting = 0) const {
        set8(active, 1);
        set(x_field, (uint32_t)x);
        set(y_field, (uint32_t)y);
        set(text, text_address);
        set16(prompt, prompting);
        set(advance, 0);
        set8(state, 0);
        set8(type_state, 0);
        set8(scroll_state, 0);
    }
};

uint32_t plant_text(uint8_t* rdram, uint32_t n, const std::string& bytes) {
    uint32_t address = texts + 0x100 * n;
    for (uint32_t i = 0; i < bytes.size(); i++) {
        recomp::guest_write_u8(rdram, address + i, (uint8_t)bytes[i]);
    }
    recomp::guest_write_u8(rdram, address + (uint32_t)bytes.size(), 0);
    return address;
}

void plant_window_data(uint8_t* rdram) {
    recomp::guest_write_u32(rdram, font_page, page_offset);
    recomp::guest_write_u32(rdram, font_page_ext, ext_page_offset);
    // The big font's one-character string of code 3 (the prompt): "A".
    recomp::guest_write_u8(rdram, char_strings + 6, 'A');
    recomp::guest_write_u8(rdram, char_strings + 7, 0);
    const int32_t bob[22] = {5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6, -5, -4, -3, -2, -1, 0, 1, 2, 7, -3};
    for (uint32_t f = 0; f < 22; f++) {
        recomp::guest_write_u32(rdram, prompt_bob + 4 * f, (uint32_t)bob[f]);
    }
}

// One frame of the windows, into a fresh display list.
std::vector<DisplayCommand> run_windows_frame(uint8_t* rdram, const std::function<void(uint32_t)>& call_run) {
    recomp::guest_write_u32(rdram, gfx::dl_head, gfx::display_list);
    recomp::guest_write_u32(rdram, gfx::big_count, 0);
    call_run(msg_windows_run);
    return read_display_list(rdram, gfx::display_list, recomp::guest_read_u32(rdram, gfx::dl_head));
}

// The windows on plain guest memory: everything but the glyph reads.
class MessageWindows : public zbc::test::GameTest {
protected:
    MessageWindows() {
        plant_window_data(rdram());
        // The prompt's string is empty here, so drawing it reads no glyph.
        mem.set_u8(char_strings + 6, 0);
        call(msg_windows_reset);
    }

    Window window(uint32_t i) { return {rdram(), window_at(i)}; }

    std::vector<DisplayCommand> frame() {
        return run_windows_frame(rdram(), [this](uint32_t vram) { call(vram); });
    }

    std::vector<DisplayCommand> draw(uint32_t i) {
        mem.set_u32(gfx::dl_head, gfx::display_list);
        call(msg_window_draw, {window_at(i)});
        return read_display_list(rdram(), gfx::display_list, mem.u32(gfx::dl_head));
    }
};

TEST_F(MessageWindows, ResetGivesEachWindowItsBufferAndFirstRowOffsets) {
    for (uint32_t i = 0; i < 8; i++) {
        Window w = window(i);
        w.set(0, 0xFFFFFFFF);
        w.set(4, 0xFFFFFFFF);
        w.set(row_offsets + 12, 7);
        w.set(finished, 1);
        w.set(advance, 1);
        w.set(x_field, 0x1234);
    }
    call(msg_windows_reset);
    for (uint32_t i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        Window w = window(i);
        EXPECT_EQ(w.u32(0), 0u);
        EXPECT_EQ(w.u32(4), 0u);
        EXPECT_EQ(w.u32(glyph_buf), glyph_buffers + glyph_buffer_size * i);
        EXPECT_EQ(w.u32(row_offsets), 0u);
        EXPECT_EQ(w.u32(row_offsets + 4), 0x880u);
        EXPECT_EQ(w.u32(row_offsets + 8), 0x1100u);
        EXPECT_EQ(w.u32(row_offsets + 12), 0u);
        EXPECT_EQ(w.u32(finished), 0u);
        EXPECT_EQ(w.u32(advance), 0u);
        EXPECT_EQ(w.u32(x_field), 0x1234u);
    }
}

TEST_F(MessageWindows, ClearReleasesOneWindowAndKeepsItsBuffer) {
    Window w = window(3);
    w.set(0, 0x01010101);
    w.set(4, 0x03010201);
    w.set(row_offsets, 0x1100);
    w.set(row_offsets + 4, 0);
    w.set(row_offsets + 8, 0x880);
    w.set(finished, 1);
    w.set(advance, 1);
    w.set(glyph_buf, 0x80123400);
    window(4).set8(active, 1);
    call(msg_window_clear, {w.at});
    EXPECT_EQ(w.u32(0), 0u);
    EXPECT_EQ(w.u32(4), 0u);
    EXPECT_EQ(w.u32(row_offsets), 0u);
    EXPECT_EQ(w.u32(row_offsets + 4), 0x880u);
    EXPECT_EQ(w.u32(row_offsets + 8), 0x1100u);
    EXPECT_EQ(w.u32(finished), 0u);
    EXPECT_EQ(w.u32(advance), 0u);
    EXPECT_EQ(w.u32(glyph_buf), 0x80123400u);
    EXPECT_EQ(window(4).s8(active), 1);
}

TEST_F(MessageWindows, AllocGivesTheFirstFreeWindowOrZeroWhenAllAreInUse) {
    const struct {
        std::vector<uint32_t> in_use;
        uint32_t result;
    } cases[] = {
        {{}, window_at(0)},
        {{0, 1, 3}, window_at(2)},
        {{0, 1, 2, 3, 4, 5, 6}, window_at(7)},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        call(msg_windows_reset);
        for (uint32_t i : c.in_use) {
            window(i).set8(active, 1);
        }
        EXPECT_EQ(v0(call(msg_window_alloc)), c.result);
        for (uint32_t i = 0; i < 8; i++) {
            bool used = std::find(c.in_use.begin(), c.in_use.end(), i) != c.in_use.end();
            EXPECT_EQ(window(i).s8(active), used ? 1 : 0) << i;
        }
    }
}

TEST_F(MessageWindows, WithoutAnActiveWindowNothingIsEmitted) {
    window(5).set8(state, 3);
    EXPECT_TRUE(frame().empty());
}

TEST_F(MessageWindows, AnActiveWindowIsDrawnBetweenTheGroupsSetupAndEnd) {
    Window w = window(6);
    w.set8(active, 1);
    w.set8(state, 3);
    auto list = frame();
    ASSERT_EQ(list.size(), 6u + 15u * 7u + 2u);
    const std::pair<uint32_t, uint32_t> setup[] = {{0xE7000000, 0},          {0xBA001402, 0},
                                                   {0xFCFFFFFF, 0xFFFCF279}, {0xBA001301, 0},
                                                   {0xB900031D, 0x0F0A7008}, {0xBA000E02, 0x00008000}};
    for (size_t k = 0; k < 6; k++) {
        EXPECT_EQ(list[k].w0, setup[k].first) << k;
        EXPECT_EQ(list[k].w1, setup[k].second) << k;
    }
    EXPECT_EQ(list[list.size() - 2].w0, 0xFCFFFFFFu);
    EXPECT_EQ(list[list.size() - 2].w1, 0xFFFCF279u);
    EXPECT_EQ(list.back().w0, 0xB900031Du);
    EXPECT_EQ(list.back().w1, 0x0F0A7008u);
}

TEST_F(MessageWindows, OpeningSetsTheDefaultsAndDrawsNothing) {
    Window w = window(1);
    for (uint32_t r = 0; r < 3; r++) {
        for (uint32_t j = 0; j < 17; j++) {
            w.set_cell(r, j, 0x80000005);
        }
    }
    for (uint32_t field : {clip_x, clip_y, scroll, colour, instant, col, row, 0x48u}) {
        w.set(field, 0x77);
    }
    w.show(plant_text(rdram(), 0, "A"), 20, 30);
    auto list = frame();
    EXPECT_EQ(list.size(), 8u) << "the group's setup and end only";
    EXPECT_EQ(w.s8(state), 1);
    EXPECT_EQ(w.s32(delay), 1);
    EXPECT_EQ(w.s32(clip_w), 272);
    EXPECT_EQ(w.s32(clip_h), 48);
    EXPECT_EQ(w.s32(speed), 4);
    for (uint32_t field : {clip_x, clip_y, scroll, colour, instant, col, row, 0x48u}) {
        EXPECT_EQ(w.u32(field), 0u) << field;
    }
    EXPECT_EQ(w.cell(2, 16), 0u);
    EXPECT_EQ(w.cell(0, 0), 0u);
}

// A full window whose text goes on with a scroll of one line: cell (r, j)
// holds a value that names it.
TEST_F(MessageWindows, AScrollPausesMovesAndShiftsOneLine) {
    const struct {
        bool advance_held;
        int pause_frames;
    } cases[] = {{false, 60}, {true, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advance_held);
        call(msg_windows_reset);
        Window w = window(2);
        w.show(plant_text(rdram(), 0, "\x04\x01"), 0, 0);
        frame();
        for (uint32_t r = 0; r < 3; r++) {
            for (uint32_t j = 0; j < 17; j++) {
                w.set_cell(r, j, 0x80000000 | r << 8 | j << 4);
            }
        }
        w.set(row, 2);
        w.set(col, 17);
        frame();
        ASSERT_EQ(w.s8(type_state), 1) << "the scroll code ends the typing step";
        EXPECT_EQ(w.s32(scroll_lines), 1);

        int paused = 0;
        while (w.s8(scroll_state) == 0 && paused < 100) {
            w.set(advance, c.advance_held ? 1 : 0);
            frame();
            paused++;
        }
        EXPECT_EQ(paused, c.pause_frames);
        EXPECT_EQ(w.s32(scroll_target), 16);

        std::vector<int32_t> scrolls;
        while (w.s8(scroll_state) == 1 && scrolls.size() < 20) {
            frame();
            scrolls.push_back(w.s32(scroll));
        }
        EXPECT_EQ(scrolls, (std::vector<int32_t>{3, 6, 9, 12, 15, 18}));
        EXPECT_EQ(w.s8(scroll_state), 2);

        w.set(advance, 1);
        frame();
        for (uint32_t j = 0; j < 17; j++) {
            ASSERT_EQ(w.cell(0, j), 0x80000100 | j << 4) << j;
            ASSERT_EQ(w.cell(1, j), 0x80000200 | j << 4) << j;
            ASSERT_EQ(w.cell(2, j), 0u) << j;
        }
        EXPECT_EQ(w.u32(row_offsets), 0x880u);
        EXPECT_EQ(w.u32(row_offsets + 4), 0x1100u);
        EXPECT_EQ(w.u32(row_offsets + 8), 0u);
        EXPECT_EQ(w.s32(row), 1);
        EXPECT_EQ(w.s32(col), 0);
        EXPECT_EQ(w.s32(scroll), 0);
        EXPECT_EQ(w.s8(type_state), 0);
        EXPECT_EQ(w.s8(scroll_state), 0);
        EXPECT_EQ(w.s32(advance), 0);
        EXPECT_EQ(w.s8(state), 1);
    }
}

TEST_F(MessageWindows, APromptingWindowWaitsForTheAdvanceSignalWhenTheFlagAllowsIt) {
    const struct {
        uint16_t prompting;
        uint8_t flag;
        bool waits;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prompting << " " << (int)c.flag);
        mem.set_u8(prompt_flag, c.flag);
        // A finished text and a scroll pause, each with 3 frames to go.
        Window text_done = window(0), pausing = window(1);
        text_done.show(0, 0, 0, c.prompting);
        text_done.set8(state, 2);
        text_done.set(delay, 3);
        text_done.set(finished, 0);
        pausing.show(0, 0, 0, c.prompting);
        pausing.set8(state, 1);
        pausing.set8(type_state, 1);
        pausing.set(scroll_pause, 3);
        pausing.set(scroll_lines, 2);
        for (int f = 0; f < 5; f++) {
            frame();
        }
        EXPECT_EQ(text_done.s8(state), c.waits ? 2 : 3);
        EXPECT_EQ(pausing.s8(scroll_state), c.waits ? 0 : 1);
        if (c.waits) {
            EXPECT_EQ(text_done.s32(delay), 3) << "the timer stands still";
            EXPECT_EQ(text_done.s16(prompt_frame), 5);
            text_done.set(advance, 1);
            pausing.set(advance, 1);
            frame();
            EXPECT_EQ(text_done.s8(state), 3);
            EXPECT_EQ(text_done.s32(finished), 1);
            EXPECT_EQ(pausing.s8(scroll_state), 1);
            EXPECT_EQ(pausing.s32(scroll_target), 32);
        } else {
            EXPECT_EQ(text_done.s32(finished), 1);
        }
    }
}

TEST_F(MessageWindows, TheAdvanceSignalEndsTheFinishedDelayEarly) {
    Window w = window(0);
    w.show(0, 0, 0);
    w.set8(state, 2);
    w.set(delay, 50);
    frame();
    EXPECT_EQ(w.s32(delay), 49);
    EXPECT_EQ(w.s8(state), 2);
    w.set(advance, 1);
    frame();
    EXPECT_EQ(w.s8(state), 3);
    EXPECT_EQ(w.s32(finished), 1);
}

TEST_F(MessageWindows, GlyphsAreCutAtTheScreenAndTheClipRectangle) {
    const struct {
        const char* name;
        int32_t x, y, clip_left, clip_height, scrolled;
        uint32_t r, j;
        bool drawn;
        int64_t left, right, top, bottom, s, t;
    } cases[] = {
        {"left of the screen", -5, 100, 0, 48, 0, 0, 0, true, 0, 11, 100, 116, 5, 0},
        {"fifth column, second glyph of its strip", -5, 100, 0, 48, 0, 0, 5, true, 50, 66, 100, 116, 0, 16},
        {"right of the screen", 310, 100, 0, 48, 0, 1, 0, true, 310, 320, 116, 132, 0, 0},
        {"above the clip top", 40, -4, 0, 48, 0, 0, 3, true, 73, 89, 0, 12, 0, 52},
        {"reaching the clip bottom", 40, 100, 0, 20, 0, 1, 0, true, 40, 56, 116, 120, 0, 0},
        {"one row past the clip bottom", 40, 100, 0, 31, 0, 1, 0, true, 40, 56, 116, 131, 0, 0},
        {"at the screen's bottom", 40, 230, 0, 48, 0, 0, 0, true, 40, 56, 230, 240, 0, 0},
        {"scrolled up", 40, 100, 0, 48, 6, 1, 0, true, 40, 56, 110, 126, 0, 0},
        {"below the clip", 40, 100, 0, 20, 0, 2, 0, false, 0, 0, 0, 0, 0, 0},
        {"a whole glyph off the left", -17, 100, 0, 48, 0, 0, 0, false, 0, 0, 0, 0, 0, 0},
        {"off the right", 320, 100, 0, 48, 0, 0, 0, false, 0, 0, 0, 0, 0, 0},
        {"left of the clip", 0, 100, 40, 48, 0, 0, 0, false, 0, 0, 0, 0, 0, 0},
        {"below the screen", 40, 240, 0, 48, 0, 0, 0, false, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w = window(4);
        call(msg_window_clear, {w.at});
        w.set(x_field, (uint32_t)c.x);
        w.set(y_field, (uint32_t)c.y);
        w.set(clip_x, (uint32_t)c.clip_left);
        w.set(clip_y, 0);
        w.set(clip_w, 272);
        w.set(clip_h, (uint32_t)c.clip_height);
        w.set(scroll, (uint32_t)c.scrolled);
        for (uint32_t r = 0; r < 3; r++) {
            for (uint32_t j = 0; j < 17; j++) {
                w.set_cell(r, j, r == c.r && j == c.j ? 0x80000007 : 0);
            }
        }
        auto rectangles = texture_rectangles(draw(4));
        ASSERT_EQ(rectangles.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_EQ(rectangles[0].x, c.left * 4);
            EXPECT_EQ(rectangles[0].x_end, c.right * 4);
            EXPECT_EQ(rectangles[0].y, c.top * 4);
            EXPECT_EQ(rectangles[0].y_end, c.bottom * 4);
            EXPECT_EQ(rectangles[0].s, c.s * 32);
            EXPECT_EQ(rectangles[0].t, c.t * 32);
        }
    }
}

TEST_F(MessageWindows, EveryFourthColumnLoadsAStripAndPalettesLoadWhenTheyChange) {
    Window w = window(7);
    w.set(row_offsets, 0x1100);
    w.set(row_offsets + 4, 0);
    w.set(row_offsets + 8, 0x880);
    w.set(x_field, 10);
    w.set(y_field, 20);
    w.set(clip_w, 272);
    w.set(clip_h, 48);
    w.set_cell(0, 1, 0x80000003);
    w.set_cell(0, 9, 0x80000013); // palette 3 again: low 4 bits
    w.set_cell(1, 2, 0x80000009);
    w.set_cell(2, 16, 0x00000009); // no glyph flag: empty
    auto list = draw(7);
    std::vector<uint32_t> strips, palette_loads;
    for (const auto& command : list) {
        if (command.w0 == 0xFD500000) {
            strips.push_back(command.w1);
        } else if (command.w0 == 0xFD100000) {
            palette_loads.push_back(command.w1);
        }
    }
    const uint32_t buffer = glyph_buffers + glyph_buffer_size * 7;
    std::vector<uint32_t> expected_strips;
    for (uint32_t offset : {0x1100u, 0u, 0x880u}) {
        for (uint32_t j = 0; j < 17; j += 4) {
            expected_strips.push_back(buffer + offset + 128 * j);
        }
    }
    EXPECT_EQ(strips, expected_strips);
    EXPECT_EQ(palette_loads, (std::vector<uint32_t>{palettes + 32 * 3, palettes + 32 * 9}));
    EXPECT_EQ(texture_rectangles(list).size(), 3u);
}

// The windows with their glyphs read from a fake cartridge on the OS layer.
class MessageWindowTyping : public GameOsTest {
protected:
    MessageWindowTyping() : cartridge(0x6D0000) {
        stage::fill_with_pattern(cartridge);
        cartridge.use_as_runtime_rom();
        plant_window_data(rdram());
    }

    void run(const std::function<void()>& body) {
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), pi_queue, pi_buffer, 1);
            call(msg_windows_reset);
            body();
        });
    }

    Window window(uint32_t i) { return {rdram(), window_at(i)}; }

    std::vector<DisplayCommand> frame() {
        return run_windows_frame(rdram(), [this](uint32_t vram) { call(vram); });
    }

    testing::AssertionResult holds_glyph(uint32_t address, uint32_t page, uint32_t index) {
        return stage::holds_rom_bytes(rdram(), cartridge, font_rom + page + 128 * index, address, 128);
    }

    FakeCartridge cartridge;
};

TEST_F(MessageWindowTyping, ATextOfOneLetterOpensTypesEndsAndIsShown) {
    Window w = window(0);
    std::vector<int> states;
    size_t rectangles_in_frame_1 = 99, rectangles_in_frame_2 = 0;
    run([&] {
        w.show(plant_text(rdram(), 0, "A"), 40, 100);
        for (int f = 1; f <= 97; f++) {
            auto list = frame();
            if (f == 1) {
                rectangles_in_frame_1 = texture_rectangles(list).size();
            }
            if (f == 2) {
                rectangles_in_frame_2 = texture_rectangles(list).size();
                EXPECT_EQ(w.s32(delay), 4);
            }
            if (f == 6) {
                EXPECT_EQ(w.s32(delay), 90);
            }
            states.push_back(w.s8(state));
        }
    });
    std::vector<int> expected(97, 2);
    std::fill(expected.begin(), expected.begin() + 5, 1);
    expected[95] = expected[96] = 3;
    EXPECT_EQ(states, expected);
    EXPECT_EQ(rectangles_in_frame_1, 0u);
    EXPECT_EQ(rectangles_in_frame_2, 1u);
    EXPECT_EQ(w.u32(finished), 1u);
    EXPECT_EQ(w.cell(0, 0), 0x80000000u);
    EXPECT_EQ(w.s32(col), 1);
    EXPECT_TRUE(holds_glyph(w.glyph(0, 0), page_offset, 'A' - 16));
}

TEST_F(MessageWindowTyping, ControlCodesSetColourSpeedSpacesLinesAndTheExtendedPage) {
    Window w = window(1);
    std::vector<uint8_t> cleared_glyph;
    run([&] {
        // Instant typing up to code 6: colour 9 for A, the extended glyph 5
        // and B, a space, colour 0 for C, a skipped argument that would be a
        // glyph, a line feed, D; speed 7; then E after the new speed.
        w.show(plant_text(rdram(), 0, "\x05\x01\x09" "A\x0E\x05\x08" "B\x02" "C\x0D\x40\x03\x0A" "D\x0C\x07\x06" "E"),
               0, 0);
        frame();
        w.set_cell(0, 2, 0x80000004);
        for (uint32_t i = 0; i < 128; i++) {
            recomp::guest_write_u8(rdram(), w.glyph(0, 2) + i, 0xEE);
        }
        frame();
        EXPECT_EQ(w.cell(0, 0), 0x80000009u);
        EXPECT_EQ(w.cell(0, 1), 0x80000009u);
        EXPECT_EQ(w.cell(0, 2), 0u) << "the space";
        EXPECT_EQ(w.cell(0, 3), 0x80000009u);
        EXPECT_EQ(w.cell(0, 4), 0x80000000u);
        EXPECT_EQ(w.cell(0, 5), 0u) << "the skipped argument";
        EXPECT_EQ(w.cell(1, 0), 0x80000000u);
        EXPECT_EQ(w.cell(1, 1), 0u);
        EXPECT_TRUE(holds_glyph(w.glyph(0, 0), page_offset, 'A' - 16));
        EXPECT_TRUE(holds_glyph(w.glyph(0, 1), ext_page_offset, 5));
        EXPECT_TRUE(holds_glyph(w.glyph(0, 3), page_offset, 'B' - 16));
        EXPECT_TRUE(holds_glyph(w.glyph(1, 0), page_offset, 'D' - 16));
        for (uint32_t i = 0; i < 128; i++) {
            cleared_glyph.push_back(recomp::guest_read_u8(rdram(), w.glyph(0, 2) + i));
        }
        EXPECT_EQ(w.s32(speed), 7);
        EXPECT_EQ(w.s32(delay), 7);
        EXPECT_EQ(w.s32(instant), 0);
        int frames_to_e = 0;
        while (w.cell(1, 1) == 0 && frames_to_e < 20) {
            frame();
            frames_to_e++;
        }
        EXPECT_EQ(frames_to_e, 7);
        EXPECT_EQ(w.s32(delay), 7);
    });
    EXPECT_EQ(cleared_glyph, std::vector<uint8_t>(128, 0));
}

TEST_F(MessageWindowTyping, TheAdvanceSignalTypesUpToTheNextScrollOrEnd) {
    const struct {
        std::string text;
        uint32_t typed;
        int state_after, type_state_after;
    } cases[] = {
        {"ABC", 3, 2, 0},
        {"AB\x04\x01" "C", 2, 1, 1},
        {"A\x06" "B", 2, 2, 0},
    };
    run([&] {
        for (uint32_t i = 0; i < std::size(cases); i++) {
            window(i).show(plant_text(rdram(), i, cases[i].text), 0, 40 * (int32_t)i);
        }
        frame();
        for (uint32_t i = 0; i < std::size(cases); i++) {
            window(i).set(advance, 1);
        }
        frame();
    });
    for (uint32_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(i);
        Window w = window(i);
        for (uint32_t j = 0; j < 4; j++) {
            EXPECT_EQ(w.cell(0, j), j < cases[i].typed ? 0x80000000u : 0u) << j;
        }
        EXPECT_EQ(w.s8(state), cases[i].state_after);
        EXPECT_EQ(w.s8(type_state), cases[i].type_state_after);
        EXPECT_EQ(w.s32(advance), 0) << "the window takes the signal";
    }
}

// Texts longer than the window's 17 columns or 3 rows: what falls outside is
// dropped, and neither the next window's record nor the next glyph buffer is
// touched.
TEST_F(MessageWindowTyping, GlyphsAndSpacesOutsideTheWindowAreDropped) {
    const std::string eighteen = "ABCDEFGHIJKLMNOPQR";
    std::vector<uint8_t> record_after, buffer_after;
    Window w = window(3), next = window(4);
    uint32_t row1_first_glyph = 0;
    run([&] {
        for (uint32_t i = 0; i < window_size; i++) {
            recomp::guest_write_u8(rdram(), next.at + i, 0x5A);
        }
        const uint32_t next_buffer = glyph_buffers + glyph_buffer_size * 4;
        for (uint32_t i = 0; i < glyph_buffer_size; i++) {
            recomp::guest_write_u8(rdram(), next_buffer + i, 0x5A);
        }
        w.show(plant_text(rdram(), 0, "\x05" + eighteen + "\x08\x0A\x0A" + eighteen + "\x08\x0A" "ST\x08"), 0, 0);
        frame();
        row1_first_glyph = w.glyph(1, 0);
        for (uint32_t i = 0; i < 128; i++) {
            recomp::guest_write_u8(rdram(), row1_first_glyph + i, 0x66);
        }
        frame();
        EXPECT_EQ(w.s8(state), 2) << "the text was typed to its end";
        for (uint32_t i = 0; i < window_size; i++) {
            record_after.push_back(recomp::guest_read_u8(rdram(), next.at + i));
        }
        for (uint32_t i = 0; i < glyph_buffer_size; i++) {
            buffer_after.push_back(recomp::guest_read_u8(rdram(), next_buffer + i));
        }
    });
    for (uint32_t j = 0; j < 17; j++) {
        EXPECT_EQ(w.cell(0, j), 0x80000000u) << j;
        EXPECT_EQ(w.cell(2, j), 0x80000000u) << j;
        EXPECT_EQ(w.cell(1, j), 0u) << j;
    }
    EXPECT_TRUE(holds_glyph(w.glyph(2, 16), page_offset, 'Q' - 16));
    for (uint32_t i = 0; i < 128; i++) {
        ASSERT_EQ(recomp::guest_read_u8(rdram(), row1_first_glyph + i), 0x66) << i;
    }
    EXPECT_EQ(record_after, std::vector<uint8_t>(window_size, 0x5A));
    EXPECT_EQ(buffer_after, std::vector<uint8_t>(glyph_buffer_size, 0x5A));
}

// A scroll of more lines than the cursor's row leaves the cursor above the
// window; a glyph there is dropped instead of landing in the window before.
TEST_F(MessageWindowTyping, AGlyphAboveTheFirstRowIsDropped) {
    Window before = window(0), w = window(1);
    std::vector<uint8_t> record_after;
    run([&] {
        for (uint32_t i = 0; i < window_size; i++) {
            recomp::guest_write_u8(rdram(), before.at + i, 0x5A);
        }
        w.show(plant_text(rdram(), 0, "\x04\x03" "A"), 0, 0);
        frame();
        w.set(row, 1);
        frame(); // the scroll code
        w.set(scroll_pause, 1);
        frame(); // pause over
        w.set(scroll, 100);
        frame(); // moved
        frame(); // shifted
        EXPECT_EQ(w.s32(row), -2);
        w.set(delay, 1);
        frame();
        for (uint32_t i = 0; i < window_size; i++) {
            record_after.push_back(recomp::guest_read_u8(rdram(), before.at + i));
        }
    });
    EXPECT_EQ(record_after, std::vector<uint8_t>(window_size, 0x5A));
}

TEST_F(MessageWindowTyping, ThePromptBobsBelowTheWindowAndItsFrameWraps) {
    Window w = window(2);
    std::vector<int64_t> xs, ys;
    std::vector<int16_t> frames_after;
    run([&] {
        recomp::guest_write_u8(rdram(), prompt_flag, 1);
        w.show(0, 30, 60, 1);
        w.set8(state, 2);
        w.set(delay, 9);
        w.set16(prompt_frame, 20);
        for (int f = 0; f < 3; f++) {
            auto rectangles = texture_rectangles(frame());
            EXPECT_EQ(rectangles.size(), 1u);
            if (!rectangles.empty()) {
                xs.push_back(rectangles[0].x / 4);
                ys.push_back(rectangles[0].y / 4);
            }
            frames_after.push_back(w.s16(prompt_frame));
        }
        w.set(advance, 1);
        EXPECT_EQ(texture_rectangles(frame()).size(), 1u) << "the frame that takes the signal still shows the prompt";
        EXPECT_EQ(texture_rectangles(frame()).size(), 0u);
    });
    EXPECT_EQ(xs, (std::vector<int64_t>{230, 230, 230}));
    EXPECT_EQ(ys, (std::vector<int64_t>{60 + 40 + 7, 60 + 40 - 3, 60 + 40 + 5}));
    EXPECT_EQ(frames_after, (std::vector<int16_t>{21, 0, 1}));
    EXPECT_EQ(w.s8(state), 3);
    // The prompt's glyph, read into the first slot of the big font's store.
    EXPECT_TRUE(stage::holds_rom_bytes(rdram(), cartridge, big_font_rom + 128 * ('A' - 32), 0x80281800, 128));
}

} // namespace message_window_tests

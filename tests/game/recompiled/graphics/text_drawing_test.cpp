#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace {

using namespace zbc::test;

// The routines.
constexpr uint32_t text_frame_reset = 0x8004DA90, text_draw_string = 0x8004DAB8, text_draw_scaled = 0x8004E008,
                   text_draw_page = 0x8004E614, text_big_reset = 0x8004EBE0, text_draw_big_char = 0x8004EBF4,
                   text_draw_big = 0x8004EC44, text_draw_big_alt = 0x8004F1A4;
// The game's state and data.
using gfx::glyph_count, gfx::glyph_first, gfx::glyph_end, gfx::big_count, gfx::big_first, gfx::big_end;
constexpr uint32_t page_count = 0x800C8B0C, page_first = 0x800C8B10, page_end = 0x800C8B14;
constexpr uint32_t big_alt_count = 0x800C8B3C, big_alt_buffer = 0x800E491C;
constexpr uint32_t scale_x_word = 0x800C8B18, scale_y_word = 0x800C8B1C, level_byte = 0x800C8B20;
using gfx::font8, gfx::glyph_store;
constexpr uint32_t font8_palettes = 0x800938E0, font16_palettes = 0x800A5198;
constexpr uint32_t page_store_second = 0x8017D040, big_store = 0x80281800;
constexpr uint32_t char_strings = 0x80093AE0;
constexpr uint32_t step_numerator = 0x800AE850, glyph_height = 0x800AE858, step_factor = 0x800AE860;
constexpr uint32_t text_strings = 0x80360000;

// Row r of the glyph of code c in the font: a word that names both.
uint32_t font_word(uint32_t code, uint32_t row) {
    return 0xF0000000 | code << 8 | row;
}

class TextDrawing : public GameTest {
protected:
    TextDrawing() {
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(gfx::frame_index, 0);
        for (uint32_t c = 0; c < 256; c++) {
            for (uint32_t r = 0; r < 8; r++) {
                mem.set_u32(font8 + 512 * (c >> 4) + 4 * (c & 15) + 64 * r, font_word(c, r));
            }
        }
    }

    uint32_t text(const std::string& s, uint32_t n = 0) {
        uint32_t address = text_strings + 0x100 * n;
        mem.write_cstring(address, s);
        return address;
    }

    std::vector<DisplayCommand> commands() const {
        return read_display_list(rdram(), gfx::display_list, mem.u32(gfx::dl_head));
    }

    uint32_t slot_word(uint32_t store, uint32_t slot, uint32_t row) const {
        return mem.u32(store + 256 * (slot >> 3) + 4 * (slot & 7) + 32 * row);
    }
};

TEST_F(TextDrawing, TheEmptyStringChangesNothing) {
    for (uint32_t routine : {text_draw_string, text_draw_page, text_draw_big, text_draw_big_alt}) {
        SCOPED_TRACE(routine);
        for (uint32_t word : {glyph_count, glyph_first, page_count, page_first, big_count, big_first}) {
            mem.set_u32(word, 7);
        }
        call(routine, {text(""), 10, 20, 1});
        for (uint32_t word : {glyph_count, glyph_first, page_count, page_first, big_count, big_first}) {
            EXPECT_EQ(mem.u32(word), 7u);
        }
        EXPECT_EQ(mem.u32(gfx::dl_head), gfx::display_list);
    }
}

TEST_F(TextDrawing, AStringThatWouldReachTheBudgetIsDroppedWhole) {
    const struct {
        uint32_t routine, count, first, end, budget;
    } sets[] = {
        {text_draw_string, glyph_count, glyph_first, glyph_end, 256},
        {text_draw_page, page_count, page_first, page_end, 1200},
        {text_draw_big, big_count, big_first, big_end, 96},
    };
    for (const auto& set : sets) {
        SCOPED_TRACE(set.budget);
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(set.count, set.budget - 6);
        // Six glyphs would make the count the budget. Codes below 32 load
        // nothing into the 16x16 store.
        call(set.routine, {text("\x01\x02\x03\x04\x05\x06", 0), 10, 20, 1});
        EXPECT_EQ(mem.u32(set.count), set.budget - 6);
        EXPECT_EQ(mem.u32(gfx::dl_head), gfx::display_list);
        call(set.routine, {text("\x01\x02\x03\x04\x05", 1), 10, 20, 1});
        EXPECT_EQ(mem.u32(set.count), set.budget - 1);
        EXPECT_EQ(mem.u32(set.end), set.budget - 1);
        EXPECT_NE(mem.u32(gfx::dl_head), gfx::display_list);
    }
}

TEST_F(TextDrawing, AStringAcrossGroupsDrawsOneRectanglePerRun) {
    mem.set_u32(glyph_count, 6);
    call(text_draw_string, {text("ABCDEFGHIJ"), 20, 30, 17});
    EXPECT_EQ(mem.u32(glyph_first), 6u);
    EXPECT_EQ(mem.u32(glyph_end), 16u);
    for (uint32_t i = 0; i < 10; i++) {
        for (uint32_t r = 0; r < 8; r++) {
            ASSERT_EQ(slot_word(glyph_store, 6 + i, r), font_word('A' + i, r)) << i << " " << r;
        }
    }
    auto list = commands();
    ASSERT_EQ(list.size(), 19u + 6u);
    const uint32_t preamble[][2] = {
        {0xE7000000, 0x00000000},
        {0xBA001402, 0x00000000},
        {0xFCFFFFFF, 0xFFFCF279},
        {0xBA001301, 0x00000000},
        {0xB900031D, 0x0F0A7008},
        {0xBA000E02, 0x00008000},
        {0xFD100000, font8_palettes},
        {0xE8000000, 0},
        {0xF5000100, 0x07000000},
        {0xE6000000, 0},
        {0xF0000000, 0x073FC000},
        {0xE7000000, 0},
        {0xFD500000, glyph_store},
        {0xF5500000, 0x07000000},
        {0xE6000000, 0},
        // Groups 0 to 2: slot 16, one past the last, begins group 2.
        {0xF3000000, 0x07000200 | 383 << 12},
        {0xE7000000, 0},
        // Palette 17 acts as 1.
        {0xF5400800, 1 << 20},
        {0xF2000000, 0x000FC000 | (32 * 3 - 4)},
    };
    for (uint32_t i = 0; i < 19; i++) {
        EXPECT_EQ(list[i].w0, preamble[i][0]) << i;
        EXPECT_EQ(list[i].w1, preamble[i][1]) << i;
    }
    auto rectangles = texture_rectangles(list);
    ASSERT_EQ(rectangles.size(), 2u);
    EXPECT_EQ(rectangles[0].x, 20 * 4);
    EXPECT_EQ(rectangles[0].x_end, 36 * 4);
    EXPECT_EQ(rectangles[0].y, 30 * 4);
    EXPECT_EQ(rectangles[0].y_end, 38 * 4);
    EXPECT_EQ(rectangles[0].s, 48 * 32);
    EXPECT_EQ(rectangles[0].t, 0);
    EXPECT_EQ(rectangles[1].x, 36 * 4);
    EXPECT_EQ(rectangles[1].x_end, 100 * 4);
    EXPECT_EQ(rectangles[1].s, 0);
    EXPECT_EQ(rectangles[1].t, 8 * 32);
    EXPECT_EQ(rectangles[1].dsdx, 1 << 10);
}

TEST_F(TextDrawing, TheBlockLoadCoversAtMostSixteenGroups) {
    mem.set_u32(glyph_count, 0);
    std::string long_text(130, 'x');
    call(text_draw_string, {text(long_text), 0, 0, 2});
    auto list = commands();
    EXPECT_EQ(list[15].w1, 0x077FF200u);
    EXPECT_EQ(texture_rectangles(list).size(), 17u);
}

TEST_F(TextDrawing, ScaledTextSizesItsRunsAndSteps) {
    mem.set_u64(step_numerator, double_bits(1.0));
    mem.set_u64(glyph_height, double_bits(8.0));
    mem.set_u64(step_factor, double_bits(1024.0));
    mem.set_u32(glyph_count, 6);
    recomp_context ctx = make_call_context(rdram(), {text("ABCDEFGHIJ"), 10, 30, 3});
    uint32_t sp = (uint32_t)ctx.r29;
    mem.set_f32(sp + 16, 2.0f);
    mem.set_f32(sp + 20, 1.5f);
    mem.set_u32(sp + 24, 0x12345680);
    find_function_for_vram((int32_t)text_draw_scaled)(rdram(), &ctx);

    EXPECT_EQ(mem.f32(scale_x_word), 2.0f);
    EXPECT_EQ(mem.f32(scale_y_word), 1.5f);
    EXPECT_EQ(mem.u8(level_byte), 0x80);
    auto list = commands();
    ASSERT_EQ(list.size(), 20u + 6u);
    EXPECT_EQ(list[3].w0, 0xFA000000u);
    EXPECT_EQ(list[3].w1, 0x80808080u);
    EXPECT_EQ(list[4].w0, 0xFC119623u);
    EXPECT_EQ(list[5].w1, 0x00404240u);
    EXPECT_EQ(list[18].w1, 3u << 20);
    auto rectangles = texture_rectangles(list);
    ASSERT_EQ(rectangles.size(), 2u);
    // Scale 2: a run of n glyphs is 16n pixels wide.
    EXPECT_EQ(rectangles[0].x, 10 * 4);
    EXPECT_EQ(rectangles[0].x_end, (10 + 32) * 4);
    EXPECT_EQ(rectangles[0].y_end, (30 + 12) * 4);
    EXPECT_EQ(rectangles[1].x, 42 * 4);
    EXPECT_EQ(rectangles[1].x_end, (42 + 128) * 4);
    EXPECT_EQ(rectangles[1].dsdx, 512);
    EXPECT_EQ(rectangles[1].dtdy, 682);
}

TEST_F(TextDrawing, PageTextUsesTheStoreOfTheFrameHalf) {
    mem.set_u32(gfx::frame_index, 1);
    mem.set_u32(page_count, 9);
    call(text_draw_page, {text("Qr"), 0, 0, 5});
    EXPECT_EQ(slot_word(page_store_second, 9, 3), font_word('Q', 3));
    EXPECT_EQ(slot_word(page_store_second, 10, 7), font_word('r', 7));
    EXPECT_EQ(commands()[12].w1, page_store_second + 256);
}

TEST_F(TextDrawing, TheFrameResetEmptiesEveryStore) {
    for (uint32_t word : {glyph_count, page_count, big_count, big_alt_count}) {
        mem.set_u32(word, 33);
    }
    mem.set_u32(glyph_first, 21);
    call(text_frame_reset);
    for (uint32_t word : {glyph_count, page_count, big_count, big_alt_count}) {
        EXPECT_EQ(mem.u32(word), 0u);
    }
    EXPECT_EQ(mem.u32(glyph_first), 21u);
}

TEST_F(TextDrawing, BigGlyphsAreClippedToTheScreen) {
    const struct {
        const char* name;
        int32_t x, y;
        int64_t left, right, top, bottom, s, t;
    } cases[] = {
        {"left edge", -8, 20, 0, 8, 20, 36, 8, 0},
        {"right edge", 310, 230, 310, 320, 230, 240, 0, 0},
        {"top edge", 100, -5, 100, 116, 0, 11, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(big_count, 0);
        call(text_draw_big, {text("\x01\x02"), (uint32_t)c.x, (uint32_t)c.y, 6});
        auto list = commands();
        EXPECT_EQ(list[6].w1, font16_palettes + 32 * 6);
        auto rectangles = texture_rectangles(list);
        ASSERT_GE(rectangles.size(), 1u);
        EXPECT_EQ(rectangles[0].x, c.left * 4);
        EXPECT_EQ(rectangles[0].x_end, c.right * 4);
        EXPECT_EQ(rectangles[0].y, c.top * 4);
        EXPECT_EQ(rectangles[0].y_end, c.bottom * 4);
        EXPECT_EQ(rectangles[0].s, c.s * 32);
        EXPECT_EQ(rectangles[0].t, c.t * 32);
    }
    // The second glyph of the string at x = -8 lies at x = 8.
    mem.set_u32(gfx::dl_head, gfx::display_list);
    call(text_draw_big, {text("\x01\x02"), (uint32_t)-8, 20, 6});
    EXPECT_EQ(texture_rectangles(commands())[1].x, 8 * 4);
}

TEST_F(TextDrawing, BigGlyphsOffTheScreenKeepTheirSlots) {
    mem.set_u32(big_count, 3);
    call(text_draw_big, {text("\x01\x02\x03"), 40, 240, 0});
    EXPECT_EQ(commands().size(), 12u);
    EXPECT_EQ(mem.u32(big_first), 6u);
    mem.set_u32(gfx::dl_head, gfx::display_list);
    call(text_draw_big, {text("\x01\x02\x03", 1), 304, 40, 0});
    auto list = commands();
    // Glyph 0 at 304 is partly on the screen; 320 and 336 are off.
    ASSERT_EQ(list.size(), 12u + 10u);
    EXPECT_EQ(list[12].w1, big_store + 128 * 6);
    EXPECT_EQ(mem.u32(big_first), 9u);
}

TEST_F(TextDrawing, OneCharacterStringsComeFromTheGamesTable) {
    mem.set_u8(char_strings + 6, 0x07);
    mem.set_u8(char_strings + 7, 0);
    mem.set_u32(big_count, 40);
    call(text_draw_big_char, {3, 64, 64, 0});
    EXPECT_EQ(mem.u32(big_count), 41u);
    EXPECT_EQ(mem.u32(big_end), 41u);
}

class BigGlyphLoads : public GameOsTest {
protected:
    static constexpr uint32_t pi_queue = 0x800E4800, pi_buffer = 0x800E7758;
};

TEST_F(BigGlyphLoads, EachGlyphIsReadFromTheRomIntoItsSlot) {
    FakeCartridge cartridge(0x6D0000);
    std::vector<uint8_t> glyph(128);
    for (uint32_t i = 0; i < 128; i++) {
        glyph[i] = (uint8_t)(i * 3 + 1);
    }
    cartridge.place(0x6CBBB0 + 128 * ('A' - 32), glyph);
    cartridge.use_as_runtime_rom();
    const uint32_t alt = 0x80350000, dl = gfx::display_list;
    recomp::guest_write_u32(rdram(), gfx::dl_head, dl);
    recomp::guest_write_u32(rdram(), gfx::frame_index, 1);
    recomp::guest_write_u32(rdram(), big_alt_buffer, alt);
    recomp::guest_write_u32(rdram(), big_count, 4);
    recomp::guest_write_u32(rdram(), big_alt_count, 2);
    GuestTable(rdram(), text_strings).u8('A').u8(0);
    os.run_guest_program([&] {
        oslayer::osCreateMesgQueue(rdram(), pi_queue, pi_buffer, 1);
        call(text_draw_big, {text_strings, 0, 0, 0});
        call(text_draw_big_alt, {text_strings, 0, 0, 0});
    });
    for (uint32_t i = 0; i < 128; i++) {
        ASSERT_EQ(recomp::guest_read_u8(rdram(), big_store + 0x3000 + 128 * 4 + i), glyph[i]) << i;
        ASSERT_EQ(recomp::guest_read_u8(rdram(), alt + 0x4000 + 128 * 2 + i), glyph[i]) << i;
    }
}

} // namespace

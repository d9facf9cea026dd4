#include <array>
#include <vector>

#include "display_list.h"
#include "game_fixture.h"
#include "guest_table.h"

namespace zbc::test {
namespace {

constexpr uint32_t text_big_buffer_set = 0x8005433C, screen_images_load = 0x80054350;
constexpr uint32_t page_images_load = 0x800568F4, screen_image_draw = 0x80055A1C;
constexpr uint32_t screen_image_draw_lit = 0x80055DC0, page_image_draw = 0x80056970;
constexpr uint32_t screen_texrect = 0x80056148, page_texrect = 0x80056D14;
constexpr uint32_t rom_dma_read = 0x80006D98;

constexpr uint32_t text_big_buf = 0x800E491C, image_buffer = 0x80173A40;
constexpr uint32_t gfx_dl_head = 0x800D2FE4, image_list = 0x80400000;

struct SetTables {
    uint32_t draw;
    uint32_t offsets, descriptors, palettes;
};
constexpr SetTables screen_tables{screen_image_draw, 0x800A56F0, 0x800A57D4, 0x800A5980};
constexpr SetTables page_tables{page_image_draw, 0x800A5C40, 0x800A5CAC, 0x800A5C00};

class ScreenImages : public GameTest {
protected:
    FakeFunction* dma;

    ScreenImages() {
        dma = &install_entry_fake(rom_dma_read);
        mem.set_u32(gfx_dl_head, image_list);
    }

    // Image n of a set: its descriptor and its offset in the buffer.
    void image(const SetTables& set, uint32_t n, int32_t width, int32_t height, int32_t palette, uint32_t offset) {
        GuestTable(rdram(), set.descriptors + 12 * n).u32((uint32_t)width).u32((uint32_t)height).u32((uint32_t)palette);
        mem.set_u32(set.offsets + 4 * n, offset);
    }

    std::vector<uint32_t> words() {
        std::vector<uint32_t> list;
        for (uint32_t at = image_list; at < mem.u32(gfx_dl_head); at += 4) {
            list.push_back(mem.u32(at));
        }
        return list;
    }

    std::vector<uint32_t> draw(const SetTables& set, uint32_t n, int32_t x, int32_t y, uint32_t routine = 0) {
        mem.set_u32(gfx_dl_head, image_list);
        call(routine != 0 ? routine : set.draw, {n, (uint32_t)x, (uint32_t)y});
        return words();
    }
};

TEST_F(ScreenImages, TheFirstSetsLoaderReadsThePiecesBackToBackAndPutsTheGlyphsBehindThem) {
    uint32_t total = 0;
    for (uint32_t k = 0; k < 28; k++) {
        mem.set_u32(0x800A5764 + 4 * k, 0x100 + 8 * k);
    }
    call(screen_images_load);
    ASSERT_EQ(dma->call_count(), 28u);
    for (uint32_t k = 0; k < 28; k++) {
        const RecordedCall& c = dma->calls()[k];
        EXPECT_EQ((std::array<uint32_t, 3>{c.a0, c.a1, c.a2}),
                  (std::array<uint32_t, 3>{0x6D33B0 + total, image_buffer + total, 0x100 + 8 * k}))
            << k;
        total += 0x100 + 8 * k;
    }
    EXPECT_EQ(mem.u32(text_big_buf), image_buffer + total);
    call(text_big_buffer_set);
    EXPECT_EQ(mem.u32(text_big_buf), image_buffer);
}

TEST_F(ScreenImages, TheSecondSetsLoaderReads14PiecesAndLeavesTheGlyphBufferAlone) {
    for (uint32_t k = 0; k < 14; k++) {
        mem.set_u32(0x800A5C78 + 4 * k, 0x40 * (k + 1));
    }
    mem.set_u32(text_big_buf, 0x80123450);
    call(page_images_load);
    ASSERT_EQ(dma->call_count(), 14u);
    EXPECT_EQ(dma->calls()[0].a0, 0x6D6CB0u);
    EXPECT_EQ(dma->calls()[13].a0, 0x6D6CB0u + 0x40 * (13 * 14 / 2));
    EXPECT_EQ(dma->calls()[13].a1, image_buffer + 0x40 * (13 * 14 / 2));
    EXPECT_EQ(mem.u32(text_big_buf), 0x80123450u);
}

TEST_F(ScreenImages, AnImageDrawIs19CommandsAndItsTextureRectangle) {
    image(screen_tables, 3, 32, 20, 5, 0x1230);
    const std::vector<uint32_t> list = draw(screen_tables, 3, 100, 50);
    const std::vector<uint32_t> expected = {
        0xE7000000, 0,          0xBA001402, 0,          0xFCFFFFFF, 0xFFFCF279, 0xBA001301, 0,
        0xB900031D, 0x0F0A7008, 0xBA000E02, 0x00008000, 0xFD100000, 0x800A5980 + 32 * 5,
        0xE8000000, 0,          0xF5000100, 0x07000000, 0xE6000000, 0,          0xF0000000, 0x0703C000,
        0xE7000000, 0,          0xFD500000, image_buffer + 0x1230, 0xF5500000, 0x07000000,
        0xE6000000, 0,
        // 32 x 20 texels: 159 as the last load index, dxt (2047 + 2) / 2, two words a row.
        0xF3000000, 0x07000000 | 159 << 12 | 1024, 0xE7000000, 0, 0xF5400000 | 2 << 9, 0,
        0xF2000000, (124u << 12) | 76,
        // The rectangle: (100, 50) to (132, 70), texture from its corner.
        0xE4000000 | (528u << 12) | 280, (400u << 12) | 200, 0xB4000000, 0, 0xB3000000, 0x04000400};
    EXPECT_EQ(list, expected);
    // The renderer's reader takes every command.
    for (const DisplayCommand& c : read_display_list(rdram(), image_list, mem.u32(gfx_dl_head))) {
        EXPECT_NE(c.name, "unknown") << std::hex << c.w0;
    }
}

TEST_F(ScreenImages, TheLoadBlockAndTileWordsFollowTheWidth) {
    struct Case {
        int32_t width, height;
        uint32_t load_word;
        uint32_t line;
    } cases[] = {
        {8, 8, 0x07000000 | 15 << 12 | 0x800, 1},
        {16, 4, 0x07000000 | 15 << 12 | 0x800, 1},
        {48, 2, 0x07000000 | 23 << 12 | 683, 3},
        // 128 x 128 texels need 4096 words: the block stops at 2048.
        {128, 128, 0x07000000 | 2047 << 12 | 256, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        image(screen_tables, 0, c.width, c.height, 0, 0);
        const std::vector<uint32_t> list = draw(screen_tables, 0, 0, 0);
        ASSERT_EQ(list.size(), 2u * 22);
        EXPECT_EQ(list[31], c.load_word);
        EXPECT_EQ(list[34], 0xF5400000 | c.line << 9);
    }
}

TEST_F(ScreenImages, ClippingAtTheScreenEdges) {
    struct Case {
        const char* name;
        int32_t x, y, width, height;
        std::array<uint32_t, 4> rectangle; // word 0, word 1, word 3 of the rectangle
    } cases[] = {
        {"eight pixels left of the screen start 8 texels in", -8, 10, 16, 16,
         {0xE4000000 | (32u << 12) | 104, (0u << 12) | 40, 256u << 16, 0}},
        {"above the screen", 10, -3, 16, 16, {0xE4000000 | (104u << 12) | 52, (40u << 12) | 0, 96, 0}},
        {"reaching below the screen", 10, 230, 16, 32, {0xE4000000 | (104u << 12) | 960, (40u << 12) | 920, 0, 0}},
        {"reaching past the right edge", 310, 0, 32, 8, {0xE4000000 | (1280u << 12) | 32, (1240u << 12) | 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image(screen_tables, 1, c.width, c.height, 0, 0);
        const std::vector<uint32_t> list = draw(screen_tables, 1, c.x, c.y);
        ASSERT_EQ(list.size(), 2u * 22);
        EXPECT_EQ(list[38], c.rectangle[0]);
        EXPECT_EQ(list[39], c.rectangle[1]);
        EXPECT_EQ(list[41], c.rectangle[2]);
    }
}

TEST_F(ScreenImages, AnImageOffTheScreenAddsNothing) {
    struct Case {
        int32_t x, y;
    } cases[] = {{-16, 0}, {320, 0}, {0, 240}, {0, -16}};
    image(screen_tables, 2, 16, 16, 0, 0);
    for (const Case& c : cases) {
        EXPECT_TRUE(draw(screen_tables, 2, c.x, c.y).empty()) << c.x << ", " << c.y;
    }
    // One pixel on screen is drawn.
    EXPECT_EQ(draw(screen_tables, 2, -15, 0).size(), 2u * 22);
    EXPECT_EQ(draw(screen_tables, 2, 319, 0).size(), 2u * 22);
}

TEST_F(ScreenImages, TheLitDrawAndTheSecondSetTakeTheirOwnPalettesAndImages) {
    image(screen_tables, 4, 16, 16, 6, 0x400);
    image(page_tables, 4, 16, 16, 2, 0x800);
    EXPECT_EQ(draw(screen_tables, 4, 0, 0, screen_image_draw_lit)[13], 0x800A5A40u);
    const std::vector<uint32_t> page = draw(page_tables, 4, 0, 0);
    EXPECT_EQ(page[13], 0x800A5C00u + 32 * 2);
    EXPECT_EQ(page[25], image_buffer + 0x800);
}

TEST_F(ScreenImages, TheTwoRectangleRoutinesAreTheSame) {
    for (uint32_t routine : {screen_texrect, page_texrect}) {
        mem.set_u32(gfx_dl_head, image_list);
        call(routine, {(uint32_t)-4, 20, 10, 10});
        EXPECT_EQ(words(), (std::vector<uint32_t>{0xE4000000 | (24u << 12) | 120, 80, 0xB4000000, 128u << 16,
                                                  0xB3000000, 0x04000400}));
    }
}

} // namespace
} // namespace zbc::test

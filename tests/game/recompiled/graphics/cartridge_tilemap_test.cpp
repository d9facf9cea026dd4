// The character-cell screen on the synthetic cartridge, through the game's
// own print and draw routines: the notice's first page lands in the map in
// the palettes its list gives, and drawing the map loads each bank's image
// once, each palette's colours when they change, and one 8x8 tile per
// printed character, cut from the character's own place in its bank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cartridge_boot.h"
#include "display_list.h"
#include "game_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t tile_cells = 0x800C8B50, tile_palettes = 0x80094B18, tile_bank_images = 0x80094D18;
constexpr uint32_t tile_page1 = 0x80094D20;
constexpr uint32_t tile_print_list = 0x8004FDD8, tile_clear = 0x8004F738, tile_render = 0x8004F760;
constexpr uint32_t tile_dl_head = 0x800D2FE4, tile_dl_buffer = 0x80400000, tile_tlut_loaded = 0x800C94B4;

class CartridgeTilemap : public GameTest {
protected:
    CartridgeTilemap() { load_cartridge(rdram(), cartridge::build_cartridge()); }

    uint16_t cell(uint32_t column, uint32_t row) const { return mem.u16(tile_cells + 2 * (40 * row + column)); }
};

TEST_F(CartridgeTilemap, TheFirstNoticePageIsPrintedInItsPalettes) {
    call(tile_clear);
    call(tile_print_list, {tile_page1});
    // "ZBC NOTICE PAGE 1" at column 10 of row 4 in palette 1.
    EXPECT_EQ(cell(10, 4), 0x8000 | 1 << 11 | 'Z');
    EXPECT_EQ(cell(12, 4), 0x8000 | 1 << 11 | 'C');
    EXPECT_EQ(cell(13, 4), 0) << "a space leaves its cell empty";
    EXPECT_EQ(cell(26, 4), 0x8000 | 1 << 11 | '1');
    // The second and third lines in palettes 2 and 3.
    EXPECT_EQ(cell(4, 12), 0x8000 | 2 << 11 | 'T');
    EXPECT_EQ(cell(12, 26), 0x8000 | 3 << 11 | 'P');
}

TEST_F(CartridgeTilemap, DrawingLoadsEachBankOnceAndATileForEveryCharacter) {
    call(tile_clear);
    call(tile_print_list, {tile_page1});
    uint32_t printed = 0;
    for (uint32_t c = 0; c < 1200; c++) {
        printed += mem.u16(tile_cells + 2 * c) >> 15;
    }
    mem.set_u32(tile_dl_head, tile_dl_buffer);
    call(tile_render);
    const std::vector<DisplayCommand> list = read_display_list(rdram(), tile_dl_buffer, mem.u32(tile_dl_head));
    std::vector<uint32_t> images;
    for (const DisplayCommand& command : list) {
        if (command.w0 == 0xFD500000 || command.w0 == 0xFD100000) {
            images.push_back(command.w1);
        }
    }
    // Digits and punctuation come from bank 0, letters from bank 1; each
    // line has both, so within each bank the palette changes 1, 2, 3 in
    // row order.
    const uint32_t bank0 = mem.u32(tile_bank_images), bank1 = mem.u32(tile_bank_images + 4);
    const std::vector<uint32_t> expected = {bank0, tile_palettes + 32, tile_palettes + 64, tile_palettes + 96,
                                            bank1, tile_palettes + 32, tile_palettes + 64, tile_palettes + 96};
    EXPECT_EQ(images, expected);
    EXPECT_EQ(mem.u32(tile_tlut_loaded), 3u);
    const std::vector<TextureRectangle> tiles = texture_rectangles(list);
    EXPECT_EQ(tiles.size(), printed);
    // The banks hold the text face: the tile of every printed character
    // has ink (colour 1) in its cell of its bank.
    for (uint32_t c = 0; c < 1200; c++) {
        const uint16_t value = mem.u16(tile_cells + 2 * c);
        if (!(value >> 15)) {
            continue;
        }
        const uint32_t image = mem.u32(tile_bank_images + 4 * ((value & 0x7FF) >> 6)), tile = value & 0x3F;
        bool ink = false;
        for (uint32_t y = 0; y < 8; y++) {
            for (uint32_t x = 0; x < 8; x += 2) {
                const uint8_t texels = mem.u8(image + 32 * (8 * (tile / 8) + y) + (8 * (tile % 8) + x) / 2);
                ink |= (texels >> 4) == 1 || (texels & 0xF) == 1;
            }
        }
        EXPECT_TRUE(ink) << "character " << (value & 0xFF) << " has no ink";
    }
    // The inks of the palettes differ.
    EXPECT_NE(mem.u16(tile_palettes + 32 + 2), mem.u16(tile_palettes + 64 + 2));
}

} // namespace
} // namespace zbc::test

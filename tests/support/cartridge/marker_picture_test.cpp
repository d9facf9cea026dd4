// A match marks each side's player with a picture of the marker template's
// size and format, drawn from the bytes and colours the match loads for the
// player's character: whatever the template reads past them is what an
// earlier screen happened to leave in RAM, and a match's picture would then
// depend on how the screens before it went.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {
namespace {

uint8_t code_byte(const Cartridge& rom, uint32_t vram) {
    return rom.image().at(Cartridge::rom_of_vram(vram));
}

uint16_t code_half(const Cartridge& rom, uint32_t vram) {
    return uint16_t(code_byte(rom, vram) << 8 | code_byte(rom, vram + 1));
}

// The marker template's picture as the background drawing reads it.
struct TemplatePicture {
    uint32_t width = 0, height = 0, format = 0, bits = 0;
    uint32_t bytes() const { return width * height * bits / 8; }
};

TemplatePicture marker_template_picture(const Cartridge& rom) {
    const uint32_t at = bg_templates + bg_template_bytes * marker_bg_template;
    TemplatePicture picture;
    picture.width = code_half(rom, at + 0x02) / 4;
    picture.height = code_half(rom, at + 0x0A) / 4;
    picture.format = code_byte(rom, at + 0x16);
    picture.bits = 4u << code_byte(rom, at + 0x17);
    return picture;
}

TEST(CartridgeMarkers, EachPlayersMarkerDrawsOnlyThePictureAndColoursTheMatchLoads) {
    const Cartridge rom = build_cartridge();
    const TemplatePicture picture = marker_template_picture(rom);
    constexpr uint32_t colour_indexed = 2;
    ASSERT_EQ(picture.format, colour_indexed);
    ASSERT_TRUE(picture.bits == 4 || picture.bits == 8) << picture.bits;
    ASSERT_GT(picture.bytes(), 0u);
    EXPECT_LE(picture.bytes(), marker_picture_bytes)
        << "the marker template reads " << picture.width << "x" << picture.height << " texels of " << picture.bits
        << " bits";
    const uint32_t read = std::min(picture.bytes(), marker_picture_bytes);
    for (uint32_t c = 0; c < character_record_count; c++) {
        const uint8_t image = code_byte(rom, character_records + character_record_bytes * c);
        const uint32_t offset = uint32_t(code_half(rom, image_offsets + 4 * image)) << 16 |
                                code_half(rom, image_offsets + 4 * image + 2);
        const uint32_t from = image_base_rom + offset;
        uint32_t beyond = 0;
        for (uint32_t i = 0; i < read; i++) {
            const uint8_t byte = rom.image().at(from + i);
            const uint32_t highest = picture.bits == 8 ? byte : std::max(byte >> 4, byte & 0x0F);
            beyond += highest >= marker_palette_colours ? 1 : 0;
        }
        EXPECT_EQ(beyond, 0u) << "character " << c << ": texels past the " << marker_palette_colours
                              << " colours the match loads";
    }
}

} // namespace
} // namespace zbc::cartridge

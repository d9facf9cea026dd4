// What the screens after a match read from the game's data: the countdown's
// and the statistics' texts and formats, the result screens' slide speeds,
// and the eight hanging pictures with their places and drop delays.
#include <array>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

void plant_result_texts(Cartridge& rom) {
    // Each text within the room before the next address the screens name.
    const std::pair<uint32_t, const char*> texts[] = {
        {0x800ACA48, "%d"},      {0x800ACA4C, "WIN"},     {0x800ACA50, "WINS"},   {0x800ACAB8, "STATS"},
        {0x800ACAC0, "LEVEL"},   {0x800ACACC, "SCORE"},   {0x800ACAD4, "%d"},     {0x800ACAD8, "WINS"},
        {0x800ACAE0, "%d"},      {0x800ACAE4, "LINES"},   {0x800ACAEC, "%d"},     {0x800ACAF0, "FOURS"},
        {0x800ACAF8, "%d"},      {0x800ACAFC, "PAIRS"},   {0x800ACB04, "BEST"},   {0x800ACB10, "TIME"},
        {0x800ACB18, "%d:%02d:%02d"}, {0x800ACB28, "RATING"}, {0x800ACB30, "ONES"}, {0x800ACB38, "TWOS"},
        {0x800ACB40, "THREES"},
    };
    for (const auto& [at, text] : texts) {
        rom.code_bytes(at, as_bytes_with_nul(text));
    }
    // The sliding result screen's layers speed up by 0.5 a frame to 8.
    put_double(rom, 0x800ACA90, 0.5);
    put_double(rom, 0x800ACA98, 8.0);
}

void plant_swing_pictures(Cartridge& rom) {
    // Eight 1168-byte pictures: 0x480 bytes of bands of their own width,
    // then eight colours of their own.
    constexpr uint32_t pictures_rom = 0x11D1E0, picture_size = 1168, image_size = 0x480;
    for (uint32_t k = 0; k < 8; k++) {
        const uint32_t at = pictures_rom + picture_size * k;
        for (uint32_t i = 0; i < image_size; i++) {
            const uint32_t band = 1 + (i / (4 + 2 * k)) % 7;
            rom.put_u8(at + i, (uint8_t)(band << 4 | band));
        }
        for (uint32_t c = 1; c < 8; c++) {
            rom.put_u16(at + image_size + 2 * c, palette_colour(k + c));
        }
    }
    // Across the screen in a row that rises and falls, each dropping a few
    // frames after the one before.
    for (uint32_t i = 0; i < 8; i++) {
        rom.code_u8(0x8007F14C + i, (uint8_t)(24 * i));
        rom.code_u8(0x8007F154 + i, (uint8_t)(int8_t)(i % 2 == 0 ? -30 : -10));
        rom.code_u8(0x8007F15C + i, (uint8_t)(6 * i));
    }
}

} // namespace

void plant_results(Cartridge& rom) {
    plant_result_texts(rom);
    plant_swing_pictures(rom);
}

} // namespace zbc::cartridge

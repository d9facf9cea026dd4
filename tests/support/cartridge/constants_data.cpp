// Constants and small assets of the game's data that routines all over the
// game read: the sprite list's unit scale and the scaled sprites' screen and
// texture arithmetic, the screen wipe's starting state, steps, picture and
// colours, and the match panels' formats, banner and result lines.
#include <array>
#include <string>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

void plant_sprite_constants(Cartridge& rom) {
    // A sprite of scale 1.0 is drawn tile by tile without scaling.
    put_double(rom, 0x800AEB10, 1.0);
    put_double(rom, 0x800AEB18, 1.0);
    // Scaled tiles: 64-texel tiles on the 320x240 screen, rectangles in
    // 10.2 fixed point, steps in 5.10 (negative when mirrored), texture
    // coordinates in 10.5.
    const std::pair<uint32_t, double> scaled[] = {
        {0x800AEB20, 64.0},   {0x800AEB28, 1.0},    {0x800AEB30, 64.0},   {0x800AEB38, 320.0},
        {0x800AEB40, 64.0},   {0x800AEB48, 64.0},   {0x800AEB50, 320.0},  {0x800AEB58, 1.0},
        {0x800AEB60, 64.0},   {0x800AEB68, 240.0},  {0x800AEB70, 64.0},   {0x800AEB78, 64.0},
        {0x800AEB80, 240.0},  {0x800AEB88, 320.0},  {0x800AEB90, 240.0},  {0x800AEB98, 4.0},
        {0x800AEBA0, 1.0},    {0x800AEBA8, 1024.0}, {0x800AEBB0, -1.0},   {0x800AEBB8, 1024.0},
        {0x800AEBC0, 63.0},   {0x800AEBC8, 1.0},    {0x800AEBD0, 1024.0}, {0x800AEBD8, -1.0},
        {0x800AEBE0, 1024.0}, {0x800AEBE8, 63.0},   {0x800AEBF0, 4.0},    {0x800AEBF8, 32.0},
    };
    for (const auto& [at, value] : scaled) {
        put_double(rom, at, value);
    }
}

void plant_wipe(Cartridge& rom) {
    // The wipe starts open; its side edges travel the 416 pixels between
    // open and closed in the 39 steps its top edge takes.
    put_floats(rom, 0x80086D58, -256.0f, 576.0f);
    put_floats(rom, 0x80086D60, -192.0f, 432.0f);
    for (uint32_t at : {0x800AD740u, 0x800AD748u, 0x800AD750u, 0x800AD758u}) {
        put_double(rom, at, 416.0 / 39.0);
    }
    // The picture stretched over the open area: concentric squares of the
    // wheel's colours, 4 bits a texel.
    for (uint32_t y = 0; y < 64; y++) {
        for (uint32_t x = 0; x < 64; x += 2) {
            auto ring = [y](uint32_t col) {
                const uint32_t dx = col < 32 ? 31 - col : col - 32, dy = y < 32 ? 31 - y : y - 32;
                return 1 + (dx > dy ? dx : dy) / 4 % 15;
            };
            rom.code_u8(0x80086148 + 32 * y + x / 2, (uint8_t)(ring(x) << 4 | ring(x + 1)));
        }
    }
    for (uint32_t i = 1; i < 16; i++) {
        rom.code_u16(0x80086B58 + 2 * i, palette_colour(i + 2));
    }
}

void plant_panels(Cartridge& rom) {
    const std::pair<uint32_t, const char*> formats[] = {
        {0x800ACE30, "%d"}, {0x800ACE34, "%d"}, {0x800ACE38, "%d"}, {0x800ACE3C, "%d"}};
    for (const auto& [at, text] : formats) {
        rom.code_bytes(at, as_bytes_with_nul(text));
    }
    // The banner shrinks from its start by 0.05 a frame down to 1.0.
    put_double(rom, 0x800ACE40, 1.05);
    put_double(rom, 0x800ACE48, 0.05);
    // The waving result lines: the first line, then the second by the
    // kind of match.
    put_words(rom, 0x800813F8, {rom.code_string("RESULT"), rom.code_string("WINNER"), rom.code_string("TRY AGAIN"),
                                rom.code_string("VERSUS")});
}

} // namespace

void plant_constants(Cartridge& rom) {
    plant_sprite_constants(rom);
    plant_wipe(rom);
    plant_panels(rom);
}

} // namespace zbc::cartridge

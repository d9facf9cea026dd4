// What the screens around a match read from the game's data: the new game's
// banner, the countdown's picture and backgrounds, the countdown's and the
// statistics' texts and formats, the result screens' slide speeds, the eight
// hanging pictures with their places, drop delays, swing phases and fall,
// the results tally's scripts, formats and tables, and the landing and
// leaving of its typed texts and badges.
#include <array>

#include "cartridge.h"
#include "font_glyphs.h"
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

// A scaled background template (40 bytes at 0x800818B0 + 40 t) of a 4-bit
// colour-indexed picture in RAM, `width` x `height` texels: the frame shows
// `frame_w` x `frame_h` texels from texel row `image_y` on, unscaled, with its
// top left at (x, y).
struct PictureFrame {
    uint32_t image;
    uint32_t width, height, image_y;
    uint32_t x, y, frame_w, frame_h;
};

void put_background_template(Cartridge& rom, uint32_t t, const PictureFrame& frame) {
    const uint32_t at = 0x800818B0 + 40 * t;
    rom.code_u16(at + 0x00, 0);
    rom.code_u16(at + 0x02, (uint16_t)(frame.width << 2));
    rom.code_u16(at + 0x04, (uint16_t)(frame.x << 2));
    rom.code_u16(at + 0x06, (uint16_t)(frame.frame_w << 2));
    rom.code_u16(at + 0x08, (uint16_t)(frame.image_y << 5));
    rom.code_u16(at + 0x0A, (uint16_t)(frame.height << 2));
    rom.code_u16(at + 0x0C, (uint16_t)(frame.y << 2));
    rom.code_u16(at + 0x0E, (uint16_t)(frame.frame_h << 2));
    rom.code_u32(at + 0x10, frame.image);
    rom.code_u16(at + 0x14, 0xFFF4);
    rom.code_u8(at + 0x16, 2); // colour-indexed
    rom.code_u8(at + 0x17, 0); // 4 bits a texel
    rom.code_u16(at + 0x18, 0);
    rom.code_u16(at + 0x1A, 0);
    rom.code_u16(at + 0x1C, 0x400);
    rom.code_u16(at + 0x1E, 0x400);
    rom.code_u32(at + 0x20, frame.image_y << 5);
}

// The new game's banner (template 2): the 176x112 picture of 4-bit bands
// that a new game loads to 0x801CE4E0, with the palette it loads to
// 0x8019D040, centred on the screen.
void plant_new_game_banner(Cartridge& rom) {
    put_background_template(rom, 2, {0x801CE4E0, 176, 112, 0, 72, 64, 176, 112});
}

// The continue countdown's picture (ROM 0x11F660, loaded to 0x8012AEC0):
// 160x32 texels of 4 bits. Rows 0..15 hold the label "CONTINUE" in white
// with a shadow; rows 16..31 the ten digits side by side, digit d a 16x16
// cell framed in grey with the digit doubled in colour 1 + d. Its sixteen
// colours follow. The label is background template 1, the digit cell
// template 3, whose image x the screen moves to the digit shown.
constexpr uint32_t countdown_rom = countdown_picture_rom, countdown_ram = countdown_picture_ram;
constexpr uint32_t countdown_width = 160, countdown_height = 32, countdown_cell = 16;
constexpr uint8_t label_ink = 12, label_shadow = 13, cell_frame = 11, cell_face = 14;

// Whether texel (x, y) of a glyph drawn doubled from (left, top) is ink.
bool doubled_glyph_ink(char c, int32_t x, int32_t y, int32_t left, int32_t top) {
    if (x < left || y < top || x >= left + 10 || y >= top + 14) {
        return false;
    }
    return (glyph_rows(c)[(y - top) / 2] >> (4 - (x - left) / 2) & 1) != 0;
}

uint8_t countdown_texel(int32_t x, int32_t y) {
    if (y < (int32_t)countdown_cell) {
        static constexpr char label[] = "CONTINUE";
        for (int32_t i = 0; i < 8; i++) {
            if (doubled_glyph_ink(label[i], x, y, 32 + 12 * i, 1)) {
                return label_ink;
            }
            if (doubled_glyph_ink(label[i], x - 1, y - 1, 32 + 12 * i, 1)) {
                return label_shadow;
            }
        }
        return 0;
    }
    const int32_t digit = x / (int32_t)countdown_cell, u = x % (int32_t)countdown_cell, v = y - (int32_t)countdown_cell;
    if (u == 0 || v == 0 || u == 15 || v == 15) {
        return cell_frame;
    }
    return doubled_glyph_ink((char)('0' + digit), u, v, 3, 1) ? (uint8_t)(1 + digit) : cell_face;
}

void plant_countdown_picture(Cartridge& rom) {
    for (uint32_t y = 0; y < countdown_height; y++) {
        for (uint32_t x = 0; x < countdown_width; x += 2) {
            const uint8_t pair = (uint8_t)(countdown_texel((int32_t)x, (int32_t)y) << 4 |
                                           countdown_texel((int32_t)x + 1, (int32_t)y));
            rom.put_u8(countdown_rom + (y * countdown_width + x) / 2, pair);
        }
    }
    const uint32_t palette_rom = countdown_rom + countdown_width * countdown_height / 2;
    for (uint32_t i = 1; i <= 10; i++) {
        rom.put_u16(palette_rom + 2 * i, palette_colour(i - 1));
    }
    rom.put_u16(palette_rom + 2 * cell_frame, rgba5551(112, 112, 112));
    rom.put_u16(palette_rom + 2 * label_ink, rgba5551(255, 255, 255));
    rom.put_u16(palette_rom + 2 * label_shadow, rgba5551(24, 24, 24));
    rom.put_u16(palette_rom + 2 * cell_face, rgba5551(16, 24, 64));
    rom.put_u16(palette_rom + 2 * 15, rgba5551(255, 255, 255));
    put_background_template(rom, 1, {countdown_ram, countdown_width, countdown_height, 0, 80, 72, 160, 16});
    put_background_template(rom, 3, {countdown_ram, countdown_width, countdown_height, 16, 152, 100, 16, 16});
}

// The results tally's typed texts (kind 2) and badges (kinds 5 and 6): the
// scales at which a character or a badge has landed and has settled, and
// how the wobbling badges zoom in, drift and shrink away.
void plant_tally_effects(Cartridge& rom) {
    // A typed character and a dropped badge land and settle at their own
    // size: from 5.0 by 0.6 a frame, seven frames.
    put_double(rom, 0x800AD660, 1.0);
    put_double(rom, 0x800AD668, 1.0);
    put_double(rom, 0x800AD6E0, 1.0);
    put_double(rom, 0x800AD6E8, 1.0);
    // The wobbling badge zooms from 2.0 to 1.0 by 0.0625 (16 frames); it
    // fades away drifting 0.5 (opponent's, up) or 0.75 (own, down) a frame,
    // or shrinks away drifting 1.0 up or 1.5 down while its scale falls by
    // 0.05 to below 0.1.
    put_double(rom, 0x800AD6A0, 0.0625);
    put_double(rom, 0x800AD6A8, 1.0);
    put_double(rom, 0x800AD6B0, 0.5);
    put_double(rom, 0x800AD6B8, 0.75);
    put_double(rom, 0x800AD6C0, 1.0);
    put_double(rom, 0x800AD6C8, 1.5);
    put_double(rom, 0x800AD6D0, 0.05);
    put_double(rom, 0x800AD6D8, 0.1);
}

// One entry of the results tally's effect scripts: a typed text (palette,
// reveal-all flag) or, with a template, a dropped badge.
struct TallyEntry {
    uint16_t x, y;
    int8_t first, second;
    uint32_t text;
};

void put_tally_script(Cartridge& rom, uint32_t at, std::initializer_list<TallyEntry> entries) {
    for (const TallyEntry& e : entries) {
        rom.code_u16(at + 0, e.x);
        rom.code_u16(at + 2, e.y);
        rom.code_u8(at + 4, (uint8_t)e.first);
        rom.code_u8(at + 5, (uint8_t)e.second);
        rom.code_u32(at + 8, e.text);
        at += 12;
    }
}

constexpr int8_t badge(uint8_t object_template) { return (int8_t)(0x80 | object_template); }

// The results tally: the match time and its bonus, the two counts with
// their points, a badge and the total are typed in over the player's field
// (script A); after the multiplication, the count with "TIME" or "TIMES",
// the total, the factor and the result (script B). Labels type letter by
// letter, numbers show whole; the list beside shows the factor of each
// count.
void plant_results_tally(Cartridge& rom) {
    const uint32_t time = rom.code_string("TIME"), bonus = rom.code_string("BONUS"), times = rom.code_string("X"),
                   total = rom.code_string("TOTAL");
    // The buffers the tally writes its numbers into.
    constexpr uint32_t seconds_text = 0x801BCD88, time_bonus_text = 0x801D1218, u_text = 0x801D0B64;
    constexpr uint32_t u_points_text = 0x801CDAB8, v_text = 0x801D1008, v_points_text = 0x8019D060;
    constexpr uint32_t bonus_text = 0x80102001, thousand_text = 0x801D0B80, hundred_thousand_text = 0x801CDEC8;
    constexpr uint32_t count_word_text = 0x801BCB30;
    put_tally_script(rom, 0x800ACBA0,
                     {{8, 40, 3, 0, time},           {64, 40, 0, 1, seconds_text},
                      {8, 56, 3, 0, bonus},          {64, 56, 0, 1, time_bonus_text},
                      {8, 72, 1, 1, u_text},         {32, 72, 0, 0, times},
                      {48, 72, 1, 1, thousand_text}, {56, 88, 0, 1, u_points_text},
                      {8, 104, 2, 1, v_text},        {32, 104, 0, 0, times},
                      {48, 104, 2, 1, hundred_thousand_text}, {56, 120, 0, 1, v_points_text},
                      {120, 96, badge(12), 0, 0},    {8, 136, 3, 0, total},
                      {40, 136, 4, 1, bonus_text},   {0, 0, 0, 0, 0}});
    put_tally_script(rom, 0x800ACC90,
                     {{8, 152, 1, 1, seconds_text}, {32, 152, 0, 0, count_word_text}, {8, 168, 0, 1, u_text},
                      {8, 184, 4, 1, thousand_text}, {8, 200, 5, 1, bonus_text},      {0, 0, 0, 0, 0}});
    // Formats: thousands of a count in six places, the bonus and the factor
    // right-aligned in nine (the factor's text gets its "*" in a space
    // before the digits), the constants plain; "TIMES" after a count above
    // one, "TIME" (the statistics' label) otherwise.
    rom.code_bytes(0x800ACCE4, as_bytes_with_nul("%6d"));
    rom.code_bytes(0x800ACCE8, as_bytes_with_nul("%9d"));
    rom.code_bytes(0x800ACCEC, as_bytes_with_nul("%d"));
    rom.code_bytes(0x800ACCF0, as_bytes_with_nul("TIMES"));
    // The time bonus falls by 500 every 30 seconds from 5000 to nothing at
    // five minutes; the factor of count s is 1 + s / 2, and 20 for 20 or
    // more.
    for (uint32_t i = 0; i <= 10; i++) {
        rom.code_u16(0x8007C008 + 2 * i, (uint16_t)(5000 - 500 * i));
    }
    for (uint32_t s = 0; s <= 20; s++) {
        rom.code_u16(0x8007C020 + 2 * s, (uint16_t)(s == 20 ? 20 : 1 + s / 2));
    }
    // The list of factors: its heading, the count "%2d" (the last line "20+")
    // and the factor "%5d", whose last space becomes the "*".
    rom.code_bytes(0x800AD688, as_bytes_with_nul("%2d"));
    rom.code_bytes(0x800AD68C, as_bytes_with_nul("%5d"));
    rom.code_bytes(0x800AD690, as_bytes_with_nul("COUNT  RATE"));
    rom.code_bytes(0x800AD69C, as_bytes_with_nul("%d+"));
}

// The swinging result pictures: their start phases across the swing, and
// their fall: 0.25 faster a frame up to 4 pixels, bouncing back at half
// the speed until a landing at 1.0 or less comes to rest.
void plant_swing_steps(Cartridge& rom) {
    const int8_t phases[8] = {0, 2, 4, 6, 8, 1, 3, 5};
    for (uint32_t i = 0; i < 8; i++) {
        rom.code_u8(0x8007F1A4 + i, (uint8_t)phases[i]);
    }
    put_double(rom, 0x800ACD28, 0.25);
    put_double(rom, 0x800ACD30, 4.0);
    put_double(rom, 0x800ACD38, 1.0);
    put_double(rom, 0x800ACD40, 0.5);
}

} // namespace

void plant_results(Cartridge& rom) {
    plant_result_texts(rom);
    plant_swing_pictures(rom);
    plant_new_game_banner(rom);
    plant_countdown_picture(rom);
    plant_tally_effects(rom);
    plant_results_tally(rom);
    plant_swing_steps(rom);
}

} // namespace zbc::cartridge

// The routine tables of the screens: which routine draws which match-family
// screen, other screen and sub-screen, the fade flags of the screens, and
// the attract cycle that these choices make.
#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cartridge.h"
#include "font_glyphs.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t white_fade_flags = 0x8007F0D4, black_fade_flags = 0x8007F0E4;
constexpr uint32_t screen_table = 0x8007F0F4, badge_second_frames = 0x8007F13C;
constexpr uint32_t other_screen_table = 0x80086108, sub_screen_table = 0x800A5A60;
constexpr uint32_t page_states = 0x800A5D48, text_page_steps = 0x800A5D58, quad_page_steps = 0x800A5D68;
constexpr uint32_t grid_page_steps = 0x800A5E98, grid_page = 0x800A5D78;
constexpr uint32_t demo_text = 0x800AD728;

// Match-family screens 0..17.
constexpr std::array<uint32_t, 18> screens = {
    0x80007338, // 0 new game: on to the main menu (11) or the match (2)
    0x80045C14, // 1 the story scene of the match rule, then the match
    0x80008FA0, // 2 the match
    0x80008BE0, // 3 the next match: on to the game set-up (10)
    0x80045C48, // 4 a short story scene
    0x80008888, // 5 the timed result screen, which leaves to the records
    0x80007C48, // 6 the sliding result screen after the ending
    0x800076EC, // 7 the continue countdown
    0x80045554, // 8 the intro scene, then the rule's scene (1)
    0x80049B10, // 9 the ending's page screen, which hands over to 6
    0x8000E7EC, // 10 the game set-up
    0x8000C758, // 11 the main menu
    0x80008224, // 12 the statistics, after the final scene
    0x80007674, // 13 the match series reset, after a continue
    0x80008034, // 14 the dropping result screen, when no one continues
    0x80008888, // 15 the timed result screen again (Start on a result screen)
    0x80046B58, // 16 a story scene with black fades
    0x80008224, // 17 the statistics of a special game
};

// Other screens 0..10: after the notice the picture pages, then the demo
// match; after a demo the records, then the demo again. Start brings up the
// title (2, 3); the title left alone runs the slideshow (10), which starts
// a demo of its own (4).
constexpr std::array<uint32_t, 11> other_screens = {
    0x8002C658, // 0 the page sequence (the notice page is skipped after boot)
    0x8002C958, // 1 the demo match, 512 frames from the page sequence
    0x8002C6B4, // 2 the title's layers and music
    0x8002C7BC, // 3 the title picture, 1800 frames
    0x8002C958, // 4 the slideshow's demo match
    0x8002C5F8, // 5 the flags reset after a demo
    0x8002CA98, // 6 the records, through the sub-screens
    0x8002CC10, // 7 the lesson demo with its message windows
    0x8002C9E4, // 8 the demo match's close
    0x8002C8C8, // 9 the title picture's close
    0x8002C93C, // 10 the slideshow
};

// Sub-screens of the records: set-up, the page, then the next page (which
// returns to other screen 1).
constexpr std::array<uint32_t, 3> sub_screens = {0x80054230, 0x800543D4, 0x800541D8};

} // namespace

void plant_screen_pictures(Cartridge& rom);

void plant_screens(Cartridge& rom) {
    for (uint32_t i = 0; i < screens.size(); i++) {
        rom.code_u32(screen_table + 4 * i, screens[i]);
    }
    // The white fade over the story scenes, the black one over the match
    // and the result screens.
    for (uint32_t i : {1u, 4u, 8u, 16u}) {
        rom.code_u8(white_fade_flags + i, 1);
    }
    for (uint32_t i : {0u, 2u, 3u, 5u, 6u, 7u, 9u, 12u, 13u, 14u, 15u}) {
        rom.code_u8(black_fade_flags + i, 1);
    }
    // A badge-clock second lasts 60 frames in the first minute and less in
    // each of the next three.
    const uint32_t second_frames[4] = {60, 50, 40, 30};
    for (uint32_t i = 0; i < 4; i++) {
        rom.code_u32(badge_second_frames + 4 * i, second_frames[i]);
    }
    for (uint32_t i = 0; i < other_screens.size(); i++) {
        rom.code_u32(other_screen_table + 4 * i, other_screens[i]);
    }
    for (uint32_t i = 0; i < sub_screens.size(); i++) {
        rom.code_u32(sub_screen_table + 4 * i, sub_screens[i]);
    }
    rom.code_bytes(demo_text, as_bytes_with_nul("DEMO PLAY"));
    plant_screen_pictures(rom);

    // The page sequence: the text page, the four pictures (which load the
    // image set), the 24 pictures, the end.
    const uint32_t states[4] = {0x80056348, 0x8005649C, 0x80056680, 0x80056314};
    const uint32_t text_steps[4] = {0x8005638C, 0x800563C0, 0x80056408, 0x80056454};
    const uint32_t quad_steps[4] = {0x800566C4, 0x8005670C, 0x80056760, 0x800567B0};
    const uint32_t grid_steps[4] = {0x800564E0, 0x80056520, 0x80056574, 0x800565C4};
    for (uint32_t i = 0; i < 4; i++) {
        rom.code_u32(page_states + 4 * i, states[i]);
        rom.code_u32(text_page_steps + 4 * i, text_steps[i]);
        rom.code_u32(quad_page_steps + 4 * i, quad_steps[i]);
        rom.code_u32(grid_page_steps + 4 * i, grid_steps[i]);
    }
    // The grid: four rows of six pictures, each the set's image k mod 4.
    for (uint32_t k = 0; k < 24; k++) {
        rom.code_u32(grid_page + 12 * k, 16 + 48 * (k % 6));
        rom.code_u32(grid_page + 12 * k + 4, 24 + 48 * (k / 6));
        rom.code_u32(grid_page + 12 * k + 8, k % 4);
    }
}

} // namespace zbc::cartridge

namespace zbc::cartridge {

namespace {

// A w x h picture of 4-bit texels: a border in colour 1 and a text in the
// cartridge's face, doubled when it fits, in colour 2 on colour 3.
std::vector<uint8_t> labelled_ci4(uint32_t w, uint32_t h, std::string_view text) {
    std::vector<uint8_t> texels((size_t)w * h, 3);
    const uint32_t scale = h >= 16 && 6 * 2 * text.size() + 2 <= w ? 2 : 1;
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            if (x == 0 || y == 0 || x + 1 == w || y + 1 == h) {
                texels[(size_t)w * y + x] = 1;
            }
        }
    }
    const uint32_t top = (h - 7 * scale) / 2;
    for (size_t i = 0; i < text.size(); i++) {
        const std::array<uint8_t, 7> rows = glyph_rows(text[i]);
        for (uint32_t r = 0; r < 7 * scale; r++) {
            for (uint32_t c = 0; c < 5 * scale; c++) {
                const uint32_t x = 2 + (uint32_t)i * 6 * scale + c, y = top + r;
                if (x < w - 1 && y < h - 1 && (rows[r / scale] >> (4 - c / scale) & 1)) {
                    texels[(size_t)w * y + x] = 2;
                }
            }
        }
    }
    std::vector<uint8_t> bytes(texels.size() / 2);
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = (uint8_t)(texels[2 * i] << 4 | texels[2 * i + 1]);
    }
    return bytes;
}

struct ImageSet {
    uint32_t rom, sizes, offsets, descriptors, palettes, palette_count;
    uint32_t rom_room;
};

struct SetImage {
    uint32_t w, h;
    std::string text;
};

void plant_image_set(Cartridge& rom, const ImageSet& set, const std::vector<SetImage>& images,
                     uint32_t descriptor_count) {
    uint32_t offset = 0;
    for (uint32_t k = 0; k < images.size(); k++) {
        const std::vector<uint8_t> picture = labelled_ci4(images[k].w, images[k].h, images[k].text);
        if (offset + picture.size() > set.rom_room) {
            throw std::length_error("an image set outgrows its room in the ROM");
        }
        rom.put_bytes(set.rom + offset, picture);
        rom.code_u32(set.sizes + 4 * k, (uint32_t)picture.size());
        rom.code_u32(set.offsets + 4 * k, offset);
        if (k < descriptor_count) {
            put_words(rom, set.descriptors + 12 * k, {images[k].w, images[k].h, k % set.palette_count});
        }
        offset += (uint32_t)picture.size();
    }
    for (uint32_t p = 0; p < set.palette_count; p++) {
        rom.code_u16(set.palettes + 32 * p, 0);
        rom.code_u16(set.palettes + 32 * p + 2, rgba5551(255, 255, 255));
        rom.code_u16(set.palettes + 32 * p + 4, palette_colour(2 * p + 1));
        rom.code_u16(set.palettes + 32 * p + 6, rgba5551(24, 24, 48));
        for (uint32_t i = 4; i < 16; i++) {
            rom.code_u16(set.palettes + 32 * p + 2 * i, palette_colour(i));
        }
    }
}

// Set 1 (records, set-up menu): ten digits, ten row frames, and eight
// labels; set 2 (picture pages): thirteen pictures and a small mark whose
// size doubles as the width of the first descriptor, which the set's size
// table runs into.
void plant_image_sets(Cartridge& rom) {
    std::vector<SetImage> first;
    for (uint32_t d = 0; d < 10; d++) {
        first.push_back({16, 16, std::to_string(d)});
    }
    for (uint32_t r = 0; r < 10; r++) {
        first.push_back({64, 16, "ROW " + std::to_string(r)});
    }
    for (const char* label : {"A", "B", "C", "RANK", "SCORE", "NAME", "TIME", "LV"}) {
        first.push_back({32, 16, label});
    }
    plant_image_set(rom, {0x6D33B0, 0x800A5764, 0x800A56F0, 0x800A57D4, 0x800A5980, 6, 0x6D6CB0 - 0x6D33B0},
                    first, 28);
    const uint16_t highlight[4] = {0, rgba5551(255, 255, 0), rgba5551(255, 64, 0), rgba5551(80, 0, 0)};
    for (uint32_t i = 0; i < 16; i++) {
        rom.code_u16(0x800A5A40 + 2 * i, i < 4 ? highlight[i] : palette_colour(i));
    }
    std::vector<SetImage> second;
    for (uint32_t k = 0; k < 13; k++) {
        second.push_back({32, 32, "P" + std::to_string(k)});
    }
    second.push_back({8, 8, ""});
    plant_image_set(rom, {0x6D6CB0, 0x800A5C78, 0x800A5C40, 0x800A5CAC, 0x800A5C00, 2, 0x6DC230 - 0x6D6CB0},
                    second, 13);
    // The first descriptor's width is the last piece's size.
    rom.code_u32(0x800A5CAC, 32);
}

// The three layer pictures of the other screens: a 512-byte palette, then
// the compressed picture, within the room before the next ROM item.
void plant_layer_pictures(Cartridge& rom) {
    struct Layer {
        uint32_t rom, room, sizes, w, h, pattern;
    };
    const Layer layers[] = {{0x6DC230, 0x6E77A0 - 0x6DC230, 0x800A5EF0, 320, 240, 1},
                            {0x6E93E0, 0x6EC8F0 - 0x6E93E0, 0x800A5F08, 320, 240, 2},
                            {0x6E77A0, 0x6E93E0 - 0x6E77A0, 0x800A5F00, 320, 160, 3}};
    for (const Layer& layer : layers) {
        std::vector<uint8_t> picture((size_t)layer.w * layer.h);
        for (uint32_t y = 0; y < layer.h; y++) {
            for (uint32_t x = 0; x < layer.w; x++) {
                picture[(size_t)layer.w * y + x] =
                    (uint8_t)(1 + (x / (8 * layer.pattern) + y / (6 * layer.pattern)) % (4 + 3 * layer.pattern));
            }
        }
        const std::vector<uint8_t> packed = lz16_compressed(picture);
        if (512 + packed.size() > layer.room) {
            throw std::length_error("a layer picture outgrows its room in the ROM");
        }
        for (uint32_t i = 0; i < 256; i++) {
            rom.put_u16(layer.rom + 2 * i, i == 0 ? 0 : palette_colour(i + 4 * layer.pattern));
        }
        rom.put_bytes(layer.rom + 512, packed);
        put_words(rom, layer.sizes, {(uint32_t)packed.size(), (uint32_t)picture.size()});
    }
}

void plant_records(Cartridge& rom) {
    // Line 0, the invisible pace line, falls; the others fly in from the
    // left and the right in turn, each starting when the one below lands.
    rom.code_u8(0x800A5A6C, 2);
    for (uint32_t i = 1; i < 10; i++) {
        rom.code_u8(0x800A5A6C + i, (uint8_t)(i % 2));
        rom.code_u8(0x800A5BB8 + i, (uint8_t)(i % 2));
        put_floats(rom, 0x800A5B2C + 8 * i, i % 2 == 0 ? -200.0f : 320.0f, (float)(14 + 20 * (i - 1)));
    }
    for (uint32_t i = 0; i < 10; i++) {
        rom.code_u8(0x800A5BAC + i, 255);
    }
    put_floats(rom, 0x800A5B2C, 0.0f, 0.0f);
    put_floats(rom, 0x800A5B7C, 8.0f, 0.0f);
    put_floats(rom, 0x800A5B84, -8.0f, 0.0f);
    put_floats(rom, 0x800A5B8C, 0.0f, 2.0f);
    // Screen phases: the lines run, then the countdown.
    for (uint32_t k = 0; k < 16; k++) {
        rom.code_u32(0x800A5A78 + 4 * k, k == 1 ? 0x800544AC : 0x800544A4);
    }
    put_words(rom, 0x800A5AB8, {0x80054C84, 0x80054560});
    put_words(rom, 0x800A5AC0, {0x80054590, 0x80054640, 0x80054640});
    put_words(rom, 0x800A5B14, {0x80054670, 0x800546FC, 0x80054784});
    put_words(rom, 0x800A5B20, {0x80054CB4, 0x80054D6C, 0x80054D6C});
    // Table line steps: wait (line 9 goes at once), fly, hold, leave, show.
    put_words(rom, 0x800A5B94, {0x80054D9C, 0x80054EE8, 0x80054FF4, 0x8005504C, 0x80055148, 0x80055148});
    // The summary lines slide in pairs from both sides.
    for (uint32_t j = 0; j < 6; j++) {
        const bool from_right = j % 2 == 1;
        put_words(rom, 0x800A5ACC + 8 * j, {from_right ? 344u : (uint32_t)-168, 150 + 14 * (j / 2)});
        rom.code_u32(0x800A5AFC + 4 * j, from_right ? 1 : 0);
    }
    // Images: the row frames, three icons, the digits.
    for (uint32_t r = 0; r < 10; r++) {
        rom.code_u32(0x800A5924 + 4 * r, 10 + r);
        rom.code_u32(0x800A5958 + 4 * r, r);
    }
    put_words(rom, 0x800A594C, {20, 21, 22});
    // Formats and labels, each within its slot.
    const std::pair<uint32_t, const char*> texts[] = {
        {0x800AEC58, "%s"},   {0x800AEC5C, "BEST"},  {0x800AEC64, "LV"},   {0x800AEC6C, "WINS"},
        {0x800AEC74, "%d-%d"}, {0x800AEC80, "%d.%d.%d"}, {0x800AEC90, "%d"}, {0x800AECB0, "%d"},
        {0x800AECB4, "/"},
    };
    for (const auto& [vram, text] : texts) {
        rom.code_bytes(vram, as_bytes_with_nul(text));
    }
    // The page titles.
    const char* titles[4] = {"RECORDS: ONE PLAYER", "RECORDS: VERSUS", "RECORDS: WINS", "RECORDS: SPECIAL"};
    for (uint32_t p = 0; p < 4; p++) {
        put_words(rom, 0x800A5BC4 + 8 * p, {16, 4});
        rom.code_u32(0x800A5BEC + 4 * p, rom.code_string(titles[p]));
    }
    put_words(rom, 0x800A5BE4, {200, 4});
    rom.code_u32(0x800A5BFC, rom.code_string("*"));
}

// A text of the message windows: its bytes and the end code.
uint32_t window_text(Cartridge& rom, std::string_view text) { return rom.code_string(text); }

void plant_menus(Cartridge& rom) {
    // The sprite palette sets: sixteen palettes each.
    for (uint32_t set = 0; set < 2; set++) {
        const uint32_t run = rom.code_allocate(32 * 16, 4);
        for (uint32_t p = 0; p < 16; p++) {
            for (uint32_t i = 0; i < 16; i++) {
                rom.code_u16(run + 32 * p + 2 * i, i == 0 ? 0 : palette_colour(p + i + 5 * set));
            }
        }
        rom.code_u32(0x8007F40C + 4 * set, run);
    }
    // The main menu's items (8-byte slots) and the two-way page's headings.
    const std::pair<uint32_t, const char*> strings[] = {
        {0x800ACD50, "ARCADE"}, {0x800ACD58, "GAME"}, {0x800ACD60, "SPECIAL"}, {0x800ACD68, "STAGES"},
        {0x800ACD70, "ENDLESS"}, {0x800ACD78, "OPTION"}, {0x800ACD80, "PAGES"},  {0x800ACD88, ">"},
        {0x800ACD8C, "P1"},     {0x800ACD90, "P2"},   {0x800ACD94, "SPECIAL"}, {0x800ACDA0, "CHOOSE ONE"},
    };
    for (const auto& [vram, text] : strings) {
        rom.code_bytes(vram, as_bytes_with_nul(text));
    }
    // The window texts by index: the options page's rows, the five levels,
    // the two sound modes, the button page's rows. The table has room for
    // 17 texts before the page pictures' table (0x80090860), so the button
    // page's last row says "EXIT" too and the options page's eighth window
    // repeats the heading.
    const char* texts[] = {
        "OPTIONS", "LEVEL",  "BUTTONS", "SOUND",    "EXIT",     "1: EASY", "2: FAIR",   "3: HARD",    "4: FIERCE",
        "5: WILD", "STEREO", "MONO",    "PLAYER 1", "PLAYER 2", "DROP",    "TURN LEFT", "TURN RIGHT",
    };
    for (uint32_t i = 0; i < std::size(texts); i++) {
        rom.code_u32(0x8009081C + 4 * i, window_text(rom, texts[i]));
    }
    // The options page: the heading, the four rows 24 pixels apart from
    // y 70, the line where the game puts the level's window, each value on
    // its row's line in a column of its own after the labels (which end by
    // x 124; the level's x comes from the table by level, its place in the
    // window table is not read), and the repeated heading at the foot. No
    // window shares a line with another's text.
    const uint16_t options_windows[8] = {0, 1, 2, 3, 4, 5, 10, 0};
    const uint32_t options_places[8][2] = {{112, 20},  {64, 70}, {64, 94}, {64, 118},
                                           {64, 142}, {136, 70}, {136, 118}, {64, 188}};
    for (uint32_t i = 0; i < 8; i++) {
        rom.code_u16(0x8007F4B8 + 2 * i, options_windows[i]);
        put_words(rom, 0x8007F4D4 + 8 * i, {options_places[i][0], options_places[i][1]});
    }
    for (uint32_t v = 0; v < 5; v++) {
        rom.code_u32(0x8007F544 + 4 * v, 136 + 8 * v);
    }
    const uint16_t button_windows[6] = {12, 13, 14, 15, 16, 4};
    for (uint32_t i = 0; i < 6; i++) {
        rom.code_u16(0x8007F4C8 + 2 * i, button_windows[i]);
        put_words(rom, 0x8007F514 + 8 * i, {i < 2 ? 80 + 112 * i : 16u, i < 2 ? 20u : 60 + 32 * (i - 2)});
    }
    for (uint32_t r = 0; r < 4; r++) {
        rom.code_u32(0x8007F490 + 4 * r, 70 + 24 * r);
        rom.code_u32(0x8007F4A0 + 4 * r, 77 + 32 * r);
    }
    const char* buttons[5] = {"A", "B", "C UP", "C DOWN", "Z"};
    for (uint32_t b = 0; b < 5; b++) {
        rom.code_bytes(0x8007F42C + 20 * b, as_bytes_with_nul(buttons[b]));
    }
    // The set-up's level page: per level option, the chooser's and the
    // other player's level for each of the three choices; the images of
    // the rounds to win.
    for (uint32_t option = 0; option < 5; option++) {
        const uint32_t pairs = rom.code_allocate(6, 2);
        for (uint32_t c = 0; c < 3; c++) {
            const uint32_t level = option + 2 * c;
            rom.code_u8(pairs + 2 * c, (uint8_t)(level > 10 ? 10 : level));
            rom.code_u8(pairs + 2 * c + 1, (uint8_t)(level + 1 > 10 ? 10 : level + 1));
        }
        rom.code_u32(0x8007F1D8 + 4 * option, pairs);
    }
    // Rounds 1 to 4; the byte for 0 is the last of the level windows' x.
    for (uint32_t r = 1; r < 5; r++) {
        rom.code_u8(0x8007F557 + r, (uint8_t)r);
    }
    rom.code_bytes(0x800ACDE8, as_bytes_with_nul("ROUNDS TO WIN"));
    // The one option value the settings map on the way to the match: as it
    // is.
    rom.code_u8(0x800AE6B8, 0);
    rom.code_u8(0x800AE6B9, 1);
    rom.code_u32(0x8009070C, window_text(rom, "THE SIX SPECIAL\nSTAGES, ONE\nAFTER ANOTHER"));
    rom.code_u32(0x80090710, window_text(rom, "ENDLESS RISING\nBLOCKS: HOW LONG\nCAN YOU LAST?"));

    // The menu's pictures: the 320x96 top and bottom bands (16-bit), the
    // 384x144 middle band (8-bit) and its colours. The middle band's stripes
    // run along its scroll (half a pixel a frame, sideways), so that it looks
    // the same at every point of the scroll and the labels over it can be
    // compared in a screenshot taken at any frame.
    for (uint32_t y = 0; y < 96; y++) {
        for (uint32_t x = 0; x < 320; x++) {
            const bool check = (x / 16 + y / 16) % 2 == 0;
            rom.put_u16(0xFE140 + 2 * (320 * y + x),
                        y < 48 ? (check ? rgba5551(40, 40, 120) : rgba5551(20, 20, 80))
                               : (check ? rgba5551(120, 40, 40) : rgba5551(80, 20, 20)));
        }
    }
    // Colours 4 and 5 (the wheel's brown and red) are the labels' own, so
    // the stripes leave them out.
    constexpr uint8_t stripe_colours[8] = {1, 2, 3, 6, 7, 8, 9, 10};
    for (uint32_t y = 0; y < 144; y++) {
        for (uint32_t x = 0; x < 384; x++) {
            rom.put_u8(0x10D140 + 384 * y + x, stripe_colours[(y / 18) % 8]);
        }
    }
    for (uint32_t i = 0; i < 256; i++) {
        rom.put_u16(0x11A940 + 2 * i, i == 0 ? 0 : palette_colour(i + 7));
    }
}

// The game flow: the player panels' state routines, the texts of the flow
// overlay and of the status line, and the name entry's letters.
void plant_flow(Cartridge& rom) {
    put_words(rom, 0x8007DE84,
              {0x80002050, 0x80002130, 0x800022FC, 0x80002774, 0x80002F3C, 0x80003020, 0x80003164, 0x80002204,
               0x80003394, 0x800033D0, 0x80003420, 0x80003530, 0x800034FC});
    // Each text within the room before the next one.
    const std::pair<uint32_t, const char*> texts[] = {
        {0x800AC780, "ZBC"},          {0x800AC784, "   "},          {0x800AC788, "END"},
        {0x800AC790, "INSERT COIN"},  {0x800AC7A0, "1 MORE COIN"},  {0x800AC7B4, "2 CREDITS A GAME"},
        {0x800AC7D0, "FREE PLAY"},    {0x800AC7DC, "PRESS START"},  {0x800AC7F8, "INSERT COINS"},
        {0x800AC814, "1 MORE COIN"},  {0x800AC834, "%d MORE COINS"}, {0x800AC858, "PUSH START"},
        {0x800AC890, "PLAYER"},       {0x800AC8A0, "COMPUTER"},     {0x800AC8B0, "CONTINUE %d"},
        {0x800AC8C0, "GAME OVER"},    {0x800AC8CC, "OVER"},         {0x800AC8D4, "GAME OVER"},
        {0x800AC8E0, "RANK"},         {0x800AC8E8, "IN"},           {0x800AC8F0, "%d%s"},
        {0x800AC8F8, "%d WIN"},       {0x800AC900, "%d WINS"},      {0x800AC90C, "HERE COMES A CHALLENGER"},
        {0x800AC944, "%d COINS"},     {0x800AC954, "%d MORE COINS"}, {0x800AC96C, "INSERT"},
        {0x800AC974, "COINS"},        {0x800AC97C, "1 MORE"},       {0x800AC984, "COIN"},
        {0x800AC98C, "%d COINS"},     {0x800AC998, "%d MORE"},      {0x800AC9A0, "COINS"},
        {0x800AC9A8, "FREE"},         {0x800AD708, "%s%c %d"},      {0x800AD710, "%s%c %d %d/%d"},
        {0x800AD720, "LEVEL"},        {0x8007C22C, "CREDIT"},       {0x8007C234, "CREDIT"},
    };
    for (const auto& [vram, text] : texts) {
        rom.code_bytes(vram, as_bytes_with_nul(text));
    }
    const char* suffixes[4] = {"ST", "ND", "RD", "TH"};
    for (uint32_t r = 0; r < 4; r++) {
        rom.code_bytes(0x8007C23C + 3 * r, as_bytes_with_nul(suffixes[r]));
    }
    rom.code_u32(0x80082C30, rom.code_string("HOW TO PLAY"));
    // The name entry: the letters, then back and end; names it refuses.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.!?-+*/ =#%<>";
    rom.code_bytes(0x8007DE50, std::span<const uint8_t>((const uint8_t*)letters.data(), 49));
    const uint32_t refused = rom.code_string("XXX");
    put_words(rom, 0x8007C88C, {refused, 0x800AC788});
}

// Labels of a test page: n strings and their {x, y} halfword pairs.
void plant_labels(Cartridge& rom, uint32_t strings, uint32_t places, std::initializer_list<const char*> labels,
                  int16_t x, int16_t y, int16_t step) {
    uint32_t k = 0;
    for (const char* label : labels) {
        rom.code_u32(strings + 4 * k, rom.code_string(label));
        rom.code_u16(places + 4 * k, (uint16_t)x);
        rom.code_u16(places + 4 * k + 2, (uint16_t)(y + step * (int16_t)k));
        k++;
    }
}

// The test menu: its lines, the pages' labels and marks, the grid's two
// textures, the fill set-up list and the ROM check's reference words (which
// match the 16 bytes at ROM 0x6EC8F0).
void plant_test_menu(Cartridge& rom) {
    plant_labels(rom, 0x800910A4, 0x800912B8,
                 {"TEST MENU", "CONTROLLER", "HOLD FLAGS", "SOUND TEST", "COLOUR BARS", "GRID", "TEXT PAGE",
                  "OPTION EDIT", "ROM CHECK", "EXIT", "ZBC", "SYNTHETIC"},
                 80, 24, 16);
    plant_labels(rom, 0x800910F0, 0x800912E8,
                 {"TEXT PAGE", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789", ".,:!?-+/()*", "B: BACK"}, 24, 40, 24);
    plant_labels(rom, 0x80091124, 0x800913A8,
                 {"CONTROLLER", "1P", "2P", "A", "B", "Z", "UP", "DOWN", "LEFT", "RIGHT"}, 16, 16, 16);
    plant_labels(rom, 0x8009114C, 0x800913D0,
                 {"HOLD FLAGS", "1P A: 4", "2P A: 8", "1P B: 1", "", "", "", ""}, 40, 40, 16);
    plant_labels(rom, 0x80091104, 0x80091890,
                 {"SOUND TEST", "MUSIC", "EFFECT", "A: PLAY", "B: STOP", "", "", ""}, 80, 30, 20);
    plant_labels(rom, 0x8009116C, 0x80091800, {"GRID", "16 X 16"}, 136, 100, 16);
    plant_labels(rom, 0x800910D4, 0x800912FC, {"ROM CHECK", "STEP 1", "STEP 2", "STEP 3", "STEP 4"}, 40, 30, 30);
    put_words(rom, 0x800910E8, {rom.code_string("OK"), rom.code_string("NG")});
    for (uint32_t j = 0; j < 4; j++) {
        rom.code_u16(0x80091310 + 4 * j, 200);
        rom.code_u16(0x80091312 + 4 * j, (uint16_t)(60 + 30 * j));
    }
    // Result lines per step: one once the check has run.
    put_words(rom, 0x80091330, {0, 0, 0, 1, 1, 1});
    const uint8_t check[16] = {'Z', 'B', 'C', ' ', 'R', 'O', 'M', ' ', 'C', 'H', 'E', 'C', 'K', ' ', 'O', 'K'};
    rom.put_bytes(0x6EC8F0, check);
    rom.code_bytes(0x80091320, check);
    // The controller page: the buttons A, B, Z and the marks' places.
    put_words(rom, 0x80091350, {0x8000, 0x4000, 0x2000});
    for (uint32_t b = 0; b < 3; b++) {
        rom.code_u16(0x8009136C + 4 * b, (uint16_t)(40 + 16 * b));
        rom.code_u16(0x8009136E + 4 * b, 120);
    }
    const int16_t directions[8][2] = {{80, 150}, {96, 166}, {80, 182}, {64, 166},
                                      {64, 150}, {96, 150}, {96, 182}, {64, 182}};
    for (uint32_t d = 0; d < 8; d++) {
        rom.code_u16(0x80091378 + 4 * d, (uint16_t)directions[d][0]);
        rom.code_u16(0x8009137A + 4 * d, (uint16_t)directions[d][1]);
    }
    for (uint32_t m = 0; m < 4; m++) {
        rom.code_u16(0x80091398 + 4 * m, (uint16_t)(40 + 114 * (m % 2)));
        rom.code_u16(0x8009139A + 4 * m, (uint16_t)(200 + 12 * (m / 2)));
    }
    const std::pair<uint32_t, const char*> marks[] = {
        {0x800AE78C, ">"}, {0x800AE7A8, "*"}, {0x800AE7AC, "-"}, {0x800AE810, "%02d"}, {0x800AE2E4, "COLOUR BARS"},
        {0x800AE7FC, "+"}, {0x800AE800, "R"},  {0x800AE804, "G"},  {0x800AE808, "B"},    {0x800AE80C, "W"},
        {0x800AE368, "B: BACK"},
    };
    for (const auto& [vram, text] : marks) {
        rom.code_bytes(vram, as_bytes_with_nul(text));
    }
    // The grid's textures: a 16x16 checker and a frame.
    for (uint32_t t = 0; t < 256; t++) {
        const uint32_t x = t % 16, y = t / 16;
        rom.code_u16(0x800913F8 + 2 * t, (x / 4 + y / 4) % 2 == 0 ? rgba5551(200, 200, 200) : rgba5551(60, 60, 60));
        rom.code_u16(0x80091600 + 2 * t, x == 0 || y == 0 || x == 15 || y == 15 ? rgba5551(255, 0, 0) : 0);
    }
    // Fill drawing: one cycle, the primitive colour.
    put_words(rom, 0x80091278,
              {0xE7000000, 0, 0xBA001402, 0, 0xFCFFFFFF, 0xFFFDF6FB, 0xB900031D, 0x0F0A4000, 0xB8000000, 0});
}

// The test menu's option editor: the labels and hints of its main page and
// its two option pages, the names of the option values and the messages of
// its leave page.
void plant_option_editor(Cartridge& rom) {
    plant_labels(rom, 0x80091174, 0x80091808, {"OPTION EDIT", "COINS", "GAME", "DEFAULTS", "EXIT", "A: CHOOSE"}, 100,
                 40, 20);
    put_words(rom, 0x8009118C, {rom.code_string("UP/DOWN, A"), rom.code_string("HOLD A+B: DEFAULTS")});
    rom.code_u16(0x80091820, 40);
    rom.code_u16(0x80091822, 200);
    plant_labels(rom, 0x80091194, 0x80091844,
                 {"COIN RULE", "COIN SLOTS", "SWITCH C", "SOUND", "AUDIO", "FILTER", "", "COINS", "LEFT/RIGHT"}, 32, 50,
                 20);
    put_words(rom, 0x800911B8, {rom.code_string("EXIT"), rom.code_string("EXIT: A")});
    rom.code_u16(0x80091868, 32);
    rom.code_u16(0x8009186A, 170);
    // Value names 0..44: the coin rules, the slot modes, switch and audio
    // names; entries 30..36 and 39..40 are the game page's labels, which
    // share the table.
    const std::pair<uint32_t, const char*> names[] = {
        {0, "1 COIN 1 CREDIT"}, {1, "2 COINS 1 CREDIT"}, {17, "FREE"}, {18, "PLAY"}, {19, "2 CREDITS"},
        {20, "SHARED"},         {21, "SLOT 1"},          {22, "SLOT 2"}, {23, "NONE"}, {24, "OFF"},
        {25, "ON"},             {26, "STEREO"},          {27, "MONO"},   {28, "OFF"},  {29, "ON"},
        {37, "EXIT"},           {38, "EXIT: A"},         {43, "OFF"},    {44, "ON"},
    };
    for (const auto& [k, name] : names) {
        rom.code_u32(0x800911C0 + 4 * k, rom.code_string(name));
    }
    plant_labels(rom, 0x80091238, 0x80091824, {"GAME", "HANDICAP", "SWITCH A", "SWITCH B", "WINS", "", ""}, 32, 40,
                 20);
    plant_labels(rom, 0x8009125C, 0x8009186C, {"LEFT/RIGHT", "A: EXIT ROW"}, 32, 190, 14);
    rom.code_u16(0x80091840, 32);
    rom.code_u16(0x80091842, 140);
    // Where switch_a, switch_b and the wins are shown.
    put_words(rom, 0x80091874, {190u << 16 | 80, 190u << 16 | 100, 190u << 16 | 120});
    // Slot modes: both slots shared, each its own, slot 2 not read.
    const uint8_t slot_names[6] = {0, 0, 1, 2, 1, 3};
    rom.code_bytes(0x800AE700, slot_names);
    const std::pair<uint32_t, const char*> marks[] = {
        {0x800AE7B0, "OPTIONS KEPT"}, {0x800AE7D0, "BYE"}, {0x800AE7DC, "."}, {0x800AE7E0, "%d"}};
    for (const auto& [vram, text] : marks) {
        rom.code_bytes(vram, as_bytes_with_nul(text));
    }
}

} // namespace

void plant_screen_pictures(Cartridge& rom) {
    plant_test_menu(rom);
    plant_option_editor(rom);
    plant_flow(rom);
    plant_image_sets(rom);
    plant_layer_pictures(rom);
    plant_records(rom);
    plant_menus(rom);
}

} // namespace zbc::cartridge

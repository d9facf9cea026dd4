// What the story scenes before a match read from the game's data: the scene
// of each match rule, the steps of each character's scenes (picture,
// palettes, music, messages, figures and portraits), the pictures
// themselves and the constants of the zoom layers.
#include <array>
#include <map>
#include <string>
#include <utility>

#include "cartridge.h"
#include "font_glyphs.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t scene_characters = 4, scene_steps = 32;
// The scenes' pictures in the image table: five per character, four extra
// pictures, and the zoom layers' picture.
constexpr uint32_t first_scene_picture = 8, pictures_per_character = 5, first_extra_picture = 28;
constexpr uint32_t zoom_picture = 32;

// The scene routine of each match rule 1..6.
constexpr std::array<uint32_t, 6> rule_scenes = {
    0x80045C48, // 1 one dialog step
    0x800460B0, // 2 two or five steps
    0x80046B58, // 3 black fades
    0x8004737C, // 4 the background pans
    0x800479FC, // 5 zoom layers
    0x80048218, // 6 the flashing extra picture
};
constexpr uint32_t rule_scene_table = 0x8008B940;

// Step counts per character 0..3 of the intro scene (0x8008B93C), of the
// six rule scenes (0x8008B958 + 4k) and of the final scene (0x8008B980).
constexpr uint8_t intro_steps[4] = {2, 2, 2, 1};
constexpr uint8_t rule_steps[6][4] = {{1, 1, 1, 1}, {5, 2, 5, 2}, {4, 2, 3, 4},
                                      {2, 3, 2, 3}, {4, 2, 4, 2}, {1, 1, 1, 1}};
constexpr uint8_t final_steps[4] = {4, 4, 4, 4};

// The first step of the intro scene is 0; rule r's scene starts at step 4r.
uint32_t first_step(uint32_t rule) { return 4 * rule; }

// Picture of step s of character c, and whether the step uses the
// character's own palettes (and animates them) or the seven default ones.
uint32_t step_picture(uint32_t c, uint32_t s) { return first_scene_picture + pictures_per_character * c + s % 5; }
bool own_palettes(uint32_t s) { return s % 2 == 1; }
uint32_t step_messages(uint32_t s) { return 1 + s % 2; }
uint32_t step_figures(uint32_t s) { return 1 + s / 4 % 2; }

// Steps of characters 0 and 2 whose figures include an effect, value 22 +
// its type (the types' places, parts and animations are planted with the
// effects): the step's figure count and values. Effects of character 0 of
// types 0 and 3 gather round figure 2, so those steps stand three figures;
// character 0's effects in steps 3 and 5 show only while the character
// scripts' cue is 3, in step 18 while it is not 0.
struct EffectStep {
    uint32_t character, step;
    uint8_t count;
    std::array<int8_t, 5> values;
};
constexpr EffectStep effect_steps[] = {
    {0, 0, 4, {0, 1, 2, 22}}, {0, 1, 2, {1, 23}},    {0, 3, 2, {3, 24}},  {0, 4, 4, {0, 1, 2, 25}},
    {0, 5, 3, {1, 2, 26}},    {0, 8, 2, {0, 27}},    {0, 18, 2, {2, 32}}, {2, 0, 2, {0, 28}},
    {2, 1, 2, {1, 29}},       {2, 4, 3, {0, 1, 30}}, {2, 8, 2, {0, 31}},  {2, 12, 3, {0, 1, 22}},
    {2, 16, 2, {0, 25}},
};

void plant_effect_steps(Cartridge& rom, uint32_t c, uint32_t figure_counts, uint32_t figure_rows) {
    for (const EffectStep& e : effect_steps) {
        if (e.character != c) {
            continue;
        }
        rom.code_u8(figure_counts + e.step, e.count);
        for (uint32_t i = 0; i < e.values.size(); i++) {
            rom.code_u8(figure_rows + 6 * e.step + 1 + i, (uint8_t)e.values[i]);
        }
    }
}

// The extra pictures and the zoom layers' picture are loaded to 0x8014E240
// and reach over slot buffer 2, where a match's cells read their palette
// (0x8014F360): the bytes that land there are the cells' palette, as in
// every character's animation block, so that a scene that shows one of
// them last before a match leaves the cells their colours. In the picture
// they are a strip of other colours along one or two of its rows.
void carry_cells_palette(std::vector<uint8_t>& pixels) {
    constexpr uint32_t at = 0x8014F360 - 0x8014E240;
    for (uint32_t i = 0; i < cell_palette_colours; i++) {
        pixels.at(at + 2 * i) = (uint8_t)(cell_palette_colour(i) >> 8);
        pixels.at(at + 2 * i + 1) = (uint8_t)cell_palette_colour(i);
    }
}

// A picture of diamonds about the centre, of a spacing of its own, with its
// number written large in the middle.
std::vector<uint8_t> scene_picture(uint32_t n, uint32_t w, uint32_t h) {
    std::vector<uint8_t> pixels((size_t)w * h);
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            const uint32_t d = (x > w / 2 ? x - w / 2 : w / 2 - x) + (y > h / 2 ? y - h / 2 : h / 2 - y);
            pixels[(size_t)w * y + x] = (uint8_t)(1 + d / (5 + n % 7) % 12);
        }
    }
    // The number in the text face, four times its size, in colour 14.
    const std::string label = std::to_string(n);
    const uint32_t scale = 4, left = w / 2 - (uint32_t)label.size() * 6 * scale / 2, top = h / 2 - 14;
    for (size_t k = 0; k < label.size(); k++) {
        const std::array<uint8_t, 7> rows = glyph_rows(label[k]);
        for (uint32_t r = 0; r < 7 * scale; r++) {
            for (uint32_t col = 0; col < 5 * scale; col++) {
                if (rows[r / scale] & (0x10 >> (col / scale))) {
                    pixels[(size_t)w * (top + r) + left + 6 * scale * k + col] = 14;
                }
            }
        }
    }
    return pixels;
}

// A run of 32-byte palettes of the wheel's colours from colour `from` on.
uint32_t palette_run(Cartridge& rom, uint32_t count, uint32_t from) {
    const uint32_t at = rom.code_allocate(32 * count, 8);
    for (uint32_t p = 0; p < count; p++) {
        for (uint32_t i = 1; i < 16; i++) {
            rom.code_u16(at + 32 * p + 2 * i, palette_colour(from + p + i));
        }
    }
    return at;
}

// Character c's palette set 1 is the shared run from palette 3c on.
constexpr uint32_t scene_palettes = 36, scene_palette_shift = 3;

// The pages of the scripted steps' texts, shared by every such step of the
// same length: "PAGE n OF m".
class ScriptedPages {
public:
    uint32_t text(Cartridge& rom, uint32_t page, uint32_t pages) {
        auto [at, added] = texts_.try_emplace({page, pages}, 0);
        if (added) {
            at->second = rom.code_string("SCRIPTED SCENE\nPAGE " + std::to_string(page) + " OF " + std::to_string(pages));
        }
        return at->second;
    }

private:
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> texts_;
};

const ScriptedStep* scripted_step(uint32_t c, uint32_t s) {
    for (const ScriptedStep& step : scripted_steps()) {
        if (step.character == c && step.step == s) {
            return &step;
        }
    }
    return nullptr;
}

void plant_character_scenes(Cartridge& rom, uint32_t c, uint32_t palettes, ScriptedPages& scripted_pages) {
    // First steps of the intro (entry 0) and of rules 1..6.
    const uint32_t firsts = rom.code_allocate(2 * 7, 2);
    for (uint32_t r = 0; r < 7; r++) {
        rom.code_u16(firsts + 2 * r, (uint16_t)first_step(r));
    }
    rom.code_u32(0x8008B418 + 4 * c, firsts);

    // Palette set 1: 36 palettes (the animation runs through 32 frames at
    // most), of which a step copies four.
    const uint32_t set_pointers = rom.code_allocate(4, 4), set_counts = rom.code_allocate(4, 4);
    rom.code_u32(set_pointers, palettes + 32 * scene_palette_shift * c);
    rom.code_u8(set_counts, 4);
    rom.code_u32(0x8008B390 + 4 * c, set_pointers);
    rom.code_u32(0x8008B3B4 + 4 * c, set_counts);

    const uint32_t pictures = rom.code_allocate(4 * scene_steps, 4);
    const uint32_t sizes = rom.code_allocate(8 * scene_steps, 4);
    const uint32_t animations = rom.code_allocate(2 * scene_steps, 2);
    const uint32_t music = rom.code_allocate(scene_steps, 1);
    const uint32_t dialogs = rom.code_allocate(8 * scene_steps, 4);
    // Two messages a step, then the pages of the scripted steps.
    uint32_t scripted_page_count = 0;
    for (const ScriptedStep& step : scripted_steps()) {
        scripted_page_count += step.character == c ? step.pages : 0;
    }
    const uint32_t messages = rom.code_allocate(4 * (2 * scene_steps + scripted_page_count), 4);
    uint32_t next_scripted_page = 2 * scene_steps;
    const uint32_t figure_counts = rom.code_allocate(scene_steps, 1);
    const uint32_t figure_rows = rom.code_allocate(6 * scene_steps, 2);
    const uint32_t portraits = rom.code_allocate(10 * scene_steps, 2);
    const uint32_t speakers = rom.code_allocate(2 * 8 * scene_steps, 2);
    for (uint32_t s = 0; s < scene_steps; s++) {
        rom.code_u16(pictures + 4 * s, own_palettes(s) ? 1 : 0);
        rom.code_u16(pictures + 4 * s + 2, (uint16_t)step_picture(c, s));
        put_words(rom, sizes + 8 * s, {320, 240});
        rom.code_u16(animations + 2 * s, own_palettes(s) ? 1 : 0);
        // One piece of music for each rule's scene, another for each character.
        rom.code_u8(music + s, (uint8_t)(1 + 16 + (c + s / 4) % 4));
        // Not scripted; one or two messages, numbered from 2s.
        rom.code_u16(dialogs + 8 * s + 2, (uint16_t)step_messages(s));
        rom.code_u16(dialogs + 8 * s + 4, (uint16_t)(2 * s));
        for (uint32_t k = 0; k < 2; k++) {
            const std::string text = "PLAYER " + std::to_string(c + 1) + " SCENE\nSTEP " + std::to_string(s) +
                                     ", LINE " + std::to_string(k + 1);
            rom.code_u32(messages + 4 * (2 * s + k), rom.code_string(text));
        }
        if (const ScriptedStep* scripted = scripted_step(c, s)) {
            // Scripted figures of the step's kinds, who speak its pages.
            rom.code_u16(dialogs + 8 * s, 1);
            rom.code_u16(dialogs + 8 * s + 2, scripted->pages);
            rom.code_u16(dialogs + 8 * s + 4, (uint16_t)next_scripted_page);
            for (uint32_t k = 0; k < scripted->pages; k++) {
                rom.code_u32(messages + 4 * next_scripted_page++, scripted_pages.text(rom, k + 1, scripted->pages));
            }
            rom.code_u8(figure_counts + s, (uint8_t)scripted->kinds.size());
            rom.code_u8(figure_rows + 6 * s, 1);
            for (size_t i = 0; i < scripted->kinds.size(); i++) {
                rom.code_u8(figure_rows + 6 * s + 1 + (uint32_t)i, scripted->kinds[i]);
            }
        } else {
            // Pose figures of the image selectors in turn.
            rom.code_u8(figure_counts + s, (uint8_t)step_figures(s));
            rom.code_u8(figure_rows + 6 * s + 1, (uint8_t)(s % 4));
            rom.code_u8(figure_rows + 6 * s + 2, (uint8_t)((s + 1) % 4));
        }
        // One portrait, the character's own, who speaks every line.
        rom.code_u16(portraits + 10 * s, 1);
        rom.code_u16(portraits + 10 * s + 2, (uint16_t)c);
        for (uint32_t k = 0; k < 8; k++) {
            rom.code_u16(speakers + 2 * (8 * s + k), (uint16_t)c);
        }
    }
    plant_effect_steps(rom, c, figure_counts, figure_rows);
    rom.code_u32(0x8008B548 + 4 * c, pictures);
    rom.code_u32(0x8008B798 + 4 * c, sizes);
    rom.code_u32(0x8008B838 + 4 * c, animations);
    rom.code_u32(0x8008B8A0 + 4 * c, music);
    rom.code_u32(0x80089608 + 4 * c, dialogs);
    rom.code_u32(0x8008F244 + 4 * c, messages);
    rom.code_u32(0x80088F00 + 4 * c, figure_counts);
    rom.code_u32(0x800890E0 + 4 * c, figure_rows);
    rom.code_u32(0x800888B4 + 4 * c, portraits);
    rom.code_u32(0x80088D44 + 4 * c, speakers);

    // Pose figures of character c: image selector k stands at its own place
    // and shows image 8c + k of the bank of pair index k.
    const uint32_t places = rom.code_allocate(8 * 4, 4), images = rom.code_allocate(2 * 4, 1);
    for (uint32_t k = 0; k < 4; k++) {
        put_words(rom, places + 8 * k, {200 + 24 * k, 60 + 12 * k});
        rom.code_u8(images + 2 * k, (uint8_t)k);
        rom.code_u8(images + 2 * k + 1, (uint8_t)(8 * c + k));
    }
    rom.code_u32(0x80088174 + 4 * c, places);
    rom.code_u32(0x80088004 + 4 * c, images);
    // The marker stays away in the character's second step.
    rom.code_u8(0x800891E0 + c, (uint8_t)(first_step(1 + c) + 1));

    for (uint32_t p = 0; p < pictures_per_character; p++) {
        const uint32_t n = first_scene_picture + pictures_per_character * c + p;
        plant_image_table_picture(rom, n, scene_picture(n, 320, 240), n);
    }
}

} // namespace

void plant_scenes(Cartridge& rom) {
    for (uint32_t r = 0; r < rule_scenes.size(); r++) {
        rom.code_u32(rule_scene_table + 4 * r, rule_scenes[r]);
    }
    // One run of palettes holds every character's set, each starting a few
    // colours of the wheel further on: the boot copy has little room.
    const uint32_t palettes =
        palette_run(rom, scene_palettes + scene_palette_shift * (scene_characters - 1), 0);
    ScriptedPages scripted_pages;
    for (uint32_t c = 0; c < scene_characters; c++) {
        rom.code_u8(0x8008B93C + c, intro_steps[c]);
        for (uint32_t r = 0; r < rule_scenes.size(); r++) {
            rom.code_u8(0x8008B958 + 4 * r + c, rule_steps[r][c]);
        }
        rom.code_u8(0x8008B980 + c, final_steps[c]);
        plant_character_scenes(rom, c, palettes, scripted_pages);
    }
    // The seven default palettes; palette animation 1 runs frames 0..3.
    rom.code_u32(0x80089CB0, palette_run(rom, 7, 40));
    rom.code_u16(0x8008B848, 0);
    rom.code_u16(0x8008B84A, 3);

    // The flashing picture blinks faster as its 120 frames run out.
    const uint8_t masks[12] = {1, 1, 1, 3, 3, 3, 7, 7, 7, 15, 15, 15};
    rom.code_bytes(0x8008B974, masks);
    // Extra pictures 0..3: 160 x 120 at the upper middle.
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t n = first_extra_picture + i;
        rom.code_u8(0x8008B8B4 + i, (uint8_t)n);
        put_words(rom, 0x8008B8B8 + 8 * i, {160, 120});
        put_words(rom, 0x8008B8D8 + 8 * i, {80, 20});
        std::vector<uint8_t> extra = scene_picture(n, 160, 120);
        carry_cells_palette(extra);
        plant_image_table_picture(rom, n, extra, n);
    }
    std::vector<uint8_t> zoom = scene_picture(zoom_picture, 320, 168);
    carry_cells_palette(zoom);
    plant_image_table_picture(rom, zoom_picture, zoom, zoom_picture);
    // Zoom layers pulse between 1.0 and 2.0 in steps of 1/64.
    put_double(rom, 0x800ADC40, 1.0);
    put_double(rom, 0x800ADC48, 1.0 / 64);
    put_double(rom, 0x800ADC50, 2.0);
    put_double(rom, 0x800ADC58, 1.0 / 64);

    // Sprite banks of the figures' pair indices 0..3 and of the image
    // selectors 0..3 (the portraits and the marker use selector 2, the
    // match's effect sprites selector 1).
    for (uint32_t b = 0; b < 4; b++) {
        rom.code_u8(0x800870EC + b, (uint8_t)(40 + b));
        rom.code_u8(0x800870F0 + b, (uint8_t)(effect_sprite_bank - 1 + b));
    }
    // Portraits: variant v shows frame v of its bank (a portrait's image is
    // loaded as the frame of its own number); they stand at x 16, y 100 and
    // come forward to x 48 to speak.
    for (uint32_t v = 0; v < 8; v++) {
        rom.code_u16(0x800885D4 + 2 * v, (uint16_t)v);
    }
    put_words(rom, 0x80088D54, {16, 100, 48});
    // The effects' palettes in slot 9.
    for (uint32_t i = 1; i < 16; i++) {
        rom.code_u16(0x8008A394 + 2 * i, palette_colour(5 + i));
        rom.code_u16(0x8008A3B4 + 2 * i, palette_colour(8 + i));
    }
}

} // namespace zbc::cartridge

// What the story scenes' effect figures and the final scene's spiral sprites
// read from the game's data (how many parts each effect has, where each
// effect type stands, the nine places its parts walk through, the
// animations, the spirals' paths), and the pictures of the four-piece strip
// routine with their pieces.
#include <array>
#include <cmath>
#include <cstring>

#include "cartridge.h"
#include "font_glyphs.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

// Effect value v (22 and above) is effect type v - 22; the type is also its
// animation's number. The animation table holds eleven words before the
// spiral paths, so the types are 0..10.
constexpr uint32_t first_effect_value = 22, effect_types = 11;
constexpr uint32_t part_counts = 0x80088D4E, effect_bases = 0x80088D70, part_offsets = 0x80088DC8;
constexpr uint32_t animation_table = 0x80088E3C, spiral_paths = 0x80088E68, spiral_angle_factor = 0x80088EA8;
constexpr uint32_t part_places = 9, spiral_path_count = 8;

// Effect parts are the scene sprite objects 8..14: seven at most.
uint8_t part_count(uint32_t type) { return (uint8_t)(2 + type % 6); }

// Each type stands at a place of its own above the panel; type 7 moves with
// the background, and character 2's intro shows it over a picture moved 112
// pixels, so it stands far left.
constexpr std::array<std::array<int32_t, 2>, effect_types> type_places = {
    {{160, 48}, {64, 56}, {256, 56}, {96, 120}, {160, 112}, {224, 112}, {64, 120}, {48, 64}, {128, 72}, {192, 72},
     {272, 120}}};

// Places 0..7 round a ring of radius 48 from the right, clockwise on the
// screen (y grows downwards), place 8 the centre. Types divide the offsets
// by one, two or three, so their rings differ in size.
constexpr std::array<std::array<int32_t, 2>, part_places> part_offset_places = {
    {{48, 0}, {34, 34}, {0, 48}, {-34, 34}, {-48, 0}, {-34, -34}, {0, -48}, {34, -34}, {0, 0}}};

// Animation t: three images of the effects' bank (selector 3), 5t, 5t + 1
// and 5t + 2, each held 3 + t mod 4 frames more, then the end mark. Image i
// of a bank shows its frame i mod 8, so every type runs through frames of
// its own order.
constexpr uint32_t animation_images = 3, animation_entry_size = 4;
int16_t animation_image(uint32_t type, uint32_t k) { return (int16_t)(5 * type + k); }
int8_t animation_hold(uint32_t type) { return (int8_t)(3 + type % 4); }

void plant_effects(Cartridge& rom) {
    for (uint32_t t = 0; t < effect_types; t++) {
        rom.code_u8(part_counts + first_effect_value + t, part_count(t));
        put_words(rom, effect_bases + 8 * t, {(uint32_t)type_places[t][0], (uint32_t)type_places[t][1]});
    }
    for (uint32_t p = 0; p < part_places; p++) {
        put_words(rom, part_offsets + 8 * p, {(uint32_t)part_offset_places[p][0], (uint32_t)part_offset_places[p][1]});
    }
    const uint32_t list_size = animation_entry_size * (animation_images + 1);
    const uint32_t lists = rom.code_allocate(list_size * effect_types, 4);
    for (uint32_t t = 0; t < effect_types; t++) {
        const uint32_t list = lists + list_size * t;
        for (uint32_t k = 0; k < animation_images; k++) {
            const uint32_t entry = list + animation_entry_size * k;
            rom.code_u8(entry, (uint8_t)animation_hold(t));
            rom.code_u16(entry + 2, (uint16_t)animation_image(t, k));
        }
        rom.code_u8(list + animation_entry_size * animation_images + 1, 1);
        rom.code_u32(animation_table + 4 * t, list);
    }
}

// Spiral path p: radial factors (8 + p) (cos 45p, sin 45p) degrees, so the
// eight sprites stand 45 degrees apart round the centre, 12 (8 + p) pixels
// out when their 240-frame countdown starts (the factors count a twentieth
// of it); the angle factor is one degree, so they turn 4 degrees a frame.
void plant_spirals(Cartridge& rom) {
    constexpr double pi = 3.14159265358979323846;
    for (uint32_t p = 0; p < spiral_path_count; p++) {
        const double angle = pi / 4 * p, scale = 8.0 + p;
        put_floats(rom, spiral_paths + 8 * p, (float)(scale * std::cos(angle)), (float)(scale * std::sin(angle)));
    }
    const float degree = (float)(pi / 180);
    uint32_t bits;
    std::memcpy(&bits, &degree, sizeof bits);
    rom.code_u32(spiral_angle_factor, bits);
}

// The strip routine's pictures. No routine of the game reads its data
// between the end of the static display list at 0x800854E0 and the picture
// table at 0x80085D30, and the four pieces (2 KiB) do not fit the free room
// of the boot copy beside the other areas' tables: they fill that gap, and
// the pictures' lists after them.
constexpr uint32_t strip_table = 0x80085D30, strip_pieces = 0x80085500, strip_lists = 0x80085D00;
constexpr uint32_t strip_piece_count = 4, strip_picture_count = 4, piece_side = 16;
constexpr uint32_t piece_bytes = piece_side * piece_side * 2;
static_assert(strip_pieces + strip_piece_count * piece_bytes <= strip_lists);
static_assert(strip_lists + 4 * (strip_picture_count + strip_piece_count - 1) <= strip_table);

// Piece k: a face of its own wheel colour in a dark frame, with the letter
// 'A' + k in white over a black shadow.
std::vector<uint16_t> strip_piece(uint32_t k) {
    std::vector<uint16_t> texels(piece_side * piece_side, palette_colour(2 + 3 * k));
    for (uint32_t i = 0; i < piece_side; i++) {
        for (uint32_t edge : {0u, piece_side - 1}) {
            texels[piece_side * edge + i] = rgba5551(24, 24, 32);
            texels[piece_side * i + edge] = rgba5551(24, 24, 32);
        }
    }
    const std::array<uint8_t, 7> rows = glyph_rows((char)('A' + k));
    for (uint32_t shadow : {1u, 0u}) {
        for (uint32_t r = 0; r < rows.size(); r++) {
            for (uint32_t col = 0; col < 5; col++) {
                if (rows[r] & (0x10 >> col)) {
                    texels[piece_side * (4 + r + shadow) + 5 + col + shadow] =
                        shadow ? rgba5551(0, 0, 0) : rgba5551(255, 255, 255);
                }
            }
        }
    }
    return texels;
}

// Picture n shows the pieces from n on, round the four: "ABCD", "BCDA", ...
// The lists share one run of seven piece addresses.
void plant_strip_pictures(Cartridge& rom) {
    for (uint32_t k = 0; k < strip_piece_count; k++) {
        const std::vector<uint16_t> texels = strip_piece(k);
        for (uint32_t i = 0; i < texels.size(); i++) {
            rom.code_u16(strip_pieces + piece_bytes * k + 2 * i, texels[i]);
        }
    }
    for (uint32_t i = 0; i < strip_picture_count + strip_piece_count - 1; i++) {
        rom.code_u32(strip_lists + 4 * i, strip_pieces + piece_bytes * (i % strip_piece_count));
    }
    for (uint32_t n = 0; n < strip_picture_count; n++) {
        rom.code_u32(strip_table + 4 * n, strip_lists + 4 * n);
    }
}

} // namespace

void plant_scene_effects(Cartridge& rom) {
    plant_effects(rom);
    plant_spirals(rom);
    plant_strip_pictures(rom);
}

} // namespace zbc::cartridge

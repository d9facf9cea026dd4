// Helpers shared by the planting routines of the game's areas.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "cartridge.h"

namespace zbc::cartridge {

// The bytes of a text with its terminating NUL.
inline std::vector<uint8_t> as_bytes_with_nul(std::string_view text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// A 64-bit float of the game's data, big-endian, at a guest address.
void put_double(Cartridge& rom, uint32_t vram, double value);
// Two 32-bit floats of the game's data from a guest address.
void put_floats(Cartridge& rom, uint32_t vram, float x, float y);
// Consecutive words of the game's data from a guest address.
void put_words(Cartridge& rom, uint32_t vram, std::initializer_list<uint32_t> words);
// Bytes (an even count) compressed as the game's LZ16 streams are.
std::vector<uint8_t> lz16_compressed(const std::vector<uint8_t>& bytes);

// A compressed 8-bit colour-index picture of the game's image table (entry
// n at 0x80079A30): a 512-byte head of 256 colours of the wheel from colour
// `shift` on, then the pixels compressed.
void plant_image_table_picture(Cartridge& rom, uint32_t entry, const std::vector<uint8_t>& pixels, uint32_t shift);

// A short display list of the game's data that the frames call: a sync, the
// one-cycle mode and the end.
void plant_static_display_list(Cartridge& rom, uint32_t at);

// Colours: a 16-bit RGBA 5-5-5-1 colour from 8-bit channels, and colour n of
// a wheel of twelve distinct ones.
uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b);
uint16_t palette_colour(uint32_t n);

// The numbered graphics sets: 64x64 8-bit pictures with 16 palettes behind
// them, loaded to RAM that no routine of the game uses otherwise.
constexpr uint32_t gfx_set_count = 58, gfx_set_image_size = 0x1000;
constexpr uint32_t gfx_sets_ram = 0x80600000;
// Their records (24 bytes each), their pictures' ROM offsets from
// image_base_rom, and the palettes they name (32 bytes each).
constexpr uint32_t gfx_sets = 0x8007BA50, gfx_set_size = 24;
constexpr uint32_t image_offsets = 0x800798C0, image_base_rom = 0x120080;
constexpr uint32_t gfx_palette_rom = 0x12FC80, gfx_palette_count = 62, gfx_palette_bytes = 32;
uint32_t gfx_set_ram(uint32_t n);
// The graphics set whose picture background template t and object template
// n show.
uint32_t bg_template_set(uint32_t t);
uint32_t obj_template_set(uint32_t n);

// The continue countdown's picture (results_data.cpp): 160x32 texels of 4
// bits at ROM 0x11F660, which the countdown loads to 0x8012AEC0 and which
// background templates 1 and 3 show.
constexpr uint32_t countdown_picture_rom = 0x11F660, countdown_picture_ram = 0x8012AEC0;
constexpr uint32_t countdown_picture_bytes = 160 * 32 / 2;

// The sprite banks (16-byte records from 0x8009E664).
constexpr uint32_t sprite_bank_count = 64;

// A step of a character's story scenes whose figures are played by scene
// scripts: the kinds of its figures (a row of scripted figures) and the
// pages of text its script speaks.
struct ScriptedStep {
    uint8_t character, step;
    std::vector<uint8_t> kinds;
    uint8_t pages;
};
std::span<const ScriptedStep> scripted_steps();

} // namespace zbc::cartridge

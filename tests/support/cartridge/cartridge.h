// The synthetic cartridge of the game: a big-endian image that holds, at
// every ROM address the game reads, a table or asset in the format the game
// expects, each with content of its own so that a screenshot shows what was
// drawn. Each area of the game plants its own data (plant_* below); the
// image is generated at build time and used by the whole-game tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zbc::cartridge {

class Cartridge {
public:
    // The game's code section starts at this ROM offset and is copied by the
    // boot to this guest address (its first megabyte).
    static constexpr uint32_t code_rom = 0x1000;
    static constexpr uint32_t code_vram = 0x80000400;
    static constexpr uint32_t boot_copy_size = 0x100000;

    // An image of this many bytes, zero but for the header.
    explicit Cartridge(size_t size);

    // Big-endian values at a ROM offset; the offset must lie inside the image.
    void put_u8(uint32_t rom, uint8_t value);
    void put_u16(uint32_t rom, uint16_t value);
    void put_u32(uint32_t rom, uint32_t value);
    void put_bytes(uint32_t rom, std::span<const uint8_t> bytes);

    // The ROM offset of a guest address in the boot copy of the code area.
    static uint32_t rom_of_vram(uint32_t vram);
    // Values of the data the boot copies into guest memory, by guest address.
    void code_u8(uint32_t vram, uint8_t value) { put_u8(rom_of_vram(vram), value); }
    void code_u16(uint32_t vram, uint16_t value) { put_u16(rom_of_vram(vram), value); }
    void code_u32(uint32_t vram, uint32_t value) { put_u32(rom_of_vram(vram), value); }
    void code_bytes(uint32_t vram, std::span<const uint8_t> bytes) { put_bytes(rom_of_vram(vram), bytes); }

    // Reserves size bytes of ROM past every fixed ROM address of the game
    // (from 8 MiB), aligned, for assets the game reads by cartridge DMA from
    // addresses that its own tables give; returns the ROM offset. Fails
    // (throws) when the image is full.
    uint32_t allocate(size_t size, uint32_t alignment = 8);

    // Reserves size bytes of the boot copy between the end of the game's
    // cleared data (0x800E7CF0) and the menu band picture that the copy's
    // tail holds (0x800FD540, ROM 0xFE140), where no routine keeps state:
    // room for strings and small tables that the game reaches through
    // pointers in its own tables. Returns the guest address; fails (throws)
    // when that room is full.
    uint32_t code_allocate(size_t size, uint32_t alignment = 8);
    // A NUL-terminated string placed there; returns its guest address.
    uint32_t code_string(std::string_view text);

    size_t size() const { return image_.size(); }
    const std::vector<uint8_t>& image() const { return image_; }
    uint32_t read_u32(uint32_t rom) const;

private:
    std::vector<uint8_t> image_;
    uint32_t next_free_;
    uint32_t next_free_code_;
};

// The areas of the game, each planting what it reads.
void plant_boot(Cartridge& rom);
void plant_screens(Cartridge& rom);
void plant_graphics(Cartridge& rom);
void plant_match(Cartridge& rom);
void plant_field_textures(Cartridge& rom);
void plant_audio(Cartridge& rom);
void plant_settings(Cartridge& rom);
void plant_scenes(Cartridge& rom);
void plant_render_state(Cartridge& rom);
void plant_demo(Cartridge& rom);
void plant_constants(Cartridge& rom);
void plant_menu_sprites(Cartridge& rom);
void plant_results(Cartridge& rom);
void plant_other_screens(Cartridge& rom);
void plant_menu_overlays(Cartridge& rom);
void plant_math(Cartridge& rom);
void plant_print(Cartridge& rom);
void plant_match_sprites(Cartridge& rom);
void plant_stage_layers(Cartridge& rom);
void plant_popups(Cartridge& rom);
void plant_tilemap(Cartridge& rom);
void plant_pages(Cartridge& rom);
void plant_pause_overlay(Cartridge& rom);
void plant_handicap_page(Cartridge& rom);
void plant_preview(Cartridge& rom);
void plant_gameplay(Cartridge& rom);
void plant_scene_effects(Cartridge& rom);
void plant_scene_scripts(Cartridge& rom);

// The picture behind the stacks: 32x32 RGBA16 at this ROM offset, which a
// new game loads to this guest address.
constexpr uint32_t well_picture_rom = 0x132A30, well_picture_vram = 0x80281000;

// The character kinds' animation blocks (0x700 bytes, the size of a slot
// buffer) carry at bytes 0x320..0x51F a palette of 256 colours of the
// cartridge's choosing: the match's cells read theirs from 0x8014F360, in
// slot buffer 2, where the line-up and the story scenes put a block.
constexpr uint32_t anim_block_bytes = 0x700, anim_block_palette = 0x320, cell_palette_colours = 256;
uint16_t cell_palette_colour(uint32_t index);

// The breathing stage character's four pictures stand in a border of their
// own colour, `breathing_border_columns` image columns wide at the left and
// the right edge: TLUT entry `breathing_border_index` of every stage, a green
// that nothing else of a match shows, so that a screenshot tells where the
// picture's edges were drawn.
constexpr uint32_t breathing_border_columns = 3;
constexpr uint8_t breathing_border_index = 255;
constexpr uint8_t breathing_border_rgb[3] = {0, 255, 0};

// The breathing character's frame f (0..3) of stage s: 8-bit indices into
// the stage's TLUT, `breathing_picture_width` by `breathing_picture_height`,
// row by row.
constexpr uint32_t breathing_picture_width = 48, breathing_picture_height = 64;
std::vector<uint8_t> breathing_picture(uint32_t stage, uint32_t frame);

// The match's effect sprites show the frames of one sprite bank (the one
// the byte 0x800870F1 names). Their frame f takes palette slot
// `effect_palette_first` + f mod 3, the three palettes every match copies
// to slots 7, 8 and 9; the other banks' frame f of bank b takes slot
// (b + f) mod 48, and slots 33..47 share their place with the 16x16 font's
// palettes, whose colours 0..3 and 6..15 are one dark grey: frames there
// were drawn as uniform dark boxes.
constexpr uint32_t effect_sprite_bank = 45, effect_palette_first = 7;
uint32_t sprite_frame_palette(uint32_t bank, uint32_t frame);

// Frame f of bank b: a 64x64 tile of 4-bit colour indices, one a byte, row
// by row (see graphics_data.cpp).
constexpr uint32_t sprite_tile_edge = 64;
std::vector<uint8_t> sprite_tile_indices(uint32_t bank, uint32_t frame);

// Colour i (RGBA5551) of the palette the match copies to sprite slot 7, 8
// or 9: colour 0 is clear, colour i > 0 wheel colour slot + i - 1.
uint16_t match_fixed_palette_colour(uint32_t slot, uint32_t index);

// The stage characters' TLUT of stage s, the first 256 colours of its
// block (RGBA5551).
std::vector<uint16_t> stage_characters_tlut(uint32_t stage);

// The background templates (40 bytes each: the S2DEX background fields
// from imageX on, the picture's address at +0x10, format and size at +0x16
// and +0x17). Each match marks either side's player with a picture of the
// size and format of template `marker_bg_template`, drawn from the
// `marker_picture_bytes` the match loads for the player's character (its
// graphics image of character record byte 0, see image_offsets) with the
// `marker_palette_colours` colours it loads.
constexpr uint32_t bg_templates = 0x800818B0, bg_template_bytes = 40, bg_template_count = 24;
constexpr uint32_t marker_bg_template = 16, marker_picture_bytes = 0x400, marker_palette_colours = 16;
constexpr uint32_t character_records = 0x8007C734, character_record_bytes = 3, character_record_count = 8;

// The whole cartridge.
Cartridge build_cartridge();

// XXH3-64 (seed 0) of the image: the build setting that accepts it.
uint64_t cartridge_hash(const Cartridge& rom);

} // namespace zbc::cartridge

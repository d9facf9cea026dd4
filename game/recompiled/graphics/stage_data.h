// The per-stage game tables that the character animation and the stage
// loaders share, indexed by the stage byte, and the RAM they fill.
#pragma once

#include <cstdint>
#include <cstdio>

#include "graphics/game_objects.h"

namespace zbc::game::graphics {

constexpr uint32_t stage_id = 0x801D7B86;

// Per-stage words: the ROM address of the stage's data block, its character
// table, its animation scripts and its frame tables.
constexpr uint32_t stage_blocks = 0x80079BBC;
constexpr uint32_t stage_character_tables = 0x80079BD8;
constexpr uint32_t stage_script_tables = 0x80079BF4;
constexpr uint32_t stage_frame_tables = 0x80079C10;

// 140 image descriptors read from each stage's block: ROM offset inside the
// block, width, height (the image is width * height bytes of 8-bit indices).
constexpr uint32_t stage_image_descs = 0x8019D070;
constexpr uint32_t image_desc_size = 12;
constexpr uint32_t image_desc_offset = 0, image_desc_width = 4, image_desc_height = 8;

constexpr uint32_t stage_char_tlut = 0x801CDAC8;

// A stage character entry: kind, layer, takes-events flag, ..., image offset.
constexpr uint32_t stage_entry_size = 8;
constexpr uint32_t stage_entry_layer = 1;
constexpr uint32_t stage_entry_image_offset = 6;

constexpr uint8_t format_colour_indexed = 2, size_8_bit = 1;

inline uint32_t current_stage(uint8_t* rdram) {
    return MEM_BU(stage_id, 0);
}

inline uint32_t stage_word(uint8_t* rdram, uint32_t table) {
    return MEM_WU(table + 4 * current_stage(rdram), 0);
}

inline uint32_t image_desc(uint32_t n) {
    return stage_image_descs + image_desc_size * n;
}

// Sizes of pictures come from game data; a transfer that would run past the
// end of the buffer it is meant for is cut at that end, so a wrong size
// overwrites none of the neighbouring records.
inline uint32_t transfer_within(uint32_t count, uint32_t room, const char* routine) {
    if (count <= room) {
        return count;
    }
    std::fprintf(stderr, "[WARN] %s: a transfer of 0x%X bytes is cut to its buffer's 0x%X bytes\n", routine, count,
                 room);
    return room;
}

} // namespace zbc::game::graphics

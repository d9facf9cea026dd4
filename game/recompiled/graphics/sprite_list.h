// The sprite draw list's records and state at their guest addresses, and the
// display-list commands that the unscaled and the scaled tile draws share.
//
// The records live in guest memory (bytes at address ^ 3, halves at ^ 2), so
// these structs are never overlaid on it: they fix the offsets, and the code
// reaches each field with the memory macros at `offsetof`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sdk/translated.h"

namespace zbc::game::graphics {

struct SpriteEntry {
    uint32_t image;
    int16_t flip_x;
    int16_t flip_y;
    int32_t x;
    int32_t y;
    float scale_x;
    float scale_y;
    uint32_t preloaded;
    uint32_t image_ram;
    uint32_t translucent;
    uint32_t alpha;
};
static_assert(sizeof(SpriteEntry) == 40);

struct SpriteBank {
    uint32_t rom_base;
    uint32_t frame_offsets;
    uint32_t frame_infos;
    uint32_t images;
};
static_assert(sizeof(SpriteBank) == 16);

struct FrameInfo {
    uint8_t blocks;
    uint8_t columns;
    uint8_t rows;
    uint8_t palette;
    int16_t origin_x;
    int16_t origin_y;
};
static_assert(sizeof(FrameInfo) == 8);

struct ImageDesc {
    uint32_t bank;
    uint8_t unknown_04[3];
    uint8_t frame;
};
static_assert(sizeof(ImageDesc) == 8);

#define SPRITE(field) offsetof(zbc::game::graphics::SpriteEntry, field)
#define BANK(field) offsetof(zbc::game::graphics::SpriteBank, field)
#define FRAME(field) offsetof(zbc::game::graphics::FrameInfo, field)
#define IMAGE(field) offsetof(zbc::game::graphics::ImageDesc, field)

// The frame's display list and its half of the double-buffered arrays.
constexpr uint32_t gfx_dl_head = 0x800D2FE4;
constexpr uint32_t gfx_frame_index = 0x800CCB40;

// Draw-list state.
constexpr uint32_t drawlist_entries = 0x800C9770;
constexpr uint32_t drawlist_array_size = 1240;
constexpr uint32_t drawlist_sp = 0x800CA19C;
constexpr uint32_t drawlist_sp_empty = 0x800CA19C;
constexpr uint32_t drawlist_count = 0x800CA1A0;
constexpr int32_t drawlist_capacity = 31;
constexpr uint32_t drawlist_queue = 0x800CA1A8;
constexpr uint32_t drawlist_queue_buffer = 0x800CA1D8;
constexpr uint32_t sprite_block_budget = 0x800DC744;
constexpr int32_t sprite_blocks_per_frame = 31;
constexpr uint32_t sprite_palette_slot = 0x800DC740;
constexpr uint32_t sprite_tlut_loaded = 0x800DC7E0;
constexpr int32_t no_palette_loaded = -1;
constexpr uint32_t sprite_stream_ptr = 0x800E7CC4;
constexpr uint32_t sprite_stream_buffers = 0x8019D700;
constexpr uint32_t sprite_stream_buffer_size = 0xF810;
constexpr uint32_t sprite_palettes = 0x801CCDB0;
constexpr uint32_t sprite_palette_size = 32;

// Game data.
constexpr uint32_t sprite_banks = 0x8009E664;
constexpr uint32_t sprite_palettes_initial = 0x800A4D90;
constexpr uint32_t unit_scale_streamed = 0x800AEB10;
constexpr uint32_t unit_scale_preloaded = 0x800AEB18;

// A decompressed frame is a row-major grid of 64 x 64 tiles, 4 bits a texel.
constexpr uint32_t tile_bytes = 2048;
constexpr int32_t tile_edge = 64;

inline double guest_double(const uint8_t* rdram, uint32_t address) {
    uint64_t bits = recomp::guest_read_u64(rdram, address);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Appends one command at gfx_dl_head.
inline void emit(uint8_t* rdram, uint32_t w0, uint32_t w1) {
    uint32_t head = (uint32_t)MEM_W(gfx_dl_head, 0);
    MEM_W(head, 0) = (int32_t)w0;
    MEM_W(head, 4) = (int32_t)w1;
    MEM_W(gfx_dl_head, 0) = (int32_t)(head + 8);
}

// The 16 colours of the frame's palette slot into palette 0 of texture
// memory, unless the running flush loaded that slot last.
inline void load_frame_palette(uint8_t* rdram) {
    int32_t slot = MEM_W(sprite_palette_slot, 0);
    if (slot == MEM_W(sprite_tlut_loaded, 0)) {
        return;
    }
    MEM_W(sprite_tlut_loaded, 0) = slot;
    emit(rdram, 0xFD100000, sprite_palettes + sprite_palette_size * (uint32_t)slot);
    emit(rdram, 0xE8000000, 0x00000000);
    emit(rdram, 0xF5000100, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF0000000, 0x0703C000);
    emit(rdram, 0xE7000000, 0x00000000);
}

// One 64 x 64 colour-indexed tile into texture memory.
inline void load_tile_texture(uint8_t* rdram, uint32_t texture) {
    emit(rdram, 0xFD500000, texture);
    emit(rdram, 0xF5500000, 0x07000000);
    emit(rdram, 0xE6000000, 0x00000000);
    emit(rdram, 0xF3000000, 0x073FF200);
    emit(rdram, 0xE7000000, 0x00000000);
    emit(rdram, 0xF5400800, 0x00000000);
    emit(rdram, 0xF2000000, 0x000FC0FC);
}

} // namespace zbc::game::graphics

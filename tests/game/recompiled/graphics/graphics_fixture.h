// A sprite bank planted at the game's addresses with its frames compressed in
// a fake cartridge, the double constants of the sprite draws, the initial
// sprite palettes and a display list to draw into; for the tests of the game's
// graphics, on plain guest memory or on the OS-layer harness.
#pragma once

#include <cstdint>
#include <vector>

#include "display_list.h"
#include "fake_cartridge.h"
#include "game_fixture.h"
#include "guest_table.h"
#include "lz16_encoder.h"

namespace zbc::test {

// Bytes of one sprite tile.
constexpr uint32_t tile = 2048;

namespace gfx {
// The game's state and data.
constexpr uint32_t dl_head = 0x800D2FE4, frame_index = 0x800CCB40;
constexpr uint32_t entries = 0x800C9770, drawlist_sp = 0x800CA19C, drawlist_count = 0x800CA1A0;
constexpr uint32_t block_budget = 0x800DC744, palette_slot = 0x800DC740, tlut_loaded = 0x800DC7E0;
constexpr uint32_t stream_ptr = 0x800E7CC4, stream_buffers = 0x8019D700, stream_buffer_size = 0xF810;
constexpr uint32_t palettes = 0x801CCDB0, initial_palettes = 0x800A4D90;
constexpr uint32_t banks = 0x8009E664;
constexpr uint32_t unit_scale_streamed = 0x800AEB10, unit_scale_preloaded = 0x800AEB18;
constexpr uint32_t scaled_constants = 0x800AEB20;

// The routines.
constexpr uint32_t palette_scale = 0x8001D670;
constexpr uint32_t drawlist_init = 0x80051C30, drawlist_push = 0x80051C7C, drawlist_flush = 0x80051D6C;
constexpr uint32_t sprite_frame_draw = 0x80052100, sprite_frame_draw_scaled = 0x8005222C;
constexpr uint32_t sprite_tile_draw = 0x800523DC, sprite_tile_draw_scaled = 0x80052750;
constexpr uint32_t sprite_blend_set = 0x80052F1C, sprite_frame_load = 0x80053010;
constexpr uint32_t rom_load_compressed = 0x80053078, rom_load_decompress = 0x800530F4;
constexpr uint32_t lz16_decompress = 0x8005319C;
constexpr uint32_t sprite_set_image = 0x80053234, sprite_load_image = 0x80053254;
constexpr uint32_t palette_copy = 0x8005334C;

// Background objects, object sprites, actors and the object pools.
constexpr uint32_t bg_frame_records = 0x801D99F0, bg_frame_half = 3000, bg_frame_count = 0x801D9900;
constexpr uint32_t obj_frame_sprites = 0x801D4580, obj_frame_mtxs = 0x801D1230;
constexpr uint32_t obj_frame_images = 0x801D8AC0, obj_frame_tluts = 0x801D26E0;
constexpr uint32_t obj_frame_half = 1824, obj_frame_count = 0x801D4470;
constexpr uint32_t bg_templates = 0x800818B0, bg_tlut = 0x801CDCC8;
constexpr uint32_t actor_list_p1 = 0x801D6AA0, actor_list_p2 = 0x801D3520, actor_size = 112;
constexpr uint32_t actor_handlers = 0x80081660, pause_flag = 0x801D7B8F;
constexpr uint32_t bg_object_init = 0x80017760, bg_object_from_template = 0x800177F4;
constexpr uint32_t obj_sprite_from_template = 0x800178E0, bg_object_queue = 0x80017D38;
constexpr uint32_t obj_sprite_queue = 0x8001817C, objmtx_set_rotation = 0x80018514;
constexpr uint32_t stage_actors_create = 0x80017BF4, actors_run = 0x800185A8;
constexpr uint32_t actor_post_event = 0x8001C0D0, actor_alloc = 0x8001D520;
constexpr uint32_t bg_shake_update = 0x8001BB14, actor_free = 0x8001D564;

// Text: the 8x8 font, the glyph store's first frame half and the counters of
// the 8x8 and 16x16 stores.
constexpr uint32_t font8 = 0x800918D8, glyph_store = 0x800C4B00;
constexpr uint32_t glyph_count = 0x800C8B00, glyph_first = 0x800C8B04, glyph_end = 0x800C8B08;
constexpr uint32_t big_count = 0x800C8B30, big_first = 0x800C8B34, big_end = 0x800C8B38;

// Test-owned guest memory.
constexpr uint32_t frame_offsets = 0x80300000, frame_infos = 0x80300400, images = 0x80300800;
constexpr uint32_t test_entries = 0x80310000; // 40 bytes each
constexpr uint32_t image_ram = 0x80320000;    // room for 64 blocks
constexpr uint32_t display_list = 0x80400000;
constexpr uint32_t bank_rom = 0x00040000;
constexpr uint32_t bank_number = 2;

inline uint32_t actor_p1(uint32_t i) {
    return actor_list_p1 + actor_size * i;
}
inline uint32_t actor_p2(uint32_t i) {
    return actor_list_p2 + actor_size * i;
}

inline uint32_t entry(uint32_t n) {
    return test_entries + 40 * n;
}
} // namespace gfx

struct FrameSpec {
    uint8_t blocks;
    uint8_t columns;
    uint8_t rows;
    uint8_t palette;
    int16_t origin_x = 0;
    int16_t origin_y = 0;
};

// The 16-bit unit k of frame f's decompressed picture: runs of 37 units, a
// value per run and frame. Pictures must compress, as the game's do: a frame
// is decompressed in place over its own compressed bytes.
inline uint16_t picture_unit(uint32_t frame, uint32_t k) {
    return (uint16_t)(frame << 12 | (k / 37 & 0xFFF));
}

inline std::vector<uint16_t> frame_picture(uint32_t frame, uint32_t blocks) {
    std::vector<uint16_t> units(blocks * 1024);
    for (uint32_t k = 0; k < units.size(); k++) {
        units[k] = picture_unit(frame, k);
    }
    return units;
}

// The values the game's constants have their roles for: the unit scale, a
// 64-texel tile, the 320 x 240 screen, quarter pixels, 10.5 texel
// coordinates and 5.10 texture steps.
inline void plant_sprite_constants(uint8_t* rdram) {
    const double scaled[] = {
        64.0,         // tile step
        1.0,          // x threshold
        64.0, 320.0,  // x fit at or above it
        64.0,         // width after a left clip
        64.0, 320.0,  // x fit below it
        1.0,          // y threshold
        64.0, 240.0,  // y fit at or above it
        64.0,         // height after a top clip
        64.0, 240.0,  // y fit below it
        320.0, 240.0, // cull edges
        4.0,          // quarter pixels
        1.0, 1024.0, -1.0, 1024.0, 63.0, // dsdx, mirrored dsdx, last column
        1.0, 1024.0, -1.0, 1024.0, 63.0, // dtdy, mirrored dtdy, last row
        4.0, 32.0,    // position and texel units
    };
    GuestTable(rdram, gfx::unit_scale_streamed).u64(double_bits(1.0)).u64(double_bits(1.0));
    GuestTable table(rdram, gfx::scaled_constants);
    for (double value : scaled) {
        table.u64(double_bits(value));
    }
}

// One sprite bank (number gfx::bank_number) whose frame n is image n, with
// its frames compressed into the cartridge.
class SpriteBankFixture {
public:
    SpriteBankFixture(uint8_t* rdram, FakeCartridge& cartridge, const std::vector<FrameSpec>& frames)
        : rdram_(rdram) {
        GuestTable(rdram, gfx::banks + 16 * gfx::bank_number)
            .u32(gfx::bank_rom)
            .u32(gfx::frame_offsets)
            .u32(gfx::frame_infos)
            .u32(gfx::images);
        uint32_t offset = 0;
        for (uint32_t f = 0; f < frames.size(); f++) {
            const FrameSpec& spec = frames[f];
            GuestTable(rdram, gfx::frame_infos + 8 * f)
                .u8(spec.blocks)
                .u8(spec.columns)
                .u8(spec.rows)
                .u8(spec.palette)
                .u16((uint16_t)spec.origin_x)
                .u16((uint16_t)spec.origin_y);
            GuestTable(rdram, gfx::images + 8 * f).u32(gfx::bank_number).u8(0xEE).u8(0xEE).u8(0xEE).u8((uint8_t)f);
            std::vector<uint16_t> stream = lz16_compress(frame_picture(f, spec.blocks));
            std::vector<uint8_t> bytes = lz16_bytes(stream);
            recomp::guest_write_u32(rdram, gfx::frame_offsets + 4 * f, offset);
            cartridge.place(gfx::bank_rom + offset, bytes);
            offset += (uint32_t)bytes.size();
        }
        recomp::guest_write_u32(rdram, gfx::frame_offsets + 4 * (uint32_t)frames.size(), offset);
    }

    // A sprite entry for image n at (x, y), scale 1, opaque, streamed.
    void entry(uint32_t address, uint32_t image, int32_t x, int32_t y) const {
        GuestTable(rdram_, address)
            .u32(gfx::images + 8 * image)
            .u16(0)
            .u16(0)
            .u32((uint32_t)x)
            .u32((uint32_t)y)
            .f32(1.0f)
            .f32(1.0f)
            .u32(0)
            .u32(0)
            .u32(0)
            .u32(0);
    }

private:
    uint8_t* rdram_;
};

// The commands from the display list's start to gfx_dl_head.
inline std::vector<DisplayCommand> drawn(const uint8_t* rdram) {
    return read_display_list(rdram, gfx::display_list, recomp::guest_read_u32(rdram, gfx::dl_head));
}

// The texture address of each tile load (the texture image commands of 4-bit
// colour-indexed tiles, not the palettes), in order.
inline std::vector<int64_t> tile_textures(const std::vector<DisplayCommand>& commands) {
    std::vector<int64_t> textures;
    for (const DisplayCommand& command : commands) {
        if (command.name == "texture_image" && command["format"] == 2) {
            textures.push_back(command["address"]);
        }
    }
    return textures;
}

inline size_t count_named(const std::vector<DisplayCommand>& commands, const std::string& name) {
    size_t n = 0;
    for (const DisplayCommand& command : commands) {
        n += command.name == name;
    }
    return n;
}

} // namespace zbc::test

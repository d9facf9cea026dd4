// A small synthetic stage for the tests of the stage characters and the stage
// loaders: the per-stage tables at the game's addresses, scripts, frame
// tables and image descriptors of the tests' own, and a cartridge whose bytes
// differ from offset to offset, so that a read from a wrong place or of a
// wrong length shows in guest memory.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "fake_cartridge.h"
#include "guest_table.h"
#include "recomp.h"
#include "recomp/guest_memory.h"

namespace zbc::test::stage {

// The game's tables and RAM.
constexpr uint32_t stage_id = 0x801D7B86, match_rule = 0x801D7B85;
constexpr uint32_t blocks = 0x80079BBC, character_tables = 0x80079BD8, script_tables = 0x80079BF4,
                   frame_tables = 0x80079C10;
constexpr uint32_t image_descs = 0x8019D070, char_tlut = 0x801CDAC8;
constexpr uint32_t frame_dma_bytes = 0x801D2090;
constexpr uint32_t side0_first = 0x80128A40, side0_second = 0x8013B640;
constexpr uint32_t side1_first = 0x80132040, side1_second = 0x80144C40;
constexpr uint32_t side0_field_offset = 0x801D25F8, side1_field_offset = 0x801D7A48;

// The routines.
constexpr uint32_t character_actor_run = 0x8001869C, character_still_run = 0x80018A40;
constexpr uint32_t anim_set = 0x8001BCBC, anim_step = 0x8001BCE0;
constexpr uint32_t actor_frame_load = 0x8001BD58, actor_frame_place = 0x8001BE20;
constexpr uint32_t bg_shake_update = 0x8001BB14, match_bg_load = 0x8001C1F0;
constexpr uint32_t stage_actors_load = 0x8001C36C, stage_layers_create = 0x8001CD50;
constexpr uint32_t stage_bg_load = 0x8001CFB4, gfx_set_load = 0x8001F45C;
constexpr uint32_t s2d_bg_init = 0x80066D30;

// Actor and background fields.
constexpr uint32_t imageX = 0x00, imageW = 0x02, frameX = 0x04, frameW = 0x06, imageY = 0x08, imageH = 0x0A,
                   frameY = 0x0C, frameH = 0x0E, imagePtr = 0x10, imageFmt = 0x16, imageSiz = 0x17, imagePal = 0x18,
                   imageFlip = 0x1A, scaleW = 0x1C, scaleH = 0x1E, imageYorig = 0x20;
constexpr uint32_t active = 0x28, kind = 0x29, draw_kind = 0x2A, state = 0x2B, layer = 0x2D, visible = 0x2E,
                   alpha = 0x2F, tlut = 0x30, scale_x = 0x34, scale_y = 0x38, param0 = 0x44, param1 = 0x48,
                   param2 = 0x4C, param3 = 0x50, param4 = 0x54, timer = 0x58, period = 0x5C, anim_gate = 0x60,
                   script = 0x64, hold = 0x68, entry_arg = 0x69, buffer = 0x6A, frame = 0x6C, frame_loaded = 0x6E;

// The tests' stage: number 3, its block at a ROM address of its own.
constexpr uint8_t stage_number = 3;
constexpr uint32_t block_rom = 0x00210000;
constexpr uint32_t character_table = 0x80383000, script_table = 0x80383100, frame_table_list = 0x80383200;
constexpr uint32_t frame_table = 0x80383300, scripts = 0x80383800;

// Makes the cartridge's byte at offset i unlike its neighbours for a long
// stretch in both directions.
inline void fill_with_pattern(FakeCartridge& cartridge) {
    std::vector<uint8_t> bytes(cartridge.image().size());
    for (uint32_t i = 0; i < bytes.size(); i++) {
        bytes[i] = (uint8_t)(i * 7 + i / 251 + i / 65521 + 0x11);
    }
    cartridge.place(0, bytes);
}

// Plants the per-stage table words of the tests' stage.
inline void plant_stage_tables(uint8_t* rdram, uint8_t number = stage_number) {
    recomp::guest_write_u8(rdram, stage_id, number);
    recomp::guest_write_u32(rdram, blocks + 4 * number, block_rom);
    recomp::guest_write_u32(rdram, character_tables + 4 * number, character_table);
    recomp::guest_write_u32(rdram, script_tables + 4 * number, script_table);
    recomp::guest_write_u32(rdram, frame_tables + 4 * number, frame_table_list);
}

// Image descriptor n: ROM offset inside the block, width, height.
inline void plant_image(uint8_t* rdram, uint32_t n, uint32_t offset, uint32_t width, uint32_t height) {
    GuestTable(rdram, image_descs + 12 * n).u32(offset).u32(width).u32(height);
}

// The bytes of guest memory from vram on equal the cartridge's from rom on.
inline ::testing::AssertionResult holds_rom_bytes(uint8_t* rdram, const FakeCartridge& cartridge, uint32_t rom,
                                                  uint32_t ram, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        if (recomp::guest_read_u8(rdram, ram + i) != cartridge.byte(rom + i)) {
            return ::testing::AssertionFailure()
                   << "byte " << i << " of the read to 0x" << std::hex << ram << " is not ROM byte 0x" << rom + i;
        }
    }
    return ::testing::AssertionSuccess();
}

// As above, and the bytes just outside keep the fill.
inline ::testing::AssertionResult read_exactly(uint8_t* rdram, const FakeCartridge& cartridge, uint32_t rom,
                                               uint32_t ram, uint32_t count, uint8_t fill) {
    ::testing::AssertionResult held = holds_rom_bytes(rdram, cartridge, rom, ram, count);
    if (!held) {
        return held;
    }
    if (recomp::guest_read_u8(rdram, ram - 1) != fill || recomp::guest_read_u8(rdram, ram + count) != fill) {
        return ::testing::AssertionFailure() << "the read to 0x" << std::hex << ram << " is longer than 0x" << count;
    }
    return ::testing::AssertionSuccess();
}

} // namespace zbc::test::stage

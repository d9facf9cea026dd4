#include <array>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graphics_fixture.h"
#include "lz16_encoder.h"
#include "stage_fixture.h"

namespace zbc::test::stage::stage_loading_test {
namespace {

using namespace zbc::test;
using namespace zbc::test::stage;
using gfx::actor_p1;
using gfx::actor_p2;

constexpr uint32_t field_textures = 0x8007B2D0, backgrounds = 0x8007B2E0, layer_lists = 0x8007B8D8,
                   rect_tables = 0x8007B86C, sheet_offsets = 0x800799B8;
constexpr uint32_t stage_bg_tlut = 0x801D1018, stage_bg_image = 0x80173A40;
constexpr uint32_t extra_image = 0x80186DC0, extra_tlut = 0x80187F40;
constexpr uint32_t match_bg = 0x801D89A0, shake_picture = 0x801D20A8, shake_timer = 0x801D89E4;
constexpr uint32_t bg_tlut = 0x801CDCC8, match_bg_image = 0x80103040, match_bg_entries = 0x80079A30;
// Test-owned: the layer list and the rectangles.
constexpr uint32_t layer_list = 0x80384000, rect_table = 0x80384100;

void plant_layers(uint8_t* rdram, uint8_t number, std::initializer_list<std::pair<uint8_t, uint8_t>> entries) {
    recomp::guest_write_u32(rdram, layer_lists + 4 * number, layer_list);
    recomp::guest_write_u32(rdram, rect_tables + 4 * number, rect_table);
    GuestTable list(rdram, layer_list);
    for (auto [layer_kind, rect] : entries) {
        list.u8(layer_kind).u8(rect);
    }
    // Rectangle r: sheet x = 3r + 1, sheet y = 5r + 2.
    for (uint32_t r = 0; r < 32; r++) {
        GuestTable(rdram, rect_table + 10 * r).u16((uint16_t)(3 * r + 1)).u16((uint16_t)(5 * r + 2));
    }
    // The stage background: image 30, 320 x 200 pixels.
    GuestTable(rdram, backgrounds + 6 * number).u8(30).u8(0).u16(320).u16(200);
}

class StageLayers : public GameTest {
protected:
    void fill_records(uint32_t first, uint32_t count) {
        for (uint32_t i = 0; i < count * 112; i++) {
            mem.set_u8(first + i, (uint8_t)(0xA0 + i % 7));
        }
    }
};

TEST_F(StageLayers, EachEntryBecomesALayerActorShowingItsRectangle) {
    for (uint32_t side : {0u, 1u}) {
        SCOPED_TRACE(side);
        plant_stage_tables(rdram());
        plant_layers(rdram(), stage_number, {{12, 2}, {5, 0}, {3, 9}});
        uint32_t first = side ? actor_p2(7) : actor_p1(7);
        fill_records(first, 3);
        call(stage_layers_create, {first, side});
        for (uint32_t n = 0; n < 2; n++) {
            SCOPED_TRACE(n);
            uint32_t record = first + 112 * n;
            uint32_t r = n == 0 ? 2 : 0;
            EXPECT_EQ(mem.u8(record + active), 1);
            EXPECT_EQ(mem.u8(record + kind), n == 0 ? 12 : 5);
            EXPECT_EQ(mem.u8(record + draw_kind), 1);
            EXPECT_EQ(mem.f32(record + scale_x), 1.0f);
            EXPECT_EQ(mem.f32(record + scale_y), 1.0f);
            EXPECT_EQ(mem.u32(record + param0), side);
            EXPECT_EQ(mem.u32(record + param1), n);
            EXPECT_EQ(mem.u32(record + param2), 0u);
            EXPECT_EQ(mem.u32(record + param3), 0u);
            EXPECT_EQ(mem.u8(record + layer), 1);
            EXPECT_EQ(mem.u8(record + visible), 1);
            EXPECT_EQ(mem.u16(record + frame), r);
            EXPECT_EQ(mem.u16(record + scaleW), 0x400);
            EXPECT_EQ(mem.u16(record + scaleH), 0x400);
            EXPECT_EQ(mem.u32(record + imageYorig), 0u);
            EXPECT_EQ(mem.u16(record + imageX), (3 * r + 1) << 5);
            EXPECT_EQ(mem.u16(record + imageY), (5 * r + 2) << 5);
            EXPECT_EQ(mem.u32(record + tlut), stage_bg_tlut);
            EXPECT_EQ(mem.u32(record + imagePtr), stage_bg_image);
            EXPECT_EQ(mem.u16(record + imageW), 320 << 2);
            EXPECT_EQ(mem.u16(record + imageH), 200 << 2);
            EXPECT_EQ(mem.u8(record + imageFmt), 2);
            EXPECT_EQ(mem.u8(record + imageSiz), 1);
            EXPECT_EQ(mem.u16(record + imagePal), 0);
            EXPECT_EQ(mem.u16(record + imageFlip), side == 0 ? 1 : 0);
        }
        EXPECT_EQ(mem.u8(first + 2 * 112 + active), 0xA0 + (2 * 112 + active) % 7);
    }
}

TEST_F(StageLayers, StageZerosRectanglesTwentyToTwentyTwoShowTheExtraImage) {
    plant_stage_tables(rdram(), 0);
    plant_layers(rdram(), 0, {{4, 19}, {4, 20}, {4, 22}, {4, 23}, {3, 0}});
    call(stage_layers_create, {actor_p1(7), 0});
    const bool extra[] = {false, true, true, false};
    for (uint32_t n = 0; n < 4; n++) {
        SCOPED_TRACE(n);
        uint32_t record = actor_p1(7 + n);
        EXPECT_EQ(mem.u32(record + imagePtr), extra[n] ? extra_image : stage_bg_image);
        EXPECT_EQ(mem.u32(record + tlut), extra[n] ? extra_tlut : stage_bg_tlut);
        EXPECT_EQ(mem.u16(record + imageW), extra[n] ? 0x1C0 : 320 << 2);
        EXPECT_EQ(mem.u16(record + imageH), extra[n] ? 0xA0 : 200 << 2);
    }
}

TEST_F(StageLayers, AListThatBeginsWithItsEndCreatesNothing) {
    plant_stage_tables(rdram());
    plant_layers(rdram(), stage_number, {{3, 4}, {12, 2}});
    fill_records(actor_p1(7), 1);
    call(stage_layers_create, {actor_p1(7), 0});
    for (uint32_t i = 0; i < 112; i++) {
        EXPECT_EQ(mem.u8(actor_p1(7) + i), 0xA0 + i % 7) << i;
    }
}

TEST_F(StageLayers, AListWithoutItsEndStopsAtTheLastAllocatableRecord) {
    plant_stage_tables(rdram());
    plant_layers(rdram(), stage_number, {});
    for (uint32_t n = 0; n < 40; n++) {
        GuestTable(rdram(), layer_list + 2 * n).u8(6).u8(1);
    }
    // The record after the list's last one: the first of the other list.
    mem.set_u8(actor_p1(35) + active, 0x5C);
    call(stage_layers_create, {actor_p1(7), 0});
    EXPECT_EQ(mem.u8(actor_p1(34) + active), 1);
    EXPECT_EQ(mem.u32(actor_p1(34) + param1), 27u);
    EXPECT_EQ(mem.u8(actor_p1(35) + active), 0x5C);
}

class BackgroundShake : public GameTest {};

TEST_F(BackgroundShake, TheBackgroundAlternatesRowsEveryFourFrames) {
    mem.set_u32(shake_timer, 5);
    std::vector<uint16_t> rows;
    for (int i = 0; i < 5; i++) {
        call(bg_shake_update);
        rows.push_back(mem.u16(match_bg + imageY));
    }
    EXPECT_EQ(rows, (std::vector<uint16_t>{128, 128, 0, 0, 0}));
    EXPECT_EQ(mem.u32(shake_timer), 0u);
    mem.set_u16(match_bg + imageY, 0x55);
    call(bg_shake_update);
    EXPECT_EQ(mem.u16(match_bg + imageY), 0x55);
}

TEST_F(BackgroundShake, ThePictureShrinksTowardsTheCentreThenFades) {
    mem.set_u8(shake_picture + active, 1);
    mem.set_u16(shake_picture + scaleW, 0x400);
    mem.set_u16(shake_picture + scaleH, 0x400);
    mem.set_u8(shake_picture + alpha, 31);
    mem.set_u32(shake_timer, 31);

    call(bg_shake_update);
    EXPECT_EQ(mem.u16(shake_picture + scaleW), 0x411);
    EXPECT_EQ(mem.u16(shake_picture + scaleH), 0x466);
    // 0x50000 / 0x411 = 314, 0x3C000 / 0x466 = 218.
    EXPECT_EQ(mem.s16(shake_picture + frameX), 12);
    EXPECT_EQ(mem.s16(shake_picture + frameY), 44);
    EXPECT_EQ(mem.u8(shake_picture + state), 0);

    call(bg_shake_update);
    EXPECT_EQ(mem.u8(shake_picture + state), 1);
    EXPECT_EQ(mem.u8(shake_picture + draw_kind), 2);
    EXPECT_EQ(mem.u8(shake_picture + alpha), 31);

    std::vector<int> alphas;
    for (int i = 0; i < 4; i++) {
        call(bg_shake_update);
        alphas.push_back(mem.u8(shake_picture + alpha));
    }
    EXPECT_EQ(alphas, (std::vector<int>{21, 11, 0, 0}));
}

TEST_F(BackgroundShake, TheLastFrameOfShakeRemovesThePictureUnshrunk) {
    mem.set_u8(shake_picture + active, 1);
    mem.set_u16(shake_picture + scaleW, 0x500);
    mem.set_u32(shake_timer, 1);
    call(bg_shake_update);
    EXPECT_EQ(mem.u8(shake_picture + active), 0);
    EXPECT_EQ(mem.u16(shake_picture + scaleW), 0x500);
}

// The loaders read the ROM through the real loaders on the OS layer.
class StageLoads : public GameOsTest {
protected:
    static constexpr uint32_t pi_queue = 0x800E4800, pi_buffer = 0x800E7758;
    static constexpr uint32_t stage0_block = 0x00250000;
    static constexpr uint8_t fill = 0xEE;

    StageLoads() : cartridge(0x380000) { fill_with_pattern(cartridge); }

    // The image descriptors as the stage block holds them (big-endian).
    void place_descriptors(uint32_t block, std::initializer_list<std::array<uint32_t, 4>> descriptors) {
        std::vector<uint8_t> bytes(0x690);
        for (auto [n, offset, width, height] : descriptors) {
            for (uint32_t k = 0; k < 3; k++) {
                uint32_t value = k == 0 ? offset : k == 1 ? width : height;
                for (uint32_t b = 0; b < 4; b++) {
                    bytes[12 * n + 4 * k + b] = (uint8_t)(value >> (24 - 8 * b));
                }
            }
        }
        cartridge.place(block + 0x200, bytes);
    }

    void fill_guest(uint32_t vram, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            recomp::guest_write_u8(rdram(), vram + i, fill);
        }
    }

    // The test body as the one guest program of the test's process; the
    // cartridge as it is at the start.
    void run_program(const std::function<void()>& body) {
        cartridge.use_as_runtime_rom();
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), pi_queue, pi_buffer, 1);
            body();
        });
    }

    // One routine in a frame of its own: the frame's reads counted from zero.
    void run(uint32_t routine, std::initializer_list<uint32_t> args = {}) {
        recomp::guest_write_u32(rdram(), frame_dma_bytes, 0);
        call(routine, args);
    }

    uint32_t u32(uint32_t vram) { return recomp::guest_read_u32(rdram(), vram); }
    uint8_t u8(uint32_t vram) { return recomp::guest_read_u8(rdram(), vram); }

    void plant_characters_of_kind_five() {
        for (uint32_t i = 0; i < 7; i++) {
            GuestTable(rdram(), character_table + 8 * i).u8(5).u8(1).u8(0).u8(0).u32(0);
        }
    }

    FakeCartridge cartridge;
};

TEST_F(StageLoads, CharactersLoadTheirStagesDataFromItsBlock) {
    plant_stage_tables(rdram());
    plant_characters_of_kind_five();
    place_descriptors(block_rom, {{17, 0x4000, 32, 32}, {23, 0x5010, 80, 18}});
    GuestTable(rdram(), field_textures + 2 * stage_number).u8(17).u8(23);
    recomp::guest_write_u32(rdram(), sheet_offsets + 4 * stage_number, 0x1200);
    fill_guest(image_descs - 1, 0x692);
    fill_guest(char_tlut - 1, 0x202);
    fill_guest(0x80150260 - 1, 0x822);

    run_program([&] { run(stage_actors_load); });
    EXPECT_TRUE(read_exactly(rdram(), cartridge, block_rom + 0x200, image_descs, 0x690, fill));
    EXPECT_TRUE(read_exactly(rdram(), cartridge, block_rom, char_tlut, 0x200, fill));
    EXPECT_TRUE(holds_rom_bytes(rdram(), cartridge, block_rom + 0x4000, 0x8014E240, 0x400));
    EXPECT_TRUE(holds_rom_bytes(rdram(), cartridge, block_rom + 0x5010, 0x8014E640, 0x5A0));
    EXPECT_TRUE(holds_rom_bytes(rdram(), cartridge, 0x36FE90 + 0x1200, 0x80150260, 0x800));
    EXPECT_TRUE(holds_rom_bytes(rdram(), cartridge, 0x36FDD0 + 32 * stage_number, 0x80150A60, 0x20));
    EXPECT_EQ(u8(0x80150A60 + 0x20), fill);
    // Every read of the routine is one of those above.
    EXPECT_EQ(u32(frame_dma_bytes), 0x690u + 0x200 + 0x400 + 0x5A0 + 0x800 + 0x20);
    EXPECT_EQ(u8(actor_p1(6) + active), 1);
    EXPECT_EQ(u8(actor_p2(6) + kind), 5);
}

TEST_F(StageLoads, ADemoMatchLabelsEachSideBeforeTheCharacters) {
    plant_stage_tables(rdram());
    plant_characters_of_kind_five();
    recomp::guest_write_u8(rdram(), match_rule, 7);
    recomp::guest_write_u8(rdram(), actor_p1(7) + active, 1);
    run_program([&] {
        run(stage_actors_load);
        for (auto [label, side] : {std::pair{actor_p1(8), 0u}, std::pair{actor_p2(7), 1u}}) {
            SCOPED_TRACE(side);
            EXPECT_EQ(u8(label + active), 1);
            EXPECT_EQ(u8(label + state), 4);
            EXPECT_EQ(u8(label + kind), 32);
            EXPECT_EQ(u32(label + param0), side);
        }
        EXPECT_EQ(u8(actor_p2(8) + active), 0);

        recomp::guest_write_u8(rdram(), match_rule, 6);
        recomp::guest_write_u8(rdram(), actor_p2(7) + active, 0);
        run(stage_actors_load);
        EXPECT_EQ(u8(actor_p2(7) + active), 0);
    });
}

TEST_F(StageLoads, TheBackgroundComesFromTheStagesBlockAndStageZeroAddsItsExtraLayer) {
    for (uint32_t block : {block_rom, stage0_block}) {
        place_descriptors(block, {{30, 0x8000, 64, 40}, {133, 0x9100, 112, 40}});
    }
    run_program([&] {
        for (uint8_t number : {uint8_t{3}, uint8_t{0}}) {
            SCOPED_TRACE(number);
            uint32_t block = number == 0 ? stage0_block : block_rom;
            plant_stage_tables(rdram(), number);
            recomp::guest_write_u32(rdram(), blocks + 4 * number, block);
            plant_layers(rdram(), number, {{6, 1}, {3, 0}});
            recomp::guest_write_u32(rdram(), sheet_offsets + 4 * number, 0x1240);
            fill_guest(stage_bg_image - 1, 64 * 40 + 2);
            fill_guest(extra_image, 0x1180 + 0x200);

            run(stage_bg_load);
            EXPECT_TRUE(holds_rom_bytes(rdram(), cartridge, block + 0x200, image_descs, 0x690));
            EXPECT_TRUE(holds_rom_bytes(rdram(), cartridge, 0x36EFD0 + 0x200 * number, stage_bg_tlut, 0x200));
            EXPECT_TRUE(read_exactly(rdram(), cartridge, block + 0x8000, stage_bg_image, 64 * 40, fill));
            EXPECT_TRUE(holds_rom_bytes(rdram(), cartridge, 0x36FE90 + 0x1240, 0x80150260, 0x800));
            EXPECT_TRUE(holds_rom_bytes(rdram(), cartridge, 0x36FDD0 + 32 * number, 0x80150A60, 0x20));
            EXPECT_EQ(u8(actor_p1(7) + kind), 6);
            EXPECT_EQ(u8(actor_p2(7) + kind), 6);
            EXPECT_EQ(recomp::guest_read_u16(rdram(), actor_p2(7) + imageFlip), 0);
            uint32_t common = 0x690 + 0x200 + 64 * 40 + 0x800 + 0x20;
            if (number != 0) {
                EXPECT_EQ(u8(extra_image), fill);
                EXPECT_EQ(u32(frame_dma_bytes), common);
                continue;
            }
            EXPECT_TRUE(holds_rom_bytes(rdram(), cartridge, stage0_block + 0x9100, extra_image, 0x1180));
            // Stage 6's background TLUT at three quarters of its brightness.
            for (uint32_t i = 0; i < 256; i++) {
                uint32_t rom_colour = (uint32_t)cartridge.byte(0x36EFD0 + 0xC00 + 2 * i) << 8 |
                                      cartridge.byte(0x36EFD0 + 0xC00 + 2 * i + 1);
                auto dim = [](uint32_t component) { return (uint32_t)((float)component * 0.75f); };
                uint32_t expected = dim(rom_colour >> 11) << 11 | dim((rom_colour >> 6) & 31) << 6 |
                                    dim((rom_colour >> 1) & 31) << 1 | (rom_colour & 1);
                ASSERT_EQ(recomp::guest_read_u16(rdram(), extra_tlut + 2 * i), expected) << i;
            }
            // The count grows by the last piece of each transfer.
            EXPECT_EQ(u32(frame_dma_bytes), common + (0x1180 - 4096) + 0x200);
        }
    });
}

TEST_F(StageLoads, ABackgroundLargerThanItsBufferIsCut) {
    plant_stage_tables(rdram());
    place_descriptors(block_rom, {{30, 0x8000, 400, 400}});
    plant_layers(rdram(), stage_number, {{3, 0}});
    fill_guest(stage_bg_image + 0x25800, 4);
    testing::internal::CaptureStderr();
    run_program([&] { run(stage_bg_load); });
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("[WARN] stage_bg_load: a transfer of 0x27100 "
                                   "bytes is cut to its buffer's "
                                   "0x25800 bytes\n"));
    EXPECT_EQ(u8(stage_bg_image + 0x25800), fill);
    EXPECT_EQ(u8(stage_bg_image + 0x257FF), cartridge.byte(block_rom + 0x8000 + 0x257FF));
}

TEST_F(StageLoads, AGraphicsSetLoadsItsImageAndPalettes) {
    const uint32_t image_ram = 0x80390000, palette_ram = 0x80391000;
    GuestTable(rdram(), 0x8007BA50 + 24 * 2).u8(5).u8(3).u8(2).skip(9).u32(0x300).u32(image_ram).u32(palette_ram);
    recomp::guest_write_u32(rdram(), 0x800798C0 + 4 * 5, 0x2400);
    fill_guest(image_ram - 1, 0x302);
    fill_guest(palette_ram - 1, 0x42);
    run_program([&] { run(gfx_set_load, {2}); });
    EXPECT_TRUE(read_exactly(rdram(), cartridge, 0x120080 + 0x2400, image_ram, 0x300, fill));
    EXPECT_TRUE(read_exactly(rdram(), cartridge, 0x12FC80 + 32 * 3, palette_ram, 0x40, fill));
    EXPECT_EQ(u32(frame_dma_bytes), 0x340u);
}

TEST_F(StageLoads, TheMatchBackgroundIsAnEightBitImageAtThreeQuartersBrightness) {
    constexpr uint32_t rom = 0x00300000, size = 0x800;
    std::vector<uint16_t> picture(size / 2);
    for (uint32_t i = 0; i < picture.size(); i++) {
        picture[i] = (uint16_t)(i % 29 * 0x0101 + i / 64);
    }
    std::vector<uint8_t> compressed = lz16_bytes(lz16_compress(picture));
    std::vector<uint8_t> head(512);
    for (uint32_t i = 0; i < 256; i++) {
        head[2 * i] = (uint8_t)(0xF8 - i);
        head[2 * i + 1] = (uint8_t)(0x3F + 2 * i);
    }
    cartridge.place(rom, head).place(rom + 512, compressed);
    plant_stage_tables(rdram());
    GuestTable(rdram(), match_bg_entries + 12 * stage_number).u32(rom).u32((uint32_t)compressed.size()).u32(size);

    run_program([&] { run(match_bg_load); });
    EXPECT_EQ(u8(match_bg + draw_kind), 0);
    EXPECT_EQ(u8(match_bg + visible), 1);
    EXPECT_EQ(u8(match_bg + imageFmt), 2);
    EXPECT_EQ(u8(match_bg + imageSiz), 1);
    EXPECT_EQ(u32(match_bg + tlut), bg_tlut);
    EXPECT_EQ(u32(match_bg + imagePtr), match_bg_image);
    for (uint32_t i = 0; i < picture.size(); i++) {
        ASSERT_EQ(recomp::guest_read_u16(rdram(), match_bg_image + 2 * i), picture[i]) << i;
    }
    uint32_t first = 0xF83F;
    EXPECT_EQ(recomp::guest_read_u16(rdram(), bg_tlut), (uint32_t)(31 * 3 / 4) << 11 |
                                                            (uint32_t)((first >> 6 & 31) * 3 / 4) << 6 |
                                                            (uint32_t)((first >> 1 & 31) * 3 / 4) << 1 | 1);
}

} // namespace
} // namespace zbc::test::stage::stage_loading_test

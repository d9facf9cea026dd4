// The shared sprite-object routines: reset, activation, animation blocks,
// the three drawing variants, the palette copies and the blink wave.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "oslayer/message_queues.h"
#include "sprite_fixture.h"

namespace zbc::test {
namespace {

using namespace sobj;

class SpriteObjects : public SpriteObjectTest {
protected:
    // Every byte of a record set to a value of its own.
    void fill_record(uint32_t object, uint8_t seed) {
        for (uint32_t i = 0; i < size; i++) {
            mem.set_u8(object + i, (uint8_t)(seed + 3 * i));
        }
    }
};

TEST_F(SpriteObjects, ClearWritesDefaultsIntoAll25AndKeepsTheImageAddresses) {
    std::vector<uint32_t> records;
    for (uint32_t i = 0; i < 5; i++) {
        records.push_back(main_object(i));
    }
    for (uint32_t i = 0; i < 20; i++) {
        records.push_back(aux_object(i));
    }
    for (uint32_t n = 0; n < records.size(); n++) {
        fill_record(records[n], (uint8_t)(n + 1));
    }
    mem.set_u32(main_object(5), 0x5A5A5A5A);
    mem.set_u32(aux_object(20), 0x6B6B6B6B);
    mem.set_u32(main_objects - 4, 0x7C7C7C7C);

    call(clear);

    for (uint32_t n = 0; n < records.size(); n++) {
        SCOPED_TRACE(n);
        uint32_t o = records[n];
        for (uint32_t field = active; field <= frame_timer; field++) {
            EXPECT_EQ(mem.u8(o + field), 0) << field;
        }
        EXPECT_EQ(mem.s16(o + frame), 0);
        EXPECT_EQ(mem.s16(o + flip_x), 0);
        EXPECT_EQ(mem.s16(o + flip_y), 0);
        EXPECT_EQ(mem.s32(o + x), 0);
        EXPECT_EQ(mem.s32(o + y), 0);
        EXPECT_EQ(mem.u32(o + scale_x), 0x3F800000u);
        EXPECT_EQ(mem.u32(o + scale_y), 0x3F800000u);
        EXPECT_EQ(mem.u32(o + preloaded), 0u);
        EXPECT_EQ(mem.u32(o + translucent), 0u);
        EXPECT_EQ(mem.u32(o + alpha), 0u);
        // A stale descriptor, RAM image and the unused bytes stay.
        uint8_t seed = (uint8_t)(n + 1);
        for (uint32_t i : {10u, 11u, 12u, 13u, 14u, 15u, 40u, 41u, 42u, 43u}) {
            EXPECT_EQ(mem.u8(o + i), (uint8_t)(seed + 3 * i)) << i;
        }
    }
    EXPECT_EQ(mem.u32(main_object(5)), 0x5A5A5A5Au);
    EXPECT_EQ(mem.u32(aux_object(20)), 0x6B6B6B6Bu);
    EXPECT_EQ(mem.u32(main_objects - 4), 0x7C7C7C7Cu);
}

TEST_F(SpriteObjects, InitTakesTheWantedAnimFromTheFifthArgumentOnTheStack) {
    uint32_t o = aux_object(7);
    fill_record(o, 0x41);
    // Only the low byte of the stack word counts.
    call(init, {o, 1, 4, 3, 0x7705});
    EXPECT_EQ(byte(o, active), 1);
    EXPECT_EQ(byte(o, step), 0);
    EXPECT_EQ(byte(o, sub), 3);
    EXPECT_EQ(byte(o, wanted_anim), 5);
    EXPECT_EQ(byte(o, anim), 0);
    EXPECT_EQ(byte(o, side), 1);
    EXPECT_EQ(byte(o, kind), 4);
    EXPECT_EQ(byte(o, frame_timer), 0);
    EXPECT_EQ(frame_of(o), 0);
    EXPECT_EQ(mem.s16(o + flip_x), 0);
    EXPECT_EQ(mem.s16(o + flip_y), 0);
    EXPECT_EQ(mem.s32(o + x), 0);
    EXPECT_EQ(mem.s32(o + y), 0);
    EXPECT_EQ(mem.f32(o + scale_x), 1.0f);
    EXPECT_EQ(mem.f32(o + scale_y), 1.0f);
    EXPECT_EQ(mem.u32(o + preloaded), 0u);
    EXPECT_EQ(mem.u32(o + translucent), 0u);
    EXPECT_EQ(mem.u32(o + alpha), 0u);
}

TEST_F(SpriteObjects, BlinkPhaseIsATriangleWaveOfTheFrameCounter) {
    const int32_t wave[32] = {0, 0, 1,  1,  2,  2,  3,  3,  3,  3,  2,  2,  1,  1,  0, 0,
                              0, 0, -1, -1, -2, -2, -3, -3, -3, -3, -2, -2, -1, -1, 0, 0};
    for (uint32_t high : {0u, 0x20u, 0xFFE0u}) {
        for (uint32_t u = 0; u < 32; u++) {
            mem.set_u16(draw_frame_count, (uint16_t)(high + u));
            EXPECT_EQ((int32_t)v0(call(blink_phase)), wave[u]) << "counter " << high + u;
        }
    }
}

// The frame list of an anim lies at the block's word for it, less the
// kind's base, from the side's block.
TEST_F(SpriteObjects, AnimAddressesAreRelativeToEachSidesBlock) {
    const struct {
        uint32_t side, kind, anim, list;
    } cases[] = {
        {0, 2, 5, block0 + 0x180},
        {1, 2, 5, block1 + 0x1C4},
        {0, 6, 0, block0 + 0x6F0},
        {1, 3, 22, block1 + 0x60},
    };
    for (const auto& c : cases) {
        plant_block_word(rdram(), c.side != 0 ? block1 : block0, c.kind, c.anim, c.list);
    }
    for (const auto& c : cases) {
        uint32_t o = main_object(0);
        set_byte(o, side, (uint8_t)c.side);
        set_byte(o, kind, (uint8_t)c.kind);
        set_byte(o, anim, (uint8_t)c.anim);
        EXPECT_EQ(v0(call(anim_addr, {o})), c.list) << c.side << " " << c.kind << " " << c.anim;
    }
}

TEST_F(SpriteObjects, DrawAnimQueuesTheImageOfTheCurrentRecord) {
    uint32_t o = aux_object(4);
    uint32_t list = 0x80350000;
    plant_frame_list(rdram(), list, {shown(31), shown(0xFFF5), shown(47)});
    set_byte(o, kind, 5);
    set_byte(o, sub, 2);
    mem.set_u16(o + frame, 2);
    mem.set_u32(o + x, 77);
    mem.set_u32(o + preloaded, 1);
    call(draw_anim, {o, list});
    mem.set_u16(o + frame, 1);
    call(draw_anim, {o, list});

    auto sprites = queued();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].bank, character_bank(5, 2));
    EXPECT_EQ(sprites[0].image, 47);
    EXPECT_EQ(sprites[0].x, 77);
    EXPECT_EQ(sprites[0].preloaded, 0u);
    EXPECT_EQ(mem.u32(o + preloaded), 0u);
    // The image number is signed: -11 lies before the bank's images.
    EXPECT_EQ(mem.u32(o + image), bank_images + bank_stride * (uint32_t)character_bank(5, 2) - 88);
}

TEST_F(SpriteObjects, DrawFrameAndDrawImageTakeTheImageFromTheRecord) {
    uint32_t o = main_object(3);
    set_byte(o, kind, 1);
    set_byte(o, sub, 4);
    set_byte(o, wanted_anim, 200);
    mem.set_u16(o + frame, 13);
    GuestTable(rdram(), kind_banks).u8(50).u8(51).u8(52).u8(53).u8(54);
    mem.set_u32(o + preloaded, 1);
    call(draw_frame, {o});
    mem.set_u32(o + preloaded, 1);
    call(draw_image, {o});

    auto sprites = queued();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].bank, character_bank(1, 4));
    EXPECT_EQ(sprites[0].image, 13);
    EXPECT_EQ(sprites[0].preloaded, 0u);
    EXPECT_EQ(sprites[1].bank, 54);
    EXPECT_EQ(sprites[1].image, 200);
    EXPECT_EQ(sprites[1].preloaded, 0u);
}

class SpritePalettes : public SpriteObjects {
protected:
    // Palette n of a run at base: halfwords base_value + 16n + i.
    void plant_palettes(uint32_t address, uint32_t count, uint16_t base_value) {
        for (uint32_t i = 0; i < 16 * count; i++) {
            mem.set_u16(address + 2 * i, (uint16_t)(base_value + i));
        }
    }
    bool slot_holds(uint32_t slot_address, uint16_t first_value) {
        for (uint32_t i = 0; i < 16; i++) {
            if (mem.u16(slot_address + 2 * i) != (uint16_t)(first_value + i)) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(SpritePalettes, KindPaletteOfTheSetOfSubOrOfTheArgument) {
    GuestTable(rdram(), palette_sets - 4).u32(0x80360000).u32(0x80361000).u32(0x80362000).u32(0x80363000);
    plant_palettes(0x80360000, 7, 0x1000);
    plant_palettes(0x80361000, 7, 0x2000);
    plant_palettes(0x80362000, 7, 0x3000);
    plant_palettes(0x80363000, 7, 0x4000);
    uint32_t o = main_object(0);
    set_byte(o, kind, 5);
    set_byte(o, sub, 2);

    call(palette_load, {o});
    EXPECT_TRUE(slot_holds(palettes + 32 * 5, 0x4000 + 16 * 5));
    call(palette_set, {o, 1});
    EXPECT_TRUE(slot_holds(palettes + 32 * 5, 0x3000 + 16 * 5));
    // The set is a signed byte.
    call(palette_set, {o, 0xFF});
    EXPECT_TRUE(slot_holds(palettes + 32 * 5, 0x1000 + 16 * 5));
    EXPECT_EQ(mem.u16(palettes + 32 * 4 + 30), 0);
    EXPECT_EQ(mem.u16(palettes + 32 * 6), 0);
}

TEST_F(SpritePalettes, SlotCopyTakesAnySource) {
    plant_palettes(0x80364000, 1, 0x5500);
    call(palette_slot_copy, {0x80364000, 11});
    EXPECT_TRUE(slot_holds(palettes + 32 * 11, 0x5500));
    EXPECT_EQ(mem.u16(palettes + 32 * 12), 0);
}

TEST_F(SpritePalettes, ColoursCopyWritesFirstToEndIntoTheUpperSlots) {
    mem.set_u32(colour_sets + 4 * 2, 0x80365000);
    plant_palettes(0x80365000, 4, 0x6000);
    const struct {
        uint32_t first, end;
        std::vector<uint32_t> copied;
    } cases[] = {
        {4, 4, {}},
        {4, 7, {4, 5, 6}},
        {7, 4, {}},
        {0, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const auto& c : cases) {
        mem.fill(palettes, 64 * 32, 0);
        call(palette_colours_copy, {2, 3, 1, c.first, c.end});
        for (uint32_t i = 0; i < 16; i++) {
            bool copied = std::find(c.copied.begin(), c.copied.end(), i) != c.copied.end();
            EXPECT_EQ(mem.u16(palettes_high + 32 * 1 + 2 * i), copied ? 0x6000 + 48 + i : 0)
                << c.first << ".." << c.end << " colour " << i;
        }
        // Slot 1 itself is left alone.
        EXPECT_EQ(mem.u16(palettes + 32 * 1 + 8), 0);
    }
}

// The animation block is read from the kind's ROM address into the side's
// buffer through the real loader.
class SpriteBlocks : public GameOsTest {
protected:
    static constexpr uint32_t pi_queue = 0x800E4800, pi_buffer = 0x800E7758;
    static constexpr uint8_t fill = 0xEE;

    SpriteBlocks() : cartridge(0x200000) {
        std::vector<uint8_t> bytes(cartridge.image().size());
        for (uint32_t i = 0; i < bytes.size(); i++) {
            bytes[i] = (uint8_t)(i * 7 + i / 251 + 0x11);
        }
        cartridge.place(0, bytes);
    }

    void run_program(const std::function<void()>& body) {
        cartridge.use_as_runtime_rom();
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), pi_queue, pi_buffer, 1);
            body();
        });
    }

    ::testing::AssertionResult holds_block(uint32_t rom, uint32_t ram) {
        for (uint32_t i = 0; i < block_size; i++) {
            if (recomp::guest_read_u8(rdram(), ram + i) != cartridge.byte(rom + i)) {
                return ::testing::AssertionFailure() << "byte " << i << " of the block at 0x" << std::hex << ram;
            }
        }
        return ::testing::AssertionSuccess();
    }

    FakeCartridge cartridge;
};

TEST_F(SpriteBlocks, AnimLoadReadsTheKindsBlockIntoTheSidesBuffer) {
    recomp::guest_write_u32(rdram(), char_roms + 4 * 3, 0x00123400);
    recomp::guest_write_u32(rdram(), char_roms + 4 * 5, 0x00156700);
    for (uint32_t i = 0; i < 2 * block_size + 2; i++) {
        recomp::guest_write_u8(rdram(), block0 - 1 + i, fill);
    }
    uint32_t o = main_object(0);
    run_program([&] {
        recomp::guest_write_u8(rdram(), o + kind, 3);
        recomp::guest_write_u8(rdram(), o + side, 1);
        call(anim_load, {o});
        EXPECT_EQ(recomp::guest_read_u8(rdram(), block0), fill);
        EXPECT_EQ(recomp::guest_read_u8(rdram(), block1 - 1), fill);
        recomp::guest_write_u8(rdram(), o + kind, 5);
        recomp::guest_write_u8(rdram(), o + side, 0);
        call(anim_load, {o});
    });
    EXPECT_TRUE(holds_block(0x123400, block1));
    EXPECT_TRUE(holds_block(0x156700, block0));
    EXPECT_EQ(recomp::guest_read_u8(rdram(), block0 - 1), fill);
    EXPECT_EQ(recomp::guest_read_u8(rdram(), block1 + block_size), fill);
}

} // namespace
} // namespace zbc::test

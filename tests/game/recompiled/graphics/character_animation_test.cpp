#include <cstdio>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graphics_fixture.h"
#include "stage_fixture.h"

namespace zbc::test::stage::character_animation_test {
namespace {

using namespace zbc::test;
using namespace zbc::test::stage;
using gfx::actor_p1;
using gfx::actor_p2;

// Slot entries: kind, layer, takes events, pad, pad, pad, image offset.
constexpr uint16_t slot0_offset = 0x0120, slot1_offset = 0x2340;
constexpr uint8_t slot0_layer = 2, slot1_layer = 3;

// Script n at scripts + 0x40 n.
uint32_t script_at(uint32_t n) {
    return scripts + 0x40 * n;
}

// Frame f of slot s: dx, dy, image number.
void plant_frame(uint8_t* rdram, uint32_t slot, uint32_t f, int16_t dx, int16_t dy, uint16_t image) {
    GuestTable(rdram, frame_table + 0x100 * slot + 6 * f).u16((uint16_t)dx).u16((uint16_t)dy).u16(image);
}

void plant_characters(uint8_t* rdram) {
    plant_stage_tables(rdram);
    GuestTable(rdram, character_table).u8(5).u8(slot0_layer).u8(1).u8(0).u16(0).u16(slot0_offset);
    GuestTable(rdram, character_table + 8).u8(6).u8(slot1_layer).u8(1).u8(0).u16(0).u16(slot1_offset);
    for (uint32_t s = 0; s < 7; s++) {
        recomp::guest_write_u32(rdram, frame_table_list + 4 * s, frame_table + 0x100 * s);
    }
    for (uint32_t n = 0; n < 16; n++) {
        recomp::guest_write_u32(rdram, script_table + 4 * n, script_at(n));
    }
}

// An animation entry: hold, flags, frame or jump count.
void plant_entry(uint8_t* rdram, uint32_t address, uint8_t entry_hold, uint8_t flags, uint16_t value) {
    GuestTable(rdram, address).u8(entry_hold).u8(flags).u16(value);
}

class CharacterAnimation : public GameTest {
protected:
    CharacterAnimation() {
        plant_characters(rdram());
        // Image 9 has no pixels, so frames of it load nothing and need no DMA.
        plant_image(rdram(), 9, 0x40, 0, 0);
        for (uint32_t f = 0; f < 16; f++) {
            plant_frame(rdram(), 0, f, 0, -100, 9);
            plant_frame(rdram(), 1, f, 0, -100, 9);
        }
    }

    // A character in state 1 on side 0, slot 0, whose list lets it advance.
    uint32_t animated_character(uint32_t actor = actor_p1(0), uint32_t side = 0, uint32_t slot = 0) {
        mem.set_u8(actor + state, 1);
        mem.set_u32(actor + param0, side);
        mem.set_u32(actor + param1, slot);
        mem.set_u8(actor + draw_kind, 1);
        mem.set_f32(actor + scale_x, 1.0f);
        mem.set_f32(actor + scale_y, 0.003f);
        mem.set_u32(actor + timer, 20);
        mem.set_u32(actor + anim_gate, 1);
        return actor;
    }
};

TEST_F(CharacterAnimation, SetLoadsTheFirstEntryEvenWhenItIsAJump) {
    const uint32_t actor = actor_p1(3);
    plant_entry(rdram(), script_at(2), 5, 0xC0, 0x0003);
    call(anim_set, {actor, script_at(2)});
    EXPECT_EQ(mem.u32(actor + script), script_at(2));
    EXPECT_EQ(mem.u8(actor + hold), 5);
    EXPECT_EQ(mem.u8(actor + entry_arg), 0xC0);
    EXPECT_EQ(mem.u16(actor + frame), 0x8003);
}

TEST_F(CharacterAnimation, StepAdvancesWhenTheHoldRunsOut) {
    const uint32_t actor = actor_p1(3), s = script_at(1);
    plant_entry(rdram(), s, 1, 0x00, 4);
    plant_entry(rdram(), s + 4, 7, 0x21, 5);
    plant_entry(rdram(), s + 8, 2, 0x40, 6);
    call(anim_set, {actor, s});
    mem.set_u16(actor + frame, 4);

    EXPECT_EQ(v0(call(anim_step, {actor})), 0u);
    EXPECT_EQ(mem.u32(actor + script), s + 4);
    EXPECT_EQ(mem.u8(actor + hold), 7);
    EXPECT_EQ(mem.u8(actor + entry_arg), 0x21);
    EXPECT_EQ(mem.u16(actor + frame), 0x8005);

    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(v0(call(anim_step, {actor})), 0u);
    }
    EXPECT_EQ(mem.u8(actor + hold), 1);
    EXPECT_EQ(mem.u32(actor + script), s + 4);
    // The end signal of the entry reached is the result.
    EXPECT_EQ(v0(call(anim_step, {actor})), 1u);
    EXPECT_EQ(mem.u32(actor + script), s + 8);
    EXPECT_EQ(mem.u16(actor + frame), 0x8006);
}

TEST_F(CharacterAnimation, AHoldOfZeroLasts256Frames) {
    const uint32_t actor = actor_p1(3), s = script_at(1);
    plant_entry(rdram(), s, 0, 0x00, 4);
    plant_entry(rdram(), s + 4, 9, 0x00, 5);
    call(anim_set, {actor, s});
    for (int i = 0; i < 255; i++) {
        call(anim_step, {actor});
    }
    EXPECT_EQ(mem.u32(actor + script), s);
    EXPECT_EQ(mem.u8(actor + hold), 1);
    call(anim_step, {actor});
    EXPECT_EQ(mem.u32(actor + script), s + 4);
}

TEST_F(CharacterAnimation, AJumpEntryLeadsBackAndItsOwnSignalIsTheResult) {
    const uint32_t actor = actor_p1(3), s = script_at(4);
    plant_entry(rdram(), s, 3, 0x00, 10);
    plant_entry(rdram(), s + 4, 1, 0x00, 11);
    // -2: back to the entry two places before the jump.
    plant_entry(rdram(), s + 8, 0, 0xC0, 0xFFFE);
    call(anim_set, {actor, s + 4});
    EXPECT_EQ(v0(call(anim_step, {actor})), 1u);
    EXPECT_EQ(mem.u32(actor + script), s);
    EXPECT_EQ(mem.u8(actor + hold), 3);
    EXPECT_EQ(mem.u8(actor + entry_arg), 0x00);
    EXPECT_EQ(mem.u16(actor + frame), 0x800A);
}

TEST_F(CharacterAnimation, AJumpToAJumpEntryUsesItUnchanged) {
    const uint32_t actor = actor_p1(3), s = script_at(4);
    plant_entry(rdram(), s, 1, 0x00, 10);
    plant_entry(rdram(), s + 4, 6, 0x80, 0x0007);
    // A jump without the end signal, back by one entry: to the jump above.
    plant_entry(rdram(), s + 8, 0, 0x80, 0xFFFF);
    call(anim_set, {actor, s + 4});
    mem.set_u8(actor + hold, 1);
    mem.set_u32(actor + script, s + 4);
    EXPECT_EQ(v0(call(anim_step, {actor})), 0u);
    EXPECT_EQ(mem.u32(actor + script), s + 4);
    EXPECT_EQ(mem.u8(actor + hold), 6);
    EXPECT_EQ(mem.u8(actor + entry_arg), 0x80);
    EXPECT_EQ(mem.u16(actor + frame), 0x8007);
}

struct Placement {
    const char* name;
    uint32_t side;
    uint16_t flip;
    float s;
    int16_t dx, dy;
    uint32_t width, height;
    int8_t c;
    int16_t frame_x;
    uint16_t frame_w;
    int16_t frame_y;
    uint16_t frame_h;
    uint16_t image_y;
    uint16_t scale_w, scale_h;
};

TEST_F(CharacterAnimation, PlacementOfTheFramesPicture) {
    const Placement cases[] = {
        // At scale 1 with dy = -100 the top is at c + 116.
        {"top at c + 116", 1, 0, 1.0f, -20, -100, 64, 80, 5, 904, 256, 484, 320, 0, 1024, 1024},
        {"mirrored", 0, 1, 1.0f, -30, -100, 60, 40, -3, 176, 240, 452, 160, 0, 1024, 1024},
        {"mirrored, clipped at the left", 0, 1, 1.0f, 40, -100, 100, 40, 0, 0, 136, 464, 160, 0, 1024, 1024},
        {"unmirrored, never clipped", 1, 0, 1.0f, -300, -100, 50, 40, 0, -216, 200, 464, 160, 0, 1024, 1024},
        {"top above the screen", 1, 0, 1.0f, 0, -300, 30, 120, 0, 984, 120, 0, 144, 84 << 5, 1024, 1024},
        {"wider and shorter", 1, 0, 1.25f, -16, -100, 64, 80, 0, 904, 320, 428, 256, 0, 819, 1280},
        {"narrower and taller, mirrored", 0, 1, 0.75f, -10, -100, 50, 45, 2, 176, 148, 528, 240, 0, 1365, 768},
    };
    const uint32_t actor = actor_p2(4);
    for (const Placement& p : cases) {
        SCOPED_TRACE(p.name);
        plant_image(rdram(), 12, 0x800, p.width, p.height);
        plant_frame(rdram(), 1, 6, p.dx, p.dy, 12);
        mem.set_u8(p.side ? side1_field_offset : side0_field_offset, (uint8_t)p.c);
        mem.set_u8(p.side ? side0_field_offset : side1_field_offset, 50);
        mem.set_u32(actor + param0, p.side);
        mem.set_u32(actor + param1, 1);
        mem.set_u16(actor + frame, 6);
        mem.set_u16(actor + imageFlip, p.flip);
        mem.set_u8(actor + draw_kind, 1);
        mem.set_f32(actor + scale_x, p.s);
        call(actor_frame_place, {actor});
        EXPECT_EQ(mem.u16(actor + imageW), p.width << 2);
        EXPECT_EQ(mem.u16(actor + imageH), p.height << 2);
        EXPECT_EQ(mem.s16(actor + frameX), p.frame_x);
        EXPECT_EQ(mem.u16(actor + frameW), p.frame_w);
        EXPECT_EQ(mem.s16(actor + frameY), p.frame_y);
        EXPECT_EQ(mem.u16(actor + frameH), p.frame_h);
        EXPECT_EQ(mem.u16(actor + imageY), p.image_y);
        EXPECT_EQ(mem.u32(actor + imageYorig), p.image_y);
        EXPECT_EQ(mem.u16(actor + scaleW), p.scale_w);
        EXPECT_EQ(mem.u16(actor + scaleH), p.scale_h);
    }
}

TEST_F(CharacterAnimation, ACopyModePictureGetsItsTextureMemoryFieldsInstead) {
    const uint32_t actor = actor_p1(1), copy = 0x80390000;
    plant_image(rdram(), 12, 0x800, 64, 48);
    plant_frame(rdram(), 1, 2, -8, -100, 12);
    mem.set_u32(actor + param0, 0);
    mem.set_u32(actor + param1, 1);
    mem.set_u16(actor + frame, 2);
    mem.set_u8(actor + draw_kind, 0);
    mem.set_u8(actor + imageFmt, 2);
    mem.set_u8(actor + imageSiz, 1);
    mem.set_f32(actor + scale_x, 1.0f);
    call(actor_frame_place, {actor});
    for (uint32_t i = 0; i < 0x28; i++) {
        mem.set_u8(copy + i, mem.u8(actor + i));
    }
    call(s2d_bg_init, {copy});
    for (uint32_t i = 0; i < 0x28; i++) {
        EXPECT_EQ(mem.u8(actor + i), mem.u8(copy + i)) << i;
    }
    EXPECT_NE(mem.u16(actor + scaleW), 1024);
}

struct Breath {
    const char* name;
    float speed;
    int32_t timer_before;
    int32_t danger;
    float s_after;
    uint32_t speed_after_bits;
    int32_t period_after, timer_after;
};

TEST_F(CharacterAnimation, BreathingTurnsAroundAtTheEndOfItsPeriod) {
    const float s0 = 1.0625f;
    const Breath cases[] = {
        {"still breathing in", 0.003f, 5, 0, s0 + 0.003f, 0x3B449BA6, 23, 4},
        {"turns to breathe out", 0.003f, 1, 1, s0 + 0.003f, 0xBB449BA6, 23, 23},
        {"a new calm breath", -0.003f, 1, 0, 1.0f, 0x3B449BA6, 30, 30},
        {"a new breath in danger", -0.003f, 1, 1, 1.0f, 0x3BA3D70A, 18, 18},
    };
    for (const Breath& b : cases) {
        SCOPED_TRACE(b.name);
        // State 2 leaves the script alone.
        uint32_t actor = animated_character();
        mem.set_u8(actor + state, 2);
        mem.set_f32(actor + scale_x, s0);
        mem.set_f32(actor + scale_y, b.speed);
        mem.set_u32(actor + timer, (uint32_t)b.timer_before);
        mem.set_u32(actor + period, 23);
        mem.set_u32(actor + param3, (uint32_t)b.danger);
        call(character_actor_run, {actor});
        EXPECT_FLOAT_EQ(mem.f32(actor + scale_x), b.s_after);
        EXPECT_EQ(mem.u32(actor + scale_y), b.speed_after_bits);
        EXPECT_EQ(mem.s32(actor + period), b.period_after);
        EXPECT_EQ(mem.s32(actor + timer), b.timer_after);
    }
}

TEST_F(CharacterAnimation, TheListAdvancesOnlyInFramesWithoutAnEarlierRomRead) {
    const uint32_t s = script_at(0);
    plant_entry(rdram(), s, 1, 0, 1);
    plant_entry(rdram(), s + 4, 4, 0, 2);
    const struct {
        const char* name;
        uint32_t dma_bytes;
        uint32_t gate_after;
        uint32_t script_after;
        uint16_t frame_after;
    } cases[] = {
        {"no read yet", 0, 1, s + 4, 2},
        {"a read already happened", 0x300, 0, s, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t actor = animated_character();
        call(anim_set, {actor, s});
        mem.set_u16(actor + frame, 1);
        mem.set_u16(actor + frame_loaded, 7);
        mem.set_u32(frame_dma_bytes, c.dma_bytes);
        call(character_actor_run, {actor});
        EXPECT_EQ(mem.u32(actor + anim_gate), c.gate_after);
        EXPECT_EQ(mem.u32(actor + script), c.script_after);
        EXPECT_EQ(mem.u16(actor + frame), c.frame_after);
    }
}

TEST_F(CharacterAnimation, OtherSlotsFollowTheGateOfRecordZero) {
    const uint32_t s = script_at(0);
    plant_entry(rdram(), s, 1, 0, 1);
    plant_entry(rdram(), s + 4, 4, 0, 2);
    uint32_t first = animated_character(actor_p2(0), 1, 0);
    uint32_t actor = animated_character(actor_p2(1), 1, 1);
    mem.set_u32(actor + anim_gate, 1);
    for (uint32_t gate : {0u, 1u}) {
        SCOPED_TRACE(gate);
        mem.set_u32(first + anim_gate, gate);
        // Only slot 0 looks at the frame's reads.
        mem.set_u32(frame_dma_bytes, gate == 0 ? 0 : 0x40);
        call(anim_set, {actor, s});
        mem.set_u16(actor + frame, 1);
        mem.set_u16(actor + frame_loaded, 1);
        call(character_actor_run, {actor});
        EXPECT_EQ(mem.u32(actor + script), gate == 0 ? s : s + 4);
        EXPECT_EQ(mem.u32(first + anim_gate), gate);
    }
}

TEST_F(CharacterAnimation, ANewEventStartsItsScriptWithoutLoadingItsFirstPicture) {
    plant_entry(rdram(), script_at(5), 3, 0, 11);
    for (uint32_t gate : {1u, 0u}) {
        SCOPED_TRACE(gate);
        uint32_t actor = animated_character();
        plant_entry(rdram(), script_at(0), 2, 0, 1);
        call(anim_set, {actor, script_at(0)});
        mem.set_u16(actor + frame_loaded, 1);
        mem.set_u32(actor + anim_gate, gate);
        mem.set_u32(actor + param2, 0x85);
        mem.set_u8(actor + buffer, 0);
        // Hold 1 was that of the old entry; the event script's hold counts now.
        mem.set_u32(frame_dma_bytes, gate == 1 ? 0 : 0x10);
        call(character_actor_run, {actor});
        EXPECT_EQ(mem.u32(actor + param2), 5u);
        EXPECT_EQ(mem.u32(actor + script), script_at(5));
        EXPECT_EQ(mem.u8(actor + hold), gate == 1 ? 2 : 3);
        EXPECT_EQ(mem.u16(actor + frame), gate == 1 ? 11 : 1);
        EXPECT_EQ(mem.u16(actor + frame_loaded), 1);
        EXPECT_EQ(mem.u8(actor + buffer), 0);
    }
}

TEST_F(CharacterAnimation, TheEndOfAnEventScriptReturnsToTheFlaggedScript) {
    const struct { uint32_t danger, second, script_number; } cases[] = {{0, 0, 0}, {1, 0, 7}, {0, 1, 9}, {1, 1, 9}};
    for (uint32_t n : {0u, 7u, 9u}) {
        plant_entry(rdram(), script_at(n), (uint8_t)(20 + n), 0, (uint16_t)(n + 1));
    }
    const uint32_t s = script_at(3);
    plant_entry(rdram(), s, 1, 0, 3);
    plant_entry(rdram(), s + 4, 5, 0x40, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script_number);
        uint32_t actor = animated_character();
        call(anim_set, {actor, s});
        mem.set_u32(actor + param2, 3);
        mem.set_u32(actor + param3, c.danger);
        mem.set_u32(actor + param4, c.second);
        mem.set_u32(frame_dma_bytes, 0);
        call(character_actor_run, {actor});
        EXPECT_EQ(mem.u32(actor + param2), 0u);
        EXPECT_EQ(mem.u32(actor + script), script_at(c.script_number));
        EXPECT_EQ(mem.u8(actor + hold), 20 + c.script_number);
    }
}

// The loads read the ROM through the real loaders on the OS layer.
class CharacterLoads : public GameOsTest {
protected:
    static constexpr uint32_t pi_queue = 0x800E4800, pi_buffer = 0x800E7758;
    static constexpr uint8_t fill = 0xEE;

    CharacterLoads() : cartridge(0x240000) {
        fill_with_pattern(cartridge);
        cartridge.use_as_runtime_rom();
        plant_characters(rdram());
        for (uint32_t b : {side0_first, side1_first, side0_second, side1_second}) {
            for (uint32_t i = 0; i < 0x9600; i++) {
                recomp::guest_write_u8(rdram(), b + i, fill);
            }
        }
    }

    // The test body as the one guest program of the test's process.
    void run(const std::function<void()>& body) {
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), pi_queue, pi_buffer, 1);
            body();
        });
    }

    // One frame of the game: the frame's reads counted from zero.
    void run_frame(uint32_t routine, uint32_t actor) {
        recomp::guest_write_u32(rdram(), frame_dma_bytes, 0);
        call(routine, {actor});
    }

    uint32_t u32(uint32_t vram) { return recomp::guest_read_u32(rdram(), vram); }
    uint16_t u16(uint32_t vram) { return recomp::guest_read_u16(rdram(), vram); }
    uint8_t u8(uint32_t vram) { return recomp::guest_read_u8(rdram(), vram); }

    FakeCartridge cartridge;
};

TEST_F(CharacterLoads, PicturesAlternateBetweenTheTwoBuffersOfTheirSide) {
    const struct {
        uint32_t actor, side, slot, first, second, offset;
        uint8_t layer;
    } cases[] = {
        {actor_p1(0), 0, 0, side0_first, side0_second, slot0_offset, slot0_layer},
        {actor_p2(1), 1, 1, side1_first, side1_second, slot1_offset, slot1_layer},
    };
    // Frames 1 and 2: pictures of 40 x 30 and 24 x 20 at their own block offsets.
    plant_image(rdram(), 4, 0x1000, 40, 30);
    plant_image(rdram(), 5, 0x3010, 24, 20);
    plant_entry(rdram(), script_at(0), 2, 0, 1);
    plant_entry(rdram(), script_at(0) + 4, 1, 0, 2);
    plant_entry(rdram(), script_at(0) + 8, 9, 0, 1);
    run([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.side);
            plant_frame(rdram(), c.slot, 1, 0, -100, 4);
            plant_frame(rdram(), c.slot, 2, 0, -100, 5);
            recomp::guest_write_u32(rdram(), c.actor + param0, c.side);
            recomp::guest_write_u32(rdram(), c.actor + param1, c.slot);
            // Slot 1 follows slot 0's gate, open here.
            recomp::guest_write_u32(rdram(), (c.side ? actor_p2(0) : actor_p1(0)) + anim_gate, 1);

            run_frame(character_actor_run, c.actor);
            EXPECT_EQ(u8(c.actor + state), 1);
            EXPECT_EQ(u8(c.actor + draw_kind), 1);
            EXPECT_EQ(u8(c.actor + visible), 1);
            EXPECT_EQ(u8(c.actor + layer), c.layer);
            EXPECT_EQ(u8(c.actor + imageFmt), 2);
            EXPECT_EQ(u8(c.actor + imageSiz), 1);
            EXPECT_EQ(u32(c.actor + tlut), char_tlut);
            EXPECT_EQ(u32(c.actor + period), 30u);
            EXPECT_EQ(u32(c.actor + timer), 29u);
            EXPECT_EQ(u16(c.actor + imageFlip), c.side == 0 ? 1 : 0);
            EXPECT_EQ(u32(c.actor + imagePtr), c.first + c.offset);
            EXPECT_EQ(u8(c.actor + buffer), 1);
            EXPECT_EQ(u16(c.actor + frame), 1);
            EXPECT_EQ(u16(c.actor + frame_loaded), 1);
            EXPECT_TRUE(read_exactly(rdram(), cartridge, block_rom + 0x1000, c.first + c.offset, 40 * 30, fill));
            EXPECT_EQ(u32(frame_dma_bytes), 40u * 30u);

            run_frame(character_actor_run, c.actor); // hold 2 -> 1
            EXPECT_EQ(u32(frame_dma_bytes), 0u);
            run_frame(character_actor_run, c.actor);
            EXPECT_EQ(u32(c.actor + imagePtr), c.second + c.offset);
            EXPECT_TRUE(read_exactly(rdram(), cartridge, block_rom + 0x3010, c.second + c.offset, 24 * 20, fill));
            EXPECT_EQ(u32(frame_dma_bytes), 24u * 20u);
            run_frame(character_actor_run, c.actor);
            EXPECT_EQ(u32(c.actor + imagePtr), c.first + c.offset);
            EXPECT_EQ(u8(c.actor + buffer), 1);
            EXPECT_EQ(u16(c.actor + frame_loaded), 1);
        }
    });
}

// The four buffers lie end to end (side 0's first, side 1's first, side 0's
// second, side 1's second) and the scene slot buffers follow the last: a
// picture is cut at the end of the buffer its handler chose, wherever its
// start lies, and at the end of the buffer it is written into when its image
// pointer lies further in than its slot's offset says (a still character's
// pointer is set on its first call only).
TEST_F(CharacterLoads, APictureLargerThanItsBufferIsCutAtTheBuffersEnd) {
    constexpr uint32_t past_the_buffers = side0_first + 4 * 0x9600, filled_bytes = 4 * 0x9600 + 0x400;
    const struct {
        const char* name;
        uint32_t routine;
        uint32_t actor, side, slot;
        uint8_t second; // the buffer byte that chooses the second buffer
        uint16_t offset;
        uint32_t image; // a still character's pointer; 0: the handler's choice
        uint32_t width, height;
        uint32_t start, room;
    } cases[] = {
        {"side 0, first buffer", character_actor_run, actor_p1(0), 0, 0, 0, slot0_offset, 0, 200, 200,
         side0_first + slot0_offset, 0x9600 - slot0_offset},
        {"side 1, second buffer, the last", character_actor_run, actor_p2(1), 1, 1, 1, 0x9000, 0, 64, 64,
         side1_second + 0x9000, 0x600},
        {"side 0, first buffer, start at its end", character_actor_run, actor_p1(0), 0, 0, 0, 0x9600, 0, 64, 64,
         side1_first, 0},
        {"side 0, second buffer, start past its end", character_actor_run, actor_p1(0), 0, 0, 1, 0xA000, 0, 64, 64,
         side1_second + 0xA00, 0},
        {"side 1, second buffer, start past the last", character_actor_run, actor_p2(1), 1, 1, 1, 0x9800, 0, 64, 64,
         past_the_buffers + 0x200, 0},
        {"still, pointer near the end of side 0's first buffer", character_still_run, actor_p1(0), 0, 0, 0,
         slot0_offset, side0_first + 0x9500, 64, 64, side0_first + 0x9500, 0x100},
        {"still, pointer near the end of the last buffer", character_still_run, actor_p2(1), 1, 1, 0, slot1_offset,
         side1_second + 0x95C0, 64, 64, side1_second + 0x95C0, 0x40},
        {"still, pointer in no character buffer: the slot's room", character_still_run, actor_p2(1), 1, 1, 0, 0x9580,
         past_the_buffers + 0x100, 64, 64, past_the_buffers + 0x100, 0x80},
    };
    plant_frame(rdram(), 0, 1, 0, -100, 4);
    plant_frame(rdram(), 1, 1, 0, -100, 4);
    run([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The four buffers and what follows the last, untouched.
            for (uint32_t i = 0; i < filled_bytes; i++) {
                recomp::guest_write_u8(rdram(), side0_first + i, fill);
            }
            plant_image(rdram(), 4, 0x1000, c.width, c.height);
            GuestTable(rdram(), character_table + 8 * c.slot + 6).u16(c.offset);
            // A character past its first call whose next frame is due.
            recomp::guest_write_u8(rdram(), c.actor + state, c.image != 0 ? 1 : 2);
            recomp::guest_write_u32(rdram(), c.actor + param0, c.side);
            recomp::guest_write_u32(rdram(), c.actor + param1, c.slot);
            recomp::guest_write_u8(rdram(), c.actor + buffer, c.second);
            recomp::guest_write_u16(rdram(), c.actor + frame, 0x8001);
            recomp::guest_write_f32(rdram(), c.actor + scale_x, 1.0f);
            recomp::guest_write_f32(rdram(), c.actor + scale_y, 0.003f);
            recomp::guest_write_u32(rdram(), c.actor + timer, 20);
            if (c.image != 0) {
                recomp::guest_write_u32(rdram(), c.actor + imagePtr, c.image);
            }
            testing::internal::CaptureStderr();
            run_frame(c.routine, c.actor);
            char warning[96];
            std::snprintf(warning, sizeof(warning),
                          "[WARN] actor_frame_load: a transfer of 0x%X bytes is cut to its buffer's 0x%X bytes\n",
                          c.width * c.height, c.room);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), warning);
            EXPECT_EQ(u32(c.actor + imagePtr), c.start);
            EXPECT_TRUE(read_exactly(rdram(), cartridge, block_rom + 0x1000, c.start, c.room, fill));
            uint32_t written_elsewhere = 0;
            for (uint32_t address = side0_first; address < side0_first + filled_bytes; address++) {
                bool in_picture = address - c.start < c.room;
                written_elsewhere += !in_picture && u8(address) != fill ? 1 : 0;
            }
            EXPECT_EQ(written_elsewhere, 0u);
            // The count grows by the last piece of a transfer, as the game's loaders do.
            EXPECT_EQ(u32(frame_dma_bytes), c.room % 4096);
        }
    });
}

TEST_F(CharacterLoads, AStillCharacterShowsItsFirstPictureAndNeverSteps) {
    plant_image(rdram(), 4, 0x2000, 16, 8);
    plant_frame(rdram(), 1, 3, 0, -100, 4);
    plant_entry(rdram(), script_at(0), 1, 0, 3);
    plant_entry(rdram(), script_at(0) + 4, 1, 0, 4);
    const uint32_t actor = actor_p2(1);
    recomp::guest_write_u32(rdram(), actor + param0, 1);
    recomp::guest_write_u32(rdram(), actor + param1, 1);
    run([&] {
        for (int i = 0; i < 3; i++) {
            run_frame(character_still_run, actor);
            EXPECT_EQ(u32(frame_dma_bytes), i == 0 ? 16u * 8u : 0u);
        }
    });
    EXPECT_EQ(u8(actor + draw_kind), 0);
    EXPECT_EQ(u8(actor + layer), slot1_layer);
    EXPECT_EQ(u8(actor + hold), 1);
    EXPECT_EQ(u32(actor + script), script_at(0));
    EXPECT_EQ(u32(actor + imagePtr), side1_first + slot1_offset);
    EXPECT_EQ(u16(actor + imageFlip), 0);
    EXPECT_EQ(u32(actor + tlut), char_tlut);
    EXPECT_TRUE(read_exactly(rdram(), cartridge, block_rom + 0x2000, side1_first + slot1_offset, 16 * 8, fill));
}

} // namespace
} // namespace zbc::test::stage::character_animation_test

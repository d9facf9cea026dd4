#include "hle_replay.h"
#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t match_obj_update = 0x80027FC4, match_obj_draw = 0x80027820;
constexpr uint32_t match_obj_anim_step = 0x800293DC, match_obj_anim_set = 0x800293BC;
constexpr uint32_t match_obj_state_run = 0x80028080, match_trail_alloc = 0x800294E8;
constexpr uint32_t kind_table = 0x800829F8, state_table = 0x80082A04;
constexpr uint32_t trails = 0x801CD3B0;
constexpr uint32_t obj_count = 0x801D4470;
constexpr uint32_t object_record = 0x801D7BD0 + 104 * 3;
constexpr uint32_t script = 0x80381000;

uint32_t trail_at(uint32_t k) {
    return trails + 162 * k;
}

class MatchObjects : public MatchTest {
protected:
    uint32_t o = object_record;

    void set_float(uint32_t field, float v) { mem.set_f32(o + field, v); }
    float get_float(uint32_t field) { return recomp::guest_read_f32(rdram(), o + field); }
    void set_double(uint32_t at, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        mem.set_u32(at, (uint32_t)(bits >> 32));
        mem.set_u32(at + 4, (uint32_t)bits);
    }
};

// The 22 commands of the object, with its four records.
std::vector<uint32_t> object_block(uint32_t palette, uint32_t image, uint32_t matrix, uint32_t sprite) {
    return {0xBA001402, 0x00000000, 0x06000000, 0x80079870, 0xB1000000, 0x00000000, 0xB900031D, 0x0F0A4000,
            0xBA000E02, 0x00008000, 0xC1000017, palette,    0xC1000017, image,      0x05170000, matrix,
            0x04000000, sprite,     0xFD100000, 0x80150240, 0xE8000000, 0x00000000, 0xF5000100, 0x07000000,
            0xE6000000, 0x00000000, 0xF0000000, 0x0703C000, 0xE7000000, 0x00000000, 0xFD500000, 0x80150060,
            0xF5500000, 0x07000000, 0xE6000000, 0x00000000, 0xF3000000, 0x070EF400, 0xE7000000, 0x00000000,
            0xF5400400, 0x00000000, 0xF2000000, 0x0007C074};
}

// A count character: the rectangle at columns a..b of row y, its glyph
// (s, t) and the unit steps.
std::vector<uint32_t> glyph(uint32_t a, uint32_t b, uint32_t y, uint32_t s, uint32_t t) {
    return {0xE4000000 | (b * 4) << 12 | (y + 10) * 4, (a * 4) << 12 | y * 4, 0xB4000000, (s * 32) << 16 | t * 32,
            0xB3000000, 0x04000400};
}

TEST_F(MatchObjects, DrawEmitsTheObjectsBlockAndItsCountForCounts1_2_10And12) {
    // Digit d at (3d + 1, 0x20 + d); the "x" at (0x1A, 0x1B).
    for (uint32_t d = 0; d < 10; d++) {
        mem.set_u8(0x800829E0 + 2 * d, (uint8_t)(3 * d + 1));
        mem.set_u8(0x800829E1 + 2 * d, (uint8_t)(0x20 + d));
    }
    mem.set_u8(0x800829F4, 0x1A);
    mem.set_u8(0x800829F5, 0x1B);
    mem.set_u32(frame_index, 1);
    const uint32_t slot = 1824 + 24 * 4;
    const uint32_t sprite = 0x801D4580 + slot, matrix = 0x801D1230 + slot, image = 0x801D8AC0 + slot,
                   palette = 0x801D26E0 + slot;
    const struct {
        uint8_t a, b;
        int8_t reflected;
        std::vector<std::vector<uint32_t>> glyphs;
    } cases[] = {
        {1, 0, 0, {}},
        {0, 1, 1, {glyph(110, 118, 50, 0x1A, 0x1B), glyph(118, 126, 50, 7, 0x22)}},
        {6, 4, 0, {glyph(110, 118, 50, 0x1A, 0x1B), glyph(118, 126, 50, 4, 0x21), glyph(126, 134, 50, 1, 0x20)}},
        {7, 3, 2, {glyph(110, 118, 50, 0x1A, 0x1B), glyph(118, 126, 50, 4, 0x21), glyph(126, 134, 50, 7, 0x22)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + c.b + c.reflected);
        mem.set_u32(dl_head, display_list);
        mem.set_u32(obj_count, 4);
        mem.set_u8(o + 0x0C, c.a);
        mem.set_u8(o + 0x0D, c.b);
        mem.set_u8(o + 0x31, (uint8_t)c.reflected);
        set_float(0x10, 100.7f);
        set_float(0x14, 50.2f);
        set_float(0x5C, 1.0f);
        mem.set_u8(o + 0x66, 5);
        mem.set_u32(o + 0x4C, 2);
        call(match_obj_draw, {o});

        std::vector<uint32_t> expected = object_block(palette, image, matrix, sprite);
        for (const auto& g : c.glyphs) {
            expected.insert(expected.end(), g.begin(), g.end());
        }
        expected.push_back(0xBA000E02);
        expected.push_back(0x00000000);
        std::vector<uint32_t> words;
        for (uint32_t at = display_list; at < mem.u32(dl_head); at += 4) {
            words.push_back(mem.u32(at));
        }
        EXPECT_EQ(words, expected);
        // The renderer's 2D table reads every command of the block.
        EXPECT_TRUE(replay_display_list(rdram(), display_list, mem.u32(dl_head)).unknown.empty());
        EXPECT_EQ(mem.u32(obj_count), 5u);
        EXPECT_EQ(mem.u32(image + 4), 0x8014F620u + 128 * 5);
        EXPECT_EQ(mem.u32(palette + 4), 0x80150040u);
        EXPECT_EQ(mem.s16(matrix + 16), 400);
        EXPECT_EQ(mem.s16(matrix + 18), 200);
        EXPECT_EQ(mem.s16(sprite + 0), -32);
        EXPECT_EQ(mem.s16(sprite + 8), -32);
        EXPECT_EQ(mem.u16(sprite + 2), 1024);
        EXPECT_EQ(mem.u16(sprite + 10), 1024);
    }
    // The first glyph word of "x12", spelled out: columns 110..118, rows 50..60.
    EXPECT_EQ(mem.u32(display_list + 176), 0xE41D80F0u);
    EXPECT_EQ(mem.u32(display_list + 180), 0x001B80C8u);
}

TEST_F(MatchObjects, DrawScalesTheSpriteAndTakesThePlainPalette) {
    mem.set_u32(frame_index, 0);
    mem.set_u32(obj_count, 0);
    set_float(0x5C, 2.0f);
    set_float(0x10, -3.5f);
    set_float(0x14, 7.9f);
    mem.set_u32(o + 0x4C, 0);
    mem.set_u8(o + 0x66, 0xFF); // a signed image number
    call(match_obj_draw, {o});
    EXPECT_EQ(mem.s16(0x801D4580 + 0), -64);
    EXPECT_EQ(mem.u16(0x801D4580 + 2), 512);
    EXPECT_EQ(mem.s16(0x801D1230 + 16), -12);
    EXPECT_EQ(mem.s16(0x801D1230 + 18), 28);
    EXPECT_EQ(mem.u32(0x801D26E0 + 4), 0x80150020u);
    EXPECT_EQ(mem.u32(0x801D8AC0 + 4), 0x8014F620u - 128);
}

TEST_F(MatchObjects, DrawStopsAt76ObjectSprites) {
    for (uint32_t used : {76u, 77u, 200u}) {
        SCOPED_TRACE(used);
        mem.set_u32(obj_count, used);
        mem.set_u32(dl_head, display_list);
        call(match_obj_draw, {o});
        EXPECT_EQ(mem.u32(dl_head), display_list);
        EXPECT_EQ(mem.u32(obj_count), used);
    }
    mem.set_u32(obj_count, 75);
    set_float(0x5C, 1.0f);
    call(match_obj_draw, {o});
    EXPECT_EQ(mem.u32(obj_count), 76u);
}

TEST_F(MatchObjects, AScriptJumpOfMinusTwoLoopsBackToTheEntryBeforeIt) {
    GuestTable(rdram(), script)
        .u8(3).u8(0).u16(10)       // entry 0
        .u8(2).u8(0x01).u16(11)    // entry 1
        .u8(9).u8(0x80).u16(0xFFFE) // a jump
        .u8(4).u8(0).u16(13);
    call(match_obj_anim_set, {o, script});
    EXPECT_EQ(mem.u32(o + 0x60), script);
    EXPECT_EQ(mem.u8(o + 0x64), 3);
    EXPECT_EQ(mem.u8(o + 0x66), 10);
    std::vector<int> images;
    for (int frame = 0; frame < 9; frame++) {
        call(match_obj_anim_step, {o});
        images.push_back(mem.u8(o + 0x66));
    }
    EXPECT_EQ(images, (std::vector<int>{10, 10, 11, 11, 11, 11, 11, 11, 11}));
    EXPECT_EQ(mem.u32(o + 0x60), script + 4) << "the jump lands on entry 1, not entry 0";
    EXPECT_EQ(mem.u8(o + 0x65), 0x01);
}

TEST_F(MatchObjects, UpdateRunsTheKindAndWobblesAngleAndScale) {
    mem.set_u8(o + 0x05, 2);
    mem.set_u32(kind_table + 8, routine(2));
    FakeFunction& kind = install_fake(routine(2));
    set_double(0x800AD590, 0.25);
    set_double(0x800AD598, 0.125);
    GuestTable(rdram(), script).u8(50).u8(0).u16(1);
    call(match_obj_anim_set, {o, script});
    const struct {
        uint16_t frame_count;
        uint8_t angle_before, angle_after;
        int32_t count_before;
        float scale_after;
    } cases[] = {
        {0x0010, 10, 15, 15, 0.75f}, // count 16 has bit 4: shrink
        {0x001F, 2, 7, 31, 1.125f},  // count 32: grow
        {0x0020, 2, 253, 0, 1.125f}, // the angle wraps
        {0xFFEF, 0, 251, 47, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame_count);
        mem.set_u16(frame_count, c.frame_count);
        mem.set_u8(o + 0x0B, c.angle_before);
        mem.set_u32(o + 0x44, (uint32_t)c.count_before);
        set_float(0x5C, 1.0f);
        uint8_t frames_before = mem.u8(o + 0x64);
        call(match_obj_update, {o});
        EXPECT_EQ(mem.u8(o + 0x0B), c.angle_after);
        EXPECT_EQ(mem.s32(o + 0x44), c.count_before + 1);
        EXPECT_EQ(get_float(0x5C), c.scale_after);
        EXPECT_EQ(mem.u8(o + 0x64), frames_before - 1) << "the animation steps";
    }
    ASSERT_EQ(kind.call_count(), 4u);
    EXPECT_EQ(kind.calls()[0].a0, o);
}

TEST_F(MatchObjects, StateRunRecordsTheTrailAndItsRingWrapsAt32) {
    mem.set_u8(o + 0x01, 3);
    mem.set_u32(state_table + 12, routine(3));
    FakeFunction& state = install_fake(routine(3));
    mem.set_u8(o + 0x08, 4);
    mem.set_u32(o + 0x50, 2);
    mem.set_u8(o + 0x0A, 77);
    const struct {
        int32_t position, next;
        float x, y;
    } cases[] = {{0, 1, 12.9f, 40.2f}, {30, 31, -5.5f, 300.0f}, {31, 0, 1.0f, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        mem.set_u32(o + 0x54, (uint32_t)c.position);
        set_float(0x10, c.x);
        set_float(0x14, c.y);
        call(match_obj_state_run, {o});
        EXPECT_EQ(mem.s16(trail_at(2) + 34 + 2 * c.position), (int16_t)c.x);
        EXPECT_EQ(mem.s16(trail_at(2) + 98 + 2 * c.position), (int16_t)c.y);
        EXPECT_EQ(mem.s32(o + 0x54), c.next);
    }
    EXPECT_EQ(mem.u8(trail_at(2) + 1), 77);
    EXPECT_EQ(state.call_count(), 3u);
}

TEST_F(MatchObjects, StateRunLeavesNoTrailForSmallAttacksOrWithoutATrail) {
    mem.set_u32(state_table, routine(0));
    install_fake(routine(0));
    for (auto [power, trail] : {std::pair{3, 2}, {4, -1}, {-1, 2}}) {
        SCOPED_TRACE(power);
        mem.set_u8(o + 0x08, (uint8_t)power);
        mem.set_u32(o + 0x50, (uint32_t)trail);
        mem.set_u32(o + 0x54, 5);
        call(match_obj_state_run, {o});
        EXPECT_EQ(mem.s32(o + 0x54), 5);
    }
}

TEST_F(MatchObjects, TrailAllocGivesTheFirstFreeTrail) {
    for (uint32_t k = 0; k < 8; k++) {
        mem.set_u8(trail_at(k), 1);
    }
    EXPECT_EQ((int32_t)v0(call(match_trail_alloc)), -1);
    mem.set_u8(trail_at(5), 0);
    mem.set_u8(trail_at(7), 0);
    EXPECT_EQ(v0(call(match_trail_alloc)), 5u);
    EXPECT_EQ(mem.u8(trail_at(5)), 0) << "the caller marks it";
}

} // namespace
} // namespace zbc::test

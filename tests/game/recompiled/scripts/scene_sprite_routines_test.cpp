// The small routines around the scene sprite objects: the listed image, the
// pose, the per-character routine of a choice and the slot buffers.
#include "scene_replay.h"

namespace zbc::test::scenes {
namespace {

constexpr uint32_t listed_image_draw = 0x80035574, slot_frame_list = 0x800355E8, slot_load = 0x80035630;
constexpr uint32_t figure_draw = 0x80035678, pose_draw = 0x800356BC, scene_words_clear = 0x80035784;
constexpr uint32_t choice_routine = 0x800359CC;

constexpr uint32_t kind_image_lists = 0x80088004, kind_pose_lists = 0x80088174, group_banks = 0x800870EC;
constexpr uint32_t choice_routines = 0x80088188, player_choices = 0x801D7B8B;
constexpr uint32_t image_list = 0x80520000, pose_list = 0x80521000;

class SceneSprites : public SceneTest {
protected:
    static constexpr uint8_t kind = 3, sub = 2;

    SceneSprites() {
        mem.set_u32(kind_image_lists + 4 * kind, image_list);
        // Entry sub: group 5, image 77.
        GuestTable(rdram(), image_list + 2 * sub).u8(5).u8(77);
        mem.set_u8(group_banks + 5, 23);
        mem.set_u32(kind_pose_lists + 4 * kind, pose_list);
        GuestTable(rdram(), pose_list + 8 * sub).u32((uint32_t)-12).u32(135);
        mem.set_u8(object(0) + field::active, 1);
        mem.set_u8(object(0) + field::kind, kind);
        mem.set_u8(object(0) + field::sub, sub);
        mem.set_u32(object(0) + field::x, 61);
        mem.set_u32(object(0) + field::y, 62);
        mem.set_u32(object(0) + 0x1C, 0x40000000);
        mem.set_u32(object(0) + 0x20, 0x40400000);
        mem.set_u32(object(0) + 0x24, 1);
    }

    void expect_listed_image_queued() {
        ASSERT_EQ(set_image->call_count(), 1u);
        const RecordedCall& image = set_image->calls()[0];
        EXPECT_EQ(image.a0, object(0) + 0x0C);
        EXPECT_EQ(image.a1, 23u) << "the bank of group 5";
        EXPECT_EQ(image.a2, 77u);
        EXPECT_EQ(mem.u32(object(0) + 0x24), 0u) << "streamed from the ROM";
        ASSERT_EQ(push->call_count(), 1u);
        EXPECT_EQ(push->calls()[0].a0, object(0) + 0x0C);
    }
};

TEST_F(SceneSprites, TheListedImageIsDrawnWhereTheObjectStands) {
    call(listed_image_draw, {object(0)});
    expect_listed_image_queued();
    EXPECT_EQ(mem.s32(object(0) + field::x), 61);
    EXPECT_EQ(mem.s32(object(0) + field::y), 62);
    EXPECT_EQ(mem.u32(object(0) + 0x1C), 0x40000000u);
}

TEST_F(SceneSprites, ThePoseDrawPlacesTheObjectUnscaledAtItsPose) {
    call(pose_draw, {object(0)});
    expect_listed_image_queued();
    EXPECT_EQ(mem.s32(object(0) + field::x), -12);
    EXPECT_EQ(mem.s32(object(0) + field::y), 135);
    EXPECT_EQ(mem.u32(object(0) + 0x1C), 0x3F800000u);
    EXPECT_EQ(mem.u32(object(0) + 0x20), 0x3F800000u);
}

TEST_F(SceneSprites, AnInactiveObjectIsLeftAloneByThePoseAndTheFigureDraws) {
    mem.set_u8(object(0) + field::active, 0);
    mem.set_u8(object(0) + field::side, 4);
    FakeFunction& routine = install_entry_fake(choice_routine);
    call(pose_draw, {object(0)});
    call(figure_draw, {object(0)});
    EXPECT_EQ(set_image->call_count(), 0u);
    EXPECT_EQ(routine.call_count(), 0u);
    EXPECT_EQ(mem.s32(object(0) + field::x), 61);
}

TEST_F(SceneSprites, TheFigureDrawPosesAnObjectWithoutVariantAndRunsTheOthersRoutine) {
    FakeFunction& routine = install_entry_fake(choice_routine);
    call(figure_draw, {object(0)});
    expect_listed_image_queued();
    EXPECT_EQ(mem.s32(object(0) + field::x), -12);
    EXPECT_EQ(routine.call_count(), 0u);

    mem.set_u8(object(0) + field::side, 4);
    call(figure_draw, {object(0)});
    ASSERT_EQ(routine.call_count(), 1u);
    EXPECT_EQ(routine.calls()[0].a0, object(0));
    EXPECT_EQ(set_image->call_count(), 1u);
}

TEST_F(SceneSprites, TheChoiceRoutineIsPlayerOnesChoiceOrTheLowBitsWithoutPlayerOne) {
    constexpr uint32_t routines = 0x80390000;
    std::vector<FakeFunction*> stand_ins;
    for (uint32_t n = 0; n < 16; n++) {
        mem.set_u32(choice_routines + 4 * n, routines + 16 * n);
        stand_ins.push_back(&install_fake(routines + 16 * n));
    }
    struct Case {
        uint8_t player_1, choices;
        uint32_t routine;
    };
    const Case cases[] = {{1, 0x1E, 1}, {0, 0x1E, 2}, {1, 0x37, 3}, {0, 0x37, 3}, {0, 0xF4, 0}, {2, 0xF4, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << +c.player_1 << " " << std::hex << +c.choices);
        mem.set_u8(player_1, c.player_1);
        mem.set_u8(player_choices, c.choices);
        size_t before = stand_ins[c.routine]->call_count();
        call(choice_routine, {object(2)});
        ASSERT_EQ(stand_ins[c.routine]->call_count(), before + 1);
        EXPECT_EQ(stand_ins[c.routine]->calls().back().a0, object(2));
    }
}

TEST_F(SceneSprites, TheSlotLoaderAndLookupUseTheSlotsBuffer) {
    call(slot_load, {object(0), 3});
    ASSERT_EQ(dma->call_count(), 1u);
    EXPECT_EQ(dma->calls()[0].a0, kind_rom(kind));
    EXPECT_EQ(dma->calls()[0].a1, 0x8014F740u);
    EXPECT_EQ(dma->calls()[0].a2, 0x700u);

    mem.set_u8(object(0) + field::anim, 9);
    mem.set_u32(0x8014F740 + 4 * 9, mem.u32(scene_char_anim_base + 4 * kind) + 0x1A4);
    EXPECT_EQ(v0(call(slot_frame_list, {object(0), 3})), 0x8014F740u + 0x1A4);
}

TEST_F(SceneSprites, TheSceneWordsClearLeavesTheirNeighbours) {
    for (uint32_t a = 0x800DBC48; a < 0x800DBC58; a += 4) {
        mem.set_u32(a, 0x5A5A5A5A);
    }
    call(scene_words_clear);
    EXPECT_EQ(mem.u32(0x800DBC48), 0x5A5A5A5Au);
    EXPECT_EQ(mem.u32(0x800DBC4C), 0u);
    EXPECT_EQ(mem.u32(0x800DBC50), 0u);
    EXPECT_EQ(mem.u32(0x800DBC54), 0x5A5A5A5Au);
}

} // namespace
} // namespace zbc::test::scenes

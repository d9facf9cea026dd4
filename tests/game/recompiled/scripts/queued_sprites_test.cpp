// The scene sprite routines and the scene scripts' frame step as the frame's
// sprite list sees them: the real image selection and queueing, the entries
// read back with bank, image, place and scale.
#include "sprite_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t pose_draw = 0x800356BC, listed_image_draw = 0x80035574, pair_dialogue = 0x80039004;
constexpr uint32_t kind_image_lists = 0x80088004, kind_pose_lists = 0x80088174, group_banks = 0x800870EC;
constexpr uint32_t image_list = 0x80520000, pose_list = 0x80521000;
constexpr uint32_t slot_buffers = 0x8014E240;

class SceneSpriteList : public SpriteObjectTest {
protected:
    const uint32_t object = sobj::aux_object(5);

    SceneSpriteList() {
        mem.set_u32(kind_image_lists + 4 * 4, image_list);
        GuestTable(rdram(), image_list + 2 * 3).u8(6).u8(41); // sub 3: group 6, image 41
        mem.set_u8(group_banks + 6, 19);
        mem.set_u32(kind_pose_lists + 4 * 4, pose_list);
        GuestTable(rdram(), pose_list + 8 * 3).u32(133).u32((uint32_t)-7);
        set_byte(object, sobj::active, 1);
        set_byte(object, sobj::kind, 4);
        set_byte(object, sobj::sub, 3);
        mem.set_f32(object + sobj::scale_x, 2.5f);
        mem.set_u32(object + sobj::preloaded, 1);
    }
};

TEST_F(SceneSpriteList, ThePoseDrawQueuesTheListedImageAtThePoseUnscaled) {
    call(pose_draw, {object});
    std::vector<QueuedSprite> sprites = queued();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].bank, 19);
    EXPECT_EQ(sprites[0].image, 41);
    EXPECT_EQ(sprites[0].x, 133);
    EXPECT_EQ(sprites[0].y, -7);
    EXPECT_EQ(sprites[0].scale_x, 1.0f);
    EXPECT_EQ(sprites[0].preloaded, 0u);
}

TEST_F(SceneSpriteList, TheListedImageDrawKeepsPlaceAndScale) {
    mem.set_u32(object + sobj::x, 12);
    call(listed_image_draw, {object});
    std::vector<QueuedSprite> sprites = queued();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].bank, 19);
    EXPECT_EQ(sprites[0].x, 12);
    EXPECT_EQ(sprites[0].scale_x, 2.5f);
}

TEST_F(SceneSpriteList, TheFrameStepQueuesTheSlotsImageInTheKindsBank) {
    // Kind 2 of the pair dialogue, idle at step 3, animates from slot 1.
    const uint32_t character = sobj::aux_object(0);
    const uint32_t block = slot_buffers + 0x700;
    set_byte(character, sobj::active, 1);
    set_byte(character, sobj::side, 1);
    set_byte(character, sobj::kind, 2);
    set_byte(character, sobj::sub, 1);
    set_byte(character, sobj::step, 3);
    set_byte(character, sobj::anim, 14);
    set_byte(character, sobj::wanted_anim, 14);
    plant_block_word(rdram(), block, 2, 14, block + 0x200);
    plant_frame_list(rdram(), block + 0x200, {shown(77, 0), shown(78, 0), jump(0xFFFE)});
    mem.set_u32(character + sobj::x, 90);
    call(pair_dialogue, {character});
    call(pair_dialogue, {character});
    std::vector<QueuedSprite> sprites = queued();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].image, 78);
    EXPECT_EQ(sprites[1].image, 77);
    EXPECT_EQ(sprites[0].bank, sobj::character_bank(2, 1));
    EXPECT_EQ(sprites[0].x, 90);
    EXPECT_EQ(sprites[0].scale_y, 1.0f);
    EXPECT_EQ(sprites[0].preloaded, 0u);
}

} // namespace
} // namespace zbc::test

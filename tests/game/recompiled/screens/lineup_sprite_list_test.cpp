// The line-up's characters, cursors and icons as the frame's sprite list
// sees them: the real image selection and queueing, read back.
#include "sprite_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t character_update = 0x80034504, lineup_object_update = 0x8003474C;
constexpr uint32_t screen_phase_byte = 0x801D7B71, char_positions = 0x80087E74, icon_places = 0x80087F38;
constexpr uint32_t slot_buffers = 0x8014E240;

class LineupSpriteList : public SpriteObjectTest {};

TEST_F(LineupSpriteList, ACharacterInPlaceIsQueuedFromItsKindsSlotInItsBank) {
    const uint32_t character = sobj::main_object(1);
    const uint32_t block = slot_buffers + 0x700 * 3;
    set_byte(character, sobj::active, 1);
    set_byte(character, sobj::kind, 3);
    set_byte(character, sobj::sub, 2);
    set_byte(character, sobj::step, 1);
    set_byte(character, sobj::anim, 17);
    set_byte(character, sobj::wanted_anim, 17);
    plant_block_word(rdram(), block, 3, 17, block + 0x300);
    plant_frame_list(rdram(), block + 0x300, {shown(55, 0), shown(56, 0), jump(0xFFFE)});
    GuestTable(rdram(), char_positions + 8 * 2).u32(150).u32(88);
    mem.set_u8(screen_phase_byte, 3);
    call(character_update, {character, 2});
    std::vector<QueuedSprite> sprites = queued();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].bank, sobj::character_bank(3, 2));
    EXPECT_EQ(sprites[0].image, 56);
    EXPECT_EQ(sprites[0].x, 150);
    EXPECT_EQ(sprites[0].y, 88);
    EXPECT_EQ(sprites[0].scale_x, 1.0f);
    EXPECT_EQ(sprites[0].preloaded, 0u);
}

TEST_F(LineupSpriteList, AnIconIsQueuedWithItsOwnImageInTheBankOfItsSub) {
    const uint32_t icon = sobj::aux_object(6);
    set_byte(icon, sobj::active, 1);
    set_byte(icon, sobj::kind, 4);
    set_byte(icon, sobj::sub, 2);
    set_byte(icon, sobj::wanted_anim, 37);
    mem.set_u8(sobj::kind_banks + 2, 23);
    GuestTable(rdram(), icon_places + 8 * 4).u32(64).u32(200);
    mem.set_u8(screen_phase_byte, 3);
    call(lineup_object_update, {icon});
    std::vector<QueuedSprite> sprites = queued();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].bank, 23);
    EXPECT_EQ(sprites[0].image, 37);
    EXPECT_EQ(sprites[0].x, 64);
    EXPECT_EQ(sprites[0].y, 200);
    EXPECT_EQ(sprites[0].scale_y, 1.0f);
}

} // namespace
} // namespace zbc::test

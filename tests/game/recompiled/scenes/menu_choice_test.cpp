// The menu's chosen row is one signed halfword that the menu scene writes and
// the menu sprites read: a frame of the real menu moves the choice, and the
// real sprite routines it runs follow it in the same frame.
#include "match/match_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t menu_scene_at = 0x8000C758;
constexpr uint32_t choice_at = 0x801D7B76, phase_at = 0x801D7B71, menu_screen_at = 0x801D7B70;
constexpr uint32_t choice_object(uint32_t k) { return 0x801D8590 + 52 * k; }
constexpr uint32_t choice_scale(uint32_t k) { return choice_object(k) + 0x0C + 0x10; }
constexpr uint16_t pad_left = 0x0200, pad_right = 0x0100;

class MenuChoice : public GameTest {
protected:
    MenuChoice() {
        install_entry_fake(0x80008CDC).returns(0); // scene_leave_step
        for (uint32_t quiet : {0x8000637Cu, 0x80017D38u, 0x80051D6Cu, 0x800533F0u, 0x80053234u, 0x80051C7Cu,
                               0x8004EC44u}) {
            install_entry_fake(quiet);
        }
        mem.set_u8(0x801D25A0, 1);    // player 1 plays: the menu reads port 0
        mem.set_u8(0x801D2087, 0x3);  // both pads connected
        mem.set_u32(0x800D2FE4, 0x80400000);
        mem.set_u8(menu_screen_at, 11);
        // Item sizes: kind 2 and 3 grow by 0.25 up to 1.5, shrink by 0.25 down to 0.75.
        const double doubles[] = {1.5, 0.25, 1.5, 0.25, 0.75, 0.25};
        for (uint32_t i = 0; i < 6; i++) {
            uint64_t bits;
            std::memcpy(&bits, &doubles[i], sizeof(bits));
            mem.set_u64(0x800ADB38 + 8 * i, bits);
        }
    }
    void item(uint32_t k, uint8_t kind) {
        mem.set_u8(choice_object(k), 1);
        mem.set_u8(choice_object(k) + 6, kind);
        mem.set_f32(choice_scale(k), 1.0f);
        mem.set_f32(choice_scale(k) + 4, 1.0f);
    }
    void frame(uint16_t pressed) {
        mem.set_u16(0x800CCC38, pressed);
        call(menu_scene_at);
        mem.set_u16(0x800CCC38, 0);
    }
};

TEST_F(MenuChoice, TheCountPageItemsFollowTheChoiceTheMenuWrites) {
    for (uint32_t k = 0; k < 4; k++) {
        item(k, (uint8_t)k);
    }
    mem.set_u8(phase_at, 2);
    mem.set_u16(choice_at, 0);
    frame(pad_right);
    EXPECT_EQ(mem.s16(choice_at), 1);
    EXPECT_EQ(mem.u8(choice_at), 0) << "the high byte of the halfword";
    EXPECT_EQ(mem.f32(choice_scale(3)), 1.25f) << "item 1 is chosen";
    EXPECT_EQ(mem.f32(choice_scale(2)), 0.75f);
    frame(pad_left);
    EXPECT_EQ(mem.s16(choice_at), 0);
    EXPECT_EQ(mem.f32(choice_scale(3)), 1.0f);
    EXPECT_EQ(mem.f32(choice_scale(2)), 1.0f) << "item 0 is chosen again";
}

TEST_F(MenuChoice, TheCursorHandGoesToTheRowTheMenuChose) {
    for (uint32_t row = 0; row < 4; row++) {
        mem.set_u32(0x80089234 + 8 * row, 100 + 20 * row);
        mem.set_u32(0x80089238 + 8 * row, 50 + 30 * row);
    }
    item(2, 2);
    mem.set_u8(choice_object(2) + 5, 1);
    mem.set_u8(phase_at, 5);
    mem.set_u16(choice_at, 0);
    mem.set_u16(0x801D7BC0, 0); // no bob this frame
    frame(pad_left);            // from the left column to the right one: row 2
    EXPECT_EQ(mem.s16(choice_at), 2);
    EXPECT_EQ(mem.s32(choice_object(2) + 0x0C + 0x08), 140 - 48);
    EXPECT_EQ(mem.s32(choice_object(2) + 0x0C + 0x0C), 110 + 32);
}

} // namespace
} // namespace zbc::test

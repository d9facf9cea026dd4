// The main menu's first page on the synthetic cartridge, through the game's
// own screen routine: its pictures stand where the cartridge puts them,
// clear of the labels, and the cursor hand points at the first choice.
#include <gtest/gtest.h>

#include <string>

#include "cartridge_screens.h"

namespace zbc::test {
namespace {

constexpr uint8_t main_menu_screen = 11;
constexpr uint32_t menu_screen_id = 0x801D7B70;
constexpr uint32_t sprite_objects = 0x801D8590, object_size = 52;

class CartridgeMainMenu : public CartridgeScreens {
protected:
    int32_t x(uint32_t object) { return (int32_t)u32(sprite_objects + object_size * object + 0x0C + 0x08); }
    int32_t y(uint32_t object) { return (int32_t)u32(sprite_objects + object_size * object + 0x0C + 0x0C); }
};

// The two pictures (64 pixels square, placed by their centres) stand below
// the four items' labels, whose lower line ends at y 172, so that no
// picture covers a label; the hand points at the first choice from above
// its label.
TEST_F(CartridgeMainMenu, ThePicturesStandBelowTheLabelsAndTheHandAtTheFirstChoice) {
    constexpr int32_t labels_bottom = 172, picture_half = 32;
    play_screens(90, [&] { select_screen(main_menu_screen); }, {});
    EXPECT_EQ(u8(menu_screen_id), main_menu_screen);
    EXPECT_EQ(x(0), 80);
    EXPECT_EQ(y(0), 206);
    EXPECT_EQ(x(1), 240);
    EXPECT_EQ(y(1), 206);
    for (uint32_t picture = 0; picture < 2; picture++) {
        EXPECT_GE(y(picture) - picture_half, labels_bottom) << "picture " << picture;
    }
    EXPECT_EQ(x(2), 110 - 48);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

} // namespace
} // namespace zbc::test

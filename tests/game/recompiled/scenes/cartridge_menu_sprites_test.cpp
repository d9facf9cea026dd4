// The main menu's first page on the synthetic cartridge, through the game's
// own screen routine: its pictures stand where the cartridge puts them and
// the cursor hand points at the first choice.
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

TEST_F(CartridgeMainMenu, ThePlayerCountPagesPicturesAndHandStandInPlace) {
    play_screens(90, [&] { select_screen(main_menu_screen); }, {});
    // The player-count page: its two pictures, and the hand 48 pixels left
    // of the first choice.
    EXPECT_EQ(u8(menu_screen_id), main_menu_screen);
    EXPECT_EQ(x(0), 110);
    EXPECT_EQ(y(0), 90);
    EXPECT_EQ(x(1), 110);
    EXPECT_EQ(y(1), 140);
    EXPECT_EQ(x(2), 110 - 48);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

} // namespace
} // namespace zbc::test

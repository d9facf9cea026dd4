// The dropping result screen on the synthetic cartridge, through the game's
// own screen routine: its eight hanging pictures are read from the
// cartridge and hang across the screen at the cartridge's places, each
// showing its own picture. Nothing may warn.
#include <gtest/gtest.h>

#include <string>

#include "cartridge_screens.h"
#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint8_t dropping_result_screen = 14;
constexpr uint32_t swing_records = 0x801D2120, swing_record_size = 144;
constexpr uint32_t pictures_ram = 0x80128A40, picture_size = 1168;

class ResultPictures : public CartridgeScreens {
protected:
    ResultPictures() { set_u32(result_player, player_1); }
};

TEST_F(ResultPictures, EightPicturesHangAcrossTheScreen) {
    play_screens(10, [&] { select_screen(dropping_result_screen); }, {});
    for (uint32_t i = 0; i < 8; i++) {
        const uint32_t record = swing_records + swing_record_size * i;
        EXPECT_EQ(u16(record + 0x28), 4 * (72 + 24 * i)) << "picture " << i;
        EXPECT_EQ(u32(record + 0x34), pictures_ram + picture_size * (7 - i)) << "picture " << i;
        EXPECT_EQ(u32(record + 0x4C), pictures_ram + picture_size * (7 - i) + 0x480) << "picture " << i;
    }
    // Each picture's bands have their own width: picture k changes colour
    // after 4 + 2k bytes.
    for (uint32_t k = 0; k < 8; k++) {
        const uint32_t at = pictures_ram + picture_size * k;
        EXPECT_EQ(u8(at), 0x11) << "picture " << k;
        EXPECT_EQ(u8(at + 3 + 2 * k), 0x11) << "picture " << k;
        EXPECT_EQ(u8(at + 4 + 2 * k), 0x22) << "picture " << k;
    }
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

} // namespace
} // namespace zbc::test

// The dropping result screen on the synthetic cartridge, through the game's
// own screen routine: its eight hanging pictures are read from the
// cartridge and hang across the screen at the cartridge's places, each
// showing its own picture. Nothing may warn.
#include <gtest/gtest.h>

#include <string>

#include "cartridge_boot.h"
#include "match_fixture.h"
#include "oslayer/message_queues.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint8_t dropping_result_screen = 14;
constexpr uint32_t swing_records = 0x801D2120, swing_record_size = 144;
constexpr uint32_t pictures_ram = 0x80128A40, picture_size = 1168;

class ResultPictures : public GameOsTest {
protected:
    std::string warnings;

    uint8_t u8(uint32_t a) { return recomp::guest_read_u8(rdram(), a); }
    uint16_t u16(uint32_t a) { return recomp::guest_read_u16(rdram(), a); }
    uint32_t u32(uint32_t a) { return recomp::guest_read_u32(rdram(), a); }

    ResultPictures() {
        load_cartridge(rdram(), cartridge::build_cartridge());
        call(game_state_init);
        recomp::guest_write_u32(rdram(), result_player, player_1);
    }

    void run(int frames) {
        testing::internal::CaptureStderr();
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), 0x800E4800, 0x800E7758, 1);
            recomp::guest_write_u8(rdram(), screen_id, dropping_result_screen);
            recomp::guest_write_u8(rdram(), screen_phase, 0);
            for (int frame = 0; frame < frames; frame++) {
                recomp::guest_write_u32(rdram(), dl_head, display_list);
                recomp::guest_write_u16(rdram(), frame_count, (uint16_t)(frame + 1));
                call(screen_draw);
            }
        });
        warnings = testing::internal::GetCapturedStderr();
    }
};

TEST_F(ResultPictures, EightPicturesHangAcrossTheScreen) {
    run(10);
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

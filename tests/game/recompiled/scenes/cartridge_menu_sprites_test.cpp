// The main menu's first page on the synthetic cartridge, through the game's
// own screen routine: its pictures stand where the cartridge puts them and
// the cursor hand points at the first choice.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cartridge_boot.h"
#include "game_fixture.h"
#include "oslayer/message_queues.h"

namespace zbc::test {
namespace {

constexpr uint32_t screen_draw_routine = 0x8000705C, main_menu_screen = 11;
constexpr uint32_t menu_screen_id = 0x801D7B70, menu_screen_phase = 0x801D7B71, menu_frame_count = 0x801D7BC0;
constexpr uint32_t menu_dl_head = 0x800D2FE4, menu_list = 0x80400000;
constexpr uint32_t sprite_objects = 0x801D8590, object_size = 52;

class CartridgeMainMenu : public GameOsTest {
protected:
    uint32_t u32(uint32_t a) { return recomp::guest_read_u32(rdram(), a); }
    int32_t x(uint32_t object) { return (int32_t)u32(sprite_objects + object_size * object + 0x0C + 0x08); }
    int32_t y(uint32_t object) { return (int32_t)u32(sprite_objects + object_size * object + 0x0C + 0x0C); }

    CartridgeMainMenu() {
        load_cartridge(rdram(), cartridge::build_cartridge());
        call(0x8000B87C); // game_state_init
    }

    // Frames of the main menu from its start, no button pressed; `check`
    // runs after frame `at`.
    std::string run(int frames, int at, const std::function<void()>& check) {
        testing::internal::CaptureStderr();
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), 0x800E4800, 0x800E7758, 1);
            recomp::guest_write_u8(rdram(), menu_screen_id, main_menu_screen);
            recomp::guest_write_u8(rdram(), menu_screen_phase, 0);
            for (int frame = 0; frame < frames; frame++) {
                recomp::guest_write_u32(rdram(), menu_dl_head, menu_list);
                recomp::guest_write_u16(rdram(), menu_frame_count, (uint16_t)(frame + 1));
                call(screen_draw_routine);
                if (frame == at) {
                    check();
                }
            }
        });
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(CartridgeMainMenu, ThePlayerCountPagesPicturesAndHandStandInPlace) {
    int32_t count_page[3][2] = {};
    const std::string warnings = run(120, 89, [&] {
        for (uint32_t k = 0; k < 3; k++) {
            count_page[k][0] = x(k);
            count_page[k][1] = y(k);
        }
    });
    // The player-count page: its two pictures, and the hand 48 pixels left
    // of the first choice.
    EXPECT_EQ(count_page[0][0], 110);
    EXPECT_EQ(count_page[0][1], 90);
    EXPECT_EQ(count_page[1][0], 110);
    EXPECT_EQ(count_page[1][1], 140);
    EXPECT_EQ(count_page[2][0], 110 - 48);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

} // namespace
} // namespace zbc::test

// The match-family screens run on the synthetic cartridge in the game's real
// OS layer, frame by frame as the draw task runs them, with every routine
// the game's own; what the frames print is kept, so that a test can fail on
// any warning.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "cartridge_boot.h"
#include "game_fixture.h"
#include "oslayer/message_queues.h"

namespace zbc::test {

class CartridgeScreens : public GameOsTest {
protected:
    // What the frames printed.
    std::string warnings;
    // The routine each frame draws with: `screen_draw`, or another screen's
    // routine that a test runs alone.
    uint32_t frame_routine = 0x8000705C;

    // The cartridge in guest memory and the game state as the boot leaves it.
    CartridgeScreens() {
        load_cartridge(rdram(), cartridge::build_cartridge());
        call(0x8000B87C); // game_state_init
    }

    // Runs `start` once and then up to `limit` frames: `before` may stop
    // the run by returning false; each frame starts a display list, counts
    // the frame and draws the current screen (`frame_routine`); `after`
    // looks at the result.
    void play_screens(int limit, const std::function<void()>& start, const std::function<bool(int)>& before,
                      const std::function<void(int)>& after = {}) {
        in_game([&] {
            start();
            for (int frame = 0; frame < limit && (!before || before(frame)); frame++) {
                set_u32(0x800D2FE4, 0x80400000); // the display list
                set_u32(0x801D4470, 0);          // object sprites of the frame
                set_u16(0x801D7BC0, (uint16_t)(frame + 1));
                call(frame_routine);
                if (after) {
                    after(frame);
                }
            }
        });
    }

    // Runs `body` on a guest thread as the game runs its routines, keeping
    // what it printed.
    void in_game(const std::function<void()>& body) {
        testing::internal::CaptureStderr();
        os.run_guest_program([&] {
            // The cartridge reads' message queue, as the boot makes it.
            oslayer::osCreateMesgQueue(rdram(), 0x800E4800, 0x800E7758, 1);
            body();
        });
        warnings = testing::internal::GetCapturedStderr();
    }

    // Player 1 alone against the computer, with the character and the match
    // rule given, each player reading its own pad: as the game set-up leaves
    // them before the story scenes.
    void one_player_against_the_computer(uint8_t character, uint8_t rule) {
        constexpr uint32_t player_1 = 0x801D25A0, player_2 = 0x801D79F0;
        set_u8(0x801D7B8B, (uint8_t)(character << 4 | 1)); // the players' characters
        set_u8(0x801D7B85, rule);
        set_u8(player_1 + 0x00, 1);    // joined
        set_u8(player_2 + 0x05, 0x81); // computer
        set_u8(0x801D2074, 1);         // a game is on
        for (uint32_t i = 0; i < 2; i++) {
            const uint32_t player = i == 0 ? player_1 : player_2;
            set_u32(player + 0xB4, 0x800CD4B0 + 6 * i); // buttons pressed
            set_u32(player + 0xB8, 0x800D2FB0 + 6 * i); // buttons held
        }
    }

    // Starts a match-family screen at its first phase.
    void select_screen(uint8_t screen) {
        set_u8(0x801D7B70, screen);
        set_u8(0x801D7B71, 0);
    }
};

} // namespace zbc::test

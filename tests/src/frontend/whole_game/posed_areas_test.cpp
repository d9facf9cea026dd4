// A posed area's shot against the pictures its frames give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "whole_game/posed_areas.h"
#include "whole_game/test_pictures.h"

namespace zbc::test::whole_game {
namespace {

// A posed area's shot must show the picture its frame gives: one equal to
// that picture passes; the same shot at a frame that gives another picture,
// and a shot one pixel 3 levels off each picture, fail, and say which.
TEST(WholeGameFixture, APosedAreaShowsThePictureOfItsFrame) {
    std::vector<Screenshot> pictures;
    for (uint8_t k = 0; k < 3; k++) {
        Screenshot picture{8, 8, std::vector<uint8_t>(8 * 8 * 3, 0x40)};
        paint(picture, k, 2 * k, 0xC0C0C0);
        pictures.push_back(picture);
    }
    // Near each picture: the pixel that tells the pictures apart is right,
    // and another is 3 levels off.
    std::vector<Screenshot> near_misses;
    for (const Screenshot& picture : pictures) {
        Screenshot near_miss = picture;
        paint(near_miss, 7, 7, 0x434040);
        near_misses.push_back(near_miss);
    }
    struct Case {
        const Screenshot& shot;
        size_t expected;
        std::string says;
    };
    for (const Case& shot : {Case{pictures[1], 1, ""}, Case{pictures[1], 2, "it shows picture 2, not picture 3"},
                             Case{near_misses[0], 0, "none of its pictures"}, Case{near_misses[1], 1, "none of its pictures"},
                             Case{near_misses[2], 2, "none of its pictures"}, Case{pictures[0], 3, "of only 3"}}) {
        const std::string difference = posed_difference(shot.shot, pictures, shot.expected);
        if (shot.says.empty()) {
            EXPECT_EQ(difference, "") << "picture " << shot.expected + 1;
        } else {
            EXPECT_NE(difference.find(shot.says), std::string::npos)
                << "picture " << shot.expected + 1 << ": " << difference;
        }
    }
}

// The menus' bob over its 32 frames, as the game's routine gives it.
TEST(WholeGameFixture, TheMenusBobRunsThroughSevenHeightsIn32Frames) {
    const std::vector<int> bob = {0, 0, 1,  1,  2,  2,  3,  3,  3,  3,  2,  2,  1,  1,  0, 0,
                                  0, 0, -1, -1, -2, -2, -3, -3, -3, -3, -2, -2, -1, -1, 0, 0};
    for (uint16_t frame : {uint16_t(0), uint16_t(32 * 100), uint16_t(65536 - 32)}) {
        std::vector<int> offsets;
        for (uint16_t k = 0; k < 32; k++) {
            offsets.push_back(menu_bob_offset(uint16_t(frame + k)));
        }
        EXPECT_EQ(offsets, bob) << "from frame " << frame;
    }
}

} // namespace
} // namespace zbc::test::whole_game

// A posed area's shot against the pictures its frames give.
#include <gtest/gtest.h>

#include <optional>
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

// The cursor hand's pictures, one a height: a bright pixel in a row of its
// own.
std::vector<Screenshot> hand_pictures() {
    std::vector<Screenshot> pictures;
    for (uint8_t k = 0; k < cursor_hand.pictures; k++) {
        Screenshot picture{8, 8, std::vector<uint8_t>(8 * 8 * 3, 0x40)};
        paint(picture, 1, k, 0xC0C0C0);
        pictures.push_back(picture);
    }
    return pictures;
}

// Of the frames a shot may show, the first whose height the hand shows
// explains it; a hand at a height none of them gives (drawn a frame early)
// fails.
TEST(WholeGameFixture, APosedShotIsExplainedOnlyByAFrameItMayShowWhoseHeightItHas) {
    const std::vector<Screenshot> pictures = hand_pictures();
    // The hand at heights -3 .. 3 shows pictures 1 .. 7.
    struct Case {
        int height;
        std::vector<uint16_t> frames;
        std::optional<uint16_t> shown;
    };
    for (const Case& shot : {Case{0, {2, 1, 0}, 1}, Case{1, {2, 1, 0}, 2}, Case{1, {1, 0, 65535}, std::nullopt},
                             Case{3, {9, 8, 7}, 9}, Case{2, {9, 8, 7}, std::nullopt},
                             Case{-3, {25, 24, 23, 22}, 25}, Case{-2, {25, 24, 23, 22}, std::nullopt}}) {
        const PosedShot posed{pictures[size_t(shot.height + 3)], shot.frames};
        EXPECT_EQ(posed_frame_shown(cursor_hand, pictures, posed), shot.shown)
            << "height " << shot.height << " at frame " << shot.frames.front();
    }
}

// Over a cycle of the bob, a shot at each frame that may show it or the
// frame before: where the hand shows the frame before's height at every
// frame at which the height changed, six or more, it is drawn a frame late
// and fails, though an older frame explains every shot; a window that shows
// the frame before at all but one passes (a loaded machine's window lags its
// hand-over so), as do five changes all late (too few to tell). Where the
// window may show no older frame, a hand drawn late fails in each shot at a
// change.
TEST(WholeGameFixture, AHandDrawnAFrameBehindItsBobFails) {
    const std::vector<Screenshot> pictures = hand_pictures();
    struct Case {
        std::string name;
        // The frames shot, from the bob's first; the bob changes its height
        // at 12 of its 32 frames, 11 of its first 29.
        uint16_t frames;
        // The shots at a change that show the frame before's height, the
        // first ones shot.
        size_t late;
        bool older_frame_shown;
        size_t changed, older;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"every shot at its own frame's height", 32, 0, true, 12, 0, ""},
        {"every shot at the frame before's height", 32, 12, true, 12, 12, "12 of the 12 shots"},
        {"all but one change at the frame before's height", 32, 11, true, 12, 11, ""},
        {"the first eleven changes, all at the frame before's height", 29, 11, true, 11, 11, "11 of the 11 shots"},
        {"six changes, all at the frame before's height", 15, 6, true, 6, 6, "6 of the 6 shots"},
        {"five changes, all at the frame before's height", 14, 5, true, 5, 5, ""},
        {"late where the window shows no older frame", 32, 12, false, 12, 0,
         "in shot 3 (frame 1026): it shows picture 4"},
    };
    for (const Case& c : cases) {
        std::vector<PosedShot> shots;
        size_t changed = 0;
        for (uint16_t frame = 1024; frame < 1024 + c.frames; frame++) {
            const bool late = posed_changed_at(cursor_hand, frame) && changed++ < c.late;
            const size_t picture = cursor_hand.picture_at(late ? uint16_t(frame - 1) : frame);
            shots.push_back({pictures[picture], c.older_frame_shown ? std::vector<uint16_t>{frame, uint16_t(frame - 1)}
                                                                    : std::vector<uint16_t>{frame}});
        }
        const PosedVerdict verdict = judge_posed_shots(cursor_hand, pictures, shots);
        EXPECT_EQ(verdict.changed, c.changed) << c.name;
        EXPECT_EQ(verdict.older, c.older) << c.name;
        std::string faults;
        for (const std::string& fault : verdict.faults) {
            faults += fault + "\n";
        }
        if (c.says.empty()) {
            EXPECT_EQ(faults, "") << c.name;
        } else {
            EXPECT_NE(faults.find(c.says), std::string::npos) << c.name << ": " << faults;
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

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

// Over a cycle of the bob, a shot at every frame, the window showing it or
// the frame after it handed last: the rest of each shot shows the window's
// frame alone (pins it), or looks the same at every frame the window may
// show (a still rest). Where the rest pins its frame, a hand drawn a frame
// late at any change fails in that shot, however the window lags; a healthy
// hand passes though the window shows an older frame than the one handed
// last in every shot. A still rest where the window may show two frames
// cannot tell, nor can too few changes; the line says so.
TEST(WholeGameFixture, AHandIsJudgedAtTheFrameTheRestOfItsShotShows) {
    const std::vector<Screenshot> pictures = hand_pictures();
    enum class Rest { pins, still };
    enum class Drawn { on_time, late, early };
    struct Case {
        std::string name;
        // The frames shot, from the bob's first; the bob changes its height
        // at 12 of its 32 frames, 5 of its first 14.
        uint16_t frames;
        // The window shows the frame before the one handed last.
        bool window_behind;
        // The window may show one frame (the one handed last), or two.
        bool one_frame;
        Rest rest;
        Drawn drawn;
        // Of the changes (counted from 0), those drawn off their frame.
        bool (*off)(size_t change);
        std::string says;
        bool told;
    };
    const auto every = [](size_t) { return true; };
    const auto all_but_the_first = [](size_t change) { return change != 0; };
    const auto every_other = [](size_t change) { return change % 2 == 1; };
    const auto none = [](size_t) { return false; };
    const std::vector<Case> cases = {
        {"on time, the window at the frame handed last", 32, false, false, Rest::pins, Drawn::on_time, none, "", true},
        {"on time, the window a frame behind the one handed last in every shot", 32, true, false, Rest::pins,
         Drawn::on_time, none, "", true},
        {"late at 11 of the 12 changes", 32, false, false, Rest::pins, Drawn::late, all_but_the_first,
         "in shot 5 (the window showing frame 1028 or 1027, the rest of the shot frame 1028): it shows picture 5, "
         "not picture 6",
         true},
        {"late at every other change", 32, false, false, Rest::pins, Drawn::late, every_other,
         "in shot 5 (the window showing frame 1028 or 1027", true},
        {"late at every change, the window a frame behind", 32, true, false, Rest::pins, Drawn::late, every,
         "in shot 3 (the window showing frame 1027 or 1026, the rest of the shot frame 1026): it shows picture 4, "
         "not picture 5",
         true},
        {"early at every other change", 32, false, false, Rest::pins, Drawn::early, every_other,
         "in shot 4 (the window showing frame 1027 or 1026", true},
        {"late at every change, a still rest, the window at one frame", 32, false, true, Rest::still, Drawn::late,
         every, "in shot 3 (the window showing frame 1026, the rest", true},
        {"on time, a still rest, the window at one of two frames", 32, false, false, Rest::still, Drawn::on_time, none,
         "0 shots whose rest pins a frame at which its picture changed, 0 one after which it changes (of 32 "
         "shots, 12 handed as it changed): too few to tell a picture drawn a frame late or early, 6 of each "
         "needed; in 32 shots the rest matched every one of several frames the window may show",
         false},
        {"late at every change, a still rest, the window at one of two frames", 32, false, false, Rest::still,
         Drawn::late, every, "too few to tell a picture drawn a frame late or early, 6 of each needed", false},
        {"on time, five changes", 14, false, false, Rest::pins, Drawn::on_time, none,
         "5 shots whose rest pins a frame at which its picture changed, 6 one after which it changes (of 14 shots, "
         "5 handed as it changed): too few",
         false},
    };
    for (const Case& c : cases) {
        std::vector<PosedShot> shots;
        size_t changes = 0;
        for (uint16_t shown = 1024; shown < 1024 + c.frames; shown++) {
            const uint16_t handed_last = c.window_behind ? uint16_t(shown + 1) : shown;
            const bool change = c.drawn == Drawn::early ? posed_changes_after(cursor_hand, shown)
                                                        : posed_changed_at(cursor_hand, shown);
            const bool off = change && c.off(changes++);
            const uint16_t drawn_at = !off                      ? shown
                                      : c.drawn == Drawn::late ? uint16_t(shown - 1)
                                                               : uint16_t(shown + 1);
            const std::vector<uint16_t> frames =
                c.one_frame ? std::vector<uint16_t>{handed_last}
                            : std::vector<uint16_t>{handed_last, uint16_t(handed_last - 1)};
            shots.push_back({pictures[cursor_hand.picture_at(drawn_at)], frames,
                             c.rest == Rest::pins ? std::vector<uint16_t>{shown} : frames});
        }
        const PosedVerdict verdict = judge_posed_shots(cursor_hand, pictures, shots);
        std::string said = verdict.line + "\n";
        for (const std::string& fault : verdict.faults) {
            said += fault + "\n";
        }
        EXPECT_EQ(verdict.told, c.told) << c.name << ": " << said;
        if (c.says.empty()) {
            EXPECT_TRUE(verdict.faults.empty()) << c.name << ": " << said;
        } else {
            EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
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

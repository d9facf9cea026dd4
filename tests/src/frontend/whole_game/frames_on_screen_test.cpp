// The frames the probe's record says the window may show.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame_probe_record.h"
#include "whole_game/frames_on_screen.h"

namespace zbc::test::whole_game {
namespace {

// The probe's record names the frames the window may show: those of the
// pictures from the one handed last back to the one the swap-chain image it
// was handed in held before (the window system gave that image back only
// once its picture had gone to the window), or back to the first picture
// while no image has come back. None is named while a picture is being
// handed over, or where one of those pictures is not placed, made between
// two frames or no longer kept.
TEST(WholeGameFixture, TheFramesTheWindowMayShowAreThoseOfThePicturesItMayStillHoldBack) {
    using frame_probe::interpolated, frame_probe::known;
    struct Handed {
        uint32_t frame, image;
    };
    struct Case {
        std::string name;
        std::vector<Handed> pictures;
        std::vector<uint16_t> frames;
        uint32_t sequence = 8;
        std::optional<uint32_t> handing = std::nullopt;
    };
    const std::vector<Handed> six = {{known | 1230, 0}, {known | 1231, 1}, {known | 1232, 2},
                                     {known | 1233, 0}, {known | 1234, 1}, {known | 1235, 2}};
    std::vector<Handed> nine_in_one_image;
    for (uint32_t k = 0; k < 9; k++) {
        nine_in_one_image.push_back({known | (1240 + k), 9});
    }
    const std::vector<Case> cases = {
        {"three images in turn", six, {1235, 1234, 1233, 1232}},
        {"two images in turn", {{known | 1230, 0}, {known | 1231, 1}, {known | 1232, 0}, {known | 1233, 1}}, {1233, 1232, 1231}},
        {"no image back yet", {{known | 1233, 0}, {known | 1234, 1}}, {1234, 1233}},
        {"a frame handed again", {{known | 1233, 0}, {known | 1234, 1}, {known | 1234, 2}, {known | 1234, 0}}, {1234, 1233}},
        {"the notice's frame 0", {{known, 0}, {known, 1}, {known, 2}, {known, 0}}, {0}},
        {"an unplaced picture still held", {{known | 1233, 0}, {0, 1}, {known | 1235, 2}, {known | 1235, 0}, {known | 1236, 1}}, {}},
        {"an unplaced picture gone",
         {{known | 1233, 0}, {0, 1}, {known | 1235, 2}, {known | 1235, 0}, {known | 1236, 1}, {known | 1237, 2}},
         {1237, 1236, 1235}},
        {"a picture between two frames held", {{known | 1233, 0}, {known | interpolated | 1233, 1}, {known | 1234, 2}}, {}},
        {"more pictures held than kept", nine_in_one_image, {}},
        {"no picture yet", {}, {}},
        {"the record being written", six, {}, 9},
        {"a picture being handed", six, {}, 8, known | 1236},
    };
    for (const Case& c : cases) {
        frame_probe::Record record{};
        for (const Handed& picture : c.pictures) {
            frame_probe::record_handed(record, picture.frame, picture.image);
        }
        record.sequence = c.sequence;
        record.handing = c.handing.value_or(c.pictures.empty() ? 0 : c.pictures.back().frame);
        const FrameOnScreen::Reading reading = FrameOnScreen::judged(record);
        EXPECT_EQ(reading.frames, c.frames) << c.name;
        EXPECT_EQ(reading.unknown.empty(), !c.frames.empty()) << c.name << ": " << reading.unknown;
        EXPECT_EQ(record.pictures, c.pictures.size()) << c.name;
    }
}

// A moment's window is in step with the memory while the picture handed
// last lags it by up to the renderer's queues at every stop, and while no
// more than half of its region shots needed an older picture.
TEST(WholeGameFixture, TheWindowKeepsInStepWithTheMemory) {
    struct Case {
        std::string name;
        std::vector<uint16_t> lags;
        size_t older, taken;
        std::string says;
    };
    const uint16_t bound = largest_lag;
    const std::vector<Case> cases = {
        {"no stop", {}, 0, 0, ""},
        {"lags within the queues", {2, 3, 4, 3}, 0, 4, ""},
        {"a lag as deep as the queues", {3, bound, 2}, 0, 4, ""},
        {"a lag one past the queues", {3, uint16_t(bound + 1), 2}, 0, 4, "behind the memory"},
        {"a window 200 frames behind", {200}, 0, 4, "behind the memory"},
        {"half the shots needed an older picture", {3}, 2, 4, ""},
        {"most shots needed an older picture", {3}, 3, 4, "an older picture"},
        {"the one shot needed an older picture", {3}, 1, 1, "an older picture"},
    };
    for (const Case& c : cases) {
        const std::string out_of_step = window_out_of_step(c.lags, c.older, c.taken);
        if (c.says.empty()) {
            EXPECT_EQ(out_of_step, "") << c.name;
        } else {
            EXPECT_NE(out_of_step.find(c.says), std::string::npos) << c.name << ": " << out_of_step;
        }
    }
}

} // namespace
} // namespace zbc::test::whole_game

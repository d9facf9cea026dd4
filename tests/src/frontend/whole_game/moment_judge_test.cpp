// A moment's judge fed shots of its own: how far the window was behind the
// memory at each stop, the shots only an older picture explains and those
// dropped, and the verdict they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "whole_game/moment_judge.h"
#include "whole_game/test_pictures.h"

namespace zbc::test::whole_game {
namespace {

// A shot of 32x24 pixels, a game pixel of 10x10 a shot's pixel, taken with
// the memory at `memory_frame` and the window showing one of `window_frames`
// (none: the probe could not tell); `flickered` shots differ from the
// fixture at the pixel the flicker covers.
struct Stop {
    uint16_t memory_frame;
    std::vector<uint16_t> window_frames;
    bool flickered = false;
};

// The looks at frames 1000 to 1060: a flicker covers the shot's pixel (5, 5)
// at the frames that end in 0, and the rest of the picture lacks its phase
// (the game was not at rest) at the frames that end in 5. A shot of a frame
// is judged by the looks around it, so a shot that may show 1012 or 1011
// finds the flicker in the older frame alone, and one that may show 1017
// or 1016 finds the older frame without the phase.
void look_at_the_frames(MomentJudge& judge) {
    for (uint16_t frame = 1000; frame <= 1060; frame++) {
        FrameHistory::Look seen;
        seen.frame = frame;
        if (frame % 10 == 0) {
            seen.areas = {{"the flicker", 50, 50, 60, 60}};
        }
        seen.shows = {frame % 10 != 5};
        judge.record(seen);
    }
}

std::string faults_of(const std::vector<Stop>& stops) {
    const Screenshot fixture{32, 24, std::vector<uint8_t>(32 * 24 * 3, 0x40)};
    Screenshot flickered = fixture;
    paint(flickered, 5, 5, 0xF0F0F0);
    // Shot every frame; the random areas come from the looks.
    MomentJudge judge({.name = "judged_moment", .random = [](const GuestMemoryReader&) {
                           return std::vector<IgnoredArea>{};
                       }, .spread = 8},
                      1000, fixture);
    look_at_the_frames(judge);
    for (const Stop& stop : stops) {
        const FrameOnScreen::Reading on_screen =
            stop.window_frames.empty() ? FrameOnScreen::Reading{{}, "the picture's frame is not known"}
                                       : FrameOnScreen::Reading{stop.window_frames, ""};
        judge.judge_shot(stop.flickered ? flickered : fixture, stop.memory_frame, on_screen, {0});
    }
    std::string faults;
    for (const std::string& fault : judge.window_faults()) {
        faults += fault + "\n";
    }
    return faults;
}

// The window keeps step while the picture handed last lags the memory by no
// more than the renderer's queues hold, no more than half the shots need an
// older picture than that one, and no region drops more shots than it
// takes; a moment none of whose stops named the picture's frame says the
// window may be further behind than the probe follows.
TEST(WholeGameFixture, AMomentsShotsSayWhetherTheWindowKeptStepWithTheMemory) {
    struct Case {
        std::string name;
        std::vector<Stop> stops;
        std::string says;
    };
    const Stop in_step_1{1004, {1002}}, in_step_2{1044, {1042}};
    const Stop older_1{1014, {1012, 1011}, true}, older_2{1034, {1032, 1031}, true};
    const Stop dropped_1{1019, {1017, 1016}, true}, dropped_2{1039, {1037, 1036}, true};
    const std::vector<Case> cases = {
        {"in step", {in_step_1, in_step_2}, ""},
        {"a picture as far behind as the queues hold", {in_step_1, {1015, {1002}}}, ""},
        {"a picture one frame further behind", {in_step_1, {1016, {1002}}},
         "14 frames behind the memory at a stop, more than the 13"},
        {"half the shots need an older picture", {older_1, in_step_2}, ""},
        {"most shots need an older picture", {older_1, older_2, in_step_2},
         "2 of the 3 shots of a region were explained only by an older picture"},
        {"as many shots dropped as taken", {dropped_1, in_step_2}, ""},
        {"more shots dropped than taken", {dropped_1, dropped_2, in_step_2},
         "the rest of the picture dropped 2 shots that no frame the window may show explains, more than the 1 it "
         "took"},
        {"no stop's frame known", {{1004, {}}, {1014, {}}},
         "no stop named the frame of the picture handed last to the window, the last not judged as the picture's "
         "frame is not known: the window may be further behind the memory than the probe follows a picture"},
        {"one stop's frame known", {{1004, {}}, in_step_2}, ""},
        // Of the frames from 1028 down, the flicker at 1020 first explains
        // the shot, at 1021, six frames before the oldest the probe names.
        {"a picture held back after the probe's record", {in_step_1, {1030, {1028, 1027}, true}, in_step_2},
         "the window showed a picture older than every one the probe saw handed to it at 1 of 3 stops, first at "
         "the stop of frame 1030: frame 1021, 9 behind the memory, where the probe names frames 1028 1027"},
        {"a picture held back past the queues", {in_step_1, {1045, {1038, 1037}, true}},
         "the window's picture was 14 frames behind the memory at a stop, more than the 13"},
    };
    for (const Case& c : cases) {
        const std::string faults = faults_of(c.stops);
        if (c.says.empty()) {
            EXPECT_EQ(faults, "") << c.name;
        } else {
            EXPECT_NE(faults.find(c.says), std::string::npos) << c.name << ": " << faults;
        }
    }
}

} // namespace
} // namespace zbc::test::whole_game

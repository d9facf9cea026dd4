// The frames the probe's record says the window may show.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frame_probe_record.h"
#include "frame_probe_trail.h"
#include "whole_game/frames_on_screen.h"

namespace zbc::test::whole_game {
namespace {

// The probe's record names the frames the window may show: those of the
// pictures from the one handed last back to the one the swap-chain image it
// was handed in held before (the window system gave that image back only
// once its picture had gone to the window), or back to the first picture
// while no image has come back; where the driver has written those pictures
// to the window system, the one the server took in last and those sent
// after it. None is named
// while a picture is being handed over, or where one of those pictures is
// not placed, made between two frames or no longer kept.
TEST(WholeGameFixture, TheFramesTheWindowMayShowAreThoseOfThePicturesItMayStillHoldBack) {
    using frame_probe::interpolated, frame_probe::known, frame_probe::lost;
    struct Handed {
        uint32_t frame, image;
    };
    struct Case {
        std::string name;
        std::vector<Handed> pictures;
        std::vector<uint16_t> frames;
        uint32_t sequence = 8;
        std::optional<uint32_t> handing = std::nullopt;
        // What the reading says of why no frame is named, where it matters.
        std::string why = "";
        // Pictures the driver sent to the window system, and those the
        // server took in.
        uint32_t put = 0, taken_in = 0;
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
        {"a picture the probe lost held", {{known | 1233, 0}, {lost, 1}, {known | 1235, 2}}, {}, 8, std::nullopt,
         "the picture was drawn more than 1024 workloads after its display list ran"},
        {"more pictures held than kept", nine_in_one_image, {}},
        {"no picture yet", {}, {}},
        {"the record being written", six, {}, 9},
        {"a picture being handed", six, {}, 8, known | 1236},
        // The driver writes the pictures to the window system in the order
        // they were handed: the window shows the one the server took in
        // last, or one sent after it.
        {"the last picture taken in", six, {1235}, 8, std::nullopt, "", 6, 6},
        {"an older picture taken in last", six, {1233}, 8, std::nullopt, "", 4, 4},
        {"a picture sent and not yet taken in", six, {1234, 1233}, 8, std::nullopt, "", 5, 4},
        {"a picture taken in before those the window may hold", six, {1235, 1234, 1233, 1232}, 8, std::nullopt, "",
         2, 2},
        {"a picture sent before its hand-over was recorded", six, {1235, 1234, 1233, 1232}, 8, std::nullopt, "", 7,
         7},
    };
    for (const Case& c : cases) {
        frame_probe::Record record{};
        for (const Handed& picture : c.pictures) {
            frame_probe::record_handed(record, picture.frame, picture.image);
        }
        record.put = c.put;
        record.taken_in = c.taken_in;
        record.sequence = c.sequence;
        record.handing = c.handing.value_or(c.pictures.empty() ? 0 : c.pictures.back().frame);
        const FrameOnScreen::Reading reading = FrameOnScreen::judged(record);
        EXPECT_EQ(reading.frames, c.frames) << c.name;
        EXPECT_EQ(reading.unknown.empty(), !c.frames.empty()) << c.name << ": " << reading.unknown;
        EXPECT_NE(reading.unknown.find(c.why), std::string::npos) << c.name << ": " << reading.unknown;
        EXPECT_EQ(record.pictures, c.pictures.size()) << c.name;
    }
}

// The probe follows each frame from its display list to the present that
// shows it, however far the renderer holds the drawing back: with the
// drawing of each frame's two workloads held back behind the lists, each
// present names the frame its framebuffer's picture was drawn in, as long
// as the probe keeps the workloads waiting; a workload drawn after it let
// go of its frame has every picture marked lost.
TEST(WholeGameFixture, TheProbeNamesAPictureWhoseDrawingWasHeldBack) {
    using frame_probe::known, frame_probe::lost;
    constexpr uint64_t kept = frame_probe::FrameTrail::workloads_kept;
    // The game's two display lists and framebuffers, used in turn.
    constexpr uint32_t lists[2] = {0x1F0000, 0x1F8000}, framebuffers[2] = {0x36A000, 0x38F800};
    struct Case {
        uint32_t held_frames;
        bool named;
    };
    for (const Case& c : {Case{0, true}, Case{12, true}, Case{20, true}, Case{kept / 2 - 1, true},
                          Case{kept / 2, false}}) {
        frame_probe::FrameTrail trail;
        uint32_t shown = 0;
        for (uint32_t frame = 1; frame <= c.held_frames + 40; frame++) {
            trail.list_handed(lists[frame % 2], {known | frame, framebuffers[frame % 2]});
            trail.list_run(lists[frame % 2], 2 * (frame - 1), 2 * frame);
            if (frame > c.held_frames) {
                const uint32_t drawn = frame - c.held_frames;
                trail.workload_drawn(2 * drawn - 1);
                trail.workload_drawn(2 * drawn);
                trail.picked(frame, framebuffers[drawn % 2]);
                shown = trail.present_frame(frame);
                if (c.named) {
                    ASSERT_EQ(shown, known | drawn) << "held " << c.held_frames << " frames, at frame " << frame;
                }
            }
        }
        EXPECT_EQ(shown, c.named ? known | 40 : lost) << "held " << c.held_frames << " frames";
    }
    frame_probe::FrameTrail trail;
    trail.picked(7, framebuffers[0]);
    EXPECT_EQ(trail.present_frame(7), 0u) << "a framebuffer no workload drew";
    EXPECT_EQ(trail.present_frame(8), 0u) << "a present not picked";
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

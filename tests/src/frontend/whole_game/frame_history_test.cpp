// Which looks at the game's memory judge a shot of a frame.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "whole_game/frame_history.h"

namespace zbc::test::whole_game {
namespace {

// A shot of frame F is judged by every look at the memory at F - 1, F and
// F + 1: each name's places merged into one rectangle, a phase shown only
// when all of those looks saw it, the pieces' pictures of each look kept
// apart (once each); looks at other frames count for nothing, and a shot
// with one of those frames unseen is not judged.
TEST(WholeGameFixture, AShotIsJudgedByTheLooksAroundItsFrame) {
    FrameHistory history;
    const auto piece_at = [](int top) { return std::vector<IgnoredArea>{{"the piece", 40, top, 56, top + 16}}; };
    // A piece falling a row a frame from frame 100, two looks a frame, and
    // a phase that shows from the second look at 103 on; frame 107 unseen.
    // The two looks of a frame see one picture of the pieces.
    for (uint16_t frame = 100; frame <= 110; frame++) {
        if (frame == 107) {
            continue;
        }
        const int top = 8 * (frame - 100);
        well_pictures::Picture picture;
        picture.rects.push_back({});
        picture.rects[0].top = int16_t(top);
        const auto pieces = std::make_shared<const std::vector<well_pictures::Picture>>(1, picture);
        history.record({frame, piece_at(top), {{"an effect", 0, 0, 10, 10}}, {frame >= 104}, {}, pieces});
        history.record({frame, piece_at(top + 4), {}, {frame >= 103}, {}, pieces});
    }
    struct Case {
        uint16_t frame;
        bool judged;
        int top, bottom;
        bool shows;
    };
    FrameHistory uncounted;
    uncounted.record({0, piece_at(0), {}, {true}, {}, nullptr});
    EXPECT_TRUE(uncounted.at(0)) << "frames before the draw task counts them";
    for (const Case& shot : {Case{101, true, 0, 36, false}, Case{104, true, 24, 60, false},
                             Case{105, true, 32, 68, true}, Case{106, false, 0, 0, false}, Case{107, false, 0, 0, false},
                             Case{108, false, 0, 0, false}, Case{109, true, 64, 100, true}, Case{110, false, 0, 0, false},
                             Case{100, false, 0, 0, false}}) {
        const std::optional<FrameHistory::Judgement> judged = history.at(shot.frame);
        ASSERT_EQ(judged.has_value(), shot.judged) << "frame " << shot.frame;
        if (!judged) {
            continue;
        }
        ASSERT_EQ(judged->areas.size(), 1u) << "frame " << shot.frame;
        EXPECT_EQ(std::vector<int>({judged->areas[0].top, judged->areas[0].bottom}),
                  std::vector<int>({shot.top, shot.bottom}))
            << "frame " << shot.frame;
        EXPECT_EQ(judged->effects.size(), 1u) << "frame " << shot.frame;
        EXPECT_EQ(judged->shows, std::vector<bool>{shot.shows}) << "frame " << shot.frame;
        ASSERT_EQ(judged->pieces.size(), 3u) << "frame " << shot.frame;
        EXPECT_EQ(judged->pieces[0].rects[0].top, shot.top) << "frame " << shot.frame;
    }

    // On a page where nothing moves by frame, the looks at a frame alone
    // judge it: 106 and 108 (beside the unseen 107) and 110 (the newest)
    // are judged, 107 is not.
    for (uint16_t frame : {106, 108, 110}) {
        EXPECT_TRUE(history.at(std::vector<uint16_t>{frame}, true)) << "frame " << frame;
    }
    EXPECT_FALSE(history.at(std::vector<uint16_t>{108, 107}, true));
}

// The pieces change at a frame whose looks saw a picture that no look at
// the frame before saw; a frame beside an unseen one tells nothing.
TEST(WholeGameFixture, ThePiecesChangeAtTheFirstFrameThatSawTheirNewPicture) {
    const auto pictures = [](int16_t top) {
        well_pictures::Picture picture;
        picture.rects.push_back({});
        picture.rects[0].top = top;
        return std::make_shared<const std::vector<well_pictures::Picture>>(1, picture);
    };
    const auto a = pictures(8), b = pictures(16);
    FrameHistory history;
    for (const auto& [frame, seen] : std::vector<std::pair<uint16_t, std::shared_ptr<const std::vector<well_pictures::Picture>>>>{
             {200, a}, {201, a}, {201, a}, {202, a}, {202, b}, {203, b}, {205, a}}) {
        history.record({frame, {}, {}, {}, {}, seen});
    }
    struct Case {
        uint16_t frame;
        bool changed;
    };
    for (const Case& each : {Case{200, false}, Case{201, false}, Case{202, true}, Case{203, false}, Case{205, false}}) {
        EXPECT_EQ(history.pieces_changed_at(each.frame), each.changed) << "frame " << each.frame;
    }
}

// A still page's shot of a picture handed before the moment's first look
// is judged at that look; later frames keep their own.
TEST(WholeGameFixture, AStillPagesPictureHandedBeforeTheMomentIsJudgedAtItsFirstLook) {
    struct Case {
        std::vector<uint16_t> frames, judged;
    };
    for (const Case& shot : {Case{{5316}, {5319}}, Case{{5320, 5316}, {5320, 5319}}, Case{{5321, 5320}, {5321, 5320}},
                             Case{{5319, 5318}, {5319}}, Case{{3, 65533}, {3, 1}}}) {
        const uint16_t from = shot.frames == std::vector<uint16_t>{3, 65533} ? 1 : 5319;
        EXPECT_EQ(frames_of_a_still_page(shot.frames, from), shot.judged) << shot.frames.front();
    }
}

} // namespace
} // namespace zbc::test::whole_game

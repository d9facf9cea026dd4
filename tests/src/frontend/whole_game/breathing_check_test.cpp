// The breathing stage characters' own check: their border at their frame's
// edges and their picture inside it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cartridge.h"
#include "whole_game/breathing_check.h"
#include "whole_game/fixtures.h"
#include "whole_game/frame_history.h"
#include "whole_game/match_sprites.h"
#include "whole_game/test_pictures.h"

namespace zbc::test::whole_game {
namespace {

// A breathing character's picture, 48 columns in its border, drawn into a
// shot as the screen samples it: `drawn` game pixels from x0 at a scale of
// s screen columns per image column (times three), the border's columns at
// the picture's left and right, mirrored or not.
void draw_breathing_picture(Screenshot& shot, int x0, int drawn, double s, bool mirrored, int top, int rows) {
    constexpr int image_width = 48;
    const int border = int(cartridge::breathing_border_columns);
    const uint32_t border_colour = uint32_t(cartridge::breathing_border_rgb[0]) << 16 |
                                   uint32_t(cartridge::breathing_border_rgb[1]) << 8 | cartridge::breathing_border_rgb[2];
    for (int u = 0; u < 3 * drawn; u++) {
        const double from_start = mirrored ? 3 * drawn - u - 0.5 : u + 0.5;
        const int column = int(from_start / (3 * s));
        const bool in_border = column < border || column >= image_width - border;
        for (int y = 3 * top; y < 3 * (top + rows); y++) {
            paint(shot, 3 * x0 + u, y, in_border ? border_colour : 0x804020 + uint32_t(column));
        }
    }
}

// A breathing character's rectangle on the right, 40 rows down from column
// 250, as the game writes it.
pieces::BreathingFrame edge_frame(int width, int height, uint16_t scale_width) {
    pieces::BreathingFrame frame;
    frame.side = 1;
    frame.quarter_x = 250 << 2;
    frame.quarter_y = 40 << 2;
    frame.quarter_width = width << 2;
    frame.quarter_height = height << 2;
    frame.scale_width = scale_width;
    return frame;
}

// The breathing character's border stands at its frame's edges whatever its
// scale and mirroring; a picture drawn at the scale 1.0 in a wider frame
// (its far edge's border inside the frame) or one drawn too wide (beyond
// it) does not. Rows where something else covers an edge show no border
// there and check nothing; rows another area left out crosses count for
// nothing.
TEST(WholeGameFixture, TheBreathingCharactersBorderStandsAtItsFramesEdges) {
    // s = 1.06: the game writes a frame 50 pixels wide and scale W 966.
    constexpr double s = 1024.0 / 966;
    const pieces::BreathingFrame frame = edge_frame(50, 60, 966);
    const pieces::BreathingFrame unscaled = edge_frame(48, 64, 1024);
    struct Case {
        const char* name;
        pieces::BreathingFrame frame;
        int x0, drawn;
        double scale;
        bool mirrored;
        bool misplaced, checked;
    };
    for (const Case& picture : {
             Case{"at its scale", frame, 250, 50, s, false, false, true},
             Case{"at its scale, mirrored", frame, 250, 50, s, true, false, true},
             Case{"at the scale 1.0 in its wider frame", frame, 250, 47, 1.0, false, true, false},
             Case{"at the scale 1.0 in its wider frame, mirrored", frame, 253, 47, 1.0, true, true, false},
             Case{"at the scale 1.0 in a frame one pixel wider", edge_frame(49, 62, 999), 250, 47, 1.0, false, true, false},
             Case{"too wide, past its frame", frame, 250, 52, 1024.0 / 945, false, true, true},
             Case{"at the scale 1.0 without the frame's last column", unscaled, 250, 47, 1.0, false, false, true},
             Case{"at the scale 1.0 without the frame's first column, mirrored", unscaled, 251, 47, 1.0, true, false,
                  true},
         }) {
        Screenshot shot{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)};
        draw_breathing_picture(shot, picture.x0, picture.drawn, picture.scale, picture.mirrored, 40, 60);
        const breathing::EdgeCheck check = breathing::check_edges(shot, picture.frame, {});
        EXPECT_EQ(!check.misplaced.empty(), picture.misplaced) << picture.name << ": " << check.misplaced;
        EXPECT_EQ(check.rows_at_left > 0 && check.rows_at_right > 0, picture.checked) << picture.name;
    }

    Screenshot shot{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)};
    draw_breathing_picture(shot, 250, 50, s, false, 40, 60);
    // The right edge covered by something drawn over it on rows 40..69,
    // and a piece's area over rows 70..99: nothing is misplaced, and the
    // right edge is seen on no row.
    for (int y = 3 * 40; y < 3 * 70; y++) {
        for (int x = 3 * 290; x < 3 * 300; x++) {
            paint(shot, x, y, 0x202080);
        }
    }
    const std::vector<IgnoredArea> piece = {{"the right field's piece in play", 280, 70, 296, 100}};
    const breathing::EdgeCheck covered = breathing::check_edges(shot, frame, piece);
    EXPECT_EQ(covered.misplaced, "");
    EXPECT_EQ(covered.rows_at_right, 0u);
    EXPECT_EQ(covered.rows_at_left, size_t(3 * 30));

}

// A breathing character as the game writes it: stage 2's frame 1 at
// s = 1.06 (scale W 966, scale H 1085), its rectangle from the quarter
// pixel 1000 across and 160 down, and a TLUT of 256 colours that differ.
pieces::BreathingFrame written_frame() {
    pieces::BreathingFrame frame;
    frame.side = 1;
    frame.stage = 2;
    frame.picture = 1;
    frame.scale_width = 966;
    frame.scale_height = 1085;
    frame.quarter_x = 1000;
    frame.quarter_y = 160;
    frame.quarter_width = 50 << 2;
    frame.quarter_height = 60 << 2;
    for (uint32_t i = 0; i < pieces::tlut_colours; i++) {
        frame.tlut.push_back(i == cartridge::breathing_border_index
                                 ? uint16_t(0x07C1)
                                 : uint16_t(((i * 7 % 32) << 11) | ((31 - i % 32) << 6) | ((i * 13 % 32) << 1) | 1));
    }
    return frame;
}

// Draws a breathing character's picture into a shot as the screen shows
// it: each pixel takes the texel under its middle, moved `shift` texels
// along the picture, its colour `off` levels brighter in red.
void draw_breathing_frame(Screenshot& shot, const pieces::BreathingFrame& frame, double shift = 0, int off = 0) {
    const std::vector<uint8_t> picture = cartridge::breathing_picture(frame.stage, frame.picture);
    const int w = int(cartridge::breathing_picture_width), h = int(cartridge::breathing_picture_height);
    const double left = frame.quarter_x / 4.0, top = frame.quarter_y / 4.0;
    const double width = std::min(frame.quarter_width / 4.0, w * 1024.0 / frame.scale_width);
    for (int y = int(3 * top); y < int(3 * (top + frame.quarter_height / 4.0)); y++) {
        const int v = int(((y + 0.5) / 3 - top) * frame.scale_height / 1024.0);
        for (int x = int(3 * left); x < int(3 * (left + width)); x++) {
            const double along = frame.flip ? left + width - (x + 0.5) / 3 : (x + 0.5) / 3 - left;
            const int u = int(along * frame.scale_width / 1024.0 + shift);
            if (u < 0 || u >= w || v >= h) {
                continue;
            }
            const uint16_t colour = frame.tlut[picture[size_t(w) * v + u]];
            uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
            p[0] = uint8_t(std::min(255, widened(colour, 11) + off));
            p[1] = widened(colour, 6);
            p[2] = widened(colour, 1);
        }
    }
}

// The picture inside the border is the cartridge's frame the game shows,
// sampled at the frame's scale: another frame's picture, another stage's,
// one left unmirrored or one drawn two texels off differs; one drawn a
// texel off, or a colour within the tolerance, does not; what
// another area covers is not compared.
TEST(WholeGameFixture, TheBreathingCharactersPictureIsTheCartridgesFrameAtItsScale) {
    const pieces::BreathingFrame written = written_frame();
    pieces::BreathingFrame mirrored = written;
    mirrored.flip = true;
    pieces::BreathingFrame other_frame = written, other_stage = written;
    other_frame.picture = 2;
    other_stage.stage = 3;
    struct Case {
        const char* name;
        pieces::BreathingFrame judged, drawn;
        double shift;
        int off;
        bool differs;
    };
    for (const Case& picture : {
             Case{"as written", written, written, 0, 0, false},
             Case{"mirrored", mirrored, mirrored, 0, 0, false},
             Case{"a texel along", written, written, 1, 0, false},
             Case{"two texels along", written, written, 2, 0, true},
             Case{"within the tolerance", written, written, 0, pixel_tolerance, false},
             Case{"past the tolerance", written, written, 0, pixel_tolerance + 1, true},
             Case{"three texels along", written, written, 3, 0, true},
             Case{"another frame", written, other_frame, 0, 0, true},
             Case{"another stage", written, other_stage, 0, 0, true},
             Case{"left unmirrored", mirrored, written, 0, 0, true},
         }) {
        Screenshot shot{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)};
        draw_breathing_frame(shot, picture.drawn, picture.shift, picture.off);
        const breathing::PictureCheck check = breathing::check_picture(shot, picture.judged, {});
        EXPECT_GT(check.compared(), 3000u) << picture.name;
        EXPECT_EQ(check.differing > 0, picture.differs) << picture.name << ": " << check.first;
    }

    // Another frame's picture under a piece's area, or under what the game
    // draws in front of the character: nothing there is compared.
    Screenshot covered{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)};
    draw_breathing_frame(covered, other_frame);
    const std::vector<IgnoredArea> piece = {{"the right field's piece in play", 240, 30, 310, 110}};
    EXPECT_EQ(breathing::check_picture(covered, written, piece).compared(), 0u);
    pieces::BreathingFrame behind_a_well = written;
    behind_a_well.covered = {{"the right field's well", 240, 30, 310, 110}};
    EXPECT_EQ(breathing::judge_side(covered, {behind_a_well}, 1, {}).fault, "");

    // Of the frames a shot may show, one that explains it, border and
    // picture, is enough; the other side's frames say nothing of this one.
    Screenshot shot{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)};
    draw_breathing_frame(shot, written);
    pieces::BreathingFrame left_side = other_frame;
    left_side.side = 0;
    const breathing::SideVerdict alone = breathing::judge_side(shot, {other_frame}, 1, {});
    EXPECT_NE(alone.fault.find("frame 2's texel"), std::string::npos) << alone.fault;
    const breathing::SideVerdict verdict = breathing::judge_side(shot, {other_frame, written, left_side}, 1, {});
    EXPECT_TRUE(verdict.present && verdict.checked && verdict.fault.empty()) << verdict.fault;
    EXPECT_FALSE(breathing::judge_side(shot, {written}, 0, {}).present);
}

// A shot whose breathing character none of the frames the window may show
// explains is late where a look at a later frame explains it (on a loaded
// machine the graphics thread ran the list once the game had gone on, and
// the list read the record as the game had left it): dropped and counted,
// and more of those than shots explained fails. One that no frame explains,
// or only an older one, is a wrong picture and fails at once.
TEST(WholeGameFixture, ALateBreathingPictureIsDroppedAndAWrongOneFails) {
    // Looks at frames 10 to 14: the character on picture 0 at 10 and 11, 1 at
    // 12, 2 at 13 and 3 at 14.
    FrameHistory history;
    const uint32_t pictures[] = {0, 0, 1, 2, 3};
    for (uint16_t frame = 10; frame <= 14; frame++) {
        FrameHistory::Look look;
        look.frame = frame;
        look.breathing = {written_frame()};
        look.breathing[0].picture = pictures[frame - 10];
        history.record(look);
    }
    // A picture as the window shows it; one drawn three texels along is
    // none that any frame gives.
    const auto drawn = [](uint32_t picture, double shift = 0) {
        pieces::BreathingFrame frame = written_frame();
        frame.picture = picture;
        Screenshot shot{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)};
        draw_breathing_frame(shot, frame, shift);
        return shot;
    };
    // The window may show frame 11, judged by the looks at 10 to 12 (pictures
    // 0 and 1), or frame 13, judged by those at 12 to 14 (pictures 1 to 3).
    const FrameHistory::Judgement at_11 = *history.at(std::vector<uint16_t>{11});
    const FrameHistory::Judgement at_13 = *history.at(std::vector<uint16_t>{13});
    EXPECT_EQ(breathing::later_frame_explaining(drawn(3), at_11, 1, {}, 11), std::optional<uint16_t>(14));
    EXPECT_EQ(breathing::later_frame_explaining(drawn(2), at_11, 1, {}, 11), std::optional<uint16_t>(13));
    EXPECT_EQ(breathing::later_frame_explaining(drawn(0), at_13, 1, {}, 13), std::nullopt) << "an older picture";
    EXPECT_EQ(breathing::later_frame_explaining(drawn(3, 3), at_11, 1, {}, 11), std::nullopt) << "a wrong picture";

    breathing::ShotChecks checks;
    checks.judge("late_breathing", drawn(1), 11, at_11);
    checks.judge("late_breathing", drawn(3), 11, at_11);
    checks.expect_checked("late_breathing");
    // A check fails at its first wrong shot.
    for (const auto& [name, shot, frame, judged] :
         {std::tuple{"an older picture", drawn(0), uint16_t(13), at_13},
          std::tuple{"a wrong picture", drawn(3, 3), uint16_t(11), at_11}}) {
        SCOPED_TRACE(name);
        breathing::ShotChecks wrong;
        wrong.judge("late_breathing", drawn(1), 11, at_11);
        EXPECT_NONFATAL_FAILURE(wrong.judge("late_breathing", shot, frame, judged),
                                "the right side's breathing stage character in the shot of frame " +
                                    std::to_string(frame));
    }

    // Late more often than explained: the character is drawn at the wrong
    // frame, not now and then late.
    breathing::ShotChecks mostly_late;
    mostly_late.judge("late_breathing", drawn(1), 11, at_11);
    mostly_late.judge("late_breathing", drawn(3), 11, at_11);
    mostly_late.judge("late_breathing", drawn(2), 11, at_11);
    EXPECT_NONFATAL_FAILURE(mostly_late.expect_checked("late_breathing"),
                            "showed another frame than those the window may show in 2 of 3 shots");
}

// Draws a faded-in effect sprite over a shot as the screen shows it: its
// opaque texels at the effect's level over what lies beneath, its clear ones
// not at all.
void draw_effect(Screenshot& shot, const pieces::SpriteInFront& sprite) {
    constexpr int edge = int(cartridge::sprite_tile_edge);
    const std::vector<uint8_t> tile = cartridge::sprite_tile_indices(sprite.bank, sprite.frame);
    const uint32_t palette = cartridge::sprite_frame_palette(sprite.bank, sprite.frame);
    const int shift[3] = {11, 6, 1};
    for (int y = 3 * sprite.top; y < 3 * (sprite.top + edge); y++) {
        for (int x = 3 * sprite.left; x < 3 * (sprite.left + edge); x++) {
            const int column = x / 3 - sprite.left, v = y / 3 - sprite.top;
            const int u = sprite.flip ? edge - 1 - column : column;
            const uint16_t colour = cartridge::match_fixed_palette_colour(palette, tile[size_t(edge) * v + u]);
            if ((colour & 1) == 0) {
                continue;
            }
            uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
            for (int c = 0; c < 3; c++) {
                p[c] = uint8_t(widened(colour, shift[c]) * effect_level * effect_level /
                                   (255 * 255) +
                               p[c] * (255 - effect_level) / 255);
            }
        }
    }
}

// An effect sprite in front of a breathing character is traced through its
// own tile: its opaque texels must show the cartridge's colours at the
// effect's level, mirrored as the game mirrors it, and its clear ones the
// character. One drawn unmirrored, another frame of it, or one the check
// does not know is there differs.
TEST(WholeGameFixture, AnEffectInFrontOfABreathingCharacterIsComparedThroughItsTile) {
    pieces::BreathingFrame judged = written_frame();
    // The right side's effect above its character, at (280, 96), mirrored.
    const pieces::SpriteInFront effect{248, 64, true, cartridge::effect_sprite_bank, 0};
    pieces::SpriteInFront unmirrored = effect, other_frame = effect;
    unmirrored.flip = false;
    other_frame.frame = 2;
    judged.sprites = {effect};
    pieces::BreathingFrame unaware = judged;
    unaware.sprites.clear();
    struct Case {
        const char* name;
        const pieces::BreathingFrame& judged;
        pieces::SpriteInFront drawn;
        bool differs;
    };
    for (const Case& picture : {Case{"as the game draws it", judged, effect, false},
                                Case{"drawn unmirrored", judged, unmirrored, true},
                                Case{"another frame", judged, other_frame, true},
                                Case{"not known to be in front", unaware, effect, true}}) {
        Screenshot shot{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)};
        draw_breathing_frame(shot, written_frame());
        draw_effect(shot, picture.drawn);
        const breathing::PictureCheck check = breathing::check_picture(shot, picture.judged, {});
        EXPECT_GT(check.compared(), 3000u) << picture.name;
        EXPECT_EQ(check.differing > 0, picture.differs) << picture.name << ": " << check.first;
    }
}

} // namespace
} // namespace zbc::test::whole_game

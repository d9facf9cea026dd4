#include "whole_game/breathing_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "cartridge.h"
#include "whole_game/fixtures.h"
#include "whole_game/match_sprites.h"

namespace zbc::test::whole_game::breathing {

// How far a border pixel may lie beyond where the scale puts it: the
// screen's sampling of the scaled picture (a pixel that the video filter
// blurs with its neighbour is no longer the border's colour).
constexpr double tolerance = 1.0;
constexpr int colour_tolerance = 40;

bool border_coloured(const Screenshot& shot, int x, int y) {
    const uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
    for (int c = 0; c < 3; c++) {
        if (std::abs(int(p[c]) - int(cartridge::breathing_border_rgb[c])) > colour_tolerance) {
            return false;
        }
    }
    return true;
}


EdgeCheck check_edges(const Screenshot& shot, const pieces::BreathingFrame& frame,
                      const std::vector<IgnoredArea>& covering) {
    EdgeCheck check;
    const int scale = shot.width / 320;
    const int left = scale * frame.x(), right = scale * (frame.x() + frame.width());
    // The width the border's columns take on the screen at the frame's
    // scale, and the pixels whose middles lie within a border.
    const double band = double(scale) * cartridge::breathing_border_columns * 1024.0 /
                        std::max<uint16_t>(frame.scale_width, 1);
    const auto within = [](int x, double from, double to) {
        return x + 0.5 > from - tolerance && x + 0.5 < to + tolerance;
    };
    const auto in_band = [&](int x) { return within(x, left, left + band) || within(x, right - band, right); };
    // Beyond the rectangle as far as a border drawn too wide would reach.
    const int from = std::max(0, left - int(band)), to = std::min(shot.width, right + int(band));
    for (int y = std::max(0, scale * frame.y()); y < std::min(shot.height, scale * (frame.y() + frame.height())); y++) {
        const int game_y = y / scale;
        if (std::any_of(covering.begin(), covering.end(), [&](const IgnoredArea& a) {
                return game_y >= a.top && game_y < a.bottom && a.left < frame.x() + frame.width() && a.right > frame.x();
            })) {
            continue;
        }
        bool at_left = false, at_right = false;
        for (int x = from; x < to; x++) {
            if (!border_coloured(shot, x, y)) {
                continue;
            }
            if (!in_band(x)) {
                if (check.misplaced.empty()) {
                    char text[200];
                    std::snprintf(text, sizeof text,
                                  "its border stands at screen column %d of row %d, where its frame of screen "
                                  "columns %d..%d at scale W %u shows it only from %d to %.1f and from %.1f to %d",
                                  x, y, left, right - 1, frame.scale_width, left, left + band, right - band, right);
                    check.misplaced = text;
                }
                continue;
            }
            at_left = at_left || within(x, left, left + scale);
            at_right = at_right || within(x, right - scale, right);
        }
        check.rows_at_left += at_left;
        check.rows_at_right += at_right;
    }
    return check;
}

namespace {

// Counts a compared pixel of the shot and its difference; true for the
// first that differs, which the check's message describes.
bool note_compared(PictureCheck& check, const Screenshot& shot, int x, int y, int difference) {
    check.pixels.push_back(uint32_t(y) * uint32_t(shot.width) + uint32_t(x));
    check.largest_difference = std::max(check.largest_difference, difference);
    return difference > pixel_tolerance && check.differing++ == 0;
}

} // namespace

PictureCheck check_picture(const Screenshot& shot, const pieces::BreathingFrame& frame,
                           const std::vector<IgnoredArea>& covering) {
    PictureCheck check;
    const std::vector<SpriteTexels> sprites = sprite_texels(frame.sprites);
    constexpr int w = int(cartridge::breathing_picture_width), h = int(cartridge::breathing_picture_height);
    if (frame.picture >= 4 || frame.tlut.size() != pieces::tlut_colours) {
        check.first = "it shows frame " + std::to_string(frame.picture) + ", which the cartridge does not have";
        check.differing = 1;
        return check;
    }
    const std::vector<uint8_t> picture = cartridge::breathing_picture(frame.stage, frame.picture);
    const int scale = shot.width / 320;
    const int step_x = std::max<int>(frame.scale_width, 1), step_y = std::max<int>(frame.scale_height, 1);
    // The part of the rectangle the picture fills, in quarter pixels: the
    // microcode leaves out what lies past the picture's last texel, on the
    // left when it is mirrored.
    const auto drawn = [](int rectangle, int texels, int step) {
        return rectangle - std::max(rectangle - ((((texels << 2) << 10) / step - 1) & ~3), 0);
    };
    const int drawn_width = drawn(frame.quarter_width, w, step_x);
    const int drawn_height = drawn(frame.quarter_height, h, step_y);
    const double left = (frame.quarter_x + (frame.flip ? frame.quarter_width - drawn_width : 0)) / 4.0;
    const double top = frame.quarter_y / 4.0;
    const int from_x = std::max(0, int(std::ceil(scale * left))),
              to_x = std::min(shot.width, int(scale * (left + drawn_width / 4.0)));
    const int from_y = std::max(0, int(std::ceil(scale * top))),
              to_y = std::min(shot.height, int(scale * (top + drawn_height / 4.0)));
    for (int y = from_y; y < to_y; y++) {
        const double game_y = (y + 0.5) / scale;
        const double v_at = frame.texel_y / 32.0 + (game_y - top) * step_y / 1024.0;
        const int v = int(std::floor(v_at)), v_from = v - 1, v_to = v + 1;
        for (int x = from_x; x < to_x; x++) {
            const double game_x = (x + 0.5) / scale;
            const InFront front = in_front_at(sprites, game_x, game_y);
            if (front.shows == InFront::Shows::unsure) {
                continue;
            }
            if (front.shows == InFront::Shows::colour) {
                const uint8_t* seen = &shot.rgb[(size_t(y) * shot.width + x) * 3];
                if (note_compared(check, shot, x, y, effect_difference(front, seen))) {
                    check.first = effect_mismatch(front, x, y, seen);
                }
                continue;
            }
            if (std::any_of(covering.begin(), covering.end(), [&](const IgnoredArea& a) {
                    return game_y >= a.top && game_y < a.bottom && game_x >= a.left && game_x < a.right;
                })) {
                continue;
            }
            check.visible.push_back(uint32_t(y) * uint32_t(shot.width) + uint32_t(x));
            const double along = frame.flip ? left + drawn_width / 4.0 - game_x : game_x - left;
            const double u_at = frame.texel_x / 32.0 + along * step_x / 1024.0;
            const int u = int(std::floor(u_at)), u_from = u - 1, u_to = u + 1;
            if (u_from < 0 || u_to >= w || v_from < 0 || v_to >= h) {
                continue;
            }
            const uint8_t index = picture[size_t(w) * v + u];
            bool uniform = true;
            for (int tv = v_from; tv <= v_to && uniform; tv++) {
                for (int tu = u_from; tu <= u_to && uniform; tu++) {
                    uniform = picture[size_t(w) * tv + tu] == index;
                }
            }
            if (!uniform) {
                continue;
            }
            const uint16_t colour = frame.tlut[index];
            const uint8_t expected[3] = {widened(colour, 11), widened(colour, 6), widened(colour, 1)};
            const uint8_t* seen = &shot.rgb[(size_t(y) * shot.width + x) * 3];
            int difference = 0;
            for (int c = 0; c < 3; c++) {
                difference = std::max(difference, std::abs(int(seen[c]) - int(expected[c])));
            }
            if (note_compared(check, shot, x, y, difference)) {
                char text[240];
                std::snprintf(text, sizeof text,
                              "screen pixel (%d, %d) is (%d, %d, %d) where frame %u's texel (%d, %d), index %u, "
                              "gives (%d, %d, %d)",
                              x, y, seen[0], seen[1], seen[2], frame.picture, u, v, index, expected[0], expected[1],
                              expected[2]);
                check.first = text;
            }
        }
    }
    return check;
}


SideVerdict judge_side(const Screenshot& shot, const std::vector<pieces::BreathingFrame>& candidates, uint32_t side,
                       const std::vector<IgnoredArea>& covering) {
    SideVerdict verdict;
    bool explained = false;
    std::string first_fault;
    for (const pieces::BreathingFrame& frame : candidates) {
        if (frame.side != side) {
            continue;
        }
        verdict.present = true;
        std::vector<IgnoredArea> in_front = covering;
        in_front.insert(in_front.end(), frame.covered.begin(), frame.covered.end());
        const EdgeCheck edges = check_edges(shot, frame, in_front);
        const PictureCheck picture = check_picture(shot, frame, in_front);
        if (edges.misplaced.empty() && picture.differing == 0) {
            const bool checked = edges.rows_at_left > 0 && edges.rows_at_right > 0 && picture.compared() > 0;
            if (!explained || (checked && !verdict.checked)) {
                verdict.checked = checked;
                const int scale = shot.width / 320;
                verdict.largest_difference = picture.largest_difference;
                verdict.pixels = picture.pixels;
                verdict.visible = picture.visible;
                verdict.left = std::max(0, scale * frame.x());
                verdict.top = std::max(0, scale * frame.y());
                verdict.right = std::min(shot.width, scale * (frame.x() + frame.width()));
                verdict.bottom = std::min(shot.height, scale * (frame.y() + frame.height()));
            }
            explained = true;
        } else if (first_fault.empty()) {
            first_fault = !edges.misplaced.empty()
                              ? edges.misplaced
                              : picture.first + " (" + std::to_string(picture.differing) + " of " +
                                    std::to_string(picture.compared()) + " pixels compared differ)";
        }
    }
    if (!explained) {
        verdict.fault = first_fault;
    }
    return verdict;
}

std::optional<uint16_t> later_frame_explaining(const Screenshot& shot, const FrameHistory::Judgement& judged,
                                               uint32_t side, const std::vector<IgnoredArea>& covering,
                                               uint16_t frame) {
    if (judged.history == nullptr) {
        return std::nullopt;
    }
    for (const FrameHistory::SeenBreathing& seen : judged.history->breathing_seen()) {
        if (seen.breathing.side != side || int16_t(seen.frame - frame) <= 0 ||
            std::find(judged.breathing.begin(), judged.breathing.end(), seen.breathing) != judged.breathing.end()) {
            continue;
        }
        if (judge_side(shot, {seen.breathing}, side, covering).fault.empty()) {
            return seen.frame;
        }
    }
    return std::nullopt;
}

void ShotChecks::judge(const std::string& moment, const Screenshot& shot, uint16_t frame, const FrameHistory::Judgement& judged) {
    std::vector<IgnoredArea> covering = judged.effects;
    std::copy_if(judged.areas.begin(), judged.areas.end(), std::back_inserter(covering), [](const IgnoredArea& area) {
        return area.name.find(pieces::breathing_area_name) == std::string::npos;
    });
    for (uint32_t side = 0; side < 2; side++) {
        const SideVerdict verdict = judge_side(shot, judged.breathing, side, covering);
        if (!verdict.present) {
            continue;
        }
        Tally& tally = tallies_[side];
        tally.shots++;
        if (!verdict.fault.empty()) {
            if (const std::optional<uint16_t> late = later_frame_explaining(shot, judged, side, covering, frame)) {
                tally.late++;
                tally.late_by[int16_t(*late - frame)]++;
                continue;
            }
        }
        tally.checked += verdict.checked;
        tally.compared += verdict.pixels.size();
        tally.largest_difference = std::max(tally.largest_difference, verdict.largest_difference);
        tally.width = shot.width;
        tally.seen.resize(size_t(shot.width) * shot.height);
        tally.shown.resize(size_t(shot.width) * shot.height);
        for (uint32_t pixel : verdict.pixels) {
            tally.seen[pixel] = true;
        }
        for (uint32_t pixel : verdict.visible) {
            tally.shown[pixel] = true;
        }
        if (verdict.right > verdict.left && verdict.bottom > verdict.top) {
            tally.filled.take_in(verdict.left, verdict.top, verdict.right, verdict.bottom);
        }
        if (!verdict.fault.empty() && tally.faulty++ == 0) {
            const std::string picture = moment + "_breathing_" + std::to_string(side) + ".png";
            save_png(shot, picture);
            ADD_FAILURE() << "the " << moment << ": " << pieces::side_name(side)
                          << " breathing stage character in the shot of frame " << frame << " (" << picture
                          << "): " << verdict.fault;
        }
    }
}

void ShotChecks::expect_checked(const std::string& moment) const {
    std::printf("The %s's breathing stage characters:", moment.c_str());
    for (uint32_t side = 0; side < 2; side++) {
        const Tally& tally = tallies_[side];
        std::printf("%s %s checked at both edges and inside in %zu of the %zu shots that show it (%zu pixels "
                    "compared, the largest difference %d; of the rectangle it filled, %.1f %% always under "
                    "what is drawn in front, %.1f %% shown and never compared; %zu dropped as late, explained "
                    "only by a later frame looked at",
                    side == 0 ? "" : ";", pieces::side_name(side).c_str(), tally.checked, tally.shots,
                    tally.compared, tally.largest_difference, tally.percent_of_filled(false, false),
                    tally.percent_of_filled(true, false), tally.late);
        for (const auto& [by, count] : tally.late_by) {
            std::printf("%s %+d frames from the one handed last (%zu)", by == tally.late_by.begin()->first ? ":" : ",",
                        by, count);
        }
        std::printf(")");
        EXPECT_EQ(tally.faulty, 0u) << "the " << moment << ": " << pieces::side_name(side)
                                    << " breathing stage character matched none of the frames it may show in "
                                    << tally.faulty << " of " << tally.shots << " shots";
        EXPECT_LE(tally.late, tally.shots - tally.late)
            << "the " << moment << ": " << pieces::side_name(side) << " breathing stage character showed another "
            << "frame than those the window may show in " << tally.late << " of " << tally.shots << " shots";
        EXPECT_TRUE(tally.shots == 0 || tally.checked > 0)
            << "the " << moment << ": " << pieces::side_name(side)
            << " breathing stage character was seen at both edges and inside in none of the " << tally.shots
            << " shots that show it";
    }
    std::printf("\n");
}

double ShotChecks::Tally::percent_of_filled(bool was_shown, bool was_compared) const {
    if (filled.empty()) {
        return 0;
    }
    size_t count = 0;
    for (int y = filled.top; y < filled.bottom; y++) {
        for (int x = filled.left; x < filled.right; x++) {
            const size_t pixel = size_t(y) * width + x;
            count += shown[pixel] == was_shown && seen[pixel] == was_compared;
        }
    }
    return 100.0 * double(count) / (double(filled.right - filled.left) * (filled.bottom - filled.top));
}

} // namespace zbc::test::whole_game::breathing

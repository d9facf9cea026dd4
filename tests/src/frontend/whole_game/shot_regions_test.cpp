// How a region of a shot is compared with its fixture, and at which of the
// frames the window may show.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "whole_game/fixtures.h"
#include "whole_game/shot_regions.h"
#include "whole_game/test_pictures.h"

namespace zbc::test::whole_game {
namespace {

// Flags for a picture of `count` pixels, set at the given ones.
std::vector<bool> marked_pixels(int count, std::initializer_list<int> set) {
    std::vector<bool> marked(size_t(count), false);
    for (int p : set) {
        marked[size_t(p)] = true;
    }
    return marked;
}

// The comparison has no colour of its own: a magenta pixel of the fixture
// is compared like any other, and only the named areas, scaled from the
// game's screen to the shot, are left out, to their last pixel and no
// further.
TEST(WholeGameFixture, OnlyTheNamedAreasAreLeftOutWhateverTheFixturesColours) {
    Screenshot fixture{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x20)};
    paint(fixture, 500, 400, 0xFF00FF);
    Screenshot shot = fixture;
    paint(shot, 500, 400, 0x204060);
    EXPECT_NE(compare_with_fixture(shot, fixture, pixel_tolerance, {}), "") << "a magenta pixel went unseen";

    const std::vector<bool> area = ignored_pixels(960, 720, {{"a square", 160, 130, 170, 140}});
    EXPECT_DOUBLE_EQ(ignored_share(area), 30.0 * 30.0 / (960.0 * 720.0));
    EXPECT_EQ(compare_with_fixture(shot, fixture, pixel_tolerance, area), "");
    for (const auto& [x, y] : {std::pair{479, 400}, std::pair{510, 400}, std::pair{500, 389}, std::pair{500, 420}}) {
        Screenshot beside = shot;
        paint(beside, x, y, 0x204060);
        EXPECT_NE(compare_with_fixture(beside, fixture, pixel_tolerance, area), "") << x << ", " << y;
    }
}

// A pixel may move by an effect sprite's bleed under the sprite's box alone,
// to the last pixel of the box scaled to the shot, and by no more there;
// everywhere else the picture's own tolerance holds.
TEST(WholeGameFixture, OnlyUnderAnEffectSpritesBoxMayAPixelMoveByItsBleed) {
    const Screenshot fixture{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x20)};
    // The box spans x 120..311 and y 294..485 of the shot.
    const LooserPixels under_effect{ignored_pixels(960, 720, {{"an effect sprite", 40, 98, 104, 162}}),
                                    under_effect_tolerance};
    struct Case {
        int x, y, levels;
        bool matches;
    };
    for (const Case& change : {Case{200, 400, under_effect_tolerance, true},
                               Case{200, 400, under_effect_tolerance + 1, false},
                               Case{120, 294, under_effect_tolerance, true},
                               Case{311, 485, under_effect_tolerance, true},
                               Case{119, 400, under_effect_tolerance, false},
                               Case{312, 400, under_effect_tolerance, false},
                               Case{200, 293, under_effect_tolerance, false},
                               Case{200, 486, under_effect_tolerance, false},
                               Case{119, 400, pixel_tolerance, true}}) {
        Screenshot shot = fixture;
        paint(shot, change.x, change.y, 0x200000 | uint32_t(0x20 + change.levels) << 8 | 0x20);
        EXPECT_EQ(compare_with_fixture(shot, fixture, pixel_tolerance, {}, under_effect).empty(), change.matches)
            << change.levels << " levels at " << change.x << ", " << change.y;
    }
}

// A region of a shot is explained by the first frame it may show whose
// random areas leave out every pixel of the region that differs from the
// fixture, or where an effect's bleed may move it by the looser tolerance;
// a pixel outside the region counts for nothing.
TEST(WholeGameFixture, AShotsRegionIsExplainedByTheFirstFrameItMayShowThatLeavesItsDifferencesOut) {
    const int width = 6, height = 2;
    const Screenshot fixture{width, height, std::vector<uint8_t>(3 * width * height, 0x40)};
    const auto flags = [&](std::initializer_list<int> set) { return marked_pixels(width * height, set); };
    // The region is the left four columns of both rows.
    const std::vector<bool> region = flags({0, 1, 2, 3, 6, 7, 8, 9});
    const auto candidate = [&](uint16_t frame, std::initializer_list<int> random, std::initializer_list<int> effects) {
        return ShotCandidate{frame, flags(random), flags(effects), {true}, {}, {}};
    };
    struct Case {
        std::string name;
        // Pixels of the shot and how far each is from the fixture.
        std::vector<std::pair<int, int>> changes;
        std::optional<size_t> explained;
    };
    const std::vector<ShotCandidate> candidates = {candidate(1236, {1}, {}), candidate(1235, {2, 7}, {8}),
                                                   candidate(1234, {3}, {})};
    const std::vector<Case> cases = {
        {"equal to the fixture", {}, 0},
        {"left out by the newest", {{1, 90}}, 0},
        {"left out by an older one alone", {{7, 90}}, 1},
        {"left out by the oldest alone", {{3, 90}}, 2},
        {"left out by none", {{9, 90}}, std::nullopt},
        {"one pixel left out by one frame, one by another", {{1, 90}, {2, 90}}, std::nullopt},
        {"outside the region", {{4, 90}, {11, 90}}, 0},
        {"within the tolerance", {{9, pixel_tolerance}}, 0},
        {"past the tolerance", {{9, pixel_tolerance + 1}}, std::nullopt},
        {"under an effect within the looser tolerance", {{8, under_effect_tolerance}}, 1},
        {"under an effect past it", {{8, under_effect_tolerance + 1}}, std::nullopt},
    };
    for (const Case& c : cases) {
        Screenshot shot = fixture;
        for (const auto& [pixel, levels] : c.changes) {
            shot.rgb[3 * size_t(pixel) + 1] = uint8_t(0x40 + levels);
        }
        const RegionChoice choice = choose_for_region(shot, &fixture, region, 0, candidates);
        EXPECT_EQ(choice.outcome, RegionChoice::Outcome::taken) << c.name;
        EXPECT_EQ(choice.explained ? std::optional<size_t>(choice.candidate) : std::nullopt, c.explained) << c.name;
    }
}

// A region's shot is taken at the first frame that shows the region's phase
// and explains it; where none explains it, the shot is taken at the first
// that shows the phase (and its comparison fails) only where every frame it
// may show shows the phase, and dropped where one lacks it: the window may
// show that frame's picture. Without a fixture (an update) nothing explains
// a shot.
TEST(WholeGameFixture, AShotsRegionIsDroppedOnlyWhereAFrameItMayShowLacksThePhase) {
    const int width = 4, height = 1;
    const Screenshot fixture{width, height, std::vector<uint8_t>(3 * width * height, 0x40)};
    const auto flags = [&](std::initializer_list<int> set) { return marked_pixels(width * height, set); };
    const std::vector<bool> region(width * height, true);
    // The region is the phased area number 1; each frame leaves out a pixel
    // of its own.
    struct Case {
        std::string name;
        // Whether the newest, the older and the oldest frame show the phase.
        std::vector<bool> shows;
        // A pixel of the shot that differs from the fixture, if any.
        std::optional<int> changed;
        bool with_fixture;
        RegionChoice::Outcome outcome;
        size_t candidate;
        bool explained;
    };
    using enum RegionChoice::Outcome;
    const std::vector<Case> cases = {
        {"every frame shows it, the newest explains", {true, true, true}, std::nullopt, true, taken, 0, true},
        {"the newest lacks it, an older explains", {false, true, true}, std::nullopt, true, taken, 1, true},
        {"only the oldest shows it and explains", {false, false, true}, 2, true, taken, 2, true},
        {"the newest lacks it and alone explains", {false, true, true}, 0, true, dropped, 0, false},
        {"the oldest lacks it, none explains", {true, true, false}, 3, true, dropped, 0, false},
        {"every frame shows it, none explains", {true, true, true}, 3, true, taken, 0, false},
        {"no frame shows it", {false, false, false}, std::nullopt, true, not_shown, 0, false},
        {"no frame knows the region", {}, std::nullopt, true, not_shown, 0, false},
        {"an update, every frame shows it", {true, true, true}, std::nullopt, false, taken, 0, false},
        {"an update, a frame lacks it", {true, false, true}, std::nullopt, false, dropped, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<ShotCandidate> candidates;
        for (int k = 0; k < 3; k++) {
            // Region 0 shows in every frame; region 1 as the case says.
            std::vector<bool> shows = {true};
            if (!c.shows.empty()) {
                shows.push_back(c.shows[size_t(k)]);
            }
            candidates.push_back({uint16_t(1236 - k), flags({k}), flags({}), shows, {}, {}});
        }
        Screenshot shot = fixture;
        if (c.changed) {
            shot.rgb[3 * size_t(*c.changed)] = 0xC0;
        }
        const RegionChoice choice =
            choose_for_region(shot, c.with_fixture ? &fixture : nullptr, region, 1, candidates);
        EXPECT_EQ(choice.outcome, c.outcome) << c.name;
        if (choice.outcome == taken) {
            EXPECT_EQ(choice.candidate, c.candidate) << c.name;
            EXPECT_EQ(choice.explained, c.explained) << c.name;
        }
    }
}

// A failure says in which named parts of the screen its pixels lie, each
// pixel under the first part that holds it, and how many lie in none; a
// failure none of whose pixels lies in a part says nothing more.
TEST(WholeGameFixture, AFailureNamesThePartsItsPixelsLieIn) {
    // A shot of 32x24 pixels: a game pixel of 10x10 a shot's pixel.
    const int width = 32, height = 24;
    const std::vector<IgnoredArea> parts = {{"effect sprite 0 of side 1", 200, 100, 240, 140},
                                            {"the left next-piece box", 80, 40, 120, 80},
                                            {"the still stage characters", 100, 30, 200, 60}};
    struct Case {
        std::string name;
        // Shot pixels that differ, as x, y.
        std::vector<std::pair<int, int>> differing;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"in an effect's box", {{21, 11}, {23, 13}}, "; of them 2 in effect sprite 0 of side 1"},
        {"in a box and beside it", {{8, 4}, {30, 20}}, "; of them 1 in the left next-piece box and 1 in no part named"},
        {"in two parts", {{20, 10}, {10, 5}, {15, 5}, {0, 0}},
         "; of them 1 in effect sprite 0 of side 1, 1 in the left next-piece box, 1 in the still stage characters "
         "and 1 in no part named"},
        {"where two parts overlap", {{11, 4}}, "; of them 1 in the left next-piece box"},
        {"on a part's far edge, outside it", {{24, 14}}, ""},
        {"in no part", {{0, 0}, {31, 23}}, ""},
    };
    for (const Case& c : cases) {
        std::vector<bool> differing(size_t(width * height), false);
        for (const auto& [x, y] : c.differing) {
            differing[size_t(y * width + x)] = true;
        }
        EXPECT_EQ(differences_in_parts(differing, width, height, parts), c.says) << c.name;
    }
}

// A failure names a region's outcome and a moment's part in words: the
// outcome as the judging calls it, the part after the moment's name without
// an article of its own.
TEST(WholeGameFixture, OutcomesAndPartsAreNamedInWords) {
    using enum RegionChoice::Outcome;
    for (const auto& [outcome, name] : {std::pair{not_shown, "not shown"}, std::pair{taken, "taken"},
                                        std::pair{dropped, "dropped"}}) {
        EXPECT_EQ(::testing::PrintToString(outcome), name);
    }
    struct Case {
        std::string part, named;
    };
    for (const Case& c : {Case{"the cursor hand, bobbing", "the main_menu's cursor hand, bobbing"},
                          Case{"the rest of the picture", "the main_menu's rest of the picture"},
                          Case{"effect sprite 1 of side 0", "the main_menu's effect sprite 1 of side 0"},
                          Case{"theatre curtain", "the main_menu's theatre curtain"}}) {
        EXPECT_EQ(moment_part("main_menu", c.part), c.named);
    }
}

// A phased area is shot again only half a breath of the stage characters
// (a breath: 60 frames) after its last shot, counted over the frame
// counter's wrap.
TEST(WholeGameFixture, APhasedAreaIsShotAgainOnlyHalfABreathLater) {
    constexpr uint16_t breath = 60;
    struct Case {
        std::optional<uint16_t> last;
        uint16_t frame;
        bool due;
    };
    for (const Case& shot : {Case{{}, 500, true}, Case{500, 501, false}, Case{500, 500 + breath / 2 - 1, false},
                             Case{500, 500 + breath / 2, true}, Case{500, 499, false}, Case{65530, 10, false},
                             Case{65530, 24, true}}) {
        EXPECT_EQ(phase_shot_due(shot.last, shot.frame), shot.due)
            << "last shot " << shot.last.value_or(0) << ", frame " << shot.frame;
    }
}

} // namespace
} // namespace zbc::test::whole_game

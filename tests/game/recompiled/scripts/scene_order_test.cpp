// Every scene script played from its set-up to the confirmed last page: the
// order of play each scene gives, and where each character's animation
// block goes.
#include "scene_replay.h"

namespace zbc::test::scenes {
namespace {

using Order = std::vector<std::string>;

const ReplayCase replay_cases[] = {
    {"FourWalkersWalkOnSpeakWaitAndWalkOff",
     0x80035A88,
     1,
     {{0, 0}, {6, 1}, {5, 2}, {4, 3}},
     {{0x800881B8, 100}, {0x800881D8, 90}, {0x800881C0, 0}, {0x800881DC, 10}, {0x800881C8, 0}, {0x800881E0, 5},
      {0x800881D0, 0}, {0x800881E4, 5}},
     7,
     Order{"k6 pager on", "k0 spoke 1", "k4 spoke 2", "k5 spoke 3", "k6 spoke 4", "k0 spoke 5", "k0 signal 1 at 30",
           "k6 signal 2 at 31", "k0 sound 51", "k0 spoke 6", "k0 done"},
     3, 215, {{6, 90, 0, 15, 0}, {4, -100, 0, 13, 0}, {5, -100, 0, 13, 0}, {4, -100, 0, 13, 0}}},
    {"ShortWalkTurnsThePagerOnHalfway",
     0x800361B8,
     1,
     {{0, 0}, {1, 1}},
     {{0x800881E8, 0}, {0x800881F8, 20}},
     2,
     Order{"k0 pager on", "k1 spoke 1", "k0 done"},
     3, 136, {{2, 20, 0, 14, 1}, {2, 0, 0, 14, 0}}},
    {"PairDialogueAlternates",
     0x80039004,
     1,
     {{1, 0}, {2, 1}},
     {},
     4,
     Order{"k1 pager on", "k2 spoke 1", "k1 spoke 2", "k2 spoke 3", "k1 done"},
     3, 136, {{3, 0, 0, 14, 1}, {3, 0, 0, 14, 0}}},
    {"ThreeVariantsFourWalkOnWithMusicAndFlash",
     0x80036524,
     4,
     {{0, 0}, {1, 1}, {4, 3}, {6, 2}},
     {{0x8008820C, 30}, {0x8008821C, 50}, {0x80088214, 0}, {0x80088220, 20}},
     6,
     Order{"k0 pager on", "k1 spoke 1", "k6 music 5", "k1 signal 1 at 125", "k6 signal 2 at 135", "k0 spoke 2",
           "k6 spoke 3", "k1 spoke 4", "k6 spoke 5", "k6 signal 3 at 155", "k6 flash", "k6 done"},
     3, 278, {{4, 0, 0, 15, 0}, {5, 0, 0, 15, 0}, {2, 20, 0, 18, 1}, {5, 50, 0, 15, 1}}},
    {"ThreeVariantsSixOneSpeakerWithFlash",
     0x80036524,
     6,
     {{0, 0}, {1, 1}, {4, 3}, {6, 2}},
     {},
     1,
     Order{"k0 pager on", "k0 flash", "k0 done"},
     3, 124, {{3, 0, 0, 15, 0}, {1, 0, 0, 14, 1}, {1, 0, 0, 18, 1}, {1, 0, 0, 15, 1}}},
    {"ThreeVariantsEightFiveTurns",
     0x80036524,
     8,
     {{0, 0}, {3, 1}},
     {},
     5,
     Order{"k3 pager on", "k0 spoke 1", "k3 spoke 2", "k0 spoke 3", "k3 spoke 4", "k3 done"},
     3, 140, {{3, 0, 0, 15, 1}, {4, 0, 0, 15, 0}}},
    {"VariantNineDialogue",
     0x80037144,
     9,
     {{0, 0}, {3, 1}},
     {},
     6,
     Order{"k3 pager on", "k0 spoke 1", "k3 spoke 2", "k0 spoke 3", "k3 spoke 4", "k0 spoke 5", "k0 done"},
     3, 144, {{4, 0, 0, 14, 1}, {4, 0, 0, 14, 0}}},
    {"VariantTenDialogueRaisesTheSignal",
     0x80037144,
     10,
     {{0, 0}, {2, 1}},
     {},
     6,
     Order{"k0 pager on", "k2 spoke 1", "k0 spoke 2", "k2 spoke 3", "k2 signal 1 at 13", "k0 spoke 4", "k2 spoke 5",
           "k2 done"},
     3, 144, {{5, 0, 0, 15, 1}, {5, 0, 0, 15, 0}}},
    {"VariantFourOneSpeakerTwoTurns",
     0x80039384,
     4,
     {{1, 0}, {2, 1}},
     {},
     2,
     Order{"k2 pager on", "k1 spoke 1", "k1 done"},
     3, 128, {{2, 0, 0, 14, 1}, {2, 0, 0, 14, 0}}},
    {"VariantFiveDialogue",
     0x80039384,
     5,
     {{1, 0}, {0, 1}},
     {},
     6,
     Order{"k1 pager on", "k0 spoke 1", "k1 spoke 2", "k0 spoke 3", "k1 spoke 4", "k0 spoke 5", "k1 done"},
     3, 144, {{4, 0, 0, 14, 1}, {4, 0, 0, 14, 0}}},
    {"VariantSixOneTurn",
     0x800398DC,
     6,
     {{1, 0}, {0, 1}},
     {},
     1,
     Order{"k0 pager on", "k0 done"},
     3, 124, {{1, 0, 0, 14, 1}, {2, 0, 0, 14, 0}}},
    {"VariantEightWalksOnAndSoundsAfterTheLastPage",
     0x800398DC,
     8,
     {{1, 0}, {3, 2}, {0, 1}},
     {{0x80088334, 50}, {0x8008834C, 40}, {0x8008833C, 50}, {0x80088350, 45}},
     7,
     Order{"k1 pager on", "k3 spoke 1", "k1 spoke 2", "k3 spoke 3", "k1 spoke 4", "k3 spoke 5", "k1 spoke 6",
           "k1 sound 60", "k1 signal 1 at 37", "k1 done"},
     3, 157, {{6, 40, 0, 14, 0}, {4, 0, 0, 14, 1}, {2, 45, 0, 14, 0}}},
    {"VariantElevenDialogue",
     0x80037744,
     11,
     {{0, 0}, {2, 1}},
     {},
     5,
     Order{"k2 pager on", "k0 spoke 1", "k2 spoke 2", "k0 spoke 3", "k2 spoke 4", "k0 done"},
     3, 140, {{3, 0, 0, 14, 1}, {4, 0, 0, 14, 0}}},
    {"VariantThirteenChangesTheMusicAfterTheFirstPage",
     0x80037744,
     13,
     {{0, 0}, {4, 1}},
     {{0x8008826C, 0}, {0x80088264, 10}, {0x8008825C, 30}},
     3,
     Order{"k0 pager on", "k0 music 5", "k0 signal 1 at 14", "k4 signal 2 at 24", "k0 spoke 1", "k4 spoke 2",
           "k0 done"},
     3, 169, {{6, 10, 0, 15, 0}, {3, 30, 0, 18, 1}}},
    {"FourKindsChangeTheMusicThenWalkIn",
     0x80039F9C,
     11,
     {{1, 0}, {0, 1}, {4, 2}, {5, 3}},
     {{0x80088364, 0}, {0x80088374, 20}, {0x8008836C, 0}, {0x80088378, 40}, {0x8008837C, 30}},
     7,
     Order{"k1 pager on", "k1 music 5", "k1 signal 1 at 124", "k5 signal 2 at 154", "k5 spoke 1", "k4 spoke 2",
           "k0 spoke 3", "k4 spoke 4", "k5 spoke 5", "k4 spoke 6", "k5 signal 3 at 189", "k5 done"},
     3, 309, {{4, 0, 0, 15, 0}, {3, 0, 0, 15, 0}, {6, 30, 0, 18, 1}, {4, 40, 0, 15, 1}}},
};

TEST_P(SceneOrderOfPlay, FollowsTheScenesOrder) {
    const ReplayCase& c = GetParam();
    stage(c);
    EXPECT_EQ(play(c.script), c.frames);
    EXPECT_EQ(events, c.order);
    EXPECT_EQ(mem.u16(story_text_done), 1) << "the last page is confirmed";
    std::vector<End> ends;
    for (uint32_t i = 0; i < c.cast.size(); i++) {
        ends.push_back(end_of(i));
    }
    EXPECT_EQ(ends, c.ends);

    // Each character's block went once into its own slot, in its first frame;
    // a still image has none.
    std::vector<Character> loaded;
    for (const Character& character : c.cast) {
        if (character.slot != no_block) {
            loaded.push_back(character);
        }
    }
    ASSERT_EQ(dma->call_count(), loaded.size());
    for (size_t i = 0; i < loaded.size(); i++) {
        const RecordedCall& load = dma->calls()[i];
        EXPECT_EQ(load.a0, kind_rom(loaded[i].kind)) << "kind " << +loaded[i].kind;
        EXPECT_EQ(load.a1, slot_buffer(loaded[i].slot)) << "kind " << +loaded[i].kind;
        EXPECT_EQ(load.a2, slot_size);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneOrderOfPlay, ::testing::ValuesIn(replay_cases), replay_name);

} // namespace
} // namespace zbc::test::scenes

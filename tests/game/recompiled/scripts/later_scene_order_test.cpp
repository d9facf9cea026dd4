// The later scene scripts played from their set-ups to the confirmed last
// page, against the order of play each scene gives.
#include "scene_replay.h"

namespace zbc::test::scenes {
namespace {

using Play = std::vector<std::string>;

const ReplayCase later_replay_cases[] = {
    {"PosedVariantFourteenTurnSignalsTheExit", 0x80037E34, 14, {{0, 0}, {4, 1}}, {{0x80088274, 0}}, 2,
     Play{"k4 pager on", "k4 signal 1", "k0 spoke 1", "k0 done"}},
    {"PosedVariantSeventeenOneSpeaker", 0x80037E34, 17, {{0, 0}, {1, 1}, {5, 2}, {6, 3}}, {}, 1,
     Play{"k5 pager on", "k5 done"}},
    {"PosedSceneMarksTheLastPage", 0x80038474, 1, {{0, 0}, {1, 1}, {5, 2}, {6, 3}},
     {{0x800882BC, 50}, {0x800882C4, 40}}, 4,
     Play{"k5 pager on", "k6 spoke 1", "k0 spoke 2", "k6 spoke 3", "k6 last page seen", "k6 done"}},
    {"PosedSceneEndsInTheFlashWithTheRisingImage", 0x800389E8, 1, {{0, 0}, {1, 1}, {6, 2}, {21, no_block}},
     {{0x800882E4, 200}, {0x800882E8, 100}}, 3,
     Play{"k6 pager on", "k0 spoke 1", "k6 spoke 2", "k6 signal 1", "k21 sound 18", "k6 flash", "k6 done"}},
    {"SignalSceneTwelve", 0x8003A71C, 12, {{1, 0}, {0, 1}, {4, 2}, {5, 3}}, {{0x80088398, 30}, {0x800883A4, 20}}, 3,
     Play{"k5 pager on", "k1 spoke 1", "k1 signal 1", "k0 spoke 2", "k0 done"}},
    {"SignalSceneThirteen", 0x8003A71C, 13, {{1, 0}, {0, 1}, {6, 2}, {5, 3}},
     {{0x800883A0, 0}, {0x80088398, 10}, {0x800883A4, 0}, {0x800883A8, 5}}, 5,
     Play{"k5 pager on", "k6 spoke 1", "k1 signal 1", "k6 signal 2", "k1 spoke 2", "k1 signal 3", "k5 spoke 3",
          "k6 spoke 4", "k6 done"}},
    {"ClosingSceneOfTheSecondGroup", 0x8003B120, 1, {{1, 0}, {0, 1}, {5, 2}, {6, 3}}, {}, 1,
     Play{"k6 pager on", "k6 last page seen", "k6 done"}},
    {"ClosingSceneOfTheThirdGroup", 0x8003D208, 1, {{2, 0}, {5, 1}, {6, 2}}, {}, 2,
     Play{"k5 pager on", "k6 spoke 1", "k2 last page seen", "k2 done"}},
    {"ClosingSceneOfTheFourthGroup", 0x8003F490, 1, {{3, 0}, {5, 1}, {6, 2}}, {}, 1,
     Play{"k6 pager on", "k3 last page seen", "k3 done"}},
    {"StillPictureVariantEight", 0x8003C1DC, 8, {{2, 0}, {0, 1}}, {}, 2, Play{"k0 pager on", "k2 spoke 1", "k2 done"}},
    {"StillPictureVariantNineChangesTheMusic", 0x8003C1DC, 9, {{2, 0}, {4, 1}, {5, 2}},
     {{0x8008844C, 20}, {0x80088454, 15}, {0x80088458, 10}, {0x8008845C, 0}, {0x80088464, 10}, {0x8008846C, 0},
      {0x80088474, 5}, {0x8008848C, 30}},
     5,
     Play{"k2 pager on", "k2 music 5", "k2 signal 1", "k2 signal 2", "k5 spoke 1", "k4 spoke 2", "k2 spoke 3",
          "k4 spoke 4", "k4 done"}},
    {"StillPictureScene", 0x8003E5DC, 9, {{3, 0}, {4, 1}, {5, 2}, {20, no_block}},
     {{0x80088564, 0}, {0x8008856C, 5}, {0x8008855C, 0}, {0x80088570, 5}}, 4,
     Play{"k3 pager on", "k3 signal 1", "k4 music 5", "k5 spoke 1", "k3 spoke 2", "k4 spoke 3", "k3 done"}},
    {"DialogueFlagFour", 0x8003B8D0, 4, {{2, 0}, {3, 1}}, {}, 5,
     Play{"k3 pager on", "k2 spoke 1", "k3 spoke 2", "k2 spoke 3", "k3 spoke 4", "k2 done"}},
    {"DialogueAnyOtherFlag", 0x8003B8D0, 7, {{2, 0}, {1, 1}}, {}, 2, Play{"k2 pager on", "k1 spoke 1", "k2 done"}},
    {"WalkOffFlagTen", 0x8003CA7C, 10, {{2, 0}, {4, 1}, {5, 2}},
     {{0x800884AC, 20}, {0x800884B4, 10}, {0x8008849C, 30}}, 2,
     Play{"k5 pager on", "k5 signal 1", "k2 spoke 1", "k2 done"}},
    {"WalkOffAnyOtherFlag", 0x8003CA7C, 11, {{2, 0}, {5, 2}, {6, 3}}, {{0x800884B4, 0}, {0x800884CC, 10}}, 2,
     Play{"k2 signal 1", "k2 pager on", "k6 spoke 1", "k2 done"}},
    {"PairFlagThree", 0x8003D9B8, 3, {{3, 0}, {1, 1}}, {}, 2, Play{"k1 pager on", "k3 spoke 1", "k1 done"}},
    {"PairFlagFourWalksBothIn", 0x8003D9B8, 4, {{3, 0}, {2, 1}},
     {{0x8008852C, 0}, {0x8008853C, 10}, {0x80088534, 30}, {0x80088540, 20}}, 4,
     Play{"k3 pager on", "k3 spoke 1", "k3 signal 1", "k2 spoke 2", "k3 spoke 3", "k3 done"}},
    {"ConversationFlagFive", 0x8003DFC4, 5, {{3, 0}, {2, 1}}, {}, 7,
     Play{"k3 pager on", "k2 spoke 1", "k3 spoke 2", "k3 spoke 3", "k2 spoke 4", "k2 spoke 5", "k3 spoke 6",
          "k3 done"}},
    {"ConversationFlagSeven", 0x8003DFC4, 7, {{3, 0}, {0, 1}}, {}, 7,
     Play{"k0 pager on", "k3 spoke 1", "k0 spoke 2", "k0 spoke 3", "k3 spoke 4", "k0 spoke 5", "k0 spoke 6",
          "k3 done"}},
    {"TurnEndSignalsFlagTen", 0x8003EBB4, 10, {{3, 0}, {4, 1}, {5, 2}, {20, no_block}},
     {{0x8008858C, 0}, {0x80088594, 20}, {0x80088584, 0}}, 4,
     Play{"k5 pager on", "k5 spoke 1", "k3 spoke 2", "k3 signal 1", "k3 spoke 3", "k5 signal 2", "k3 done"}},
    {"TurnEndFlagEleven", 0x8003EBB4, 11, {{3, 0}, {6, 1}, {5, 2}}, {{0x800885A4, 0}, {0x800885AC, 10}}, 5,
     Play{"k5 pager on", "k6 spoke 1", "k3 spoke 2", "k3 signal 1", "k5 spoke 3", "k6 spoke 4", "k3 done"}},
    {"TwoCharactersOneWalksInFromTheRight", 0x8003B54C, 1, {{2, 0}, {3, 1}}, {{0x800883EC, 20}, {0x800883F4, 10}}, 3,
     Play{"k2 pager on", "k3 spoke 1", "k2 spoke 2", "k2 done"}},
    {"TwoCharactersOneWalksInFromTheLeft", 0x8003BE08, 1, {{2, 0}, {0, 1}}, {{0x80088424, 0}, {0x8008842C, 10}}, 4,
     Play{"k2 pager on", "k0 spoke 1", "k2 spoke 2", "k0 spoke 3", "k2 done"}},
    {"TwoCharactersStanding", 0x8003D634, 1, {{3, 0}, {1, 1}}, {}, 4,
     Play{"k3 pager on", "k1 spoke 1", "k3 spoke 2", "k1 spoke 3", "k3 done"}},
};

INSTANTIATE_TEST_SUITE_P(LaterScenes, SceneOrderOfPlay, ::testing::ValuesIn(later_replay_cases), replay_name);

} // namespace
} // namespace zbc::test::scenes

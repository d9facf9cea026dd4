#include "whole_game/program_end.h"

#include <gtest/gtest.h>

namespace zbc::test::whole_game {
namespace {

struct EndCase {
    const char* name;
    std::optional<int> status;
    const char* output;
    const char* text;
};

class ProgramEndText : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEndText, NamesTheStatusTheQuitsCauseAndTheLastLine) {
    EXPECT_EQ(program_end_text(GetParam().status, GetParam().output), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ProgramEndText,
    ::testing::Values(
        EndCase{"StillRunning", std::nullopt, "Quitting on SIGTERM, sent by process 41 (bash).\n", ""},
        EndCase{"SignalThenMoreLines", 0,
                "[gfx] send_dl #300\nQuitting on SIGTERM, sent by process 4321 (timeout).\n"
                "The game's and the renderer's threads did not stop within 1000 ms (the Gfx Thread still runs); "
                "ending without waiting for them.\n",
                " before the program ended with status 0, saying \"Quitting on SIGTERM, sent by process 4321 "
                "(timeout).\", its last line \"The game's and the renderer's threads did not stop within 1000 ms "
                "(the Gfx Thread still runs); ending without waiting for them.\""},
        EndCase{"CloseRequest", 0, "The game window was asked to close; quitting.\n[audio] closed\n",
                " before the program ended with status 0, saying \"The game window was asked to close; "
                "quitting.\", its last line \"[audio] closed\""},
        EndCase{"LostWindowLastOfTwoCauses", 0,
                "Quitting on SIGHUP, sent by the terminal as it closed.\n"
                "The game window no longer exists (its Vulkan surface was lost); quitting.\n",
                " before the program ended with status 0, saying \"The game window no longer exists (its Vulkan "
                "surface was lost); quitting.\", its last line \"The game window no longer exists (its Vulkan "
                "surface was lost); quitting.\""},
        EndCase{"NoCauseLastLineWithoutNewline", 0, "[gfx] send_dl #600\n[gfx] send_dl #900",
                " before the program ended with status 0, naming no cause of a quit (Esc quits without a line), "
                "its last line \"[gfx] send_dl #900\""},
        EndCase{"FailureStatusNoOutput", 1, "",
                " before the program ended with status 1, naming no cause of a quit (Esc quits without a line), "
                "its last line \"\""},
        EndCase{"CauseOnlyAtALinesStart", 0, "said: Quitting on SIGTERM\n",
                " before the program ended with status 0, naming no cause of a quit (Esc quits without a line), "
                "its last line \"said: Quitting on SIGTERM\""}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zbc::test::whole_game

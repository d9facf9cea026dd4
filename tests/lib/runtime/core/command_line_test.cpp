#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_mod_context.h"
#include "recomp/command_line.h"
#include "recomp/game.h"
#include "test_game.h"

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string expected_errors;
    // The game mode the game was started with, or nothing when none started.
    std::optional<std::string> started_mode;
};

const std::string game_list = "\"zbc\" (Test game)\n";
const std::string game_mode_list = "\"mode.on\" (Mode On)\n"
                                   "\"mode.off\" (Mode Off) (Disabled)\n"
                                   "\"mode.auto\" (Mode Auto)\n";

const CommandLineCase cases[] = {
    {"GameStartsWithThePlainMode", {"--game", "zbc"}, "", ""},
    {"UnknownGameListsTheGames",
     {"--game", "nope"},
     "Game \"nope\" is not available. Possible options are:\n" + game_list,
     std::nullopt},
    {"LaterGameArgumentWins", {"--game", "nope", "--game", "zbc"}, "", ""},
    {"OtherArgumentsAreIgnored", {"rom.z64", "--fullscreen", "--game", "zbc", "extra"}, "", ""},
    {"GameWithoutValueListsTheGames",
     {"--game"},
     "No argument was specified for the game. Possible options are:\n" + game_list,
     std::nullopt},
    {"GameModeWithoutGameIsNotEvaluated", {"--game-mode", "mode.on"}, "", std::nullopt},
    {"GameModeWithoutValueBeforeAnyGame",
     {"--game-mode"},
     "No argument was specified for the game mode. The game must be specified first to show the options.\n",
     std::nullopt},
    {"GameModeWithoutValueListsTheModes",
     {"--game", "zbc", "--game-mode"},
     "No argument was specified for the game mode. Possible options are:\n" + game_mode_list,
     std::nullopt},
    {"EnabledGameModeStarts", {"--game-mode", "mode.on", "--game", "zbc"}, "", "mode.on"},
    {"AutoEnabledGameModeStarts", {"--game", "zbc", "--game-mode", "mode.auto"}, "", "mode.auto"},
    {"DisabledGameModeIsRefused",
     {"--game", "zbc", "--game-mode", "mode.off"},
     "Game mode \"mode.off\" is disabled. Please enable it on the mods menu first.\n"
     "Game mode \"mode.off\" is not available. Possible options are:\n" +
         game_mode_list,
     std::nullopt},
    {"ModWithoutCustomGameModeIsNotAGameMode",
     {"--game", "zbc", "--game-mode", "plain.mod"},
     "Game mode \"plain.mod\" is not available. Possible options are:\n" + game_mode_list,
     std::nullopt},
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {
protected:
    CommandLine() : mods(zbc::test::install_fake_mod_context()) {
        zbc::test::register_only_test_game();
        mods.opened_mods = {
            zbc::test::fake_mod_details("mode.on", "Mode On", true),
            zbc::test::fake_mod_details("mode.off", "Mode Off", true),
            zbc::test::fake_mod_details("plain.mod", "Plain", false),
            zbc::test::fake_mod_details("mode.auto", "Mode Auto", true),
        };
        mods.enabled_mods = {"mode.on", "plain.mod"};
        mods.auto_enabled_mods = {"mode.auto"};
    }
    ~CommandLine() override { recomp::reset_games(); }

    // The errors printed while the arguments (after a program name) were handled.
    static std::string handle(const std::vector<std::string>& arguments) {
        std::vector<std::string> texts{"zbc"};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : texts) {
            argv.push_back(text.data());
        }
        ::testing::internal::CaptureStderr();
        recomp::handle_command_line((int32_t)argv.size(), argv.data());
        return ::testing::internal::GetCapturedStderr();
    }

    zbc::test::FakeModContext& mods;
};

TEST_P(CommandLine, StartsTheChosenGameOrListsTheChoices) {
    const CommandLineCase& c = GetParam();
    recomp::add_valid_stored_rom(zbc::test::test_game_id);
    EXPECT_EQ(handle(c.arguments), c.expected_errors);
    if (c.started_mode) {
        EXPECT_TRUE(recomp::is_game_started());
        EXPECT_EQ(recomp::current_game_id(), zbc::test::test_game_id);
        EXPECT_EQ(recomp::selected_game_mode(), *c.started_mode);
    } else {
        EXPECT_FALSE(recomp::is_game_started());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(CommandLine, GameWithoutStoredRomIsNotAvailable) {
    EXPECT_EQ(handle({"--game", "zbc"}),
              "Game \"zbc\" does not have a valid ROM. Please select a ROM on the launcher first.\n"
              "Game \"zbc\" is not available. Possible options are:\n"
              "\"zbc\" (Test game) (No ROM)\n");
    EXPECT_FALSE(recomp::is_game_started());
}

// A game mode's id and name come from its mod's manifest: the list quotes
// them escaped, as bytes a terminal shows and never acts on.
TEST_F(CommandLine, TheGameModeListQuotesTheManifestsTextEscaped) {
    mods.opened_mods = {zbc::test::fake_mod_details("mode.\x1b[2J", "Red\x1b[31m\r", true)};
    mods.enabled_mods = {"mode.\x1b[2J"};
    recomp::add_valid_stored_rom(zbc::test::test_game_id);
    EXPECT_EQ(handle({"--game", "zbc", "--game-mode"}),
              "No argument was specified for the game mode. Possible options are:\n"
              "\"mode.\\x1b[2J\" (Red\\x1b[31m\\x0d)\n");
}

} // namespace

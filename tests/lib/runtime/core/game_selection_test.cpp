#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>

#include "fake_mod_context.h"
#include "recomp/game.h"
#include "test_game.h"

namespace {

using recomp::GameStartState;

class GameSelection : public ::testing::Test {
protected:
    GameSelection() : mods(zbc::test::install_fake_mod_context()) {
        zbc::test::register_only_test_game();
    }
    ~GameSelection() override { recomp::reset_games(); }

    zbc::test::FakeModContext& mods;
};

TEST_F(GameSelection, RegisteringAGameTellsTheModContextItsModGameId) {
    recomp::GameRecord without_mods;
    without_mods.game_id = "other";
    without_mods.display_name = "Other";
    recomp::register_game(without_mods);
    EXPECT_EQ(mods.registered_games, std::vector<std::string>{"zbc"});
}

TEST_F(GameSelection, StartGameWakesTheWaiterWithTheGameAndMode) {
    auto waiter = std::async(std::launch::async, [] { return recomp::wait_for_game_start(); });
    recomp::start_game(zbc::test::test_game_id, "mode.mod");
    EXPECT_EQ(waiter.get(), GameStartState::start);
    EXPECT_TRUE(recomp::is_game_started());
    EXPECT_EQ(recomp::current_game_id(), zbc::test::test_game_id);
    EXPECT_EQ(recomp::selected_game_mode(), "mode.mod");
    EXPECT_EQ(recomp::get_current_mod_game_id(), "zbc");
    EXPECT_EQ(mods.latest_game_modes, std::vector<std::string>{"mode.mod"});
}

TEST_F(GameSelection, ExitBeforeAnyGameEndsTheWait) {
    EXPECT_FALSE(recomp::is_game_started());
    auto waiter = std::async(std::launch::async, [] { return recomp::wait_for_game_start(); });
    recomp::request_exit();
    EXPECT_EQ(waiter.get(), GameStartState::exit);
    EXPECT_TRUE(recomp::is_exit_requested());
    // Asking again changes nothing.
    recomp::request_exit();
    EXPECT_EQ(recomp::wait_for_game_start(), GameStartState::exit);
}

TEST_F(GameSelection, ExitWhileBootingKeepsTheStateAndForgetsTheGame) {
    recomp::start_game(zbc::test::test_game_id, "");
    recomp::request_exit();
    EXPECT_EQ(recomp::wait_for_game_start(), GameStartState::start);
    EXPECT_FALSE(recomp::find_selected_game().has_value());
    EXPECT_THROW(recomp::current_game_id(), std::bad_optional_access);
    EXPECT_THROW(recomp::get_current_mod_game_id(), std::bad_optional_access);
}

// A boot attempt that fails after an exit was requested must not leave the
// Game Start Thread waiting for a game that will never come.
TEST_F(GameSelection, FailedBootAfterAnExitRequestEndsTheWait) {
    recomp::start_game(zbc::test::test_game_id, "");
    recomp::request_exit();
    recomp::return_to_idle();
    EXPECT_EQ(recomp::wait_for_game_start(), GameStartState::exit);
}

TEST_F(GameSelection, FailedBootWithoutExitWaitsForTheNextStart) {
    recomp::start_game(zbc::test::test_game_id, "");
    recomp::return_to_idle();
    EXPECT_FALSE(recomp::is_game_started());
}

TEST(SaveHardware, FollowsTheSaveType) {
    struct Case {
        int32_t save_type;
        bool eeprom, sram, flashram;
    };
    const Case cases[] = {
        {0, false, false, false}, {1, true, false, false}, {2, true, false, false},
        {3, false, true, false},  {4, false, false, true}, {5, true, true, true},
    };
    for (const Case& c : cases) {
        recomp::set_save_type(c.save_type);
        EXPECT_EQ(recomp::get_save_type(), c.save_type);
        EXPECT_EQ(recomp::eeprom_allowed(), c.eeprom) << "save type " << c.save_type;
        EXPECT_EQ(recomp::sram_allowed(), c.sram) << "save type " << c.save_type;
        EXPECT_EQ(recomp::flashram_allowed(), c.flashram) << "save type " << c.save_type;
    }
    recomp::set_save_type(0);
}

} // namespace

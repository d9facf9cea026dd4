// The files the program writes into the data folder while it runs, each
// through its own writer: the stored ROM, "mods.json" and a mod's settings.
// Whatever takes a file's temporary name meanwhile, the write is refused at
// once with its reason, and the previous file and what the name points at
// stay as they were.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "recomp/config.h"
#include "recomp/crash_safe_file.h"
#include "recomp/game.h"
#include "recomp/mods_state_file.h"
#include "recomp/rom_import.h"
#include "recomp/version.h"
#include "rom_builder.h"
#include "taken_names.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zbc::test::TakenBy;
using zbc::test::TempDir;

constexpr const char* stored_game_id = "zbc.folder.1.0";
constexpr const char* settings_mod_id = "zbc_settings";

zbc::test::RomBuilder stored_rom() {
    return zbc::test::RomBuilder{0x3000, 7}.header_name("ZORVANE FOLDER");
}

// One writer of the data folder. write makes the file's contents of the
// given generation and returns what it said on failure (empty when it says
// nothing).
struct DataFolderWriter {
    const char* name;
    fs::path (*file)(const fs::path& data_folder);
    std::string (*write)(const fs::path& data_folder, int generation);
    // What its line says before the file's path and the reason; none for a
    // writer that hands the reason to its caller.
    const char* line_start;
};

void PrintTo(const DataFolderWriter& writer, std::ostream* os) {
    *os << writer.name;
}

std::string store_rom(const fs::path& data_folder, int) {
    const fs::path source = stored_rom().write(data_folder.parent_path() / "input.z64");
    std::error_code error;
    if (recomp::import_rom_for_game(source, stored_game_id, error) == recomp::RomImportResult::success) {
        return {};
    }
    return error.message();
}

std::string write_mods_state(const fs::path& data_folder, int generation) {
    testing::internal::CaptureStderr();
    recomp::mods::write_mods_state_file(data_folder / "mods.json", "mode " + std::to_string(generation), {"a"},
                                        {"a"});
    return testing::internal::GetCapturedStderr();
}

std::string save_settings(const fs::path&, int generation) {
    recomp::config::Config config;
    config.add_number_option("volume", "Volume", "", 0, 100, 1, 0, false, 50.0, false);
    config.set_id(settings_mod_id);
    config.set_mod_version("1.0.0");
    config.set_option_value("volume", 40.0 + generation);
    testing::internal::CaptureStderr();
    config.save();
    return testing::internal::GetCapturedStderr();
}

const DataFolderWriter data_folder_writers[] = {
    {"StoredRom", [](const fs::path& data) { return data / (std::string(stored_game_id) + ".z64"); }, store_rom,
     nullptr},
    {"ModsState", [](const fs::path& data) { return data / "mods.json"; }, write_mods_state,
     "[WARN] Could not write the mods state file "},
    {"ModSettings", [](const fs::path& data) { return data / "mod_config" / (std::string(settings_mod_id) + ".json"); },
     save_settings, "[WARN] Could not write configuration file "},
};

class DataFolderWrites : public ::testing::TestWithParam<std::tuple<DataFolderWriter, TakenBy>> {
protected:
    DataFolderWrites() {
        recomp::reset_games();
        fs::create_directories(data_folder / "mod_config");
        recomp::set_config_path(data_folder);
        recomp::set_project_version({1, 0, 0, "-linux"});
        recomp::GameRecord record;
        record.expected_rom_hash = stored_rom().expected_hash();
        record.rom_header_name = "ZORVANE FOLDER";
        record.display_name = "Folder Test";
        record.game_id = stored_game_id;
        record.save_type = 5;
        recomp::register_game(record);
        zbc::test::write_file(outside, zbc::test::outside_text);
    }
    ~DataFolderWrites() override { recomp::reset_games(); }

    TempDir temp;
    fs::path data_folder = temp / "data";
    TempDir elsewhere;
    fs::path outside = elsewhere / "outside.txt";
};

TEST_P(DataFolderWrites, ATakenTemporaryNameRefusesTheWriteAtOnceAndKeepsThePreviousFile) {
    const DataFolderWriter& writer = std::get<0>(GetParam());
    const TakenBy kind = std::get<1>(GetParam());
    const fs::path file = writer.file(data_folder);
    ASSERT_EQ(writer.write(data_folder, 0), "");
    const std::vector<uint8_t> previous = zbc::test::read_file(file);
    ASSERT_FALSE(previous.empty());

    fs::path temporary = file;
    temporary += recomp::output_suffix;
    std::shared_ptr<void> in_force = zbc::test::take_name(kind, temporary, outside);
    std::string said;
    ASSERT_TRUE(zbc::test::returns_within_hang_guard([&] { said = writer.write(data_folder, 1); }, temporary));

    const std::string reason = std::error_code{recomp::OutputRefused::temporary_name_taken}.message();
    EXPECT_EQ(said, writer.line_start ? writer.line_start + file.string() + ": " + reason + "\n" : reason);
    EXPECT_EQ(zbc::test::read_file(file), previous);
    const std::vector<uint8_t> outside_now = zbc::test::read_file(outside);
    EXPECT_EQ(std::string(outside_now.begin(), outside_now.end()), zbc::test::outside_text);
    EXPECT_TRUE(zbc::test::still_taken(kind, temporary));
}

INSTANTIATE_TEST_SUITE_P(Table, DataFolderWrites,
                         ::testing::Combine(::testing::ValuesIn(data_folder_writers),
                                            ::testing::Values(TakenBy::link_outside, TakenBy::pipe_with_reader)),
                         [](const auto& info) {
                             const TakenBy kind = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (kind == TakenBy::link_outside ? "LinkToAFileOutside" : "PipeWithReader");
                         });

} // namespace

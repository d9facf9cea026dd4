// The files the program writes into the data folder while it runs, each
// through its own writer: the stored ROM, "mods.json" and a mod's settings.
// Whatever takes one of a file's temporary names meanwhile (its own, or its
// backup's), the write is refused at once with its reason, and the previous
// file, what has the name and the file it names stay as they were.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <system_error>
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
    bool keeps_a_backup;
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
     nullptr, false},
    {"ModsState", [](const fs::path& data) { return data / "mods.json"; }, write_mods_state,
     "[WARN] Could not write the mods state file ", true},
    {"ModSettings", [](const fs::path& data) { return data / "mod_config" / (std::string(settings_mod_id) + ".json"); },
     save_settings, "[WARN] Could not write configuration file ", true},
};

// One temporary name of one writer's file, taken by one kind.
struct TakenNameCase {
    DataFolderWriter writer;
    TakenBy kind;
    bool backups_name; // P + ".bak.temp" rather than P + ".temp"
};

void PrintTo(const TakenNameCase& c, std::ostream* os) {
    PrintTo(c.writer, os);
    *os << (c.backups_name ? " backup's temporary name, " : " temporary name, ");
    zbc::test::PrintTo(c.kind, os);
}

std::vector<TakenNameCase> taken_name_cases() {
    std::vector<TakenNameCase> cases;
    for (const DataFolderWriter& writer : data_folder_writers) {
        for (bool backups_name : {false, true}) {
            if (backups_name && !writer.keeps_a_backup) {
                continue;
            }
            for (TakenBy kind : {TakenBy::link_outside, TakenBy::hard_link_outside, TakenBy::pipe_with_reader}) {
                cases.push_back({writer, kind, backups_name});
            }
        }
    }
    return cases;
}

class DataFolderWrites : public ::testing::TestWithParam<TakenNameCase> {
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
    const DataFolderWriter& writer = GetParam().writer;
    const TakenBy kind = GetParam().kind;
    const fs::path file = writer.file(data_folder);
    ASSERT_EQ(writer.write(data_folder, 0), "");
    const std::vector<uint8_t> previous = zbc::test::read_file(file);
    ASSERT_FALSE(previous.empty());

    fs::path temporary = file;
    temporary += GetParam().backups_name ? std::string(recomp::backup_suffix) + recomp::output_suffix
                                         : std::string(recomp::output_suffix);
    std::shared_ptr<void> in_force = zbc::test::take_name(kind, temporary, outside);
    std::string said;
    ASSERT_TRUE(zbc::test::returns_within_hang_guard([&] { said = writer.write(data_folder, 1); }, temporary));

    const std::string reason = std::error_code{GetParam().backups_name
                                                   ? recomp::OutputRefused::backup_temporary_name_taken
                                                   : recomp::OutputRefused::temporary_name_taken}
                                   .message();
    EXPECT_EQ(said, writer.line_start ? writer.line_start + file.string() + ": " + reason + "\n" : reason);
    EXPECT_EQ(zbc::test::read_file(file), previous);
    EXPECT_TRUE(zbc::test::outside_untouched(outside, file));
    EXPECT_TRUE(zbc::test::still_taken(kind, temporary));
}

std::string taken_name_case_name(const ::testing::TestParamInfo<TakenNameCase>& info) {
    constexpr const char* kind_names[] = {"LinkToAFileOutside", "HardLinkToAFileOutside", "PipeWithReader",
                                          "Folder"};
    return std::string(info.param.writer.name) + (info.param.backups_name ? "BackupTemporary" : "Temporary") +
           kind_names[static_cast<int>(info.param.kind)];
}

INSTANTIATE_TEST_SUITE_P(Table, DataFolderWrites, ::testing::ValuesIn(taken_name_cases()), taken_name_case_name);

} // namespace

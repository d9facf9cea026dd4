#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iterator>
#include <memory>
#include <ostream>
#include <system_error>
#include <vector>
#include <string>

#include "file_size_limit.h"
#include "recomp/crash_safe_file.h"
#include "taken_names.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zbc::test::TakenBy;
using zbc::test::TempDir;

std::string text_of(const fs::path& path) {
    std::vector<uint8_t> bytes = zbc::test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

std::string text_of(std::ifstream&& stream) {
    return {std::istreambuf_iterator<char>{stream}, std::istreambuf_iterator<char>{}};
}

ino_t inode_of(const fs::path& path) {
    struct stat status{};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

// Where the tests that cut writes short stop every write of the process: a
// kill or a full disk in the middle of a copy.
constexpr uint64_t write_cut_off = 4096;

std::string longer_than_the_cut_off(char fill) {
    return std::string(3 * write_cut_off, fill);
}

class CrashSafeFile : public ::testing::Test {
protected:
    CrashSafeFile() { zbc::test::write_file(outside, zbc::test::outside_text); }

    void write_through_temp(const std::string& text) {
        std::error_code error;
        ASSERT_TRUE(recomp::write_output(file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error))
            << error.message();
    }

    TempDir temp;
    fs::path file = temp / "state.json";
    fs::path backup = temp / "state.json.bak";
    fs::path temporary = temp / "state.json.temp";
    fs::path backup_temporary = temp / "state.json.bak.temp";
    TempDir elsewhere;
    fs::path outside = elsewhere / "outside.txt";
};

TEST_F(CrashSafeFile, WritingGoesToTheTemporaryFileUntilFinalized) {
    zbc::test::write_file(file, "old");
    write_through_temp("new");
    EXPECT_EQ(text_of(temporary), "new");
    EXPECT_EQ(text_of(file), "old");
}

TEST_F(CrashSafeFile, FinalizeKeepsThePreviousFileAsBackup) {
    zbc::test::write_file(file, "old");
    write_through_temp("new");
    ASSERT_TRUE(recomp::finalize_file_output(file));
    EXPECT_EQ(text_of(file), "new");
    EXPECT_EQ(text_of(backup), "old");
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(CrashSafeFile, FirstWriteLeavesNoBackup) {
    write_through_temp("first");
    ASSERT_TRUE(recomp::finalize_file_output(file));
    EXPECT_EQ(text_of(file), "first");
    EXPECT_FALSE(fs::exists(backup));
}

TEST_F(CrashSafeFile, FailedBackupLeavesTheFileAsItWas) {
    zbc::test::write_file(file, "old");
    fs::create_directory(backup); // the previous file cannot be copied over a folder
    write_through_temp("new");
    std::error_code error;
    EXPECT_FALSE(recomp::finalize_file_output(file, error));
    EXPECT_EQ(error, std::errc::is_a_directory);
    EXPECT_EQ(text_of(file), "old");
    EXPECT_FALSE(fs::exists(temporary)) << "a failed write leaves nothing behind";
}

// A copy would write into the place of the file (and of the backup), where a
// crash part-way leaves it torn.
TEST_F(CrashSafeFile, TheFinishedFilesAreRenamedIntoPlaceNotCopiedOver) {
    zbc::test::write_file(file, "old");
    zbc::test::write_file(backup, "older");
    ino_t previous_backup = inode_of(backup);
    write_through_temp("new");
    ino_t temporary_file = inode_of(temporary);

    ASSERT_TRUE(recomp::finalize_file_output(file));
    EXPECT_EQ(inode_of(file), temporary_file);
    EXPECT_NE(inode_of(backup), previous_backup);
    EXPECT_EQ(text_of(backup), "old");
    EXPECT_FALSE(fs::exists(backup_temporary));
}

TEST_F(CrashSafeFile, AWriteCutShortCannotTearTheFile) {
    zbc::test::write_file(file, "old");
    write_through_temp(longer_than_the_cut_off('n'));
    {
        zbc::test::FileSizeLimit limit{write_cut_off};
        ASSERT_TRUE(recomp::finalize_file_output(file));
    }
    EXPECT_EQ(text_of(file), longer_than_the_cut_off('n'));
    EXPECT_EQ(text_of(backup), "old");
}

TEST_F(CrashSafeFile, ABackupCutShortLeavesThePreviousBackupAndTheFileWhole) {
    zbc::test::write_file(file, longer_than_the_cut_off('o'));
    zbc::test::write_file(backup, "previous backup");
    write_through_temp("new");
    {
        zbc::test::FileSizeLimit limit{write_cut_off};
        EXPECT_FALSE(recomp::finalize_file_output(file));
    }
    EXPECT_EQ(text_of(backup), "previous backup");
    EXPECT_EQ(text_of(file), longer_than_the_cut_off('o'));
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(backup_temporary));
}

TEST_F(CrashSafeFile, ReplacingWithoutBackupKeepsNoBackup) {
    zbc::test::write_file(file, "old");
    write_through_temp("new");
    ino_t temporary_file = inode_of(temporary);
    ASSERT_TRUE(recomp::replace_with_output(file));
    EXPECT_EQ(text_of(file), "new");
    EXPECT_EQ(inode_of(file), temporary_file);
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(CrashSafeFile, AFileThatCannotBeReplacedKeepsItsPlaceAndLeavesNoTemporaryFile) {
    fs::create_directory(file);
    zbc::test::write_file(file / "inside", "kept");
    write_through_temp("new");
    std::error_code error;
    EXPECT_FALSE(recomp::replace_with_output(file, error));
    EXPECT_EQ(error, std::errc::is_a_directory);
    EXPECT_EQ(text_of(file / "inside"), "kept");
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(CrashSafeFile, WriteOutputPutsTheBytesInTheTemporaryFile) {
    zbc::test::write_file(temporary, "a longer leftover of an earlier run");
    const std::vector<uint8_t> bytes{'n', 0, 'w'};
    std::error_code error;
    ASSERT_TRUE(recomp::write_output(file, bytes, error)) << error.message();
    EXPECT_EQ(zbc::test::read_file(temporary), bytes);
    EXPECT_FALSE(fs::exists(file));
}

const std::error_code temporary_name_taken = recomp::OutputRefused::temporary_name_taken;
const std::error_code backup_temporary_name_taken = recomp::OutputRefused::backup_temporary_name_taken;

struct BlockedOutput {
    const char* name;
    // Puts something in place of the temporary file; what it returns keeps
    // it in force during the write.
    std::shared_ptr<void> (*block)(const fs::path& temporary, const fs::path& outside);
    std::error_code reason;
    bool blocker_stays; // what was there is not this write's to remove
};

void PrintTo(const BlockedOutput& row, std::ostream* os) {
    *os << row.name;
}

class CrashSafeOutput : public CrashSafeFile, public ::testing::WithParamInterface<BlockedOutput> {};

TEST_P(CrashSafeOutput, AWriteThatFailsSaysWhyAndKeepsThePreviousFileAndWhatHadTheName) {
    zbc::test::write_file(file, "old");
    std::shared_ptr<void> in_force = GetParam().block(temporary, outside);
    std::error_code error;
    ASSERT_TRUE(zbc::test::returns_within_hang_guard(
        [&] { EXPECT_FALSE(recomp::write_output(file, std::vector<uint8_t>(64, 'n'), error)); }, temporary));
    in_force.reset();
    EXPECT_EQ(error, GetParam().reason) << error.message();
    EXPECT_EQ(fs::exists(fs::symlink_status(temporary)), GetParam().blocker_stays);
    EXPECT_EQ(text_of(file), "old");
    EXPECT_TRUE(zbc::test::outside_untouched(outside, file));
}

std::shared_ptr<void> take(TakenBy kind, const fs::path& temporary, const fs::path& outside) {
    return zbc::test::take_name(kind, temporary, outside);
}

INSTANTIATE_TEST_SUITE_P(Table, CrashSafeOutput, ::testing::Values(
    BlockedOutput{"Folder", [](const fs::path& t, const fs::path& o) { return take(TakenBy::folder, t, o); },
                  temporary_name_taken, true},
    // A plain open would wait for a reader.
    BlockedOutput{"PipeWithoutReader",
                  [](const fs::path& temporary, const fs::path&) -> std::shared_ptr<void> {
                      EXPECT_EQ(mkfifo(temporary.c_str(), 0600), 0);
                      return nullptr;
                  },
                  temporary_name_taken, true},
    // The bytes would go to the reader, and the file would never exist.
    BlockedOutput{"PipeWithReader",
                  [](const fs::path& t, const fs::path& o) { return take(TakenBy::pipe_with_reader, t, o); },
                  temporary_name_taken, true},
    BlockedOutput{"LinkToAFileOutside",
                  [](const fs::path& t, const fs::path& o) { return take(TakenBy::link_outside, t, o); },
                  temporary_name_taken, true},
    // A regular file, but emptied and written it would change the file
    // outside and share its data with the file written here.
    BlockedOutput{"HardLinkToAFileOutside",
                  [](const fs::path& t, const fs::path& o) { return take(TakenBy::hard_link_outside, t, o); },
                  temporary_name_taken, true},
    // Opens, then every write fails, as on a full disk.
    BlockedOutput{"WritesCutShort",
                  [](const fs::path&, const fs::path&) -> std::shared_ptr<void> {
                      return std::make_shared<zbc::test::FileSizeLimit>(16);
                  },
                  std::make_error_code(std::errc::file_too_large), false}));

// Each step of a write meets the temporary names as they are then: something
// may have taken one since the bytes were written.
class TakenName : public CrashSafeFile, public ::testing::WithParamInterface<TakenBy> {};

TEST_P(TakenName, NeverTakesTheFilesPlace) {
    std::shared_ptr<void> in_force = zbc::test::take_name(GetParam(), temporary, outside);
    std::error_code error;
    ASSERT_TRUE(zbc::test::returns_within_hang_guard(
        [&] { EXPECT_FALSE(recomp::replace_with_output(file, error)); }, temporary));
    EXPECT_EQ(error, temporary_name_taken) << error.message();
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_TRUE(zbc::test::still_taken(GetParam(), temporary));
    EXPECT_TRUE(zbc::test::outside_untouched(outside, file));
}

TEST_P(TakenName, AtTheBackupsTemporaryNameRefusesTheWriteAndKeepsBothCopies) {
    zbc::test::write_file(file, "old");
    zbc::test::write_file(backup, "older");
    std::error_code error;
    ASSERT_TRUE(recomp::write_output(file, std::vector<uint8_t>{'n', 'e', 'w'}, error)) << error.message();
    std::shared_ptr<void> in_force = zbc::test::take_name(GetParam(), backup_temporary, outside);
    ASSERT_TRUE(zbc::test::returns_within_hang_guard(
        [&] { EXPECT_FALSE(recomp::finalize_file_output(file, error)); }, backup_temporary));
    EXPECT_EQ(error, backup_temporary_name_taken) << error.message();
    EXPECT_EQ(text_of(file), "old");
    EXPECT_EQ(text_of(backup), "older");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(zbc::test::still_taken(GetParam(), backup_temporary));
    EXPECT_TRUE(zbc::test::outside_untouched(outside, backup));
}

std::string taken_by_name(const ::testing::TestParamInfo<TakenBy>& info) {
    switch (info.param) {
    case TakenBy::link_outside:
        return "LinkToAFileOutside";
    case TakenBy::hard_link_outside:
        return "HardLinkToAFileOutside";
    case TakenBy::pipe_with_reader:
        return "PipeWithReader";
    case TakenBy::folder:
        return "Folder";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Table, TakenName,
                         ::testing::Values(TakenBy::link_outside, TakenBy::hard_link_outside,
                                           TakenBy::pipe_with_reader, TakenBy::folder),
                         taken_by_name);

// Something other than a file at the file's own name (a user's folder, a
// pipe, a link to a device) is neither copied as the backup, which could act
// on a device or wait on a pipe, nor replaced: the write says that something
// else has the name.
TEST_F(CrashSafeFile, SomethingElseAtTheFilesOwnNameRefusesTheWriteAndStays) {
    struct Case {
        const char* name;
        void (*put)(const fs::path& file);
        bool (*still_there)(const fs::path& file);
    };
    const Case cases[] = {
        {"Folder", [](const fs::path& f) { fs::create_directory(f); },
         [](const fs::path& f) { return fs::is_directory(fs::symlink_status(f)); }},
        {"Pipe", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         [](const fs::path& f) { return fs::is_fifo(fs::symlink_status(f)); }},
        {"LinkToADevice", [](const fs::path& f) { fs::create_symlink("/dev/null", f); },
         [](const fs::path& f) { return fs::is_symlink(fs::symlink_status(f)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.put(file);
        write_through_temp("new");
        std::error_code error;
        ASSERT_TRUE(zbc::test::returns_within_hang_guard(
            [&] { EXPECT_FALSE(recomp::finalize_file_output(file, error)); }, file));
        EXPECT_EQ(error, recomp::OutputRefused::file_name_taken) << error.message();
        EXPECT_TRUE(c.still_there(file));
        EXPECT_FALSE(fs::exists(fs::symlink_status(backup)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
        fs::remove(file);
    }
}

TEST(CrashSafeWriteFailure, IsFirstOncePerFileAndReason) {
    const fs::path file = "/nowhere/first.json";
    const fs::path other_file = "/nowhere/second.json";
    const std::error_code full = std::make_error_code(std::errc::no_space_on_device);
    const std::error_code folder = std::make_error_code(std::errc::is_a_directory);
    EXPECT_TRUE(recomp::first_write_failure(file, full));
    EXPECT_FALSE(recomp::first_write_failure(file, full));
    EXPECT_TRUE(recomp::first_write_failure(file, folder));
    EXPECT_TRUE(recomp::first_write_failure(other_file, full));
    EXPECT_FALSE(recomp::first_write_failure(other_file, full));
}

TEST_F(CrashSafeFile, ReadersFallBackToTheBackup) {
    zbc::test::write_file(backup, "backup");
    EXPECT_EQ(text_of(recomp::open_file_for_input(file)), "backup");
    zbc::test::write_file(file, "current");
    EXPECT_EQ(text_of(recomp::open_file_for_input(file)), "current");
    EXPECT_EQ(text_of(recomp::open_backup_file_for_input(file)), "backup");
}

TEST_F(CrashSafeFile, WithNeitherFileTheReaderFails) {
    EXPECT_FALSE(recomp::open_file_for_input(file).good());
}

} // namespace

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "recomp/crash_safe_file.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zbc::test::TempDir;

std::string text_of(const fs::path& path) {
    std::vector<uint8_t> bytes = zbc::test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

std::string text_of(std::ifstream&& stream) {
    return {std::istreambuf_iterator<char>{stream}, std::istreambuf_iterator<char>{}};
}

class CrashSafeFile : public ::testing::Test {
protected:
    void write_through_temp(const std::string& text) {
        std::ofstream out = recomp::open_file_for_output(file);
        ASSERT_TRUE(out.good());
        out << text;
    }

    TempDir temp;
    fs::path file = temp / "state.json";
    fs::path backup = temp / "state.json.bak";
    fs::path temporary = temp / "state.json.temp";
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
    EXPECT_FALSE(recomp::finalize_file_output(file));
    EXPECT_EQ(text_of(file), "old");
    EXPECT_EQ(text_of(temporary), "new");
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

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "death.h"
#include "file_events.h"
#include "file_size_limit.h"
#include "guest_memory_fixture.h"
#include "oslayer/callbacks.h"
#include "oslayer/errors.h"
#include "recomp/crash_safe_file.h"
#include "recomp/game.h"
#include "recomp/program_end.h"
#include "recomp/save_storage.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zbc::test::TempDir;

constexpr const char* save_game_id = "zbc.test.1.0";
constexpr size_t full_save_size = 131072;
constexpr uint32_t scratch = 0x80300000;

const std::string write_failed_message =
    "Failed to write to the save file. Check your file permissions and whether the save folder has been moved to "
    "Dropbox or similar, as this can cause issues.";

// What reached the error box; the save thread reports from its own thread.
struct ReportedErrors {
    std::mutex mutex;
    std::vector<std::string> texts;
};

ReportedErrors& reported() {
    static ReportedErrors errors;
    return errors;
}

void record_error(const std::string& text) {
    std::lock_guard lock{reported().mutex};
    reported().texts.push_back(text);
}

std::vector<std::string> reported_texts() {
    std::lock_guard lock{reported().mutex};
    return reported().texts;
}

TEST(SaveBufferSize, FollowsTheSaveType) {
    const std::pair<int32_t, size_t> cases[] = {
        {0, 0}, {1, 512}, {2, 2048}, {3, 32768}, {4, 131072}, {5, 131072}, {6, 0}, {-1, 0},
    };
    for (auto [save_type, size] : cases) {
        EXPECT_EQ(recomp::save_buffer_size(save_type), size) << "save type " << save_type;
    }
}

TEST(SaveFileLoad, FillsTheBufferFromTheFileAndZeroesWhatTheFileLacks) {
    TempDir temp;
    fs::path file = temp / "slot.bin";
    std::vector<uint8_t> contents(100);
    for (size_t i = 0; i < contents.size(); i++) {
        contents[i] = (uint8_t)(i + 1);
    }
    zbc::test::write_file(file, contents);
    const std::pair<size_t, size_t> cases[] = {{64, 64}, {100, 100}, {160, 100}}; // buffer size, bytes from the file
    for (auto [size, from_file] : cases) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> buffer(size, 0xEE);
        recomp::load_save_file(file, buffer);
        std::vector<uint8_t> expected(contents.begin(), contents.begin() + (std::ptrdiff_t)from_file);
        expected.resize(size, 0);
        EXPECT_EQ(buffer, expected);
    }
    std::vector<uint8_t> buffer(16, 0xEE);
    recomp::load_save_file(temp / "absent.bin", buffer);
    EXPECT_EQ(buffer, std::vector<uint8_t>(16, 0));
}

void set_error_box(void (*show)(const std::string&)) {
    oslayer::ErrorHandlingCallbacks errors{show};
    oslayer::set_callbacks({}, {}, {}, {}, {}, {}, errors, {});
}

// A data folder in a fresh temporary folder, the test game selected with save
// type 5 and the error box recorded. The save thread is stopped at the end.
class SaveStorage : public zbc::test::GuestTest {
protected:
    SaveStorage() {
        recomp::set_config_path(temp.path());
        recomp::select_game(save_game_id, "");
        recomp::set_save_type(5);
        set_error_box(record_error);
        std::lock_guard lock{reported().mutex};
        reported().texts.clear();
    }
    ~SaveStorage() override {
        stop_save_thread();
        set_error_box(nullptr);
    }

    // The exit path: the thread writes what it still holds and ends.
    void stop_save_thread() {
        recomp::request_exit();
        recomp::join_save_thread();
    }

    fs::path save_file() const { return temp / "saves" / (std::string(save_game_id) + ".bin"); }
    fs::path backup_file() const { return temp / "saves" / (std::string(save_game_id) + ".bin.bak"); }

    std::vector<uint8_t> buffer_bytes(uint32_t offset, uint32_t count) {
        mem.fill(scratch, count, 0xEE);
        recomp::save_read_rdram(rdram(), scratch, offset, count);
        return mem.read_be_bytes(scratch, count);
    }

    // A game write of count bytes of one value into the buffer.
    void sram_write(uint32_t offset, uint32_t count, uint8_t value) {
        mem.fill(scratch, count, value);
        recomp::save_write_rdram(rdram(), scratch, offset, count);
    }

    static std::vector<uint8_t> filled(size_t count, uint8_t value) { return std::vector<uint8_t>(count, value); }

    TempDir temp;
};

// The save thread is started as every thread of the program is: one the
// system refuses ends the program with one line naming it and status 1,
// never by an exception nothing catches (SIGABRT).
TEST_F(SaveStorage, ASaveThreadTheSystemCannotStartEndsTheProgramWithOneLine) {
    EXPECT_EXIT(
        {
            zbc::test::refuse_new_threads();
            recomp::start_save_thread(rdram());
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), zbc::test::thread_not_started_message("Save Thread"));
}

TEST_F(SaveStorage, TheSaveFileIsSizedByTheSaveType) {
    for (int32_t save_type = 0; save_type <= 6; save_type++) {
        SCOPED_TRACE(save_type);
        recomp::set_save_type(save_type);
        recomp::start_save_thread(rdram());
        recomp::write_save_file();
        EXPECT_EQ(fs::file_size(save_file()), recomp::save_buffer_size(save_type));
    }
}

TEST_F(SaveStorage, FirstStartMakesTheSaveFolderAndAZeroBufferAndWritesNothing) {
    recomp::start_save_thread(rdram());
    EXPECT_EQ(recomp::get_save_file_path(), save_file());
    EXPECT_TRUE(fs::is_directory(temp / "saves"));
    EXPECT_EQ(buffer_bytes(0, 64), filled(64, 0));
    EXPECT_EQ(buffer_bytes(full_save_size - 64, 64), filled(64, 0));
    stop_save_thread();
    EXPECT_FALSE(fs::exists(save_file()));
}

TEST_F(SaveStorage, AnUncreatableSaveFolderIsReportedAndTheBufferStartsEmpty) {
    zbc::test::write_file(temp / "saves", "a file where the folder belongs");
    ::testing::internal::CaptureStderr();
    recomp::start_save_thread(rdram());
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed,
                ::testing::StartsWith("[WARN] Could not create the save folder " + (temp / "saves").string() + ": "));
    EXPECT_EQ(buffer_bytes(0, 16), filled(16, 0));
}

TEST_F(SaveStorage, AShortSaveFileFillsTheStartOfTheBuffer) {
    fs::create_directories(save_file().parent_path());
    zbc::test::write_file(save_file(), filled(100, 0xAB));
    recomp::start_save_thread(rdram());
    EXPECT_EQ(buffer_bytes(0, 100), filled(100, 0xAB));
    EXPECT_EQ(buffer_bytes(100, 28), filled(28, 0));
}

TEST_F(SaveStorage, WithOnlyTheBackupTheBackupIsLoaded) {
    fs::create_directories(save_file().parent_path());
    zbc::test::write_file(backup_file(), filled(full_save_size, 0x5A));
    recomp::start_save_thread(rdram());
    EXPECT_EQ(buffer_bytes(0, 16), filled(16, 0x5A));
    EXPECT_EQ(buffer_bytes(full_save_size - 16, 16), filled(16, 0x5A));
}

TEST_F(SaveStorage, GameWritesReachTheFileAndThePreviousFileBecomesTheBackup) {
    fs::create_directories(save_file().parent_path());
    zbc::test::write_file(save_file(), filled(full_save_size, 0x11));
    recomp::start_save_thread(rdram());
    sram_write(0x10, 4, 0x99);
    stop_save_thread();

    std::vector<uint8_t> expected = filled(full_save_size, 0x11);
    std::fill_n(expected.begin() + 0x10, 4, 0x99);
    EXPECT_EQ(zbc::test::read_file(save_file()), expected);
    EXPECT_EQ(zbc::test::read_file(backup_file()), filled(full_save_size, 0x11));
    EXPECT_FALSE(fs::exists(save_file().string() + ".temp"));
}

// Guest threads run on while the program ends, after the save thread has
// taken its last batch: a change the game makes then is still written, by the
// writer itself, for either way into the buffer.
struct LateWrite {
    const char* name;
    void (*write)(uint8_t* rdram, uint32_t offset, uint8_t value);
};

void PrintTo(const LateWrite& late, std::ostream* os) {
    *os << late.name;
}

class WriteAfterTheSaveThreadEnded : public SaveStorage, public ::testing::WithParamInterface<LateWrite> {};

TEST_P(WriteAfterTheSaveThreadEnded, StillReachesTheFile) {
    fs::create_directories(save_file().parent_path());
    zbc::test::write_file(save_file(), filled(full_save_size, 0x11));
    recomp::start_save_thread(rdram());
    stop_save_thread();
    GetParam().write(rdram(), 0x20, 0x77);

    std::vector<uint8_t> expected = filled(full_save_size, 0x11);
    std::fill_n(expected.begin() + 0x20, 4, 0x77);
    EXPECT_EQ(zbc::test::read_file(save_file()), expected);
    EXPECT_TRUE(reported_texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, WriteAfterTheSaveThreadEnded, ::testing::Values(
    LateWrite{"SRAM transfer from guest memory", [](uint8_t* rdram, uint32_t offset, uint8_t value) {
        for (uint32_t i = 0; i < 4; i++) {
            recomp::guest_write_u8(rdram, scratch + i, value);
        }
        recomp::save_write_rdram(rdram, (gpr)(int64_t)(int32_t)scratch, offset, 4);
    }},
    LateWrite{"host bytes of a modelled device", [](uint8_t*, uint32_t offset, uint8_t value) {
        const std::vector<uint8_t> bytes(4, value);
        recomp::save_write_bytes(offset, bytes);
    }}));

struct WriteFailure {
    const char* name;
    // Makes the write fail, mostly by putting something in place of the
    // temporary file; what it returns keeps it in force.
    std::shared_ptr<void> (*block)(const fs::path& temporary);
    std::string reason;
    bool blocker_stays; // what has the name is not the write's to remove
};

void PrintTo(const WriteFailure& failure, std::ostream* os) {
    *os << failure.name;
}

class FailedSaveWrite : public SaveStorage, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(FailedSaveWrite, IsReportedOnceLeavesTheSaveAndTheGameKeepsRunning) {
    fs::create_directories(save_file().parent_path());
    zbc::test::write_file(save_file(), filled(full_save_size, 0x11));
    fs::path temporary = save_file().string() + ".temp";
    std::shared_ptr<void> in_force = GetParam().block(temporary);
    recomp::start_save_thread(rdram());
    sram_write(0, 8, 0x99);
    stop_save_thread();
    EXPECT_EQ(fs::exists(fs::symlink_status(temporary)), GetParam().blocker_stays);
    // A save that fails the same way again says nothing more.
    if (!GetParam().blocker_stays) {
        in_force.reset();
        in_force = GetParam().block(temporary);
    }
    recomp::write_save_file();

    std::vector<std::string> texts = reported_texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts.front(),
              write_failed_message + " (" + save_file().string() + ": " + GetParam().reason + ")");
    EXPECT_EQ(zbc::test::read_file(save_file()), filled(full_save_size, 0x11)) << "the save is untouched";
    EXPECT_FALSE(fs::is_symlink(save_file()));

    // The buffer kept the change, and the next write delivers it.
    in_force.reset();
    fs::remove(temporary);
    recomp::write_save_file();
    EXPECT_EQ(buffer_bytes(0, 8), filled(8, 0x99));
    EXPECT_EQ(zbc::test::read_file(save_file())[0], 0x99);
    EXPECT_EQ(reported_texts().size(), texts.size());
}

INSTANTIATE_TEST_SUITE_P(Table, FailedSaveWrite, ::testing::Values(
    WriteFailure{"folder at the temporary file's name", [](const fs::path& temporary) -> std::shared_ptr<void> {
        fs::create_directory(temporary);
        return nullptr;
    }, std::error_code{recomp::OutputRefused::temporary_name_taken}.message(), true},
    // Written through, the save would go to the device.
    WriteFailure{"link at the temporary file's name", [](const fs::path& temporary) -> std::shared_ptr<void> {
        fs::create_symlink("/dev/full", temporary);
        return nullptr;
    }, std::error_code{recomp::OutputRefused::temporary_name_taken}.message(), true},
    WriteFailure{"disk fills up part-way", [](const fs::path&) -> std::shared_ptr<void> {
        return std::make_shared<zbc::test::FileSizeLimit>(4096); // opens, then the writes fail
    }, "File too large", false}));

TEST_F(SaveStorage, ChangeSaveFileLoadsTheModsFileAndLaterWritesGoThere) {
    fs::create_directories(temp / "saves" / "mod.alpha");
    zbc::test::write_file(save_file(), filled(full_save_size, 0x11));
    fs::path mod_file = temp / "saves" / "mod.alpha" / "slot.bin";
    zbc::test::write_file(mod_file, filled(full_save_size, 0x22));
    recomp::start_save_thread(rdram());

    ASSERT_TRUE(recomp::change_save_file("mod.alpha", "slot"));
    EXPECT_EQ(recomp::get_save_file_path(), mod_file);
    EXPECT_EQ(buffer_bytes(0, 16), filled(16, 0x22));

    sram_write(0, 4, 0x33);
    stop_save_thread();
    EXPECT_EQ(zbc::test::read_file(mod_file)[0], 0x33);
    EXPECT_EQ(zbc::test::read_file(save_file()), filled(full_save_size, 0x11));
}

TEST_F(SaveStorage, ChangingToAShorterFileLeavesNoBytesOfThePreviousSave) {
    fs::create_directories(temp / "saves" / "mod.alpha");
    zbc::test::write_file(save_file(), filled(full_save_size, 0x11));
    zbc::test::write_file(temp / "saves" / "mod.alpha" / "short.bin", filled(16, 0x22));
    recomp::start_save_thread(rdram());
    ASSERT_TRUE(recomp::change_save_file("mod.alpha", "short"));
    EXPECT_EQ(buffer_bytes(0, 16), filled(16, 0x22));
    EXPECT_EQ(buffer_bytes(16, 16), filled(16, 0));
}

TEST_F(SaveStorage, ChangeSaveFileRefusesNamesThatLeaveTheSaveFolder) {
    recomp::start_save_thread(rdram());
    const std::pair<const char*, const char*> refused[] = {
        {"..", "escape"}, {"mod/../..", "escape"}, {"mod", "../escape"}, {"mod", ""}, {"", "a/b"}, {".", "x"},
    };
    for (auto [subfolder, name] : refused) {
        EXPECT_FALSE(recomp::change_save_file(subfolder, name)) << subfolder << " " << name;
        EXPECT_EQ(recomp::get_save_file_path(), save_file());
    }
    std::vector<std::string> texts = reported_texts();
    ASSERT_EQ(texts.size(), std::size(refused));
    EXPECT_EQ(texts.front(), "Could not switch to the save file \"../escape\": the folder and the name must each be "
                             "a plain file name. The save file stays " + save_file().string() + ".");
}

// A mod's save file is named by the mod's id and by text from its guest
// memory: each line that shows the name shows its control bytes escaped.
TEST_F(SaveStorage, EveryLineThatShowsAModsSaveFileNameShowsItsControlBytesEscaped) {
    // A file where the mod's save folder belongs makes the switch warn and
    // every write to that save fail.
    recomp::start_save_thread(rdram());
    zbc::test::write_file(temp / "saves" / "mod\x1b[2J", "a file where the folder belongs");
    const std::string escaped_file = (temp / "saves").string() + "/mod\\x1b[2J/slot\\x0d.bin";

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(recomp::change_save_file("mod\x1b[2J", "slot\r"));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::StartsWith("[WARN] Could not create the save folder " + (temp / "saves").string() +
                                      "/mod\\x1b[2J: "));

    EXPECT_FALSE(recomp::change_save_file("mod\a", "../slot"));
    sram_write(0, 4, 0x33);
    stop_save_thread();

    const std::vector<std::string> expected = {
        "Could not switch to the save file \"mod\\x07/../slot\": the folder and the name must each be a plain file "
        "name. The save file stays " + escaped_file + ".",
        write_failed_message + " (" + escaped_file + ": Not a directory)",
    };
    EXPECT_EQ(reported_texts(), expected);
}

TEST_F(SaveStorage, SramWritesPastTheEndOfTheBufferAreDropped) {
    recomp::start_save_thread(rdram());
    sram_write(full_save_size - 2, 16, 0x77);
    EXPECT_EQ(buffer_bytes(full_save_size - 4, 4), (std::vector<uint8_t>{0, 0, 0x77, 0x77}));
    sram_write(full_save_size + 100, 4, 0x66);
    EXPECT_EQ(buffer_bytes(full_save_size - 4, 4), (std::vector<uint8_t>{0, 0, 0x77, 0x77}));
}

struct SramRead {
    const char* name;
    uint32_t offset;
    uint32_t count;
    std::vector<uint8_t> expected;
    const char* warning;
};

void PrintTo(const SramRead& read, std::ostream* os) {
    *os << read.name;
}

class SramReadBounds : public SaveStorage, public ::testing::WithParamInterface<SramRead> {};

// Guest memory that kept its old bytes would hand the game stale data as if
// it were the save.
TEST_P(SramReadBounds, BytesPastTheEndOfTheBufferReadAsZeroWithOneWarning) {
    const SramRead& read = GetParam();
    recomp::start_save_thread(rdram());
    sram_write(full_save_size - 2, 2, 0x77);
    sram_write(0x10, 8, 0x55);
    constexpr uint32_t guard = 4;
    mem.fill(scratch, read.count + guard, 0xEE);

    ::testing::internal::CaptureStderr();
    recomp::save_read_rdram(rdram(), scratch, read.offset, read.count);
    std::string printed = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(mem.read_be_bytes(scratch, read.count), read.expected);
    EXPECT_EQ(mem.read_be_bytes(scratch + read.count, guard), filled(guard, 0xEE)) << "past the transfer";
    EXPECT_EQ(printed, read.warning);
}

INSTANTIATE_TEST_SUITE_P(Table, SramReadBounds, ::testing::Values(
    SramRead{"inside the buffer", 0x10, 8, std::vector<uint8_t>(8, 0x55), ""},
    SramRead{"over the end", full_save_size - 2, 8, {0x77, 0x77, 0, 0, 0, 0, 0, 0},
             "[WARN] SRAM read past the end of the save buffer (0x20000 bytes): 0x8 bytes from offset 0x0001FFFE, "
             "the missing bytes read as zero\n"},
    SramRead{"wholly past the end", full_save_size + 100, 4, {0, 0, 0, 0},
             "[WARN] SRAM read past the end of the save buffer (0x20000 bytes): 0x4 bytes from offset 0x00020064, "
             "the missing bytes read as zero\n"}));

// Sleeps of 1 ms keep the writes well inside the 10 ms that joins them into
// one batch on an idle machine; a loaded one may split a batch now and then,
// but a batch never holds more than 129, so 300 writes take at least three.
TEST_F(SaveStorage, ABurstOfSramWritesBecomesAFewFileWrites) {
    fs::create_directories(save_file().parent_path());
    zbc::test::RenamesIntoFolder arrivals{save_file().parent_path()};
    recomp::start_save_thread(rdram());
    constexpr int writes = 300;
    for (int i = 0; i < writes; i++) {
        sram_write((uint32_t)i, 1, (uint8_t)(i + 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop_save_thread();

    int file_writes = arrivals.count(save_file().filename());
    EXPECT_GE(file_writes, 3);
    EXPECT_LE(file_writes, writes / 10);
    std::vector<uint8_t> saved = zbc::test::read_file(save_file());
    ASSERT_EQ(saved.size(), full_save_size);
    EXPECT_EQ(saved[0], 1);
    EXPECT_EQ(saved[writes - 1], (uint8_t)writes);
    EXPECT_TRUE(reported_texts().empty());
}

// The switch reloads the buffer from the new file, so what the game wrote
// before it must already be in the file it leaves, batch finished or not.
TEST_F(SaveStorage, ChangeSaveFileFirstSavesTheWritesMadeBeforeIt) {
    fs::create_directories(temp / "saves" / "mod.alpha");
    zbc::test::write_file(save_file(), filled(full_save_size, 0x11));
    fs::path mod_file = temp / "saves" / "mod.alpha" / "slot.bin";
    zbc::test::write_file(mod_file, filled(full_save_size, 0x22));
    recomp::start_save_thread(rdram());
    for (uint8_t value : {0x31, 0x32, 0x33}) {
        sram_write(0, 4, value);
        ASSERT_TRUE(recomp::change_save_file("mod.alpha", "slot"));
        EXPECT_EQ(buffer_bytes(0, 4), filled(4, 0x22));
        EXPECT_EQ(zbc::test::read_file(save_file())[0], value);
        ASSERT_TRUE(recomp::change_save_file("", save_game_id));
        EXPECT_EQ(buffer_bytes(0, 4), filled(4, value));
    }
    stop_save_thread();
    EXPECT_EQ(zbc::test::read_file(mod_file), filled(full_save_size, 0x22));
}

// A fault that ends the program in play (a thread the system will not start,
// device memory the file-size limit refuses) gives the save what a quit
// gives it before the process goes: the save thread writes the change the
// game made just before and is joined. The end never waits on the thread it
// runs on, nor on what that thread holds: the save thread may end the
// program itself, and so may the thread that starts it, holding its join's
// lock. Each ends with its one line and status 1; the alarm ends a child
// that hangs instead.
struct EndInPlay {
    const char* name;
    // Ends the program, in the death test's child, on a save file of 0x11
    // bytes whose folder holds the temporary file's folder.
    void (*end)(uint8_t* rdram);
    // The end's output on standard error, less the failed write's line when
    // the save folder refuses.
    std::string line;
    bool write_refused;
    bool change_saved;
};

void PrintTo(const EndInPlay& end, std::ostream* os) {
    *os << end.name;
}

class AnEndInPlay : public SaveStorage, public ::testing::WithParamInterface<EndInPlay> {};

TEST_P(AnEndInPlay, WritesTheSaveFirstAndEndsWithItsLine) {
    const EndInPlay& c = GetParam();
    fs::create_directories(save_file().parent_path());
    zbc::test::write_file(save_file(), filled(full_save_size, 0x11));
    const fs::path temporary = save_file().string() + ".temp";
    std::string output = c.line;
    if (c.write_refused) {
        fs::create_directory(temporary);
        output = write_failed_message + " (" + save_file().string() + ": " +
                 std::error_code{recomp::OutputRefused::temporary_name_taken}.message() + ")\n" + output;
    }
    EXPECT_EXIT(
        {
            alarm(60);
            c.end(rdram());
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), zbc::test::exact_message(output));
    std::vector<uint8_t> expected = filled(full_save_size, 0x11);
    if (c.change_saved) {
        std::fill_n(expected.begin() + 0x10, 4, 0x99);
    }
    EXPECT_EQ(zbc::test::read_file(save_file()), expected);
}

void write_the_change(uint8_t* rdram) {
    for (uint32_t i = 0; i < 4; i++) {
        recomp::guest_write_u8(rdram, scratch + i, 0x99);
    }
    recomp::save_write_rdram(rdram, (gpr)(int64_t)(int32_t)scratch, 0x10, 4);
}

INSTANTIATE_TEST_SUITE_P(Table, AnEndInPlay, ::testing::Values(
    // Written at once, the change would be lost: the save thread writes a
    // batch once no change has come for 10 ms.
    EndInPlay{"another thread ends right after a change", [](uint8_t* rdram) {
        recomp::start_save_thread(rdram);
        write_the_change(rdram);
        recomp::end_program_after_the_save("[test] a renderer's piece was refused\n");
    }, "[test] a renderer's piece was refused\n", false, true},
    EndInPlay{"the save thread ends from its failed write's report", [](uint8_t* rdram) {
        set_error_box([](const std::string&) {
            recomp::end_program_after_the_save("[test] the save thread's report ended the program\n");
        });
        recomp::start_save_thread(rdram);
        write_the_change(rdram);
        pause();
    }, "[test] the save thread's report ended the program\n", true, false},
    // Every new thread asks for a stack of 64 TiB, as under a small
    // address-space limit.
    EndInPlay{"the save thread cannot start", [](uint8_t* rdram) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, size_t(1) << 46);
        pthread_setattr_default_np(&attributes);
        recomp::start_save_thread(rdram);
    }, "Could not start the program's thread \"Save Thread\": Resource temporarily unavailable. A limit on the "
       "program's address space (ulimit -v) or on its processes (ulimit -u) can cause this.\n", false, false}));

} // namespace

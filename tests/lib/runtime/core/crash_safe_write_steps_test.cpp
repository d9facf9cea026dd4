// The steps of a crash-safe write, seen through the system calls it makes
// (wrapped at link time): every file renamed into place was flushed through
// the descriptor that wrote it, and whatever is put at the temporary name at
// any step of the write is neither written into nor waited on, and stays.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "file_size_limit.h"
#include "recomp/crash_safe_file.h"
#include "taken_names.h"
#include "temp_dir.h"

extern "C" {
ssize_t __real_write(int fd, const void* data, size_t size);
int __real_fsync(int fd);
int __real_close(int fd);
int __real_rename(const char* from, const char* to);
}

namespace {

namespace fs = std::filesystem;
using zbc::test::TakenBy;

enum class Call { write, fsync, close, rename };

// One wrapped call: the descriptor it was given (none for a rename) and the
// file behind it (for a rename, the file renamed).
struct SystemCall {
    Call call;
    int fd;
    dev_t device;
    ino_t inode;

    bool same_file(const SystemCall& other) const { return device == other.device && inode == other.inode; }
};

// What the wrapped calls record while a test watches, and what a test does
// just before one of them.
struct CallWatch {
    std::mutex mutex;
    bool watching = false;
    std::vector<SystemCall> calls;
    std::function<void(const SystemCall&)> before;
};

CallWatch& call_watch() {
    static CallWatch watch;
    return watch;
}

// The test's own steps inside a hook make calls of their own.
thread_local bool inside_a_hook = false;

void observe(const SystemCall& call) {
    CallWatch& watch = call_watch();
    if (inside_a_hook) {
        return;
    }
    std::lock_guard lock{watch.mutex};
    if (!watch.watching) {
        return;
    }
    inside_a_hook = true;
    if (watch.before) {
        watch.before(call);
    }
    watch.calls.push_back(call);
    inside_a_hook = false;
}

void observe_descriptor(Call call, int fd) {
    struct stat status {};
    if (fstat(fd, &status) == 0) {
        observe({call, fd, status.st_dev, status.st_ino});
    }
}

} // namespace

extern "C" ssize_t __wrap_write(int fd, const void* data, size_t size) {
    observe_descriptor(Call::write, fd);
    return __real_write(fd, data, size);
}

extern "C" int __wrap_fsync(int fd) {
    observe_descriptor(Call::fsync, fd);
    return __real_fsync(fd);
}

extern "C" int __wrap_close(int fd) {
    observe_descriptor(Call::close, fd);
    return __real_close(fd);
}

extern "C" int __wrap_rename(const char* from, const char* to) {
    struct stat status {};
    if (lstat(from, &status) == 0) {
        observe({Call::rename, -1, status.st_dev, status.st_ino});
    }
    return __real_rename(from, to);
}

namespace {

// Watches the calls made while it lives.
class WatchedCalls {
public:
    explicit WatchedCalls(std::function<void(const SystemCall&)> before = {}) {
        std::lock_guard lock{call_watch().mutex};
        call_watch().calls.clear();
        call_watch().before = std::move(before);
        call_watch().watching = true;
    }
    ~WatchedCalls() {
        std::lock_guard lock{call_watch().mutex};
        call_watch().watching = false;
        call_watch().before = {};
    }
    WatchedCalls(const WatchedCalls&) = delete;
    WatchedCalls& operator=(const WatchedCalls&) = delete;

    std::vector<SystemCall> calls() {
        std::lock_guard lock{call_watch().mutex};
        return call_watch().calls;
    }
};

std::string text_of(const fs::path& path) {
    std::vector<uint8_t> bytes = zbc::test::read_file(path);
    return {bytes.begin(), bytes.end()};
}

std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Every file renamed into place had its last write flushed through the
// descriptor that made it, before that descriptor was closed: a flush through
// another descriptor, or none, and a power loss after the rename could leave
// the new name on a file without its data.
::testing::AssertionResult flushed_before_each_rename(const std::vector<SystemCall>& calls) {
    for (size_t rename = 0; rename < calls.size(); ++rename) {
        if (calls[rename].call != Call::rename) {
            continue;
        }
        std::optional<size_t> last_write;
        for (size_t i = 0; i < rename; ++i) {
            if (calls[i].call == Call::write && calls[i].same_file(calls[rename])) {
                last_write = i;
            }
        }
        if (!last_write) {
            return ::testing::AssertionFailure() << "call " << rename << " renames a file that was never written";
        }
        const SystemCall& write = calls[*last_write];
        bool flushed = false;
        for (size_t i = *last_write + 1; i < rename && !flushed; ++i) {
            if (calls[i].fd != write.fd || !calls[i].same_file(write)) {
                continue;
            }
            if (calls[i].call == Call::close) {
                break;
            }
            flushed = calls[i].call == Call::fsync;
        }
        if (!flushed) {
            return ::testing::AssertionFailure()
                   << "call " << rename << " renames a file whose writing descriptor was not flushed after its last write";
        }
    }
    return ::testing::AssertionSuccess();
}

size_t renames_in(const std::vector<SystemCall>& calls) {
    return size_t(std::count_if(calls.begin(), calls.end(), [](const SystemCall& c) { return c.call == Call::rename; }));
}

class CrashSafeWriteSteps : public ::testing::Test {
protected:
    CrashSafeWriteSteps() { zbc::test::write_file(outside, zbc::test::outside_text); }

    zbc::test::TempDir temp;
    fs::path file = temp / "state.json";
    fs::path temporary = temp / "state.json.temp";
    zbc::test::TempDir elsewhere;
    fs::path outside = elsewhere / "outside.txt";
};

TEST_F(CrashSafeWriteSteps, EachFileIsFlushedThroughItsOwnDescriptorBeforeItIsRenamedIntoPlace) {
    std::error_code error;
    {
        WatchedCalls watched;
        ASSERT_TRUE(recomp::write_output(file, bytes_of("first"), error)) << error.message();
        ASSERT_TRUE(recomp::replace_with_output(file, error)) << error.message();
        const std::vector<SystemCall> calls = watched.calls();
        EXPECT_EQ(renames_in(calls), 1u);
        EXPECT_TRUE(flushed_before_each_rename(calls));
    }
    {
        // The backup is a file renamed into place as well.
        WatchedCalls watched;
        ASSERT_TRUE(recomp::write_output(file, bytes_of("second"), error)) << error.message();
        ASSERT_TRUE(recomp::finalize_file_output(file, error)) << error.message();
        const std::vector<SystemCall> calls = watched.calls();
        EXPECT_EQ(renames_in(calls), 2u);
        EXPECT_TRUE(flushed_before_each_rename(calls));
    }
    EXPECT_EQ(text_of(file), "second");
    EXPECT_EQ(text_of(temp / "state.json.bak"), "first");
}

// A step of the write, and whether the name is taken just before that call
// of the temporary file's descriptor or after the write has ended, before
// the replace step.
struct WriteStep {
    const char* name;
    std::optional<Call> before;
};

struct TakenAtStep {
    TakenBy kind;
    WriteStep step;
};

void PrintTo(const TakenAtStep& c, std::ostream* os) {
    zbc::test::PrintTo(c.kind, os);
    *os << " " << c.step.name;
}

class TakenDuringTheWrite : public CrashSafeWriteSteps, public ::testing::WithParamInterface<TakenAtStep> {};

TEST_P(TakenDuringTheWrite, IsNeitherWrittenNorWaitedOnAndStays) {
    zbc::test::write_file(file, "old");
    std::shared_ptr<void> in_force;
    // Takes the name from the file the write made, which is then written on
    // only through its descriptor.
    const auto take_the_name = [&] {
        fs::remove(temporary);
        in_force = zbc::test::take_name(GetParam().kind, temporary, outside);
    };
    std::error_code error;
    bool taken = false;
    ASSERT_TRUE(zbc::test::returns_within_hang_guard(
        [&] {
            {
                WatchedCalls watched{[&](const SystemCall& call) {
                    struct stat status {};
                    if (!taken && GetParam().step.before == call.call && lstat(temporary.c_str(), &status) == 0 &&
                        status.st_ino == call.inode && status.st_dev == call.device) {
                        take_the_name();
                        taken = true;
                    }
                }};
                ASSERT_TRUE(recomp::write_output(file, bytes_of(std::string(5000, 'n')), error)) << error.message();
            }
            if (!GetParam().step.before) {
                take_the_name();
                taken = true;
            }
            EXPECT_FALSE(recomp::finalize_file_output(file, error));
        },
        temporary));
    ASSERT_TRUE(taken);
    EXPECT_EQ(error, recomp::OutputRefused::temporary_name_taken) << error.message();
    EXPECT_EQ(text_of(file), "old");
    EXPECT_TRUE(zbc::test::still_taken(GetParam().kind, temporary));
    EXPECT_TRUE(zbc::test::outside_untouched(outside, file));
    if (GetParam().kind == TakenBy::pipe_with_reader) {
        EXPECT_EQ(std::static_pointer_cast<zbc::test::PipeReader>(in_force)->received(), "");
    }
}

std::vector<TakenAtStep> taken_at_steps() {
    const WriteStep steps[] = {
        {"before the first write", Call::write},
        {"before the flush", Call::fsync},
        {"before the close", Call::close},
        {"between the write and the replace", std::nullopt},
    };
    std::vector<TakenAtStep> cases;
    for (TakenBy kind : {TakenBy::link_outside, TakenBy::hard_link_outside, TakenBy::pipe_with_reader}) {
        for (const WriteStep& step : steps) {
            cases.push_back({kind, step});
        }
    }
    return cases;
}

std::string taken_at_step_name(const ::testing::TestParamInfo<TakenAtStep>& info) {
    constexpr const char* kind_names[] = {"Link", "HardLink", "PipeWithReader", "Folder"};
    constexpr const char* step_names[] = {"BeforeTheFirstWrite", "BeforeTheFlush", "BeforeTheClose"};
    const std::optional<Call> before = info.param.step.before;
    return std::string(kind_names[static_cast<int>(info.param.kind)]) +
           (before ? step_names[static_cast<int>(*before)] : "BetweenTheWriteAndTheReplace");
}

INSTANTIATE_TEST_SUITE_P(Table, TakenDuringTheWrite, ::testing::ValuesIn(taken_at_steps()), taken_at_step_name);

// A write that fails after the name was taken from its file (here the disk
// fills at its first write) removes only the file it made: what now has the
// name is someone else's.
class TakenBeforeAFailedWrite : public CrashSafeWriteSteps, public ::testing::WithParamInterface<TakenBy> {};

TEST_P(TakenBeforeAFailedWrite, StaysWhenTheWriteGivesUp) {
    std::shared_ptr<void> in_force;
    std::error_code error;
    bool taken = false;
    ASSERT_TRUE(zbc::test::returns_within_hang_guard(
        [&] {
            zbc::test::FileSizeLimit full_disk{16};
            WatchedCalls watched{[&](const SystemCall& call) {
                struct stat status {};
                if (!taken && call.call == Call::write && lstat(temporary.c_str(), &status) == 0 &&
                    status.st_ino == call.inode && status.st_dev == call.device) {
                    fs::remove(temporary);
                    in_force = zbc::test::take_name(GetParam(), temporary, outside);
                    taken = true;
                }
            }};
            EXPECT_FALSE(recomp::write_output(file, bytes_of(std::string(5000, 'n')), error));
        },
        temporary));
    ASSERT_TRUE(taken);
    EXPECT_EQ(error, std::errc::file_too_large) << error.message();
    EXPECT_TRUE(zbc::test::still_taken(GetParam(), temporary));
    EXPECT_TRUE(zbc::test::outside_untouched(outside, file));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
}

std::string taken_by_name(const ::testing::TestParamInfo<TakenBy>& info) {
    constexpr const char* names[] = {"Link", "HardLink", "PipeWithReader", "Folder"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Table, TakenBeforeAFailedWrite,
                         ::testing::Values(TakenBy::link_outside, TakenBy::hard_link_outside,
                                           TakenBy::pipe_with_reader),
                         taken_by_name);

} // namespace

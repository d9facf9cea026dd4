// What can stand at a file's temporary name while the program runs, put
// there by a user or another program: a link to a file elsewhere, a second
// name (hard link) of a file elsewhere, a pipe that some process reads, a
// folder. A writer must refuse each at once and leave it, and the file it
// names, alone.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "hang_guard.h"

namespace zbc::test {

enum class TakenBy { link_outside, hard_link_outside, pipe_with_reader, folder };

inline void PrintTo(TakenBy kind, std::ostream* os) {
    constexpr const char* names[] = {"a link to a file outside", "a second name of a file outside",
                                     "a pipe with a reader", "a folder"};
    *os << names[static_cast<int>(kind)];
}

// What a link at a temporary name points at, in a folder of its own.
inline constexpr char outside_text[] = "a file outside the folder";

// Keeps the reading end of a pipe open while it lives, as a reading process
// would.
class PipeReader {
public:
    explicit PipeReader(const std::filesystem::path& pipe)
        : fd_{::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)} {
        EXPECT_GE(fd_, 0) << pipe;
    }
    ~PipeReader() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // What writers have put into the pipe and this reader has not yet read.
    std::string received() const {
        std::string bytes;
        char buffer[256];
        for (ssize_t count; (count = ::read(fd_, buffer, sizeof(buffer))) > 0;) {
            bytes.append(buffer, size_t(count));
        }
        return bytes;
    }

private:
    int fd_;
};

// Puts the kind at the name; what it returns keeps it in force until it goes
// (for a pipe, its PipeReader).
inline std::shared_ptr<void> take_name(TakenBy kind, const std::filesystem::path& name,
                                       const std::filesystem::path& outside) {
    switch (kind) {
    case TakenBy::link_outside:
        std::filesystem::create_symlink(outside, name);
        return nullptr;
    case TakenBy::hard_link_outside:
        std::filesystem::create_hard_link(outside, name);
        return nullptr;
    case TakenBy::pipe_with_reader:
        EXPECT_EQ(::mkfifo(name.c_str(), 0600), 0) << name;
        return std::make_shared<PipeReader>(name);
    case TakenBy::folder:
        std::filesystem::create_directory(name);
        return nullptr;
    }
    return nullptr;
}

// Whether the name still holds what take_name put there.
inline bool still_taken(TakenBy kind, const std::filesystem::path& name) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(name, error);
    switch (kind) {
    case TakenBy::link_outside:
        return std::filesystem::is_symlink(status);
    case TakenBy::hard_link_outside:
        return std::filesystem::is_regular_file(status) && std::filesystem::hard_link_count(name, error) >= 2;
    case TakenBy::pipe_with_reader:
        return std::filesystem::is_fifo(status);
    case TakenBy::folder:
        return std::filesystem::is_directory(status);
    }
    return false;
}

// Whether the file outside still holds outside_text, and the file a write
// was for shares no data with it: no second name of it, not the same file.
inline ::testing::AssertionResult outside_untouched(const std::filesystem::path& outside,
                                                   const std::filesystem::path& file) {
    std::ifstream stream{outside, std::ios::binary};
    const std::string text{std::istreambuf_iterator<char>{stream}, std::istreambuf_iterator<char>{}};
    if (text != outside_text) {
        return ::testing::AssertionFailure() << outside << " now holds \"" << text << "\"";
    }
    std::error_code error;
    if (std::filesystem::equivalent(outside, file, error)) {
        return ::testing::AssertionFailure() << file << " is the file outside";
    }
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)) &&
        std::filesystem::hard_link_count(file, error) != 1) {
        return ::testing::AssertionFailure() << file << " has another name";
    }
    return ::testing::AssertionSuccess();
}

// Runs the call on a thread of its own and waits for it no longer than the
// hang guard. A call still blocked then on a pipe at the name is released,
// so that the test ends with a message rather than at CTest's limit: an open
// that waits for a reader gets one, an open that waits for a writer gets one
// that goes again at once (its reads then end), and what is written meanwhile
// is read away until the call returns.
inline ::testing::AssertionResult returns_within_hang_guard(const std::function<void()>& call,
                                                           const std::filesystem::path& name) {
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::thread thread{[&] {
        call();
        done.set_value();
    }};
    if (returned.wait_for(hang_guard) == std::future_status::ready) {
        thread.join();
        return ::testing::AssertionSuccess();
    }
    const int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    const int writer = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (writer >= 0) {
        ::close(writer);
    }
    // A call blocked on something the release cannot reach would hold the
    // test to CTest's limit without a word: the process ends here instead,
    // with the message, a minute after the release.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    char buffer[4096];
    while (returned.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        while (reader >= 0 && ::read(reader, buffer, sizeof(buffer)) > 0) {
        }
        if (std::chrono::steady_clock::now() > give_up) {
            std::fprintf(stderr, "the call had not returned after %d minutes, nor a minute after what is at %s was "
                                 "released: it waits on something else\n",
                         static_cast<int>(hang_guard.count()), name.c_str());
            std::_Exit(1);
        }
    }
    if (reader >= 0) {
        ::close(reader);
    }
    thread.join();
    return ::testing::AssertionFailure() << "the call had not returned after " << hang_guard.count()
                                         << " minutes: it waits on what is at " << name;
}

} // namespace zbc::test

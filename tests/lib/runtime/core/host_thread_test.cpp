#include "recomp/host_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "death.h"
#include "recomp/program_end.h"

namespace {

namespace fs = std::filesystem;

// The system refuses a thread it has no room for: every new thread here asks
// for a stack of 64 TiB, as every thread finds no room for its stack under a
// small address-space limit. The program then ends with one line naming the
// thread and the system's reason, once the work before an end (the save's)
// is done, and status 1, never by an exception that nothing catches
// (SIGABRT).
TEST(HostThread, AThreadTheSystemCannotStartEndsTheProgramWithOneLineAndStatus1) {
    EXPECT_EXIT(
        {
            recomp::set_work_before_an_end([] {
                constexpr std::string_view done = "[test] the work before the end\n";
                ASSERT_EQ(write(STDERR_FILENO, done.data(), done.size()), ssize_t(done.size()));
            });
            zbc::test::refuse_new_threads();
            recomp::start_host_thread("Test Thread", [] {}).join();
            std::_Exit(0);
        },
        testing::ExitedWithCode(1),
        zbc::test::thread_not_started_message("Test Thread", "[test] the work before the end\n"));
}

// The text of a source file with its comments and the insides of its string
// and character literals blanked, lines kept: what the compiler reads as code.
std::string code_of(const std::string& text) {
    std::string code = text;
    const auto blank = [&code](size_t from, size_t to) {
        for (size_t i = from; i < to && i < code.size(); ++i) {
            if (code[i] != '\n') {
                code[i] = ' ';
            }
        }
    };
    const auto identifier_char = [](char c) { return std::isalnum((unsigned char)c) != 0 || c == '_'; };
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "//") == 0) {
            const size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? text.size() : end);
            i = end == std::string::npos ? text.size() : end;
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            const size_t after = end == std::string::npos ? text.size() : end + 2;
            blank(i, after);
            i = after;
        } else if (text.compare(i, 2, "R\"") == 0 && (i == 0 || !identifier_char(text[i - 1]) ||
                                                     text[i - 1] == 'u' || text[i - 1] == 'U' ||
                                                     text[i - 1] == 'L' || text[i - 1] == '8')) {
            const size_t open = text.find('(', i + 2);
            const std::string closing = ")" + text.substr(i + 2, open - (i + 2)) + "\"";
            const size_t end = text.find(closing, open);
            const size_t after = end == std::string::npos ? text.size() : end + closing.size();
            blank(i + 2, after - 1);
            i = after;
        } else if (text[i] == '"' || (text[i] == '\'' && (i == 0 || !std::isxdigit((unsigned char)text[i - 1])))) {
            // A quote between digits is a digit separator, not a character.
            const char quote = text[i];
            size_t end = i + 1;
            while (end < text.size() && text[end] != quote && text[end] != '\n') {
                end += text[end] == '\\' ? 2 : 1;
            }
            blank(i + 1, end);
            i = end + 1;
        } else {
            ++i;
        }
    }
    return code;
}

// The ways to start a thread other than the one routine. A member of the
// thread type (its id, the count of processors) starts none.
struct ThreadStart {
    const char* name;
    bool allows_a_member = false;
};
constexpr std::array<ThreadStart, 8> other_thread_starts = {{{"std::thread", true},
                                                             {"std::jthread"},
                                                             {"std::async"},
                                                             {"pthread_create"},
                                                             {"thrd_create"},
                                                             {"SDL_CreateThread"},
                                                             {"g_thread_new"},
                                                             {"g_thread_try_new"}}};

// Where in the code a thread starts past the routine: "file:line: text".
std::vector<std::string> other_thread_starts_in(const fs::path& file, const std::string& shown_path) {
    std::ifstream stream(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    const std::string code = code_of(text);
    std::vector<std::string> found;
    const auto identifier_char = [](char c) { return std::isalnum((unsigned char)c) != 0 || c == '_'; };
    for (const ThreadStart& start : other_thread_starts) {
        const std::string_view name = start.name;
        for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
            const size_t after = at + name.size();
            if ((at > 0 && (identifier_char(code[at - 1]) || code[at - 1] == ':')) ||
                (after < code.size() && identifier_char(code[after])) ||
                (start.allows_a_member && code.compare(after, 2, "::") == 0)) {
                continue;
            }
            const size_t line_start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
            const size_t line_end = text.find('\n', at);
            const long line = std::count(text.begin(), text.begin() + (long)at, '\n') + 1;
            found.push_back(shown_path + ":" + std::to_string(line) + ": " +
                            text.substr(line_start, line_end == std::string::npos ? std::string::npos
                                                                                   : line_end - line_start));
        }
    }
    return found;
}

// A thread started past start_host_thread ends the program by SIGABRT when
// the system will not start it, where every other thread ends it with a line
// naming the thread: the program's code (everything under these folders of
// the source tree) names no other way to start a thread, and no thread type
// but the routine's, so that no thread is started from a container or a
// pointer either. The routine's own header is the one place that may.
TEST(HostThread, EveryThreadOfTheProgramStartsThroughTheOneRoutine) {
    const fs::path source_dir = ZBC_SOURCE_DIR;
    const fs::path routine = fs::path("lib") / "runtime" / "core" / "include" / "recomp" / "host_thread.h";
    ASSERT_TRUE(fs::is_regular_file(source_dir / routine)) << "no source tree at " << source_dir;
    // Where the program's threads start: the scan must find the routine's
    // callers there, or it read nothing.
    const std::map<std::string, bool> folders = {
        {"lib", true}, {"src", true}, {"renderer", true}, {"recomp", false}, {"game", false}};
    std::vector<std::string> other_starts;
    for (const auto& [folder, starts_threads] : folders) {
        int files = 0;
        int routine_calls = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source_dir / folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() ||
                (extension != ".cpp" && extension != ".h" && extension != ".hpp" && extension != ".c" &&
                 extension != ".inl")) {
                continue;
            }
            const fs::path relative = entry.path().lexically_relative(source_dir);
            files++;
            std::ifstream stream(entry.path(), std::ios::binary);
            std::stringstream text;
            text << stream.rdbuf();
            routine_calls += text.str().find("start_host_thread(\"") != std::string::npos ? 1 : 0;
            if (relative == routine) {
                continue;
            }
            for (std::string& start : other_thread_starts_in(entry.path(), relative.string())) {
                other_starts.push_back(std::move(start));
            }
        }
        EXPECT_GT(files, 0) << "no source files under " << (source_dir / folder);
        if (starts_threads) {
            EXPECT_GT(routine_calls, 0) << "no thread starts under " << (source_dir / folder);
        }
    }
    std::string listed;
    for (const std::string& start : other_starts) {
        listed += "  " + start + "\n";
    }
    EXPECT_TRUE(other_starts.empty()) << "threads started past recomp::start_host_thread:\n" << listed;
}

} // namespace

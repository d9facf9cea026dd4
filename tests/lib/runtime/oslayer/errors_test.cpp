// Error reporting, the exit path and the callback groups' defaults.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "death.h"
#include "os_harness.h"
#include "oslayer/callbacks.h"
#include "oslayer/errors.h"
#include "oslayer/events.h"
#include "oslayer/renderer_context.h"
#include "oslayer/threads.h"
#include "oslayer/time.h"
#include "recomp/game.h"
#include "recomp/start.h"

namespace {

std::vector<std::string>& shown_errors() {
    static std::vector<std::string> texts;
    return texts;
}

void record_error(const std::string& text) { shown_errors().push_back(text); }

std::string name_api(int32_t api) { return "api " + std::to_string(api); }

void set_error_group(oslayer::ErrorHandlingCallbacks error_handling) {
    oslayer::set_callbacks({}, {}, {}, {}, {}, {}, error_handling, {});
}

TEST(ReportError, WithoutCallbackPrintsTheTextAndALineBreakOnStandardError) {
    set_error_group({});
    testing::internal::CaptureStderr();
    oslayer::report_error("x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "x\n");
}

TEST(ReportError, WithCallbackAlsoHandsTheTextToIt) {
    set_error_group({record_error});
    testing::internal::CaptureStderr();
    oslayer::report_error("Failed to allocate memory!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to allocate memory!\n");
    EXPECT_EQ(shown_errors(), std::vector<std::string>{"Failed to allocate memory!"});
}

struct PrintsWhenDestroyed {
    ~PrintsWhenDestroyed() { std::fprintf(stderr, "static destructor ran\n"); }
};

TEST(ExitWithStatus, PrintsTheLineAndExitsWithoutStaticDestructors) {
    EXPECT_EXIT(
        {
            static PrintsWhenDestroyed witness;
            oslayer::exit_with_status(3, "/src/some/path.cpp", 10, "f");
        },
        ::testing::ExitedWithCode(3),
        zbc::test::exact_message("Exiting with exit status '3'. Function f, at file /src/some/path.cpp:10\n"));
}

class EndProgram : public zbc::test::OsTest {};

// The program's end comes while guest threads are parked, one runs on and a
// periodic timer keeps firing: none of them is stopped, so nothing may be
// destroyed under them.
TEST_F(EndProgram, EndsQuietlyWithTheStatusWithoutStaticDestructors) {
    auto run_then_end = [&] {
        static PrintsWhenDestroyed witness;
        os.run_guest_program([&] {
            uint32_t mq = os.create_queue(1);
            uint32_t timer = os.alloc(sizeof(oslayer::OSTimer));
            oslayer::osSetTimer(os.rdram(), timer, 0, oslayer::duration_to_counts(std::chrono::milliseconds(1)), mq,
                                1);
            uint32_t waiter = os.create_thread(20, [&, mq](uint32_t) {
                for (;;) {
                    os.receive(mq);
                }
            });
            oslayer::osStartThread(os.rdram(), waiter);
        });
        // What the runtime's start does before it returns to main.
        recomp::request_exit();
        recomp::signal_renderer_shutdown();
        oslayer::join_event_threads();
        oslayer::join_thread_cleaner();
        oslayer::end_program(4);
    };
    EXPECT_EXIT(run_then_end(), ::testing::ExitedWithCode(4), "^$");
}

void print_box(const std::string& text) { std::fprintf(stderr, "box: %s\n", text.c_str()); }

// The internal line stays on standard error; the user's box gets a sentence
// with the address instead.
TEST(FatalGuestDataError, LogsTheLineAndBoxesASentenceWithTheAddress) {
    set_error_group({print_box});
    EXPECT_EXIT(oslayer::fatal_guest_data_error("[audio] guest address 0x00001000 lies outside guest memory",
                                                0x00001000, "/a.cpp", 7, "checked"),
                ::testing::ExitedWithCode(1),
                zbc::test::exact_message(
                    "[audio] guest address 0x00001000 lies outside guest memory\n"
                    "box: The game's data is not what this build expects: it refers to guest address 0x00001000, "
                    "outside the game's memory, so the game has stopped.\n"
                    "Exiting with exit status '1'. Function checked, at file /a.cpp:7\n"));
    set_error_group({});
}

TEST(FatalError, ReportsThenExitsWithStatusOne) {
    set_error_group({});
    EXPECT_EXIT(oslayer::fatal_error("broken", "/a.cpp", 7, "g"), ::testing::ExitedWithCode(1),
                zbc::test::exact_message("broken\nExiting with exit status '1'. Function g, at file /a.cpp:7\n"));
}

// What the program's quit-signal handler does first.
extern "C" void end_at_a_quit_signal(int) {
    oslayer::end_if_fatal_exit_pending();
}

void install_quit_signal_handler() {
    struct sigaction action {};
    action.sa_handler = end_at_a_quit_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}

void quit_signal_while_the_box_is_up(const std::string&) {
    raise(SIGTERM);
    std::fprintf(stderr, "the box was closed\n");
}

void program_end_while_the_box_is_up(const std::string&) {
    oslayer::end_program(0);
}

// Another thread's fatal error while the first box is up: the first one
// begun still gives the status and the line.
void second_fatal_exit_then_quit_signal(const std::string&) {
    oslayer::begin_fatal_exit(2, "/b.cpp", 9, "h");
    raise(SIGTERM);
}

// The box waits for the user; a session's SIGTERM, or the end of main, while
// it is up ends the process at once with the status and the line that the
// error gives once its box is closed.
TEST(FatalError, AQuitSignalOrTheProgramsEndWhileItsBoxIsUpEndsWithTheErrorsStatus) {
    const std::pair<const char*, void (*)(const std::string&)> boxes[] = {
        {"a quit signal", quit_signal_while_the_box_is_up},
        {"the program's end", program_end_while_the_box_is_up},
        {"a second fatal exit begun", second_fatal_exit_then_quit_signal},
    };
    for (const auto& [name, box] : boxes) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(
            {
                install_quit_signal_handler();
                set_error_group({box});
                oslayer::fatal_error("broken", "/a.cpp", 7, "g");
            },
            ::testing::ExitedWithCode(1),
            zbc::test::exact_message("broken\nExiting with exit status '1'. Function g, at file /a.cpp:7\n"));
    }
    set_error_group({});
}

// The guest data error's box is a fatal error's box as well.
TEST(FatalGuestDataError, TheProgramsEndWhileItsBoxIsUpEndsWithTheErrorsStatus) {
    EXPECT_EXIT(
        {
            set_error_group({program_end_while_the_box_is_up});
            oslayer::fatal_guest_data_error("[audio] guest address 0x00002000 lies outside guest memory", 0x00002000,
                                            "/c.cpp", 11, "checked");
        },
        ::testing::ExitedWithCode(1),
        zbc::test::exact_message("[audio] guest address 0x00002000 lies outside guest memory\n"
                                 "Exiting with exit status '1'. Function checked, at file /c.cpp:11\n"));
    set_error_group({});
}

// Quit signals that land together run the handler on several threads at
// once, and the thread that showed the fatal error's box goes on to its own
// exit when a signal to the whole group ends the box: eight threads released
// together, half on each road, and the exit line is written once, with the
// error's status. Repeated, since which thread comes first varies.
void end_from_eight_threads_at_once() {
    oslayer::begin_fatal_exit(1, "/a.cpp", 7, "g");
    std::atomic<bool> released{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++) {
        threads.emplace_back([&released, i] {
            while (!released.load()) {
            }
            if (i % 2 == 0) {
                oslayer::end_if_fatal_exit_pending();
            } else {
                oslayer::exit_with_status(1, "/a.cpp", 7, "g");
            }
        });
    }
    released = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
}

TEST(FatalError, EndsThatComeTogetherOnSeveralThreadsWriteTheExitLineOnce) {
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        EXPECT_EXIT(end_from_eight_threads_at_once(), ::testing::ExitedWithCode(1),
                    zbc::test::exact_message("Exiting with exit status '1'. Function g, at file /a.cpp:7\n"));
    }
}

TEST(FatalError, WithoutOneAQuitSignalLeavesTheProcessRunning) {
    EXPECT_EXIT(
        {
            install_quit_signal_handler();
            raise(SIGTERM);
            std::fprintf(stderr, "went on\n");
            std::exit(5);
        },
        ::testing::ExitedWithCode(5), zbc::test::exact_message("went on\n"));
}

struct ApiNameCase {
    int32_t api;
    const char* name;
};

void PrintTo(const ApiNameCase& c, std::ostream* out) { *out << "api " << c.api; }

class GraphicsApiNameTest : public ::testing::TestWithParam<ApiNameCase> {};

TEST_P(GraphicsApiNameTest, WithoutCallbackTheLayerNamesTheApi) {
    oslayer::set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(oslayer::get_graphics_api_name(GetParam().api), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Apis, GraphicsApiNameTest,
                         ::testing::Values(ApiNameCase{0, "Auto"}, ApiNameCase{1, "D3D12"}, ApiNameCase{2, "Vulkan"},
                                           ApiNameCase{3, "Metal"}, ApiNameCase{4, "[Unknown graphics API]"},
                                           ApiNameCase{7, "[Unknown graphics API]"},
                                           ApiNameCase{-1, "[Unknown graphics API]"}),
                         [](const auto& info) { return "Api" + std::to_string(info.index); });

TEST(GraphicsApiName, RegisteredCallbackNamesEveryValue) {
    oslayer::set_callbacks({}, {nullptr, name_api}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(oslayer::get_graphics_api_name(2), "api 2");
    EXPECT_EQ(oslayer::get_graphics_api_name(7), "api 7");
}

TEST(CreateRenderContext, ForwardsToTheRegisteredCallback) {
    oslayer::set_callbacks({}, {zbc::test::FakeRenderer::create, nullptr}, {}, {}, {}, {}, {}, {});
    auto context = oslayer::create_render_context(nullptr, nullptr, true);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(zbc::test::fake_renderer().log().developer_mode);
}

TEST(CreateRenderContext, MissingCallbackIsFatal) {
    oslayer::set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EXIT(oslayer::create_render_context(nullptr, nullptr, false), ::testing::ExitedWithCode(1),
                "^\\[Error\\] The mandatory render callback `create_render_context` was not registered\n"
                "Exiting with exit status '1'\\. Function create_render_context, at file .*callbacks\\.cpp:[0-9]+\n$");
}

} // namespace

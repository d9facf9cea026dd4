#include "recomp/host_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "death.h"
#include "recomp/program_end.h"

namespace {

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

} // namespace

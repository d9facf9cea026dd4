#include "recomp/host_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>

#include "death.h"

namespace {

// The system refuses a thread it has no room for: every new thread here asks
// for a stack of 64 TiB, as every thread finds no room for its stack under a
// small address-space limit. The program then ends with one line naming the
// thread and the system's reason, and status 1, never by an exception that
// nothing catches (SIGABRT).
TEST(HostThread, AThreadTheSystemCannotStartEndsTheProgramWithOneLineAndStatus1) {
    EXPECT_EXIT(
        {
            zbc::test::refuse_new_threads();
            recomp::start_host_thread("Test Thread", [] {}).join();
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), zbc::test::thread_not_started_message("Test Thread"));
}

} // namespace

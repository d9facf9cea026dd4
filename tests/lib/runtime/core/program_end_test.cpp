#include "recomp/program_end.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <thread>
#include <utility>

#include "death.h"

namespace {

void say(std::string_view text) {
    ASSERT_EQ(write(STDERR_FILENO, text.data(), text.size()), ssize_t(text.size()));
}

struct ProgramEndCase {
    const char* name;
    // Set as the work before an end, or none.
    void (*work)();
    std::string output;
};

void PrintTo(const ProgramEndCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramEnd : public ::testing::TestWithParam<ProgramEndCase> {};

// What standard output holds, the line, then the work (the save's last
// write), then status 1. A thread that ends the program while another ends
// it says nothing more, and an end from within the work goes at once. The
// alarm ends a child that hangs instead.
TEST_P(ProgramEnd, SaysItsLineThenRunsTheWorkAndEndsWithStatus1) {
    const ProgramEndCase& c = GetParam();
    EXPECT_EXIT(
        {
            alarm(60);
            zbc::test::stdout_to_stderr();
            // Held in the buffer until the end writes it out.
            setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
            std::fputs("[test] written before the end\n", stdout);
            recomp::set_work_before_an_end(c.work);
            recomp::end_program_after_the_save("[test] the end's line\n");
        },
        testing::ExitedWithCode(1), zbc::test::exact_message(c.output));
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramEnd, ::testing::Values(
    ProgramEndCase{"without work", nullptr, "[test] written before the end\n[test] the end's line\n"},
    ProgramEndCase{"with work", [] { say("[test] the work\n"); },
                   "[test] written before the end\n[test] the end's line\n[test] the work\n"},
    // The other thread says no line; its work is the one done.
    ProgramEndCase{"another thread ends meanwhile", [] {
        static bool first = true;
        if (std::exchange(first, false)) {
            std::thread([] { recomp::end_program_after_the_save("[test] another thread's line\n"); }).join();
        }
        say("[test] the work\n");
    }, "[test] written before the end\n[test] the end's line\n[test] the work\n"},
    ProgramEndCase{"the work ends the program", [] {
        say("[test] the work\n");
        recomp::end_program_after_the_save("[test] the work's line\n");
    }, "[test] written before the end\n[test] the end's line\n[test] the work\n"}));

} // namespace

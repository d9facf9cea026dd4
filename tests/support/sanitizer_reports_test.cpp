// Built only with the sanitizers. Each row makes one kind of sanitizer stop
// while the test captures standard error, as a test checking what its code
// prints does; the stop's report and the text printed before it must still be
// on the standard error the test started with, where the test's output is.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// Each fault is made where the optimiser cannot see through it, so it is made
// as written.
void read_freed_block() {
    char* volatile block = new char[16];
    delete[] block;
    std::printf("%d\n", block[3]);
}

void overflow_a_signed_int() {
    volatile int largest = INT_MAX;
    std::printf("%d\n", largest + 1);
}

void* volatile last_block;

void leak_a_block_and_end() {
    last_block = std::malloc(48);
    last_block = nullptr;
    std::exit(0);
}

struct SanitizerStop {
    const char* name;
    void (*make_the_fault)();
    const char* report;
};

const SanitizerStop sanitizer_stops[] = {
    {"UseAfterFree", read_freed_block, "ERROR: AddressSanitizer: heap-use-after-free"},
    {"SignedOverflow", overflow_a_signed_int, "runtime error: signed integer overflow"},
    {"Leak", leak_a_block_and_end, "ERROR: LeakSanitizer: detected memory leaks"},
};

void PrintTo(const SanitizerStop& stop, std::ostream* out) {
    *out << stop.name;
}

class SanitizerReportTest : public ::testing::TestWithParam<SanitizerStop> {};

TEST_P(SanitizerReportTest, ReachesTheTestsOwnStandardErrorWhileTheTestCapturesIt) {
    // The child of a death test starts afresh, so the standard error it
    // keeps is the one its parent reads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string expected = std::string("written before the stop\n(.|\n)*") + GetParam().report;
    EXPECT_EXIT(
        {
            ::testing::internal::CaptureStderr();
            std::fputs("written before the stop\n", stderr);
            GetParam().make_the_fault();
        },
        ::testing::ExitedWithCode(1), expected);
}

INSTANTIATE_TEST_SUITE_P(EachSanitizer, SanitizerReportTest, ::testing::ValuesIn(sanitizer_stops),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

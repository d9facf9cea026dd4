// Header counts and size fields are claims of an untrusted file: the reader
// must not allocate from them beyond what the file could hold.
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "recompiler/mod_symbols.h"
#include "symbol_file_fixtures.h"

namespace {

using zbc::test::operator+;
using zbc::test::section_header;
using zbc::test::symbol_file;
using Words = std::vector<uint32_t>;

constexpr uint32_t huge = 0xFFFFFFFF;

struct HostileCase {
    const char* name;
    zbc::test::SymbolFileShape shape;
};

class HostileCounts : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileCounts, AllocateNoMoreThanTheFileCouldHold) {
    const std::vector<uint8_t> file = symbol_file(GetParam().shape);
    const std::vector<uint8_t> code(64);
    Recompiler::Context context;
    testing::internal::CaptureStdout();
    zbc::test::start_counting_allocations();
    const Recompiler::ModSymbolsResult result = Recompiler::parse_mod_symbols(file, code, {}, context);
    const size_t largest_allocation = zbc::test::stop_counting_allocations();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(result, Recompiler::ModSymbolsResult::ok);
    EXPECT_LT(largest_allocation, 4096u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileCounts,
    testing::Values(
        HostileCase{"EveryCountAtItsLargest",
                    {{huge, huge, huge, huge, huge, huge, huge, huge, huge}, "", Words(16, 0)}},
        HostileCase{"ManySectionsOfNothing", {{.sections = huge}, "", section_header(0, 0, 0x80000000, 0, 0, 0)}},
        HostileCase{"ManyExportsAfterAValidSection",
                    {{.sections = 1, .exports = 0x10000000}, "", section_header(0, 0, 0x80000000, 0, 0, 0)}},
        HostileCase{"AFunctionOfFourGigabytes",
                    {{.sections = 1}, "", section_header(0, 0, 0x80000000, 0x10, 1, 0) + Words{0, 0xFFFFFFFC}}},
        HostileCase{"ManyLargeFunctions",
                    {{.sections = 1}, "",
                     section_header(0, 0, 0x80000000, 0x10, 4, 0) +
                         Words{0, 0x40000000, 0, 0x40000000, 0, 0x40000000, 0, 0x40000000}}}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

} // namespace

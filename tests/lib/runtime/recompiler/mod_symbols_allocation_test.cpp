// Header counts and size fields are claims of an untrusted file: the reader
// must not allocate from them beyond what the file could hold.
#include <gtest/gtest.h>

#include <string>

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

// 2,000 event records of 8 bytes each name all 4 KiB of the string data: 8 MB
// of names claimed by a 20 KB file. The names copied out stop at the file's
// size.
TEST(NameBytes, RecordsNamingTheWholeStringDataOverAndOverStopAtTheFileSize) {
    constexpr uint32_t string_size = 4096;
    constexpr uint32_t event_count = 2000;
    Words events;
    for (uint32_t v = 0; v < event_count; v++) {
        events.insert(events.end(), {0, string_size});
    }
    const std::string strings(string_size, 'e');
    const std::vector<uint8_t> file = symbol_file({{.provided_events = event_count}, strings, events});
    Recompiler::Context context;
    testing::internal::CaptureStdout();
    zbc::test::start_counting_allocations();
    const Recompiler::ModSymbolsResult result = Recompiler::parse_mod_symbols(file, {}, {}, context);
    const size_t total = zbc::test::total_allocated_since_start();
    zbc::test::stop_counting_allocations();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Event 4 brings the names of the symbol file to more than its 20148 bytes\n");
    EXPECT_EQ(result, Recompiler::ModSymbolsResult::corrupt);
    // The event table (reserved from the file's size) and the names read fill
    // a few times the file; the 8 MB claimed would be 400 times it.
    EXPECT_LT(total, 16 * file.size()) << total;
}

// Function records are small, but each may claim the whole code image: 4,000
// of them over a 64 KiB image ask for 256 MiB of copies from a file of a few
// tens of KB. Aliases stay fine; the copies stop at a fixed allowance.
Recompiler::Context functions_over_one_image(size_t count, uint32_t image_size) {
    Recompiler::Context context;
    Recompiler::Section& section = context.sections.emplace_back();
    section.vram = 0x80000000;
    section.size = image_size;
    context.functions_by_section.emplace_back();
    for (size_t i = 0; i < count; i++) {
        Recompiler::Function& function = context.functions.emplace_back();
        function.vram = 0x80000000;
        function.code_words.resize(image_size / 4);
        context.functions_by_section[0].push_back(i);
    }
    return context;
}

TEST(CodeBytes, AliasesOfOneRoutineAreRead) {
    const std::vector<uint8_t> image(4096);
    const std::vector<uint8_t> file = Recompiler::write_mod_symbols(functions_over_one_image(2, 4096));
    Recompiler::Context context;
    ASSERT_EQ(Recompiler::parse_mod_symbols(file, image, {}, context), Recompiler::ModSymbolsResult::ok);
    EXPECT_EQ(context.functions.size(), 2u);
    EXPECT_EQ(context.functions[1].code_words.size(), 1024u);
}

TEST(CodeBytes, RecordsCopyingTheWholeImageOverAndOverStopAtAnAllowance) {
    const std::vector<uint8_t> image(0x10000);
    const std::vector<uint8_t> file = Recompiler::write_mod_symbols(functions_over_one_image(4000, 0x10000));
    Recompiler::Context context;
    testing::internal::CaptureStdout();
    zbc::test::start_counting_allocations();
    const Recompiler::ModSymbolsResult result = Recompiler::parse_mod_symbols(file, image, {}, context);
    const size_t total = zbc::test::total_allocated_since_start();
    zbc::test::stop_counting_allocations();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, Recompiler::ModSymbolsResult::corrupt);
    EXPECT_EQ(printed, "Function 1024 brings the code copied out of the code image to more than 67108864 bytes\n");
    EXPECT_LT(total, size_t{80} << 20) << total;
}

// Whatever allocation fails while a valid file is read, the reader answers
// corrupt with the Context reset; the failure never leaves it.
TEST(OutOfMemory, AnyFailedAllocationIsACorruptFileNotAnException) {
    const std::vector<uint8_t> file = Recompiler::write_mod_symbols(zbc::test::sample_context());
    const std::vector<uint8_t> code = zbc::test::sample_code_image();
    const auto base = zbc::test::sample_base_sections();
    Recompiler::Context context;
    zbc::test::start_counting_allocations();
    ASSERT_EQ(Recompiler::parse_mod_symbols(file, code, base, context), Recompiler::ModSymbolsResult::ok);
    const size_t allocations = zbc::test::allocations_since_start();
    zbc::test::stop_counting_allocations();
    ASSERT_GT(allocations, 20u);

    for (size_t n = 0; n < allocations; n++) {
        SCOPED_TRACE(n);
        Recompiler::Context failed;
        testing::internal::CaptureStdout();
        zbc::test::fail_allocation(n);
        zbc::test::start_counting_allocations();
        Recompiler::ModSymbolsResult result = Recompiler::ModSymbolsResult::ok;
        bool threw = false;
        try {
            result = Recompiler::parse_mod_symbols(file, code, base, failed);
        } catch (...) {
            threw = true;
        }
        zbc::test::stop_counting_allocations();
        zbc::test::fail_allocation(std::nullopt);
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_FALSE(threw);
        EXPECT_EQ(result, Recompiler::ModSymbolsResult::corrupt);
        EXPECT_EQ(output.rfind("Out of memory while ", 0), 0u) << output;
        EXPECT_TRUE(failed.sections.empty() && failed.functions.empty() && failed.provided_events.empty());
    }
}

} // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recompiler/mod_symbols.h"
#include "symbol_file_fixtures.h"

namespace {

using Recompiler::Context;
using Recompiler::ModSymbolsResult;
using zbc::test::section_header;
using zbc::test::symbol_file;
using zbc::test::SymbolFileShape;
using zbc::test::operator+;
using Words = std::vector<uint32_t>;

const std::unordered_map<uint32_t, uint16_t> base_sections = {{0x1000, 3}};

struct ParseCase {
    std::string name;
    std::vector<uint8_t> file;
    ModSymbolsResult result;
    std::string message; // on standard output
    size_t code_size = 16;
};

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> with_extra_byte(std::vector<uint8_t> file) {
    file.push_back(0);
    return file;
}

std::vector<uint8_t> without_last_byte(std::vector<uint8_t> file) {
    file.pop_back();
    return file;
}

// One section at 0x80000000 holding one 8-byte function; the cases add what
// follows the section.
const Words one_function = section_header(0, 0, 0x80000000, 0x10, 1, 0) + Words{0, 8};

SymbolFileShape with_one_function(zbc::test::SymbolFileCounts counts, std::string_view strings, Words rest) {
    counts.sections = 1;
    return {counts, strings, one_function + rest};
}

// One section with one function and these relocation records.
SymbolFileShape with_relocs(Words relocs) {
    return {{.sections = 1}, "", section_header(0, 0, 0x80000000, 0x10, 1, static_cast<uint32_t>(relocs.size() / 4)) +
                                     Words{0, 8} + relocs};
}

std::vector<ParseCase> parse_cases() {
    const std::string_view mod_a = "mod_a"; // string data of 8 bytes
    return {
        {"ElevenBytesAreNoSymbolFile", bytes_of(std::string_view("MODRSYMS\1\0\0", 11)), ModSymbolsResult::bad_magic,
         ""},
        {"WrongMagic", bytes_of(std::string_view("MODRSYMX\1\0\0\0", 12)), ModSymbolsResult::bad_magic, ""},
        {"NoData", {}, ModSymbolsResult::bad_magic, ""},
        {"VersionTwo", bytes_of(std::string_view("MODRSYMS\2\0\0\0", 12)), ModSymbolsResult::bad_version, ""},
        {"MagicAndVersionOnly", bytes_of(std::string_view("MODRSYMS\1\0\0\0", 12)), ModSymbolsResult::corrupt, ""},
        {"FiftyOneBytes", without_last_byte(symbol_file({})), ModSymbolsResult::corrupt, ""},
        {"StringDataSizeNotAMultipleOfFour", symbol_file({.strings = "mod_a", .string_size = 6}),
         ModSymbolsResult::corrupt, "String data size of 6 is not a multiple of 4\n"},
        {"StringDataRunsPastTheEnd", symbol_file({.string_size = 64}), ModSymbolsResult::corrupt, ""},
        // Section index 0xFFFC would be section_event.
        {"MoreSectionsThanSixteenBitsCanIndex", symbol_file({{.sections = 0xFFFD}, "", {}}), ModSymbolsResult::corrupt,
         "The symbol file has 65533 sections, but at most 65532 can be indexed\n"},
        {"TruncatedSectionHeader", symbol_file({{.sections = 1}, "", {0, 0, 0}}), ModSymbolsResult::corrupt, ""},
        {"GloballyLoadedWithoutFixedAddress",
         symbol_file({{.sections = 1}, "", section_header(2, 0, 0x80000000, 0x10, 0, 0)}), ModSymbolsResult::corrupt,
         "A globally loaded section must have a fixed address\n"},
        {"FixedAddressWithoutGloballyLoaded",
         symbol_file({{.sections = 1}, "", section_header(1, 0, 0x80000000, 0x10, 0, 0)}), ModSymbolsResult::corrupt,
         "Fixed address sections that aren't globally loaded aren't currently supported\n"},
        {"FunctionsPastTheEnd", symbol_file({{.sections = 1}, "", section_header(0, 0, 0x80000000, 0x10, 5, 0) + Words{0, 8}}),
         ModSymbolsResult::corrupt, "Failed to read funcs (count: 5)\n"},
        {"RelocsPastTheEnd",
         symbol_file({{.sections = 1}, "", section_header(0, 0, 0x80000000, 0x10, 1, 2) + Words{0, 8, 0, 5, 0, 0x1000}}),
         ModSymbolsResult::corrupt, "Failed to read relocs (count: 2)\n"},
        {"FunctionFileOffsetNotAMultipleOfFour",
         symbol_file({{.sections = 1}, "", section_header(0, 2, 0x80000000, 0x10, 2, 0) + Words{2, 4, 4, 4}}),
         ModSymbolsResult::corrupt, "Function 1 in section 0 file offset is not a multiple of 4\n"},
        // 0xFFFFFFF0 + 0x10 is 0 in 32 bits: the start of the image.
        {"FunctionFileOffsetWrapsPastFourGigabytes",
         symbol_file({{.sections = 1}, "", section_header(0, 0xFFFFFFF0, 0x80000000, 0x10, 1, 0) + Words{0x10, 8}}),
         ModSymbolsResult::corrupt, "Function 0 in section 0 has a file offset beyond 4 GiB\n"},
        {"SectionWrapsPastFourGigabytes",
         symbol_file({{.sections = 1}, "", section_header(0, 0xFFFFFFF0, 0x80000000, 0x14, 0, 0)}),
         ModSymbolsResult::corrupt,
         "Section 0 at file offset 0xFFFFFFF0 with size 0x00000014 extends beyond 4 GiB\n"},
        {"FunctionSizeNotAMultipleOfFour",
         symbol_file({{.sections = 1}, "", section_header(0, 0, 0x80000000, 0x10, 1, 0) + Words{0, 6}}),
         ModSymbolsResult::corrupt, "Function 0 in section 0 size is not a multiple of 4\n"},
        {"RelocToAMissingLocalSection", symbol_file(with_relocs({0, 5, 0, 0x80000001})), ModSymbolsResult::corrupt,
         "Reloc 0 in section 0 references local section 1, but only 1 exist\n"},
        {"RelocToAnUnknownBaseSection", symbol_file(with_relocs({0, 5, 0, 0x2000})), ModSymbolsResult::corrupt,
         "Reloc 0 in section 0 has a target section vrom (00002000) that doesn't match any original section\n"},
        {"RelocsOutOfOrder", symbol_file(with_relocs({8, 5, 0, 0x1000, 4, 6, 0, 0x1000})), ModSymbolsResult::corrupt,
         "Reloc 1 in section 0 at 0x80000004 comes after a reloc at 0x80000008, but relocs must be in ascending "
         "order\n"},
        {"RelocToAMissingImport", symbol_file(with_relocs({0, 4, 0, 0xFFFFFFFE})), ModSymbolsResult::corrupt,
         "Reloc 0 in section 0 references import 0, but only 0 imports exist\n"},
        {"RelocToAMissingEvent", symbol_file(with_relocs({0, 4, 2, 0xFFFFFFFD})), ModSymbolsResult::corrupt,
         "Reloc 0 in section 0 references event 2, but only 0 events exist\n"},
        {"DependenciesPastTheEnd", symbol_file(with_one_function({.dependencies = 3}, mod_a, {})),
         ModSymbolsResult::corrupt, "Failed to read dependencies (count: 3)\n"},
        {"DependencyNameWrapsPastTheTop",
         symbol_file(with_one_function({.dependencies = 1}, mod_a, {0, 0xFFFFFFF0, 0x20})), ModSymbolsResult::corrupt,
         "Dependency 0 has a name start of 4294967280 and size of 32, which extend beyond the string data's total "
         "size of 8\n"},
        {"ImportsPastTheEnd", symbol_file(with_one_function({.imports = 1}, mod_a, {0, 5})),
         ModSymbolsResult::corrupt, "Failed to read imports (count: 1)\n"},
        {"ImportNameOutsideTheStrings",
         symbol_file(with_one_function({.dependencies = 1, .imports = 1}, mod_a, {0, 0, 5, 4, 5, 0})),
         ModSymbolsResult::corrupt,
         "Import 0 has a name start of 4 and size of 5, which extend beyond the string data's total size of 8\n"},
        // A repeated dependency id is kept once, so position 1 names nothing.
        {"ImportOfADependencyNotKept",
         symbol_file(with_one_function({.dependencies = 2, .imports = 1}, mod_a, {0, 0, 5, 0, 0, 5, 0, 5, 1})),
         ModSymbolsResult::corrupt, "Import 0 belongs to dependency 1, but only 1 dependencies were specified\n"},
        {"DependencyEventsPastTheEnd", symbol_file(with_one_function({.dependency_events = 2}, mod_a, {0, 5, 0})),
         ModSymbolsResult::corrupt, "Failed to read dependency events (count: 2)\n"},
        {"DependencyEventNameOutsideTheStrings",
         symbol_file(with_one_function({.dependency_events = 1}, mod_a, {8, 1, 0})), ModSymbolsResult::corrupt,
         "Dependency event 0 has a name start of 8 and size of 1, which extend beyond the string data's total size "
         "of 8\n"},
        {"ReplacementsPastTheEnd", symbol_file(with_one_function({.replacements = 1}, "", {0, 0x1000, 0x80001000})),
         ModSymbolsResult::corrupt, "Failed to read replacements (count: 1)\n"},
        {"ExportsPastTheEnd", symbol_file(with_one_function({.exports = 1}, "", {0})), ModSymbolsResult::corrupt,
         "Failed to read exports (count: 1)\n"},
        {"ExportOfAMissingFunction", symbol_file(with_one_function({.exports = 1}, mod_a, {1, 0, 5})),
         ModSymbolsResult::corrupt, "Export 0 has a function index of 1, but the symbol file only has 1 functions\n"},
        {"ExportNameOutsideTheStrings", symbol_file(with_one_function({.exports = 1}, mod_a, {0, 7, 2})),
         ModSymbolsResult::corrupt,
         "Export 0 has a name start of 7 and size of 2, which extend beyond the string data's total size of 8\n"},
        {"FunctionExportedTwice", symbol_file(with_one_function({.exports = 2}, "onetwo", {0, 0, 3, 0, 3, 3})),
         ModSymbolsResult::corrupt, "Function 0 is exported twice (one and two)\n"},
        // The names are the file's bytes: a terminal reading the line must not act on them.
        {"FunctionExportedTwiceUnderControlBytes",
         symbol_file(with_one_function({.exports = 2}, "o\x1bt\r", {0, 0, 2, 0, 2, 2})), ModSymbolsResult::corrupt,
         "Function 0 is exported twice (o\\x1b and t\\x0d)\n"},
        {"CallbacksPastTheEnd", symbol_file(with_one_function({.callbacks = 1}, "", {0})), ModSymbolsResult::corrupt,
         "Failed to read callbacks (count: 1)\n"},
        {"CallbackOfAMissingDependencyEvent", symbol_file(with_one_function({.callbacks = 1}, "", {0, 0})),
         ModSymbolsResult::corrupt,
         "Callback 0 is connected to dependency event 0, but only 0 dependency events were specified\n"},
        {"CallbackOfAMissingFunction",
         symbol_file(with_one_function({.dependencies = 1, .dependency_events = 1, .callbacks = 1}, mod_a,
                                       {0, 0, 5, 0, 5, 0, 0, 1})),
         ModSymbolsResult::corrupt, "Callback 0 uses function 1, but only 1 functions were specified\n"},
        {"EventsPastTheEnd", symbol_file(with_one_function({.provided_events = 2}, mod_a, {0, 5})),
         ModSymbolsResult::corrupt, "Failed to read events (count: 2)\n"},
        {"EventNameOutsideTheStrings", symbol_file(with_one_function({.provided_events = 1}, mod_a, {0, 9})),
         ModSymbolsResult::corrupt,
         "Event 0 has a name start of 0 and size of 9, which extend beyond the string data's total size of 8\n"},
        // The file has one function: index 1 names none.
        {"ReplacementOfAMissingFunction", symbol_file(with_one_function({.replacements = 1}, "", {1, 0x1000, 0x80001000, 0})),
         ModSymbolsResult::corrupt, "Replacement 0 uses function 1, but only 1 functions were specified\n"},
        {"HookOfAMissingFunction", symbol_file(with_one_function({.hooks = 2}, "", {0, 0x1000, 0x80001000, 0, 1, 0x1000, 0x80002000, 1})),
         ModSymbolsResult::corrupt, "Hook 1 uses function 1, but only 1 functions were specified\n"},
        {"HooksPastTheEnd", symbol_file(with_one_function({.hooks = 1}, "", {0, 0x1000})), ModSymbolsResult::corrupt,
         "Failed to read hooks (count: 1)\n"},
        {"AByteAfterTheHooks", with_extra_byte(symbol_file(with_one_function({}, "", {}))), ModSymbolsResult::corrupt,
         ""},
        {"FunctionCodePastTheImage", symbol_file(with_one_function({}, "", {})), ModSymbolsResult::code_out_of_range,
         "", 7},
        // 4 GiB of code named by one size field: refused, never allocated.
        {"FunctionOfFourGigabytes",
         symbol_file({{.sections = 1}, "", section_header(0, 0, 0x80000000, 0x10, 1, 0) + Words{0, 0xFFFFFFFC}}),
         ModSymbolsResult::code_out_of_range, ""},
    };
}

class ParseFailure : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseFailure, GivesItsResultAndMessageAndLeavesTheContextReset) {
    const ParseCase& c = GetParam();
    const std::vector<uint8_t> code(c.code_size, 0xAB);
    Context context;
    context.functions.emplace_back(); // stale content the reset must remove
    context.skip_reference_addend_check = false;
    testing::internal::CaptureStdout();
    const ModSymbolsResult result = Recompiler::parse_mod_symbols(c.file, code, base_sections, context);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(context.sections.empty());
    EXPECT_TRUE(context.functions.empty());
    EXPECT_TRUE(context.function_indices_by_vram.empty());
    EXPECT_TRUE(context.skip_reference_addend_check);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseFailure, testing::ValuesIn(parse_cases()),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

ModSymbolsResult parse(const std::vector<uint8_t>& file, const std::vector<uint8_t>& code, Context& context,
                       const std::unordered_map<uint32_t, uint16_t>& base = base_sections) {
    testing::internal::CaptureStdout();
    const ModSymbolsResult result = Recompiler::parse_mod_symbols(file, code, base, context);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    return result;
}

TEST(ParseModSymbols, AFunctionEndingAtTheEndOfTheImageIsAccepted) {
    const std::vector<uint8_t> code = {0x27, 0xBD, 0xFF, 0xE8, 0x03, 0xE0, 0x00, 0x08};
    Context context;
    ASSERT_EQ(parse(symbol_file(with_one_function({}, "", {})), code, context), ModSymbolsResult::ok);
    ASSERT_EQ(context.functions.size(), 1u);
    // The words keep the image's byte order: big-endian instruction bytes.
    ASSERT_EQ(context.functions[0].code_words.size(), 2u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(context.functions[0].code_words.data());
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), code);
}

TEST(ParseModSymbols, SectionFlagsZeroAndThreePassAndHighBitsAreIgnored) {
    for (uint32_t flags : {0u, 3u, 0xFFFFFFFCu, 0xFFFFFFFFu}) {
        Context context;
        const auto file = symbol_file({{.sections = 1}, "", section_header(flags, 0, 0x80000000, 0, 0, 0)});
        ASSERT_EQ(parse(file, {}, context), ModSymbolsResult::ok) << flags;
        EXPECT_EQ(context.sections[0].fixed_address, (flags & 1) != 0);
        EXPECT_EQ(context.sections[0].globally_loaded, (flags & 2) != 0);
    }
}

TEST(ParseModSymbols, ALocalTargetIsTheLowSixteenBitsOfAnyCodeWithBitThirtyOne) {
    Context context;
    const auto file = symbol_file({{.sections = 2}, "",
                                   section_header(0, 0, 0x80000000, 0x10, 0, 2) +
                                       Words{0, 5, 0x20, 0x80000001, 4, 6, 0x24, 0xFFFE0001} +
                                       section_header(0, 0, 0x80001000, 0x10, 0, 0)});
    ASSERT_EQ(parse(file, {}, context), ModSymbolsResult::ok);
    for (const Recompiler::Reloc& reloc : context.sections[0].relocs) {
        EXPECT_EQ(reloc.target_section, 1);
        EXPECT_FALSE(reloc.is_reference);
    }
    EXPECT_EQ(context.sections[0].relocs[1].target_offset, 0x24u);
}

// Dependency records 0 and 1 name one id: the second is dropped, and a
// dependency event of dependency index 1 (out of the kept range) is dropped
// too, as is a repeated event name. Callbacks name the dependency events kept.
std::vector<uint8_t> file_with_dropped_dependency_events(uint32_t callback_event) {
    return symbol_file(with_one_function({.dependencies = 2, .dependency_events = 3, .callbacks = 1}, "mod_aping",
                                         {0, 0, 5, 0, 0, 5,          // dependencies
                                          5, 4, 0, 5, 4, 1, 5, 4, 0, // dependency events
                                          callback_event, 0}));      // callback
}

TEST(ParseModSymbols, RepeatedDependenciesAndUnknownDependencyEventsAreDroppedQuietly) {
    Context context;
    ASSERT_EQ(parse(file_with_dropped_dependency_events(0), std::vector<uint8_t>(16), context), ModSymbolsResult::ok);
    EXPECT_EQ(context.dependencies, std::vector<std::string>{"mod_a"});
    ASSERT_EQ(context.dependency_events.size(), 1u);
    EXPECT_EQ(context.dependency_events[0].event_name, "ping");
    EXPECT_EQ(context.dependency_event_indices[0].at("ping"), 0u);
    ASSERT_EQ(context.callbacks.size(), 1u);
    EXPECT_EQ(context.callbacks[0].dependency_event_index, 0u);
}

// The file holds three dependency event records but only one is kept: a
// callback on the third would index past the table its users read.
TEST(ParseModSymbols, ACallbackOnADroppedDependencyEventIsCorrupt) {
    Context context;
    testing::internal::CaptureStdout();
    const ModSymbolsResult result = Recompiler::parse_mod_symbols(file_with_dropped_dependency_events(2),
                                                                  std::vector<uint8_t>(16), base_sections, context);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Callback 0 is connected to dependency event 2, but only 1 dependency events were specified\n");
    EXPECT_EQ(result, ModSymbolsResult::corrupt);
    EXPECT_TRUE(context.callbacks.empty());
}

TEST(ParseModSymbols, ReadsEveryRecordOfTheSample) {
    const Context sample = zbc::test::sample_context();
    const std::vector<uint8_t> code = zbc::test::sample_code_image();
    const std::vector<uint8_t> file = Recompiler::write_mod_symbols(sample);
    ASSERT_FALSE(file.empty());
    Context context;
    testing::internal::CaptureStdout();
    ASSERT_EQ(Recompiler::parse_mod_symbols(file, code, zbc::test::sample_base_sections(), context),
              ModSymbolsResult::ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_EQ(context.sections.size(), sample.sections.size());
    for (size_t s = 0; s < sample.sections.size(); s++) {
        SCOPED_TRACE(s);
        const Recompiler::Section& read = context.sections[s];
        const Recompiler::Section& written = sample.sections[s];
        EXPECT_EQ(read.rom_address, written.rom_address);
        EXPECT_EQ(read.vram, written.vram);
        EXPECT_EQ(read.size, written.size);
        EXPECT_EQ(read.zero_fill_size, written.zero_fill_size);
        EXPECT_EQ(read.fixed_address, written.fixed_address);
        EXPECT_EQ(read.globally_loaded, written.globally_loaded);
        EXPECT_TRUE(read.relocatable);
        EXPECT_EQ(read.name, "mod_section_" + std::to_string(s));
        ASSERT_EQ(read.relocs.size(), written.relocs.size());
        for (size_t r = 0; r < written.relocs.size(); r++) {
            SCOPED_TRACE(r);
            const Recompiler::Reloc& a = read.relocs[r];
            const Recompiler::Reloc& b = written.relocs[r];
            EXPECT_EQ(a.address, b.address);
            EXPECT_EQ(a.type, b.type);
            EXPECT_EQ(a.target_section, b.target_section);
            EXPECT_EQ(a.target_offset, b.target_offset);
            EXPECT_EQ(a.target_symbol, b.target_symbol);
            EXPECT_EQ(a.is_reference, b.is_reference);
        }
    }

    ASSERT_EQ(context.functions.size(), sample.functions.size());
    for (size_t f = 0; f < sample.functions.size(); f++) {
        SCOPED_TRACE(f);
        const Recompiler::Function& read = context.functions[f];
        const Recompiler::Function& written = sample.functions[f];
        EXPECT_EQ(read.vram, written.vram);
        EXPECT_EQ(read.rom, written.rom);
        EXPECT_EQ(read.section_index, written.section_index);
        EXPECT_EQ(read.name, written.name);
        ASSERT_EQ(read.code_words.size(), written.code_words.size());
        EXPECT_EQ(0, std::memcmp(read.code_words.data(), code.data() + read.rom, 4 * read.code_words.size()));
        EXPECT_EQ(context.function_indices_by_vram.at(read.vram), std::vector<size_t>{f});
    }
    EXPECT_TRUE(context.functions_by_section.empty());

    EXPECT_EQ(context.dependencies, sample.dependencies);
    EXPECT_EQ(context.dependency_indices, sample.dependency_indices);
    ASSERT_EQ(context.imports.size(), sample.imports.size());
    for (size_t i = 0; i < sample.imports.size(); i++) {
        EXPECT_EQ(context.imports[i].base.name, sample.imports[i].base.name);
        EXPECT_EQ(context.imports[i].base.section_index, Recompiler::section_import);
        EXPECT_EQ(context.imports[i].dependency_index, sample.imports[i].dependency_index);
    }
    EXPECT_EQ(context.dependency_import_indices, sample.dependency_import_indices);
    ASSERT_EQ(context.dependency_events.size(), sample.dependency_events.size());
    for (size_t e = 0; e < sample.dependency_events.size(); e++) {
        EXPECT_EQ(context.dependency_events[e].event_name, sample.dependency_events[e].event_name);
        EXPECT_EQ(context.dependency_events[e].dependency_index, sample.dependency_events[e].dependency_index);
    }
    EXPECT_EQ(context.dependency_event_indices, sample.dependency_event_indices);
    ASSERT_EQ(context.replacements.size(), 1u);
    EXPECT_EQ(context.replacements[0].func_index, 0u);
    EXPECT_EQ(context.replacements[0].base_section_vrom, 0x1000u);
    EXPECT_EQ(context.replacements[0].base_vram, 0x80001234u);
    EXPECT_EQ(context.replacements[0].flags, 1u);
    EXPECT_EQ(context.exports, sample.exports);
    ASSERT_EQ(context.callbacks.size(), 1u);
    EXPECT_EQ(context.callbacks[0].function_index, 0u);
    EXPECT_EQ(context.callbacks[0].dependency_event_index, 1u);
    ASSERT_EQ(context.provided_events.size(), 2u);
    EXPECT_EQ(context.provided_events[1].name, "other_event");
    EXPECT_EQ(context.symbols_by_name.at("other_event").symbol_index, 1u);
    ASSERT_EQ(context.hooks.size(), 2u);
    EXPECT_EQ(context.hooks[0].func_index, 2u);
    EXPECT_EQ(context.hooks[0].base_section_vrom, 0x2000u);
    EXPECT_EQ(context.hooks[0].base_vram, 0x80005678u);
    EXPECT_EQ(context.hooks[0].flags, 1u);
    EXPECT_EQ(context.hooks[1].flags, 0u);
}

TEST(ParseModSymbols, AnExportWithAnEmptyNameLeavesTheFunctionUnnamed) {
    Context context;
    const auto file = symbol_file(with_one_function({.exports = 2}, "late", {0, 0, 0, 0, 0, 4}));
    ASSERT_EQ(parse(file, std::vector<uint8_t>(16), context), ModSymbolsResult::ok);
    EXPECT_EQ(context.exports, (std::vector<size_t>{0, 0}));
    EXPECT_EQ(context.functions[0].name, "late");
}

TEST(ParseModSymbols, TheFlagsOfReplacementsAndHooksAreTheLowByteOfTheFileWord) {
    Context context;
    const auto file = symbol_file(with_one_function({.replacements = 1, .hooks = 1}, "",
                                                    {0, 0x1000, 0x80001000, 0x1FE, 0, 0x2000, 0x80002000, 0x301}));
    ASSERT_EQ(parse(file, std::vector<uint8_t>(16), context), ModSymbolsResult::ok);
    EXPECT_EQ(context.replacements[0].base_vram, 0x80001000u);
    EXPECT_EQ(context.replacements[0].flags, 0xFE);
    EXPECT_EQ(context.hooks[0].base_section_vrom, 0x2000u);
    EXPECT_EQ(context.hooks[0].flags, 0x01);
}

// The bytes of a one-section file, written out by hand rather than by any
// builder, so that the order of the section header's fields is pinned by
// something other than the code under test.
const std::vector<uint8_t> hand_written_file = {
    'M', 'O', 'D', 'R', 'S', 'Y', 'M', 'S', //
    0x01, 0x00, 0x00, 0x00,                 // version
    0x01, 0x00, 0x00, 0x00,                 // sections
    0x00, 0x00, 0x00, 0x00,                 // dependencies
    0x00, 0x00, 0x00, 0x00,                 // imports
    0x00, 0x00, 0x00, 0x00,                 // dependency events
    0x00, 0x00, 0x00, 0x00,                 // replacements
    0x00, 0x00, 0x00, 0x00,                 // exports
    0x00, 0x00, 0x00, 0x00,                 // callbacks
    0x00, 0x00, 0x00, 0x00,                 // provided events
    0x00, 0x00, 0x00, 0x00,                 // hooks
    0x00, 0x00, 0x00, 0x00,                 // string data size
    0x03, 0x00, 0x00, 0x00,                 // section: flags (fixed address, globally loaded)
    0x10, 0x00, 0x00, 0x00,                 //   ROM address
    0x00, 0x00, 0x20, 0x80,                 //   vram
    0x30, 0x00, 0x00, 0x00,                 //   size
    0x50, 0x00, 0x00, 0x00,                 //   zero-fill size
    0x01, 0x00, 0x00, 0x00,                 //   functions
    0x01, 0x00, 0x00, 0x00,                 //   relocations
    0x08, 0x00, 0x00, 0x00,                 // function: offset
    0x0C, 0x00, 0x00, 0x00,                 //   size
    0x0C, 0x00, 0x00, 0x00,                 // relocation: offset
    0x05, 0x00, 0x00, 0x00,                 //   type
    0x24, 0x00, 0x00, 0x00,                 //   target offset
    0x00, 0x00, 0x00, 0x80,                 //   target: local section 0
};

TEST(SectionHeader, FieldsAreReadInFileOrder) {
    std::vector<uint8_t> code(0x40);
    for (size_t i = 0; i < code.size(); i++) {
        code[i] = static_cast<uint8_t>(i);
    }
    Context context;
    ASSERT_EQ(parse(hand_written_file, code, context), ModSymbolsResult::ok);
    ASSERT_EQ(context.sections.size(), 1u);
    const Recompiler::Section& section = context.sections[0];
    EXPECT_TRUE(section.fixed_address);
    EXPECT_TRUE(section.globally_loaded);
    EXPECT_EQ(section.rom_address, 0x10u);
    EXPECT_EQ(section.vram, 0x80200000u);
    EXPECT_EQ(section.size, 0x30u);
    EXPECT_EQ(section.zero_fill_size, 0x50u);
    ASSERT_EQ(context.functions.size(), 1u);
    EXPECT_EQ(context.functions[0].vram, 0x80200008u);
    EXPECT_EQ(context.functions[0].rom, 0x18u);
    ASSERT_EQ(context.functions[0].code_words.size(), 3u);
    EXPECT_EQ(std::memcmp(context.functions[0].code_words.data(), code.data() + 0x18, 12), 0);
    ASSERT_EQ(section.relocs.size(), 1u);
    EXPECT_EQ(section.relocs[0].address, 0x8020000Cu);
    EXPECT_EQ(section.relocs[0].type, 5);
    EXPECT_EQ(section.relocs[0].target_offset, 0x24u);
    EXPECT_EQ(section.relocs[0].target_section, 0);
    EXPECT_FALSE(section.relocs[0].is_reference);
}

TEST(SectionHeader, FieldsAreWrittenInFileOrder) {
    Context context;
    Recompiler::Section& section = context.sections.emplace_back();
    section.rom_address = 0x10;
    section.vram = 0x80200000;
    section.size = 0x30;
    section.zero_fill_size = 0x50;
    section.fixed_address = true;
    section.globally_loaded = true;
    section.relocs = {{0x8020000C, 0x24, 0, 0, 5, false}};
    Recompiler::Function& function = context.functions.emplace_back();
    function.vram = 0x80200008;
    function.rom = 0x18;
    function.code_words.resize(3);
    context.functions_by_section = {{0}};
    EXPECT_EQ(Recompiler::write_mod_symbols(context), hand_written_file);
}

// Indices 0 to 0xFFFB are sections; 0xFFFC and up are the sentinels.
TEST(ParseModSymbols, TheLastIndexableSectionIsStillASection) {
    constexpr uint32_t section_count = 0xFFFC;
    const Words empty_section = section_header(0, 0, 0x80000000, 0, 0, 0);
    Words body;
    for (uint32_t s = 0; s + 1 < section_count; s++) {
        body.insert(body.end(), empty_section.begin(), empty_section.end());
    }
    body = body + section_header(0, 0, 0x80100000, 0x10, 1, 1) + Words{0, 8} + Words{0, 5, 4, 0x8000FFFB};
    Context context;
    ASSERT_EQ(parse(symbol_file({{.sections = section_count}, "", body}), std::vector<uint8_t>(16), context),
              ModSymbolsResult::ok);
    ASSERT_EQ(context.sections.size(), section_count);
    EXPECT_EQ(context.functions.at(0).section_index, 0xFFFB);
    EXPECT_EQ(context.sections.back().relocs.at(0).target_section, 0xFFFB);
}

// Sixteen event records of 8 bytes each name the 12 bytes of string data:
// 192 bytes of names from a 192-byte file. One more record adds 8 bytes to the
// file and 12 to the names.
std::vector<uint8_t> file_of_events_naming_every_string(uint32_t count) {
    Words events;
    for (uint32_t v = 0; v < count; v++) {
        events.insert(events.end(), {0, 12});
    }
    return symbol_file({{.provided_events = count}, "twelve_bytes", events});
}

TEST(ParseModSymbols, NamesMayAddUpToTheFileSize) {
    const std::vector<uint8_t> file = file_of_events_naming_every_string(16);
    ASSERT_EQ(file.size(), 192u);
    Context context;
    ASSERT_EQ(parse(file, {}, context), ModSymbolsResult::ok);
    EXPECT_EQ(context.provided_events.size(), 16u);
    EXPECT_EQ(context.provided_events[15].name, "twelve_bytes");
}

TEST(ParseModSymbols, NamesBeyondTheFileSizeAreCorrupt) {
    Context context;
    testing::internal::CaptureStdout();
    const ModSymbolsResult result =
        Recompiler::parse_mod_symbols(file_of_events_naming_every_string(17), {}, base_sections, context);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Event 16 brings the names of the symbol file to more than its 200 bytes\n");
    EXPECT_EQ(result, ModSymbolsResult::corrupt);
}

TEST(IsModSymbolFile, ChecksTheEightMagicBytes) {
    EXPECT_TRUE(Recompiler::is_mod_symbol_file(reinterpret_cast<const uint8_t*>("MODRSYMS")));
    EXPECT_FALSE(Recompiler::is_mod_symbol_file(reinterpret_cast<const uint8_t*>("MODRSYMs")));
}

struct WriteErrorCase {
    const char* name;
    void (*damage)(Context& context);
    const char* message;
};

class WriteError : public testing::TestWithParam<WriteErrorCase> {};

TEST_P(WriteError, PrintsItsMessageAndWritesNothing) {
    Context context = zbc::test::sample_context();
    GetParam().damage(context);
    testing::internal::CaptureStdout();
    const std::vector<uint8_t> file = Recompiler::write_mod_symbols(context);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().message);
    EXPECT_TRUE(file.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteError,
    testing::Values(
        WriteErrorCase{"AbsoluteTarget",
                       [](Context& c) { c.sections[1].relocs[0].target_section = Recompiler::section_absolute; },
                       "Internal error: reloc 0 in section 1 references an absolute symbol and should have been "
                       "relocated already. Please report this issue.\n"},
        WriteErrorCase{"MissingLocalSection", [](Context& c) { c.sections[1].relocs[0].target_section = 2; },
                       "Internal error: reloc 0 in section 1 references section 2, but only 2 exist. Please report "
                       "this issue.\n"},
        WriteErrorCase{"MissingReferenceSection", [](Context& c) { c.sections[0].relocs[2].target_section = 5; },
                       "Internal error: reloc 2 in section 0 references reference section 5, but only 2 exist. "
                       "Please report this issue.\n"},
        WriteErrorCase{"DependencyIndexBeyondTheDependencies", [](Context& c) { c.dependency_indices["mod_b"] = 4; },
                       "Internal error: dependency mod_b has index 4, but only 2 exist. Please report this issue.\n"}),
    [](const testing::TestParamInfo<WriteErrorCase>& info) { return info.param.name; });

TEST(WriteModSymbols, AReadContextIsWrittenWithoutFunctions) {
    const Context sample = zbc::test::sample_context();
    const auto base = zbc::test::sample_base_sections();
    Context context;
    ASSERT_EQ(parse(Recompiler::write_mod_symbols(sample), zbc::test::sample_code_image(), context, base),
              ModSymbolsResult::ok);
    // The reader fills neither the reference sections nor the per-section
    // function lists; the rewrite keeps the sections and loses the functions,
    // so records that name functions go too.
    context.reference_sections = sample.reference_sections;
    context.exports.clear();
    context.callbacks.clear();
    context.replacements.clear();
    context.hooks.clear();
    Context reread;
    ASSERT_EQ(parse(Recompiler::write_mod_symbols(context), zbc::test::sample_code_image(), reread, base),
              ModSymbolsResult::ok);
    EXPECT_EQ(reread.sections.size(), 2u);
    EXPECT_TRUE(reread.functions.empty());
}

} // namespace

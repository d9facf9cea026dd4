// Random damage to a valid symbol file: whatever the bytes, the reader answers
// with a result code and, on success, a Context whose every index is usable.
// A sanitizer build of this test runs beside the plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "recompiler/mod_symbols.h"
#include "symbol_file_fixtures.h"

namespace {

using Recompiler::Context;
using Recompiler::ModSymbolsResult;

constexpr int mutation_count = 10000;

void mutate(std::vector<uint8_t>& file, std::mt19937& random) {
    static constexpr std::array<uint32_t, 12> telling_words = {
        0, 1, 3, 4, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFF0, 0xFFFFFFFC, 0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF};
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !file.empty(); e++) {
        switch (random() % 5) {
        case 0: file[random() % file.size()] = static_cast<uint8_t>(random()); break;
        case 1:
        case 2: {
            // Counts, sizes, offsets and indices are words: hit them whole.
            const size_t at = (random() % file.size()) & ~size_t{3};
            const uint32_t word = random() % 3 == 0 ? static_cast<uint32_t>(random())
                                                    : telling_words[random() % telling_words.size()];
            for (size_t b = 0; b < 4 && at + b < file.size(); b++) {
                file[at + b] = static_cast<uint8_t>(word >> (8 * b));
            }
            break;
        }
        case 3: file.resize(random() % file.size()); break;
        case 4:
            for (uint32_t n = 1 + random() % 8; n > 0; n--) {
                file.push_back(static_cast<uint8_t>(random()));
            }
            break;
        }
    }
}

void expect_usable(const Context& context, size_t code_size, const std::unordered_map<uint32_t, uint16_t>& base) {
    for (size_t f = 0; f < context.functions.size(); f++) {
        const Recompiler::Function& function = context.functions[f];
        ASSERT_LT(function.section_index, context.sections.size());
        ASSERT_LE(uint64_t{function.rom} + 4 * function.code_words.size(), code_size);
        const auto& at_vram = context.function_indices_by_vram.at(function.vram);
        ASSERT_NE(std::find(at_vram.begin(), at_vram.end(), f), at_vram.end());
    }
    for (const Recompiler::Section& section : context.sections) {
        for (size_t r = 0; r < section.relocs.size(); r++) {
            const Recompiler::Reloc& reloc = section.relocs[r];
            if (r > 0) {
                ASSERT_GE(reloc.address, section.relocs[r - 1].address);
            }
            if (reloc.target_section == Recompiler::section_import) {
                ASSERT_LT(reloc.target_symbol, context.imports.size());
            } else if (reloc.target_section == Recompiler::section_event) {
                ASSERT_LT(reloc.target_symbol, context.provided_events.size());
            } else if (!reloc.is_reference) {
                ASSERT_LT(reloc.target_section, context.sections.size());
            } else {
                ASSERT_TRUE(std::any_of(base.begin(), base.end(),
                                        [&](const auto& entry) { return entry.second == reloc.target_section; }));
            }
        }
    }
    ASSERT_EQ(context.dependency_import_indices.size(), context.dependencies.size());
    ASSERT_EQ(context.dependency_event_indices.size(), context.dependencies.size());
    for (const Recompiler::ImportSymbol& import : context.imports) {
        ASSERT_LT(import.dependency_index, context.dependencies.size());
    }
    for (const Recompiler::DependencyEvent& event : context.dependency_events) {
        ASSERT_LT(event.dependency_index, context.dependencies.size());
    }
    for (size_t function_index : context.exports) {
        ASSERT_LT(function_index, context.functions.size());
    }
    for (const Recompiler::Callback& callback : context.callbacks) {
        ASSERT_LT(callback.function_index, context.functions.size());
        ASSERT_LT(callback.dependency_event_index, context.dependency_events.size());
    }
    for (const Recompiler::FunctionReplacement& replacement : context.replacements) {
        ASSERT_LT(replacement.func_index, context.functions.size());
    }
    for (const Recompiler::FunctionHook& hook : context.hooks) {
        ASSERT_LT(hook.func_index, context.functions.size());
    }
}

TEST(ModSymbolsFuzz, DamagedFilesGiveAResultAndNeverAnUnusableContext) {
    const std::vector<uint8_t> valid = Recompiler::write_mod_symbols(zbc::test::sample_context());
    const std::vector<uint8_t> code = zbc::test::sample_code_image();
    const auto base = zbc::test::sample_base_sections();
    ASSERT_FALSE(valid.empty());

    std::mt19937 random(20261214);
    std::array<int, 5> results{};
    testing::internal::CaptureStdout(); // the reader's diagnostics
    for (int i = 0; i < mutation_count; i++) {
        std::vector<uint8_t> file = valid;
        mutate(file, random);
        const std::span<const uint8_t> image(code.data(), random() % 8 == 0 ? random() % code.size() : code.size());
        Context context;
        const ModSymbolsResult result = Recompiler::parse_mod_symbols(file, image, base, context);
        const auto index = static_cast<size_t>(result);
        ASSERT_LT(index, results.size());
        results[index]++;
        if (result == ModSymbolsResult::ok) {
            expect_usable(context, image.size(), base);
        } else {
            ASSERT_TRUE(context.sections.empty() && context.functions.empty() && context.imports.empty());
        }
        if (testing::Test::HasFatalFailure()) {
            testing::internal::GetCapturedStdout();
            FAIL() << "mutation " << i;
        }
    }
    testing::internal::GetCapturedStdout();
    // The damage reaches every outcome, not just the first check.
    EXPECT_GT(results[static_cast<size_t>(ModSymbolsResult::ok)], 0);
    EXPECT_GT(results[static_cast<size_t>(ModSymbolsResult::bad_magic)], 0);
    EXPECT_GT(results[static_cast<size_t>(ModSymbolsResult::corrupt)], 0);
    EXPECT_GT(results[static_cast<size_t>(ModSymbolsResult::code_out_of_range)], 0);
}

} // namespace

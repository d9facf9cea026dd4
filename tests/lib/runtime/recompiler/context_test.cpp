#include <gtest/gtest.h>

#include "recompiler/context.h"

namespace {

using Recompiler::Context;
using Recompiler::FindFunctionResult;

constexpr uint32_t manual_patch_vram = 0x8F000100;

// Section 0 (relocatable) at 0x80000000 and sections 1 and 2 (fixed) at
// 0x80100000 and 0x80200000, each 0x1000 bytes; functions are added per case.
class FindFunction : public testing::Test {
protected:
    FindFunction() {
        context.sections.resize(3);
        context.sections[0].vram = 0x80000000;
        context.sections[0].relocatable = true;
        context.sections[1].vram = 0x80100000;
        context.sections[2].vram = 0x80200000;
        for (Recompiler::Section& section : context.sections) {
            section.size = 0x1000;
        }
    }

    size_t add_function(uint16_t section, uint32_t vram, size_t words = 1) {
        const size_t index = context.functions.size();
        Recompiler::Function& function = context.functions.emplace_back();
        function.vram = vram;
        function.section_index = section;
        function.code_words.resize(words);
        context.function_indices_by_vram[vram].push_back(index);
        return index;
    }

    FindFunctionResult find(uint64_t section, uint32_t vram) {
        found = SIZE_MAX;
        return context.find_function_by_vram(section, vram, found);
    }

    Context context;
    size_t found = SIZE_MAX;
};

TEST_F(FindFunction, AFunctionOfTheAskedSectionIsFound) {
    add_function(2, 0x80100010); // another section's function at the same address comes first
    const size_t index = add_function(1, 0x80100010);
    EXPECT_EQ(find(1, 0x80100010), FindFunctionResult::found);
    EXPECT_EQ(found, index);
}

TEST_F(FindFunction, InsideTheSectionWithoutAFunctionOfItsOwn) {
    add_function(2, 0x80100020);
    EXPECT_EQ(find(1, 0x80100020), FindFunctionResult::in_section_no_function);
    EXPECT_EQ(find(1, 0x80100024), FindFunctionResult::in_section_no_function);
}

TEST_F(FindFunction, OutsideTheSectionOneFixedCandidateIsFound) {
    const size_t index = add_function(2, 0x80200040);
    EXPECT_EQ(find(1, 0x80200040), FindFunctionResult::found);
    EXPECT_EQ(found, index);
}

TEST_F(FindFunction, OutsideTheSectionTwoFixedCandidatesAreAmbiguous) {
    context.sections.emplace_back().vram = 0x80300000;
    add_function(2, 0x80200040);
    add_function(3, 0x80200040);
    EXPECT_EQ(find(1, 0x80200040), FindFunctionResult::ambiguous);
}

TEST_F(FindFunction, FunctionsOfRelocatableSectionsAreNeverCandidates) {
    add_function(0, 0x80000040);
    EXPECT_EQ(find(1, 0x80000040), FindFunctionResult::not_found);
}

TEST_F(FindFunction, NoFunctionAtTheAddressOutsideTheSection) {
    EXPECT_EQ(find(1, 0x80500000), FindFunctionResult::not_found);
}

TEST_F(FindFunction, EmptyFunctionsCountOnlyAtManualPatchAddresses) {
    add_function(2, 0x80200080, 0);
    EXPECT_EQ(find(1, 0x80200080), FindFunctionResult::not_found);
    const size_t index = add_function(2, manual_patch_vram, 0);
    EXPECT_EQ(find(1, manual_patch_vram), FindFunctionResult::found);
    EXPECT_EQ(found, index);
    // The reserved range ends 16 MiB after 0x8F000000.
    add_function(2, 0x90000000, 0);
    EXPECT_EQ(find(1, 0x90000000), FindFunctionResult::not_found);
}

TEST_F(FindFunction, AlwaysThroughLookupIsAmbiguousEvenForOneFunction) {
    add_function(1, 0x80100010);
    context.always_call_through_lookup = true;
    EXPECT_EQ(find(1, 0x80100010), FindFunctionResult::ambiguous);
}

TEST_F(FindFunction, ASectionIndexBeyondTheSectionsHasNoInside) {
    const size_t index = add_function(2, 0x80200040);
    EXPECT_EQ(find(7, 0x80200040), FindFunctionResult::found);
    EXPECT_EQ(found, index);
    EXPECT_EQ(find(Recompiler::section_import, 0x80200044), FindFunctionResult::not_found);
}

TEST_F(FindFunction, ASectionThatWrapsPastTheTopHasNoInside) {
    context.sections[1].vram = 0xFFFFF000;
    context.sections[1].size = 0x2000; // the 32-bit end, 0x1000, is below the start
    EXPECT_EQ(find(1, 0xFFFFF800), FindFunctionResult::not_found);
}

TEST(Context, DefaultsSkipTheAddendCheckOnly) {
    const Context context;
    EXPECT_TRUE(context.skip_reference_addend_check);
    EXPECT_FALSE(context.all_reference_sections_relocatable);
    EXPECT_FALSE(context.always_call_through_lookup);
    EXPECT_FALSE(context.emit_trace);
}

TEST(Context, AnEventNameAddedTwiceKeepsBothAndPointsAtTheSecond) {
    Context context;
    context.add_event_symbol("first");
    context.add_event_symbol("twice");
    context.add_event_symbol("twice");
    ASSERT_EQ(context.provided_events.size(), 3u);
    const Recompiler::ReferenceSymbol& event = context.provided_events[2];
    EXPECT_EQ(event.name, "twice");
    EXPECT_EQ(event.section_index, Recompiler::section_event);
    EXPECT_EQ(event.section_offset, 0u);
    EXPECT_TRUE(event.is_function);
    EXPECT_EQ(context.symbols_by_name.at("twice").section_index, Recompiler::section_event);
    EXPECT_EQ(context.symbols_by_name.at("twice").symbol_index, 2u);
    EXPECT_EQ(context.symbols_by_name.at("first").symbol_index, 0u);
}

TEST(Context, AMovedFromContextIsEmptyAndKeepsItsFlags) {
    Context source;
    source.sections.emplace_back();
    source.functions.emplace_back();
    source.function_indices_by_vram[0x80000000] = {0};
    source.rom = {1, 2, 3, 4};
    source.dependencies = {"dependency"};
    source.add_event_symbol("event");
    source.skip_reference_addend_check = false;
    source.always_call_through_lookup = true;
    source.all_reference_sections_relocatable = true;
    source.emit_trace = true;

    Context target;
    target = std::move(source);
    EXPECT_EQ(target.sections.size(), 1u);
    EXPECT_EQ(target.rom.size(), 4u);
    EXPECT_TRUE(target.always_call_through_lookup);
    EXPECT_TRUE(source.sections.empty());
    EXPECT_TRUE(source.functions.empty());
    EXPECT_TRUE(source.function_indices_by_vram.empty());
    EXPECT_TRUE(source.rom.empty());
    EXPECT_TRUE(source.dependencies.empty());
    EXPECT_TRUE(source.provided_events.empty());
    EXPECT_TRUE(source.symbols_by_name.empty());
    EXPECT_FALSE(source.skip_reference_addend_check);
    EXPECT_TRUE(source.always_call_through_lookup);
    EXPECT_TRUE(source.all_reference_sections_relocatable);
    EXPECT_TRUE(source.emit_trace);
}

} // namespace

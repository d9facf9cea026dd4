#include <gtest/gtest.h>

#include "death.h"
#include "game_fixture.h"

namespace {

using namespace zbc::test;
using zbc::game::code_section_functions;
using zbc::game::code_section_ram;
using zbc::game::code_section_size;

class SectionTable : public GameTest {};

TEST_F(SectionTable, EntriesAreSortedUniqueAndInsideTheSection) {
    auto functions = code_section_functions();
    ASSERT_FALSE(functions.empty());
    for (size_t i = 0; i < functions.size(); i++) {
        const recomp::FunctionEntry& entry = functions[i];
        EXPECT_NE(entry.function, nullptr);
        EXPECT_LT(entry.offset, code_section_size);
        EXPECT_LE(entry.offset + entry.rom_size, code_section_size) << std::hex << entry.offset;
        if (i + 1 < functions.size()) {
            // Sorted, one entry per address, and no function's code runs into
            // the next one's.
            EXPECT_LT(entry.offset, functions[i + 1].offset);
            EXPECT_LE(entry.offset + entry.rom_size, functions[i + 1].offset) << std::hex << entry.offset;
        }
    }
}

TEST_F(SectionTable, RegistersOneSectionAtTheGamesAddresses) {
    EXPECT_EQ(recomp::get_section_vram(0), code_section_ram);
    EXPECT_EQ(recomp::get_section_rom_map().at(0x1000), 0);
    recomp::FunctionEntry entry{};
    ASSERT_TRUE(recomp::get_section_function_entry(0, 0x80066CA0 - code_section_ram, entry));
    EXPECT_NE(entry.rom_size, 0u);
    EXPECT_EQ(recomp::get_function_in_section(0, code_section_size), nullptr);
}

TEST_F(SectionTable, AnAddressInsideARoutineIsNotAFunction) {
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            find_function_for_vram((int32_t)0x80066CA4);
        },
        ::testing::ExitedWithCode(1), exact_message("Failed to find function at 0x80066CA4\n"));
}

} // namespace

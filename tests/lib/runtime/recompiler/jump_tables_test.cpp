#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

#include "mips_fixture.h"
#include "recompiler/jump_tables.h"

namespace {

using namespace Recompiler;
using zbc::test::load_mips_fixture;
using zbc::test::fixture_vram;
using zbc::test::MipsFixture;

struct AnalysisRun {
    bool succeeded;
    FunctionAnalysis analysis;
    std::string out;
    std::string err;
};

std::string fmt_failure(uint32_t table_vram, uint32_t jr_vram) {
    return fmt::format("Failed to determine size of jump table at 0x{:08X} for instruction at 0x{:08X}\n", table_vram,
                       jr_vram);
}

class JumpTables : public testing::Test {
protected:
    AnalysisRun analyze(const std::string& name) {
        const Function& function = fixture.context.functions[fixture.function(name)];
        std::vector<mipsdecoder::Instruction> instructions;
        for (size_t n = 0; n < function.code_words.size(); n++) {
            instructions.emplace_back(__builtin_bswap32(function.code_words[n]),
                                      function.vram + static_cast<uint32_t>(n * 4));
        }
        AnalysisRun run;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        run.succeeded = find_jump_tables(fixture.context, function, instructions, run.analysis);
        run.out = testing::internal::GetCapturedStdout();
        run.err = testing::internal::GetCapturedStderr();
        return run;
    }

    std::vector<uint32_t> addresses(std::initializer_list<const char*> names) const {
        std::vector<uint32_t> result;
        for (const char* name : names) {
            result.push_back(fixture.address(name));
        }
        return result;
    }

    MipsFixture fixture = load_mips_fixture("jump_tables");
};

TEST_F(JumpTables, LuiAddiuAdduLwJrIsOneTable) {
    const AnalysisRun run = analyze("jt_addiu");
    ASSERT_TRUE(run.succeeded) << run.out << run.err;
    ASSERT_EQ(run.analysis.jump_tables.size(), 1u);
    const JumpTable& table = run.analysis.jump_tables[0];
    const uint32_t start = fixture.address("jt_addiu");
    EXPECT_EQ(table.vram, fixture.address("jt_addiu_table"));
    EXPECT_EQ(table.rom, table.vram - fixture_vram);
    EXPECT_EQ(table.addend_register, 14u); // t6, the scaled index
    EXPECT_EQ(table.addu_vram, start + 12);
    EXPECT_EQ(table.lw_vram, start + 16);
    EXPECT_EQ(table.jr_vram, start + 20);
    EXPECT_EQ(table.section_index, 0);
    EXPECT_FALSE(table.got_offset.has_value());
    EXPECT_EQ(table.entries, addresses({"jt_addiu_case0", "jt_addiu_case1"}));
    EXPECT_EQ(run.out + run.err, "");
}

TEST_F(JumpTables, LowHalfInTheLoadGivesTheSameAddress) {
    const AnalysisRun run = analyze("jt_lw_offset");
    ASSERT_TRUE(run.succeeded) << run.out << run.err;
    ASSERT_EQ(run.analysis.jump_tables.size(), 1u);
    EXPECT_EQ(run.analysis.jump_tables[0].vram, fixture.address("jt_lw_offset_table"));
    // The last table is bounded only by its entries: three, then a word that
    // is no address of the function.
    EXPECT_EQ(run.analysis.jump_tables[0].entries.size(), 3u);
}

// A low half of 0x8000 or more is negative in the load and in the addiu.
TEST_F(JumpTables, ALowHalfOf0x8000OrMoreIsSignExtended) {
    for (const char* name : {"jt_high_lw", "jt_high_addiu"}) {
        SCOPED_TRACE(name);
        const std::string table_name = std::string(name) + "_table";
        const uint32_t table_vram = fixture.address(table_name.c_str());
        ASSERT_GE(table_vram & 0xFFFF, 0x8000u);
        const AnalysisRun run = analyze(name);
        ASSERT_TRUE(run.succeeded) << run.out << run.err;
        ASSERT_EQ(run.analysis.jump_tables.size(), 1u);
        EXPECT_EQ(run.analysis.jump_tables[0].vram, table_vram);
        EXPECT_EQ(run.analysis.jump_tables[0].entries.size(), 2u);
    }
}

// Each of these patterns loses its facts, so the jr is no table jump.
TEST_F(JumpTables, NearMissesYieldNoTable) {
    for (const char* name : {"jt_addiu_and_offset", "jt_two_addiu", "jt_plain_jumps"}) {
        const AnalysisRun run = analyze(name);
        EXPECT_TRUE(run.succeeded) << name << run.out << run.err;
        EXPECT_TRUE(run.analysis.jump_tables.empty()) << name;
    }
}

TEST_F(JumpTables, StackSlotKeepsTheFacts) {
    const AnalysisRun run = analyze("jt_stack");
    ASSERT_TRUE(run.succeeded) << run.out << run.err;
    ASSERT_EQ(run.analysis.jump_tables.size(), 1u);
    EXPECT_EQ(run.analysis.jump_tables[0].vram, fixture.address("jt_stack_table"));
    EXPECT_EQ(run.analysis.jump_tables[0].entries, addresses({"jt_stack_case0"}));
}

TEST_F(JumpTables, MovesCarryTheFacts) {
    const AnalysisRun run = analyze("jt_moves");
    ASSERT_TRUE(run.succeeded) << run.out << run.err;
    ASSERT_EQ(run.analysis.jump_tables.size(), 1u);
    EXPECT_EQ(run.analysis.jump_tables[0].vram, fixture.address("jt_moves_table"));
}

TEST_F(JumpTables, BadStackOffsetsFailTheAnalysis) {
    const AnalysisRun misaligned = analyze("jt_stack_misaligned");
    EXPECT_FALSE(misaligned.succeeded);
    EXPECT_EQ(misaligned.err, "Invalid alignment on offset for sw to stack: 6\n");
    const AnalysisRun negative = analyze("jt_stack_negative");
    EXPECT_FALSE(negative.succeeded);
    EXPECT_EQ(negative.err, "Negative offset for lw from stack: -4\n");
}

TEST_F(JumpTables, EntriesStopAtTheFirstWordOutsideTheFunction) {
    const AnalysisRun run = analyze("jt_outside_entry");
    ASSERT_TRUE(run.succeeded) << run.out << run.err;
    ASSERT_EQ(run.analysis.jump_tables.size(), 1u);
    EXPECT_EQ(run.analysis.jump_tables[0].entries, addresses({"jt_outside_entry_case0", "jt_outside_entry_case0"}));
}

TEST_F(JumpTables, ATableEndsWhereTheNextBegins) {
    const AnalysisRun run = analyze("jt_two_tables");
    ASSERT_TRUE(run.succeeded) << run.out << run.err;
    ASSERT_EQ(run.analysis.jump_tables.size(), 2u);
    EXPECT_EQ(run.analysis.jump_tables[0].vram, fixture.address("jt_two_tables_first"));
    EXPECT_EQ(run.analysis.jump_tables[0].entries, addresses({"jt_two_tables_case0", "jt_two_tables_case1"}));
    EXPECT_EQ(run.analysis.jump_tables[1].vram, fixture.address("jt_two_tables_second"));
    EXPECT_EQ(run.analysis.jump_tables[1].entries,
              addresses({"jt_two_tables_case1", "jt_two_tables_case0", "jt_two_tables_case1"}));
}

TEST_F(JumpTables, TablesWithoutEntriesFailTheAnalysis) {
    const uint32_t bad = fixture.address("jt_bad_first_table");
    const AnalysisRun first_outside = analyze("jt_bad_first");
    EXPECT_FALSE(first_outside.succeeded);
    EXPECT_EQ(first_outside.out, fmt_failure(bad, fixture.address("jt_bad_first") + 12));

    const uint32_t shared = fixture.address("jt_same_address_table");
    const AnalysisRun same_address = analyze("jt_same_address");
    EXPECT_FALSE(same_address.succeeded);
    // Either record may sort first; whichever it is has an empty range.
    const uint32_t start = fixture.address("jt_same_address");
    EXPECT_TRUE(same_address.out == fmt_failure(shared, start + 12) || same_address.out == fmt_failure(shared, start + 32))
        << same_address.out;
}

TEST_F(JumpTables, GotRelativeTable) {
    fixture.context.sections[0].gp_value = fixture.address("jt_got_gp");
    const AnalysisRun run = analyze("jt_got");
    ASSERT_TRUE(run.succeeded) << run.out << run.err;
    ASSERT_EQ(run.analysis.jump_tables.size(), 1u);
    const JumpTable& table = run.analysis.jump_tables[0];
    EXPECT_EQ(table.vram, fixture.address("jt_got_table"));
    EXPECT_EQ(table.got_offset, std::optional<uint32_t>{0x10});
    EXPECT_EQ(table.entries, addresses({"jt_got_case0", "jt_got_case1"}));
}

TEST_F(JumpTables, GotWordOutsideTheImageFailsTheAnalysis) {
    fixture.context.sections[0].gp_value = fixture_vram + static_cast<uint32_t>(fixture.context.rom.size()) - 0x10;
    const AnalysisRun run = analyze("jt_got");
    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.err, fmt::format("GOT entry at ROM offset 0x{:08X} for jump table at 0x{:08X} is outside the image\n",
                                   fixture.context.rom.size(), fixture.address("jt_got") + 16));
}

TEST_F(JumpTables, EntriesStopAtTheEndOfTheImage) {
    // Cut the image after two of the table's four entries. The vector keeps
    // its storage, so a read past the end would still find the other two.
    const size_t cut = fixture.address("jt_image_end_table") - fixture_vram + 8;
    ASSERT_EQ(fixture.context.rom.size(), cut + 8);
    fixture.context.rom.resize(cut);
    const AnalysisRun run = analyze("jt_image_end");
    ASSERT_TRUE(run.succeeded) << run.out << run.err;
    ASSERT_EQ(run.analysis.jump_tables.size(), 1u);
    EXPECT_EQ(run.analysis.jump_tables[0].entries.size(), 2u);
}

} // namespace

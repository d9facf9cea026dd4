#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <sstream>

#include "mips_fixture.h"
#include "recompiler/instruction_walker.h"
#include "recording_generator.h"

namespace {

using namespace Recompiler;
using zbc::test::load_mips_fixture;
using zbc::test::MipsFixture;
using zbc::test::RecordingGenerator;

using Calls = std::vector<std::string>;

struct WalkRun {
    bool succeeded;
    Calls calls;
    std::vector<InstrContext> contexts;
    std::string out;
    std::string err;
    std::string text;
};

WalkRun walk(const Context& context, size_t function_index, std::vector<std::vector<uint32_t>>& static_funcs,
             bool tag_reference_symbols = false, bool text = true) {
    RecordingGenerator recorder;
    recorder.text = text;
    Generator& generator = recorder;
    std::ostringstream output;
    WalkRun run;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.succeeded = walk_function(generator, context, function_index, output, static_funcs, tag_reference_symbols);
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    run.calls = std::move(recorder.calls);
    run.contexts = std::move(recorder.contexts);
    run.text = output.str();
    return run;
}

class Walker : public testing::Test {
protected:
    explicit Walker(const char* fixture_name) : fixture(load_mips_fixture(fixture_name)) {}

    WalkRun walk_named(const std::string& name, bool tag_reference_symbols = false, bool text = true) {
        return walk(fixture.context, fixture.function(name), static_funcs, tag_reference_symbols, text);
    }
    std::string at(const std::string& name, uint32_t offset = 0) const {
        return fmt::format("0x{:08X}", fixture.address(name) + offset);
    }
    std::string label(const std::string& name, uint32_t offset = 0) const {
        return fmt::format("L_{:08X}", fixture.address(name) + offset);
    }

    MipsFixture fixture;
    std::vector<std::vector<uint32_t>> static_funcs{1};
};

// The calls with each comment cut to its address: which instruction a comment
// stands for is its address, and the text has tests of its own.
Calls shape(const Calls& calls) {
    Calls result;
    for (const std::string& call : calls) {
        result.push_back(call.starts_with("comment ") ? call.substr(0, call.find(':')) : call);
    }
    return result;
}

class Shapes : public Walker {
protected:
    Shapes() : Walker("shapes") {}
};

TEST_F(Shapes, AGeneratorWithoutTextGetsTheSameCallsWithoutComments) {
    const WalkRun with = walk_named("fn_jal");
    const WalkRun without = walk_named("fn_jal", false, false);
    ASSERT_TRUE(with.succeeded && without.succeeded) << without.err;
    Calls expected;
    for (const std::string& call : with.calls) {
        if (!call.starts_with("comment ")) {
            expected.push_back(call);
        }
    }
    ASSERT_NE(expected.size(), with.calls.size());
    EXPECT_EQ(without.calls, expected);
    EXPECT_FALSE(with.text.empty());
    EXPECT_TRUE(without.text.empty());
}


TEST_F(Shapes, CallRunsItsDelaySlotFirstAndAgainAfterItsReturnLabel) {
    const WalkRun run = walk_named("fn_jal");
    ASSERT_TRUE(run.succeeded) << run.err;
    const std::string leaf = std::to_string(fixture.function("fn_leaf"));
    EXPECT_EQ(shape(run.calls), (Calls{
                                    "function_start fn_jal 0",
                                    "comment " + at("fn_jal"),
                                    "comment " + at("fn_jal", 4),
                                    "binary_op add32",
                                    "local_call " + leaf,
                                    "goto after_0",
                                    "comment " + at("fn_jal", 4),
                                    "binary_op add32",
                                    "label after_0",
                                    "comment " + at("fn_jal", 8),
                                    "comment " + at("fn_jal", 12),
                                    "return 0",
                                    "comment " + at("fn_jal", 12),
                                    "function_end",
                                }));
    EXPECT_EQ(run.out + run.err, "");
}

TEST_F(Shapes, BranchRunsItsDelaySlotInsideTheTakenBlock) {
    const WalkRun run = walk_named("fn_beq");
    ASSERT_TRUE(run.succeeded) << run.err;
    const std::string index = std::to_string(fixture.function("fn_beq"));
    EXPECT_EQ(shape(run.calls), (Calls{
                                    "function_start fn_beq " + index,
                                    "comment " + at("fn_beq"),
                                    "branch_condition equal",
                                    "comment " + at("fn_beq", 4),
                                    "binary_op add32",
                                    "goto " + label("fn_beq", 12),
                                    "branch_close",
                                    "comment " + at("fn_beq", 4),
                                    "binary_op add32",
                                    "comment " + at("fn_beq", 8),
                                    "binary_op add32",
                                    "label " + label("fn_beq", 12),
                                    "comment " + at("fn_beq", 12),
                                    "comment " + at("fn_beq", 16),
                                    "return " + index,
                                    "comment " + at("fn_beq", 16),
                                    "function_end",
                                }));
}

TEST_F(Shapes, LikelyBranchFallThroughSkipsTheDelaySlot) {
    const WalkRun run = walk_named("fn_beql");
    ASSERT_TRUE(run.succeeded) << run.err;
    const std::string index = std::to_string(fixture.function("fn_beql"));
    EXPECT_EQ(shape(run.calls), (Calls{
                                    "function_start fn_beql " + index,
                                    "comment " + at("fn_beql"),
                                    "branch_condition equal likely",
                                    "comment " + at("fn_beql", 4),
                                    "binary_op add32",
                                    "goto " + label("fn_beql", 12),
                                    "branch_close",
                                    "goto skip_0",
                                    "comment " + at("fn_beql", 4),
                                    "binary_op add32",
                                    "label skip_0",
                                    "comment " + at("fn_beql", 8),
                                    "binary_op add32",
                                    "label " + label("fn_beql", 12),
                                    "comment " + at("fn_beql", 12),
                                    "comment " + at("fn_beql", 16),
                                    "return " + index,
                                    "comment " + at("fn_beql", 16),
                                    "function_end",
                                }));
}

TEST_F(Shapes, BranchAndLinkCallsInsideTheTakenBlock) {
    const WalkRun run = walk_named("fn_bltzal");
    ASSERT_TRUE(run.succeeded) << run.err;
    const std::string index = std::to_string(fixture.function("fn_bltzal"));
    EXPECT_EQ(shape(run.calls), (Calls{
                                    "function_start fn_bltzal " + index,
                                    "comment " + at("fn_bltzal"),
                                    "branch_condition less link",
                                    "comment " + at("fn_bltzal", 4),
                                    "binary_op add32",
                                    "local_call " + std::to_string(fixture.function("fn_leaf")),
                                    "goto after_0",
                                    "branch_close",
                                    "comment " + at("fn_bltzal", 4),
                                    "binary_op add32",
                                    "label after_0",
                                    "comment " + at("fn_bltzal", 8),
                                    "comment " + at("fn_bltzal", 12),
                                    "return " + index,
                                    "comment " + at("fn_bltzal", 12),
                                    "function_end",
                                }));
}

TEST_F(Shapes, ReturnRunsItsDelaySlotFirst) {
    const WalkRun run = walk_named("fn_jr_ra");
    ASSERT_TRUE(run.succeeded) << run.err;
    const std::string index = std::to_string(fixture.function("fn_jr_ra"));
    EXPECT_EQ(shape(run.calls), (Calls{
                                    "function_start fn_jr_ra " + index,
                                    "comment " + at("fn_jr_ra"),
                                    "comment " + at("fn_jr_ra", 4),
                                    "binary_op add32",
                                    "return " + index,
                                    "comment " + at("fn_jr_ra", 4),
                                    "binary_op add32",
                                    "function_end",
                                }));
}

TEST_F(Shapes, JumpTableSwitch) {
    const WalkRun run = walk_named("fn_switch");
    ASSERT_TRUE(run.succeeded) << run.err;
    const std::string index = std::to_string(fixture.function("fn_switch"));
    const std::string table = at("switch_table");
    EXPECT_EQ(shape(run.calls), (Calls{
                                    "function_start fn_switch " + index,
                                    "comment " + at("fn_switch"),
                                    "binary_op less",
                                    "comment " + at("fn_switch", 4),
                                    "branch_condition equal",
                                    "comment " + at("fn_switch", 8),
                                    "binary_op sll32",
                                    "goto " + label("switch_done"),
                                    "branch_close",
                                    "comment " + at("fn_switch", 8),
                                    "binary_op sll32",
                                    "comment " + at("fn_switch", 12),
                                    "unary_op 5",
                                    "comment " + at("fn_switch", 16),
                                    "jump_table_addend " + table + " 14",
                                    "binary_op add32",
                                    // the entry load becomes the entry's address
                                    "comment " + at("fn_switch", 20),
                                    "binary_op add32",
                                    "comment " + at("fn_switch", 24),
                                    "jump_target 14",
                                    "comment " + at("fn_switch", 28),
                                    "switch " + table + " 14",
                                    "case 0 " + label("switch_case0"),
                                    "case 1 " + label("switch_case1"),
                                    "case 2 " + label("switch_case2"),
                                    "switch_error " + at("fn_switch", 24) + " " + table,
                                    "switch_close",
                                    "comment " + at("fn_switch", 28),
                                    "label " + label("switch_case0"),
                                    "comment " + at("switch_case0"),
                                    "comment " + at("switch_case0", 4),
                                    "binary_op add32",
                                    "return " + index,
                                    "comment " + at("switch_case0", 4),
                                    "binary_op add32",
                                    "label " + label("switch_case1"),
                                    "comment " + at("switch_case1"),
                                    "comment " + at("switch_case1", 4),
                                    "binary_op add32",
                                    "return " + index,
                                    "comment " + at("switch_case1", 4),
                                    "binary_op add32",
                                    "label " + label("switch_case2"),
                                    "comment " + at("switch_case2"),
                                    "binary_op add32",
                                    "label " + label("switch_done"),
                                    "comment " + at("switch_done"),
                                    "comment " + at("switch_done", 4),
                                    "return " + index,
                                    "comment " + at("switch_done", 4),
                                    "function_end",
                                }));
    // The load's operands stand: rt t6, base at, the table's low half.
    const InstrContext& load = run.contexts[6]; // after sltiu, beq, sll twice, lui and addu
    EXPECT_EQ(load.rt, 14);
    EXPECT_EQ(load.rs, 1);
    EXPECT_EQ(load.imm16, (fixture.address("switch_table") & 0xFFFF));
}

TEST_F(Shapes, CommentsNameTargetsByLabelOrAddress) {
    const WalkRun jal = walk_named("fn_jal");
    EXPECT_EQ(jal.calls[1], "comment " + at("fn_jal") + ": jal        " + at("fn_leaf"));
    const WalkRun beq = walk_named("fn_beq");
    EXPECT_EQ(beq.calls[1], "comment " + at("fn_beq") + ": beq        a0,a1," + label("fn_beq", 12));
}

TEST_F(Shapes, CTextLayoutGoesToTheStream) {
    fixture.context.emit_trace = true;
    Function& function = fixture.context.functions[fixture.function("fn_jr_ra")];
    function.inserted_text[-1] = "// head";
    function.inserted_text[1] = "// before the slot";
    const WalkRun run = walk_named("fn_jr_ra");
    ASSERT_TRUE(run.succeeded);
    // Head, trace, inserted text; then each instruction's indentation, the
    // delay slot's text both times it is translated.
    EXPECT_EQ(run.text, "    TRACE_ENTRY()\n"
                        "    // head\n"
                        "    "                       // the jr's comment
                        "    // before the slot\n"   // the slot, inside the return
                        "    "                       // its comment
                        "    "                       // its operation
                        "    "                       // the return
                        "    // before the slot\n"   // the slot in its own place
                        "    "
                        "    ");
}


class WalkerEdges : public Walker {
protected:
    WalkerEdges() : Walker("walker_edges") {}

    std::string index_of(const std::string& name) const { return std::to_string(fixture.function(name)); }
    void set_relocs(std::vector<Reloc> relocs) { fixture.context.sections[0].relocs = std::move(relocs); }
};

bool contains_in_order(const Calls& calls, const Calls& part) {
    return std::search(calls.begin(), calls.end(), part.begin(), part.end()) != calls.end();
}

TEST_F(WalkerEdges, OmittedBodyAndEmptyFunctionGetOnlyTheirBracket) {
    fixture.context.emit_trace = true;
    fixture.context.functions[fixture.function("fn_syscall")].body_omitted = true;
    const WalkRun omitted = walk_named("fn_syscall");
    EXPECT_TRUE(omitted.succeeded);
    EXPECT_EQ(omitted.calls, (Calls{"function_start fn_syscall " + index_of("fn_syscall"), "function_end"}));
    EXPECT_EQ(omitted.text, "    TRACE_ENTRY()\n");

    Function& empty = fixture.context.functions.emplace_back();
    empty.name = "empty";
    empty.vram = fixture.address("fn_syscall");
    const size_t empty_index = fixture.context.functions.size() - 1;
    const WalkRun run = walk(fixture.context, empty_index, static_funcs);
    EXPECT_TRUE(run.succeeded);
    EXPECT_EQ(run.calls, (Calls{"function_start empty " + std::to_string(empty_index), "function_end"}));
    EXPECT_EQ(run.text, "    TRACE_ENTRY()\n");
}

TEST_F(WalkerEdges, CallInTheLastWordHasNoDelaySlotAndNoReturnLabel) {
    const WalkRun run = walk_named("fn_last_jal");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_EQ(shape(run.calls), (Calls{"function_start fn_last_jal " + index_of("fn_last_jal"),
                                       "comment " + at("fn_last_jal"), "local_call " + index_of("fn_below_a"),
                                       "goto after_0", "function_end"}));
}

TEST_F(WalkerEdges, JumpToItselfPausesAndItsSlotRunsOnce) {
    const WalkRun run = walk_named("fn_self_loop");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_EQ(shape(run.calls),
              (Calls{"function_start fn_self_loop " + index_of("fn_self_loop"), "label " + label("fn_self_loop"),
                     "comment " + at("fn_self_loop"), "pause_self", "comment " + at("fn_self_loop", 4),
                     "binary_op add32", "comment " + at("fn_self_loop", 8), "comment " + at("fn_self_loop", 12),
                     "return " + index_of("fn_self_loop"), "comment " + at("fn_self_loop", 12), "function_end"}));
}

TEST_F(WalkerEdges, SyscallReturnsFromTheFunction) {
    const WalkRun run = walk_named("fn_syscall");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_TRUE(contains_in_order(run.calls, {"syscall " + at("fn_syscall"), "return " + index_of("fn_syscall")}));
}

TEST_F(WalkerEdges, BranchToALikelySlotLandsAfterTheSkip) {
    const WalkRun run = walk_named("fn_beql_slot_target");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_TRUE(contains_in_order(shape(run.calls), {"branch_close", "goto skip_0", "label " + label("fn_beql_slot_target", 4),
                                                     "comment " + at("fn_beql_slot_target", 4), "binary_op add32",
                                                     "label skip_0"}))
        << testing::PrintToString(run.calls);
}

TEST_F(WalkerEdges, CallIntoTheSectionWithoutAFunctionIsANamedStaticCall) {
    const std::string name = fmt::format("named_call static_0_{:08X}", fixture.address("static_target"));
    const WalkRun run = walk_named("fn_static");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_EQ(std::count(run.calls.begin(), run.calls.end(), name), 2);
    // Once per call, duplicates included.
    EXPECT_EQ(static_funcs[0], (std::vector<uint32_t>{fixture.address("static_target"), fixture.address("static_target")}));

    // Without a list for the section the call is still made and nothing is recorded.
    std::vector<std::vector<uint32_t>> no_lists;
    const WalkRun unlisted = walk(fixture.context, fixture.function("fn_static"), no_lists);
    EXPECT_TRUE(unlisted.succeeded);
    EXPECT_EQ(std::count(unlisted.calls.begin(), unlisted.calls.end(), name), 2);
    EXPECT_TRUE(no_lists.empty());
}

TEST_F(WalkerEdges, CallsThroughTheLookupWhenAsked) {
    fixture.context.always_call_through_lookup = true;
    const WalkRun run = walk_named("fn_static");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_EQ(std::count(run.calls.begin(), run.calls.end(), "lookup_call " + at("static_target")), 2);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(static_funcs[0].empty());
}

TEST_F(WalkerEdges, AmbiguousTargetFallsBackToTheLookup) {
    // Two fixed sections each with a patched symbol at the call's target.
    for (uint16_t section = 1; section <= 2; section++) {
        fixture.context.sections.emplace_back().vram = 0x90000000u + section * 0x1000u;
        Function& patched = fixture.context.functions.emplace_back();
        patched.vram = 0x8F000000;
        patched.section_index = section;
        fixture.context.function_indices_by_vram[0x8F000000].push_back(fixture.context.functions.size() - 1);
    }
    const WalkRun run = walk_named("fn_ambiguous");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_TRUE(contains_in_order(run.calls, {"lookup_call 0x8F000000", "goto after_0"}));
    EXPECT_EQ(run.err, "[Info] Ambiguous jal target 0x8F000000 in function fn_ambiguous, falling back to function lookup\n");
}

TEST_F(WalkerEdges, ConditionalBranchOutOfTheFunctionWarnsAndJumpsToAnUndefinedLabel) {
    const WalkRun run = walk_named("fn_out_branch");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_EQ(run.err, fmt::format("[Warn] Function fn_out_branch is branching outside of the function (to {})\n",
                                   at("stray")));
    EXPECT_TRUE(contains_in_order(run.calls, {"goto " + label("stray"), "branch_close"}));
    EXPECT_EQ(std::count(run.calls.begin(), run.calls.end(), "label " + label("stray")), 0);
}

TEST_F(WalkerEdges, TailCallsAndLabelsBelowTheStart) {
    const WalkRun run = walk_named("fn_labels_below");
    ASSERT_TRUE(run.succeeded) << run.err;
    const std::string self = index_of("fn_labels_below");
    EXPECT_EQ(run.out, fmt::format("Tail call in fn_labels_below to {}\nTail call in fn_labels_below to {}\n",
                                   at("fn_below_b"), at("fn_below_a")));
    const Calls calls = shape(run.calls);
    // Every label at or below the start comes before the first instruction,
    // in address order.
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 5),
              (Calls{"function_start fn_labels_below " + self, "label " + label("fn_below_a"),
                     "label " + label("fn_below_b"), "label " + label("fn_labels_below"),
                     "comment " + at("fn_labels_below")}));
    EXPECT_TRUE(contains_in_order(calls, {"branch_condition equal", "comment " + at("fn_labels_below", 4),
                                          "local_call " + index_of("fn_below_b"), "return " + self, "branch_close"}));

    const WalkRun j = walk_named("fn_j_tail");
    ASSERT_TRUE(j.succeeded) << j.err;
    EXPECT_EQ(j.out, fmt::format("[Info] Tail call in fn_j_tail to {}\n", at("fn_below_a")));
    EXPECT_EQ(shape(j.calls), (Calls{"function_start fn_j_tail " + index_of("fn_j_tail"), "label " + label("fn_below_a"),
                                     "comment " + at("fn_j_tail"), "comment " + at("fn_j_tail", 4),
                                     "local_call " + index_of("fn_below_a"), "return " + index_of("fn_j_tail"),
                                     "comment " + at("fn_j_tail", 4), "function_end"}));
}

TEST_F(WalkerEdges, StatusAndControlRegisterMoves) {
    const WalkRun run = walk_named("fn_cop");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_TRUE(contains_in_order(shape(run.calls),
                                  {"comment " + at("fn_cop"), "cop0_status_write 8", "comment " + at("fn_cop", 4),
                                   "cop1_cs_write 8", "comment " + at("fn_cop", 8), "cop0_status_read 9",
                                   "comment " + at("fn_cop", 12), "cop1_cs_read 9"}));
}

TEST_F(WalkerEdges, JumpsThroughRegisters) {
    const WalkRun indirect = walk_named("fn_indirect");
    ASSERT_TRUE(indirect.succeeded) << indirect.err;
    EXPECT_EQ(indirect.out, "[Info] Indirect tail call in fn_indirect\n");
    EXPECT_EQ(shape(indirect.calls),
              (Calls{"function_start fn_indirect " + index_of("fn_indirect"), "comment " + at("fn_indirect"),
                     "jump_target 25", "comment " + at("fn_indirect", 4), "register_lookup_call 25", "return " + index_of("fn_indirect"),
                     "comment " + at("fn_indirect", 4), "function_end"}));

    const WalkRun jalr = walk_named("fn_jalr");
    ASSERT_TRUE(jalr.succeeded) << jalr.err;
    EXPECT_TRUE(contains_in_order(shape(jalr.calls),
                                  {"jump_target 25", "comment " + at("fn_jalr", 4), "register_lookup_call 25", "goto after_0",
                                   "comment " + at("fn_jalr", 4), "label after_0"}));
}

TEST_F(WalkerEdges, FpuChecksAndDedicatedOperations) {
    const WalkRun run = walk_named("fn_fpu");
    ASSERT_TRUE(run.succeeded) << run.err;
    Calls operations;
    for (const std::string& call : run.calls) {
        if (!call.starts_with("comment") && !call.starts_with("function")) {
            operations.push_back(call);
        }
    }
    EXPECT_EQ(operations, (Calls{
                              // add.s $f0, $f2, $f4: output and inputs, then the inputs' NaN checks
                              "check_fr 0", "check_fr 2", "check_fr 4", "nan_check 2 single", "nan_check 4 single",
                              "binary_op fadd_s",
                              "check_fr 6", "binary_op ld", // ldc1
                              "binary_op lw",               // lwc1: no check
                              "check_fr 6", "store_op 8",   // sdc1
                              "store_op 9",                 // swc1: no check
                              "muldiv mult 4 5", "break " + at("fn_fpu", 24), "return " + index_of("fn_fpu"),
                          }));
}

TEST_F(WalkerEdges, CallRelocatedAgainstAnEventTriggersIt) {
    for (int n = 0; n < 3; n++) {
        fixture.context.add_event_symbol(fmt::format("event{}", n));
    }
    set_relocs({{fixture.address("fn_reloc") + 8, 0, 2, section_event, 4, true}});
    const WalkRun run = walk_named("fn_reloc");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_TRUE(contains_in_order(shape(run.calls), {"comment " + at("fn_reloc", 8), "comment " + at("fn_reloc", 12),
                                                     "trigger_event 2", "goto after_0", "comment " + at("fn_reloc", 12),
                                                     "label after_0"}));
}

// The relocation values the address halves (lui, addiu) and the call of
// fn_reloc carry, for relocations of each kind.
TEST_F(WalkerEdges, RelocationValues) {
    struct Case {
        const char* rule;
        Reloc hi;
        bool all_reference_sections_relocatable;
        bool reference_section_relocatable;
        std::string lui; // the recorded operation
        Reloc call;
        std::string call_made;
    };
    const uint32_t lui = fixture.address("fn_reloc");
    const uint32_t jal = lui + 8;
    const std::string below_a = "local_call " + index_of("fn_below_a");
    const Case cases[] = {
        {"own relocatable section", {lui, 0x40, 0, 0, 5, false}, false, false, "unary_op 5 reloc=5:0:0x40",
         {jal, 0, 0, 0, 4, false}, below_a},
        {"reference section that moves, tagged", {lui, 0x40, 3, 0, 5, true}, false, true,
         "unary_op 5 reloc=5:0:0x40 ref", {jal, 0x10, 1, 0, 4, true}, "symbol_call 0x0 1 0x10"},
        {"fixed reference section keeps its halves but not its calls", {lui, 0x40, 3, 0, 5, true}, false, false,
         "unary_op 5", {jal, 0x10, 1, 0, 4, true}, "symbol_call 0x0 1 0x10"},
        {"every reference section relocatable", {lui, 0x40, 3, 0, 5, true}, true, false,
         "unary_op 5 reloc=5:0:0x40 ref", {jal, 0x10, 1, section_absolute, 4, true}, "symbol_call 0xfffe 1 0x10"},
        {"absolute reference", {lui, 0x40, 3, section_absolute, 5, true}, false, true, "unary_op 5",
         {jal, 0, 2, section_import, 4, true}, "symbol_call 0xfffd 2 0x0"},
    };
    fixture.context.reference_sections.push_back({0x1000, 0, 0, false});
    for (const Case& c : cases) {
        fixture.context.all_reference_sections_relocatable = c.all_reference_sections_relocatable;
        fixture.context.reference_sections[0].relocatable = c.reference_section_relocatable;
        set_relocs({c.hi, c.call});
        const WalkRun run = walk_named("fn_reloc", true);
        ASSERT_TRUE(run.succeeded) << c.rule << run.err;
        const Calls calls = shape(run.calls);
        EXPECT_TRUE(contains_in_order(calls, {"comment " + at("fn_reloc"), c.lui, "comment " + at("fn_reloc", 4),
                                              "binary_op add32"}))
            << c.rule << testing::PrintToString(calls);
        EXPECT_TRUE(contains_in_order(calls, {c.call_made, "goto after_0"})) << c.rule << testing::PrintToString(calls);
    }
}

TEST_F(WalkerEdges, RedirectedSection) {
    fixture.context.section_redirects[0] = 5;
    set_relocs({{fixture.address("fn_reloc") + 4, 0x40, 0, 0, 6, false}});
    const WalkRun run = walk_named("fn_reloc");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_TRUE(contains_in_order(shape(run.calls), {"comment " + at("fn_reloc", 4), "binary_op add32 reloc=6:5:0x40"}));
}

TEST_F(WalkerEdges, RelocationBetweenInstructionsAppliesToNothing) {
    set_relocs({{fixture.address("fn_reloc") + 2, 0x40, 0, 0, 5, false}, {fixture.address("fn_reloc") + 4, 0x44, 0, 0, 6, false}});
    const WalkRun run = walk_named("fn_reloc");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_TRUE(contains_in_order(shape(run.calls), {"comment " + at("fn_reloc"), "unary_op 5", "comment " + at("fn_reloc", 4),
                                                     "binary_op add32 reloc=6:0:0x44"}))
        << testing::PrintToString(run.calls);
}

TEST_F(WalkerEdges, DelaySlotInsideACallHasItsOwnRelocation) {
    const uint32_t call = fixture.address("fn_reloc_slot");
    set_relocs({{call, 0, 0, 0, 4, false}, {call + 4, 0x40, 0, 0, 5, false}});
    const WalkRun run = walk_named("fn_reloc_slot");
    ASSERT_TRUE(run.succeeded) << run.err;
    EXPECT_EQ(shape(run.calls),
              (Calls{"function_start fn_reloc_slot " + index_of("fn_reloc_slot"), "comment " + at("fn_reloc_slot"),
                     "comment " + at("fn_reloc_slot", 4), "unary_op 5 reloc=5:0:0x40",
                     "local_call " + index_of("fn_below_a"), "goto after_0", "comment " + at("fn_reloc_slot", 4),
                     "unary_op 5 reloc=5:0:0x40", "label after_0", "comment " + at("fn_reloc_slot", 8),
                     "comment " + at("fn_reloc_slot", 12), "return " + index_of("fn_reloc_slot"),
                     "comment " + at("fn_reloc_slot", 12), "function_end"}));
}

class WalkerFailures : public Walker {
protected:
    WalkerFailures() : Walker("walker_failures") {}

    void set_relocs(std::vector<Reloc> relocs) { fixture.context.sections[0].relocs = std::move(relocs); }

    void expect_failure(const std::string& name, const std::string& message) {
        const WalkRun run = walk_named(name);
        EXPECT_FALSE(run.succeeded) << name;
        EXPECT_EQ(run.err, message + "Error in recompiling " + name + ", clearing output file\n") << name;
        EXPECT_NE(run.calls.back(), "function_end") << name;
    }
};

TEST_F(WalkerFailures, FailedAnalysisEndsTheWalkBeforeAnyInstruction) {
    const WalkRun run = walk_named("fail_analysis");
    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.err, "Invalid alignment on offset for sw to stack: 6\nFailed to analyze fail_analysis\n");
    EXPECT_EQ(run.calls, (Calls{"function_start fail_analysis " + std::to_string(fixture.function("fail_analysis"))}));
}

TEST_F(WalkerFailures, InstructionFailures) {
    expect_failure("fail_unhandled", "Unhandled instruction: teq\n");
    expect_failure("fail_branch", fmt::format("Unhandled branch in fail_branch at {} to {}\n", at("fail_branch"),
                                              at("fail_nowhere")));
    expect_failure("fail_jalr", "Invalid return address reg for jalr: f5\n");
    expect_failure("fail_mfc0", "Unhandled cop0 register in mfc0: 9\n");
    expect_failure("fail_mtc0", "Unhandled cop0 register in mtc0: 9\n");
    expect_failure("fail_cfc1", "Invalid FP control register for cfc1: 30\n");
    expect_failure("fail_ctc1", "Invalid FP control register for ctc1: 0\n");
    expect_failure("fail_no_function", "No function found for jal target: 0x80400000\n");
    expect_failure("fail_delay_slot", "Unhandled instruction: teq\n");
}

TEST_F(WalkerFailures, FailureInADelaySlotFailsItsCall) {
    const WalkRun run = walk_named("fail_delay_slot");
    EXPECT_EQ(shape(run.calls), (Calls{"function_start fail_delay_slot " + std::to_string(fixture.function("fail_delay_slot")),
                                       "comment " + at("fail_delay_slot"), "comment " + at("fail_delay_slot", 4)}));
}

TEST_F(WalkerFailures, CallRelocationsOfTheWrongType) {
    fixture.context.reference_sections.push_back({0x1000, 0, 0, true});
    fixture.context.all_reference_sections_relocatable = true;
    const uint32_t call = fixture.address("fail_reloc_type");
    set_relocs({{call, 0, 0, 0, 5, true}});
    expect_failure("fail_reloc_type", "Unsupported reloc type 5 on jal instruction in fail_reloc_type\n");
    // An event is named only by a jump relocation.
    fixture.context.add_event_symbol("event");
    set_relocs({{call, 0, 0, section_event, 2, true}});
    expect_failure("fail_reloc_type", "Unsupported reloc type 2 on jal instruction in fail_reloc_type\n");
}

TEST_F(WalkerFailures, CallAddendMustMatchItsSymbolWhenChecked) {
    fixture.context.skip_reference_addend_check = false;
    fixture.context.reference_sections.push_back({0x1000, 0, 0, true});
    fixture.context.reference_symbols.push_back({"target", 0, 0x10, true});
    set_relocs({{fixture.address("fail_addend"), 0x20, 0, 0, 4, true}});
    expect_failure("fail_addend", "Function fail_addend uses a MIPS_R_26 addend, which is not supported yet\n");

    fixture.context.sections[0].relocs[0].target_offset = 0x10;
    const WalkRun run = walk_named("fail_addend");
    EXPECT_TRUE(run.succeeded) << run.err;
}

// The section of a call's relocation names a reference section here, not one
// of this Context's sections: there is nothing to look the target up in, even
// though a fixed section of the Context has a function at that address.
TEST_F(WalkerFailures, CallLookupInASectionTheContextDoesNotHave) {
    fixture.context.sections[0].relocatable = false;
    // The first index past the Context's sections, one further on, and the
    // last index below the sentinels' space.
    const uint16_t past = static_cast<uint16_t>(fixture.context.sections.size());
    for (const uint16_t section : {past, uint16_t{7}, uint16_t{0xFFDB}}) {
        SCOPED_TRACE(section);
        set_relocs({{fixture.address("fail_lookup_section"), 0, 0, section, 2, true}});
        expect_failure("fail_lookup_section",
                       fmt::format("No function found for jal target: {}\n", at("fail_analysis")));
    }
    // In the sentinels' space the call is looked up in the function's own
    // section, which has the target.
    set_relocs({{fixture.address("fail_lookup_section"), 0, 0, 0xFFDC, 2, true}});
    const WalkRun run = walk_named("fail_lookup_section");
    EXPECT_TRUE(run.succeeded) << run.err;
}

// An address half relocated against an import or event has no section whose
// address could be added.
TEST_F(WalkerFailures, AddressHalfAgainstASymbolWithoutASection) {
    fixture.context.add_event_symbol("event");
    fixture.context.imports.push_back({{"import", section_import, 0, true}, 0});
    fixture.context.all_reference_sections_relocatable = true;
    const uint32_t half = fixture.address("fail_sentinel_half");
    for (const uint16_t sentinel : {section_import, section_event, section_absolute}) {
        set_relocs({{half, 0, 0, sentinel, 5, true}});
        expect_failure("fail_sentinel_half",
                       fmt::format("Reloc type 5 at {} in fail_sentinel_half targets a symbol without a section\n",
                                   at("fail_sentinel_half")));
    }
}

TEST_F(WalkerFailures, FailedWalkResetsTheStreamAndKeepsItsText) {
    RecordingGenerator recorder;
    Generator& generator = recorder;
    std::ostringstream output;
    output << "kept";
    testing::internal::CaptureStderr();
    // Writing fails once the stream is full: here, made to fail from the start.
    output.setstate(std::ios::failbit);
    const bool succeeded = walk_function(generator, fixture.context, fixture.function("fail_unhandled"), output,
                                         static_funcs, false);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(output.good());
    EXPECT_EQ(output.str(), "kept");
}

} // namespace

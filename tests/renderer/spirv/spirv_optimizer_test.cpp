// The specialiser: constants patched, branches and switches folded, blocks
// and values pruned, phis trimmed, failures reported, the parsed module left
// alone.
#include <gtest/gtest.h>
#include <spirv/unified1/spirv.hpp>

#include <thread>

#include "spirv_test_modules.h"
#include "zbc_spirv_test_shaders_shaders.h"

namespace {

using namespace zbc::test;
using Prism::SpirvOptimizer;
using Prism::SpirvShader;
using Prism::SpirvSpecConstant;
namespace shaders = zbc::spirv_shaders;

struct Parsed {
    explicit Parsed(std::span<const uint32_t> words) : module(words_of(words)) {
        EXPECT_EQ(parse_failure(shader, module), "");
    }
    Parsed(const Parsed&) = delete;
    uint32_t id(const char* name) const { return named_id(module, name); }

    Words module;
    SpirvShader shader;
};

// What a failing run printed.
std::string run_failure(const SpirvShader& shader, std::initializer_list<SpirvSpecConstant> constants) {
    std::vector<SpirvSpecConstant> list(constants);
    std::vector<uint8_t> output;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SpirvOptimizer::run(shader, list.data(), uint32_t(list.size()), output, true));
    return testing::internal::GetCapturedStderr();
}

bool defines(const Words& module, uint32_t id) {
    return definition_of(module, id).has_value();
}

void expect_valid(const Words& module) {
    ProgramResult result = validate(module);
    EXPECT_EQ(result.exit_status, 0) << result.output;
}

// int is %1, a specialisation constant of `values` words %2 (SpecId 5).
Words constant_module(uint32_t width, uint32_t value_words) {
    Words module{0x07230203, 0x10500, 0, 4, 0};
    module.insert(module.end(), {(4u << 16) | spv::OpTypeInt, 1, width, 0});
    module.push_back(((3 + value_words) << 16) | spv::OpSpecConstant);
    module.insert(module.end(), {1, 2});
    module.insert(module.end(), value_words, 0);
    module.insert(module.end(), {(4u << 16) | spv::OpDecorate, 2, spv::DecorationSpecId, 5});
    return module;
}

TEST(SpirvOptimizerConstants, OneWordConstantBecomesAnOpConstantWithTheValue) {
    Parsed parsed(shaders::branch_on_spec_spvasm);
    Words output = specialise(parsed.shader, {{0, {7}}}, false);
    auto v = definition_of(output, parsed.id("v"));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->opcode, uint32_t(spv::OpConstant));
    EXPECT_EQ(v->words.size(), 4u);
    EXPECT_EQ(v->words[3], 7u);
}

TEST(SpirvOptimizerConstants, WithoutOptimisationOnlyTheConstantAndItsDecorationChange) {
    Parsed parsed(shaders::branch_on_spec_spvasm);
    Words output = specialise(parsed.shader, {{0, {3}}}, false);

    Words expected;
    for (const InstructionView& instruction : instructions_of(parsed.module)) {
        if (instruction.opcode == spv::OpDecorate && instruction.words[2] == spv::DecorationSpecId) {
            continue;
        }
        size_t at = expected.size();
        expected.insert(expected.end(), instruction.words.begin(), instruction.words.end());
        if (instruction.opcode == spv::OpSpecConstant) {
            expected[at] = (4u << 16) | spv::OpConstant;
            expected[at + 3] = 3;
        }
    }
    expected.insert(expected.begin(), parsed.module.begin(), parsed.module.begin() + 5);
    EXPECT_EQ(output, expected);
    EXPECT_GT(count_opcode(output, spv::OpName), 0u);
}

TEST(SpirvOptimizerConstants, ASpecIdTheModuleDoesNotDecorateIsIgnored) {
    Parsed parsed(shaders::branch_on_spec_spvasm);
    EXPECT_EQ(specialise(parsed.shader, {{9, {1}}, {0xFFFFFFFF, {1}}}, false), parsed.module);
}

TEST(SpirvOptimizerConstants, TwoWordConstantTakesTwoValues) {
    Words module = constant_module(64, 2);
    SpirvShader shader(module.data(), size_in_bytes(module));
    ASSERT_TRUE(shader.isParsed());
    Words output = specialise(shader, {{5, {0x89ABCDEF, 0x01234567}}});
    auto constant = definition_of(output, 2);
    ASSERT_TRUE(constant.has_value());
    EXPECT_EQ(constant->opcode, uint32_t(spv::OpConstant));
    EXPECT_EQ(constant->words[3], 0x89ABCDEFu);
    EXPECT_EQ(constant->words[4], 0x01234567u);
}

TEST(SpirvOptimizerConstants, AnyLargeSpecIdIsFound) {
    Words module = constant_module(32, 1);
    module.back() = 0xFFFFFFF0;
    SpirvShader shader(module.data(), size_in_bytes(module));
    ASSERT_TRUE(shader.isParsed());
    EXPECT_EQ(definition_of(specialise(shader, {{0xFFFFFFF0, {42}}}), 2)->words[3], 42u);
}

struct ConstantFailureCase {
    const char* name;
    Words module;
    SpirvSpecConstant constant;
    const char* message;
};

class SpirvOptimizerConstantFailureTest : public testing::TestWithParam<ConstantFailureCase> {};

TEST_P(SpirvOptimizerConstantFailureTest, RunFailsWithTheMessage) {
    const ConstantFailureCase& c = GetParam();
    SpirvShader shader(c.module.data(), size_in_bytes(c.module));
    ASSERT_TRUE(shader.isParsed());
    EXPECT_EQ(run_failure(shader, {c.constant}), c.message);
}

Words decorated_type_module() {
    Words module = constant_module(32, 1);
    module[module.size() - 3] = 1;
    return module;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpirvOptimizerConstantFailureTest,
    testing::Values(
        ConstantFailureCase{"OneWordGivenTwoValues", constant_module(32, 1), {5, {1, 2}},
                            "Optimization error. Value count for specialization constant 5 differs from the expected size.\n"},
        ConstantFailureCase{"TwoWordsGivenOneValue", constant_module(64, 2), {5, {1}},
                            "Optimization error. Value count for specialization constant 5 differs from the expected size.\n"},
        ConstantFailureCase{"NoValueWords", constant_module(32, 0), {5, {}},
                            "Optimization error. Specialization constant has less words than expected.\n"},
        ConstantFailureCase{"DecoratedType", decorated_type_module(), {5, {1}}, "Optimization error. Can't patch opCode 21.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpirvOptimizerBranches, TrueConditionKeepsTheTrueBlockAndForwardsThePhi) {
    Parsed parsed(shaders::branch_on_spec_spvasm);
    Words output = specialise(parsed.shader, {{0, {3}}});

    EXPECT_EQ(count_opcode(output, spv::OpBranchConditional), 0u);
    EXPECT_EQ(count_opcode(output, spv::OpSelectionMerge), 0u);
    EXPECT_EQ(count_opcode(output, spv::OpName), 0u);
    EXPECT_FALSE(defines(output, parsed.id("else")));
    EXPECT_FALSE(defines(output, parsed.id("twenty")));
    // The condition and, transitively, its operands that had no other users.
    for (const char* name : {"cond", "sum", "one", "four"}) {
        EXPECT_FALSE(defines(output, parsed.id(name))) << name;
    }
    EXPECT_TRUE(defines(output, parsed.id("v")));
    EXPECT_TRUE(defines(output, parsed.id("keep")));
    // The phi keeps the pair of the block that still reaches it.
    auto picked = definition_of(output, parsed.id("picked"));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(std::vector<uint32_t>(picked->words.begin() + 3, picked->words.end()),
              (std::vector<uint32_t>{parsed.id("ten"), parsed.id("then")}));
    // The second branch folded on the forwarded value; its false target is
    // also its merge block, which the true block still reaches.
    EXPECT_TRUE(defines(output, parsed.id("store_ten")));
    EXPECT_TRUE(defines(output, parsed.id("end")));
    EXPECT_EQ(output[3], parsed.module[3]);
    expect_valid(output);
}

TEST(SpirvOptimizerBranches, FalseConditionKeepsTheFalseBlock) {
    Parsed parsed(shaders::branch_on_spec_spvasm);
    Words output = specialise(parsed.shader, {{0, {0}}});

    EXPECT_EQ(count_opcode(output, spv::OpBranchConditional), 0u);
    for (const char* name : {"then", "ten", "store_ten", "picked", "second"}) {
        EXPECT_FALSE(defines(output, parsed.id(name))) << name;
    }
    EXPECT_TRUE(defines(output, parsed.id("else")));
    EXPECT_TRUE(defines(output, parsed.id("end")));
    expect_valid(output);
}

TEST(SpirvOptimizerBranches, TheMergeIsReplacedByTheBranchToTheKeptBlock) {
    Parsed parsed(shaders::branch_on_spec_spvasm);
    Words output = specialise(parsed.shader, {{0, {3}}});
    std::vector<InstructionView> instructions = instructions_of(output);
    auto after_entry = std::find_if(instructions.begin(), instructions.end(), [](const InstructionView& i) {
        return i.opcode == spv::OpLabel;
    });
    ASSERT_NE(after_entry, instructions.end());
    // OpLabel, OpStore, then the branch where the merge was.
    ASSERT_GE(instructions.end() - after_entry, 3);
    EXPECT_EQ(after_entry[2].opcode, uint32_t(spv::OpBranch));
    EXPECT_EQ(after_entry[2].words[1], parsed.id("then"));
    EXPECT_EQ(after_entry[3].opcode, uint32_t(spv::OpLabel));
}

TEST(SpirvOptimizerBranches, AnOperandThatLooksLikeAMergeIsLeftAlone) {
    Parsed parsed(shaders::merge_lookalike_spvasm);
    for (uint32_t value : {3u, 5u}) {
        Words output = specialise(parsed.shader, {{0, {value}}});
        EXPECT_FALSE(defines(output, 247));
        EXPECT_EQ(count_opcode(output, spv::OpBranchConditional), 0u);
        EXPECT_EQ(count_opcode(output, spv::OpLoopMerge), 1u);
        auto body = definition_of(output, 14);
        ASSERT_TRUE(body.has_value());
        const uint32_t* branch = body->words.data() + body->words.size();
        EXPECT_EQ(branch[0], (2u << 16) | spv::OpBranch);
        EXPECT_EQ(branch[1], value == 3 ? parsed.id("merge") : parsed.id("continue"));
        expect_valid(output);
    }
}

// The join block is reached by the two blocks of the removed side, and named
// by its selection's merge: it goes only once all of them are gone.
TEST(SpirvOptimizerBranches, ABlockWhoseEveryPredecessorGoesGoesToo) {
    Parsed parsed(shaders::join_after_removed_blocks_spvasm);
    Words removed = specialise(parsed.shader, {{0, {0}}});
    for (const char* name : {"then", "a", "b", "join", "twenty"}) {
        EXPECT_FALSE(defines(removed, parsed.id(name))) << name;
    }
    EXPECT_TRUE(defines(removed, parsed.id("merge")));
    expect_valid(removed);

    Words kept = specialise(parsed.shader, {{0, {1}}});
    for (const char* name : {"then", "a", "b", "join", "twenty", "merge"}) {
        EXPECT_TRUE(defines(kept, parsed.id(name))) << name;
    }
    expect_valid(kept);
}

// A phi that keeps both of its parents has no single value: the branch on it
// stays.
TEST(SpirvOptimizerBranches, APhiOfTwoParentsFeedingABranchStaysUnknown) {
    Parsed parsed(shaders::phi_of_two_parents_spvasm);
    Words output = specialise(parsed.shader, {{0, {10}}});
    EXPECT_EQ(count_opcode(output, spv::OpBranchConditional), 2u);
    EXPECT_TRUE(defines(output, parsed.id("store_ten")));
    auto picked = definition_of(output, parsed.id("picked"));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->words.size(), 7u);
    expect_valid(output);
}

struct SwitchCase {
    uint32_t value;
    const char* kept;
    const char* stored;
};

class SpirvOptimizerSwitchTest : public testing::TestWithParam<SwitchCase> {};

TEST_P(SpirvOptimizerSwitchTest, OnlyTheSelectedTargetRemains) {
    Parsed parsed(shaders::switch_on_spec_spvasm);
    Words output = specialise(parsed.shader, {{0, {GetParam().value}}});

    std::vector<uint32_t> switches;
    for (const InstructionView& instruction : instructions_of(output)) {
        if (instruction.opcode == spv::OpSwitch) {
            switches.assign(instruction.words.begin(), instruction.words.end());
        }
    }
    EXPECT_EQ(switches, (std::vector<uint32_t>{(3u << 16) | spv::OpSwitch, parsed.id("nine"), parsed.id(GetParam().kept)}));
    for (const char* label : {"default", "case3", "case7"}) {
        EXPECT_EQ(defines(output, parsed.id(label)), std::string(label) == GetParam().kept) << label;
    }
    for (const InstructionView& instruction : instructions_of(output)) {
        if (instruction.opcode == spv::OpStore) {
            EXPECT_EQ(instruction.words[2], parsed.id(GetParam().stored));
        }
    }
    EXPECT_EQ(count_opcode(output, spv::OpStore), 1u);
    EXPECT_TRUE(defines(output, parsed.id("merge")));
    expect_valid(output);
}

INSTANTIATE_TEST_SUITE_P(Table, SpirvOptimizerSwitchTest,
                         testing::Values(SwitchCase{7, "case7", "seven"}, SwitchCase{3, "case3", "three"},
                                         SwitchCase{4, "default", "half"}),
                         [](const auto& info) { return "Value" + std::to_string(info.param.value); });

TEST(SpirvOptimizerSwitches, TheSwitchConstantOutlivesAConditionThatUsedIt) {
    Parsed parsed(shaders::switch_constant_dead_spvasm);
    for (uint32_t value : {0u, 3u}) {
        Words output = specialise(parsed.shader, {{0, {value}}});
        EXPECT_TRUE(defines(output, parsed.id("three"))) << value;
        EXPECT_EQ(count_opcode(output, spv::OpBranchConditional), 0u);
        expect_valid(output);
    }
}

struct DivisionCase {
    const char* name;
    uint32_t numerator;
    uint32_t denominator;
    size_t branches_left;
};

class SpirvOptimizerDivisionTest : public testing::TestWithParam<DivisionCase> {};

TEST_P(SpirvOptimizerDivisionTest, UndefinedQuotientsStayUnknown) {
    Parsed parsed(shaders::division_spvasm);
    Words output = specialise(parsed.shader, {{0, {GetParam().numerator}}, {1, {GetParam().denominator}}});
    EXPECT_EQ(count_opcode(output, spv::OpBranchConditional), GetParam().branches_left);
    expect_valid(output);
}

INSTANTIATE_TEST_SUITE_P(Table, SpirvOptimizerDivisionTest,
                         testing::Values(DivisionCase{"BothKnown", 7, 2, 0}, DivisionCase{"ByZero", 7, 0, 2},
                                         DivisionCase{"ZeroByZero", 0, 0, 2},
                                         DivisionCase{"SignedOverflowOnly", 0x80000000, 0xFFFFFFFF, 1},
                                         DivisionCase{"NegativeQuotientTruncates", 0xFFFFFFF9, 2, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A module computing `opcode` on the SpecId 0 and 1 constants a and b; the
// result, compared with the SpecId 2 constant for integer results, decides a
// branch to %20 (true) or %21 (false).
Words evaluation_module(uint32_t opcode, bool bool_result, bool logical_operands, bool b_undefined) {
    Words module{0x07230203, 0x10500, 0, 40, 0};
    auto push = [&](uint32_t op, std::initializer_list<uint32_t> operands) {
        module.push_back(uint32_t((operands.size() + 1) << 16) | op);
        module.insert(module.end(), operands);
    };
    push(spv::OpDecorate, {3, spv::DecorationSpecId, 0});
    push(spv::OpDecorate, {4, spv::DecorationSpecId, 1});
    push(spv::OpDecorate, {5, spv::DecorationSpecId, 2});
    push(spv::OpTypeVoid, {1});
    push(spv::OpTypeInt, {2, 32, 0});
    push(spv::OpTypeBool, {6});
    push(spv::OpTypeFunction, {7, 1});
    push(spv::OpSpecConstant, {2, 3, 0});
    push(spv::OpSpecConstant, {2, 4, 0});
    push(spv::OpSpecConstant, {2, 5, 0});
    push(spv::OpConstant, {2, 8, 0});
    push(spv::OpUndef, {2, 9});
    push(spv::OpFunction, {1, 10, 0, 7});
    push(spv::OpLabel, {11});
    push(spv::OpINotEqual, {6, 12, 3, 8});
    push(spv::OpINotEqual, {6, 13, 4, 8});
    uint32_t a = logical_operands ? 12 : 3;
    uint32_t b = b_undefined ? 9 : (logical_operands ? 13 : 4);
    if (opcode == spv::OpSelect) {
        push(opcode, {2, 14, 12, 3, 4});
    } else if (opcode == spv::OpNot || opcode == spv::OpBitcast || opcode == spv::OpLogicalNot) {
        push(opcode, {bool_result ? 6u : 2u, 14, a});
    } else {
        push(opcode, {bool_result ? 6u : 2u, 14, a, b});
    }
    uint32_t condition = 14;
    if (!bool_result) {
        push(spv::OpIEqual, {6, 15, 14, 5});
        condition = 15;
    }
    push(spv::OpSelectionMerge, {22, 0});
    push(spv::OpBranchConditional, {condition, 20, 21});
    push(spv::OpLabel, {20});
    push(spv::OpBranch, {22});
    push(spv::OpLabel, {21});
    push(spv::OpBranch, {22});
    push(spv::OpLabel, {22});
    push(spv::OpReturn, {});
    push(spv::OpFunctionEnd, {});
    return module;
}

struct EvaluationCase {
    const char* name;
    uint32_t opcode;
    uint32_t a;
    uint32_t b;
    uint32_t expected; // ignored for boolean results
    bool bool_result;
    bool taken;
    bool logical_operands = false;
    bool b_undefined = false;
};

class SpirvOptimizerEvaluationTest : public testing::TestWithParam<EvaluationCase> {};

TEST_P(SpirvOptimizerEvaluationTest, TheFoldedBranchFollowsTheResult) {
    const EvaluationCase& c = GetParam();
    Words module = evaluation_module(c.opcode, c.bool_result, c.logical_operands, c.b_undefined);
    SpirvShader shader(module.data(), size_in_bytes(module));
    ASSERT_TRUE(shader.isParsed());
    Words output = specialise(shader, {{0, {c.a}}, {1, {c.b}}, {2, {c.expected}}});
    if (c.b_undefined) {
        EXPECT_EQ(count_opcode(output, spv::OpBranchConditional), 1u);
        return;
    }
    EXPECT_EQ(count_opcode(output, spv::OpBranchConditional), 0u);
    EXPECT_EQ(defines(output, 20), c.taken);
    EXPECT_EQ(defines(output, 21), !c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpirvOptimizerEvaluationTest,
    testing::Values(
        EvaluationCase{"AddWraps", spv::OpIAdd, 0xFFFFFFFF, 2, 1, false, true},
        EvaluationCase{"SubtractWraps", spv::OpISub, 1, 2, 0xFFFFFFFF, false, true},
        EvaluationCase{"Multiply", spv::OpIMul, 0x10001, 0x10001, 0x20001, false, true},
        EvaluationCase{"UnsignedDivide", spv::OpUDiv, 0xFFFFFFF9, 2, 0x7FFFFFFC, false, true},
        EvaluationCase{"SignedDivideTruncates", spv::OpSDiv, 0xFFFFFFF9, 2, 0xFFFFFFFD, false, true},
        EvaluationCase{"UnsignedLess", spv::OpULessThan, 0xFFFFFFFF, 1, 0, true, false},
        EvaluationCase{"SignedLess", spv::OpSLessThan, 0xFFFFFFFF, 1, 0, true, true},
        EvaluationCase{"SignedGreaterEqual", spv::OpSGreaterThanEqual, 0x80000000, 0, 0, true, false},
        EvaluationCase{"UnsignedGreaterEqual", spv::OpUGreaterThanEqual, 0x80000000, 0, 0, true, true},
        EvaluationCase{"NotEqual", spv::OpINotEqual, 4, 4, 0, true, false},
        EvaluationCase{"ArithmeticShiftUsesFiveBits", spv::OpShiftRightArithmetic, 0x80000000, 33, 0xC0000000, false, true},
        EvaluationCase{"LogicalShiftRight", spv::OpShiftRightLogical, 0x80000000, 1, 0x40000000, false, true},
        EvaluationCase{"LeftShiftUsesFiveBits", spv::OpShiftLeftLogical, 1, 35, 8, false, true},
        EvaluationCase{"Xor", spv::OpBitwiseXor, 0xF0, 0xFF, 0x0F, false, true},
        EvaluationCase{"Not", spv::OpNot, 0x0F0F0F0F, 0, 0xF0F0F0F0, false, true},
        EvaluationCase{"Bitcast", spv::OpBitcast, 1234, 0, 1234, false, true},
        EvaluationCase{"SelectTakesTheSecondWhenFalse", spv::OpSelect, 0, 9, 9, false, true},
        EvaluationCase{"SelectTakesTheFirstWhenTrue", spv::OpSelect, 5, 9, 5, false, true},
        EvaluationCase{"LogicalAnd", spv::OpLogicalAnd, 2, 0, 0, true, false, true},
        EvaluationCase{"LogicalOr", spv::OpLogicalOr, 2, 0, 0, true, true, true},
        EvaluationCase{"LogicalEqualComparesTruth", spv::OpLogicalEqual, 2, 7, 0, true, true, true},
        EvaluationCase{"LogicalNot", spv::OpLogicalNot, 2, 0, 0, true, false, true},
        EvaluationCase{"AnUnknownOperandMakesAnUnknownResult", spv::OpIAdd, 1, 0, 1, false, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpirvOptimizerFailures, AModuleThatDidNotParseIsRefused) {
    SpirvShader never_parsed;
    EXPECT_EQ(run_failure(never_parsed, {}), "Optimization error. The shader was not parsed successfully.\n");

    Words loop = words_of(shaders::loop_counter_frag);
    SpirvShader cyclic;
    parse_failure(cyclic, loop);
    EXPECT_EQ(run_failure(cyclic, {{0, {2}}}), "Optimization error. The shader was not parsed successfully.\n");
}

TEST(SpirvOptimizerRuns, TheParsedModuleIsNeverChanged) {
    Parsed parsed(shaders::specialise_frag);
    const std::vector<uint32_t> in_degrees = parsed.shader.inDegrees;
    const std::vector<uint32_t> user_counts = parsed.shader.userCounts;
    Words first = specialise(parsed.shader, {{0, {3}}, {1, {2}}, {2, {9}}});
    specialise(parsed.shader, {{0, {1}}, {1, {14}}, {2, {-1u}}});
    EXPECT_EQ(specialise(parsed.shader, {{0, {3}}, {1, {2}}, {2, {9}}}), first);
    EXPECT_EQ(parsed.module, words_of(shaders::specialise_frag));
    EXPECT_EQ(parsed.shader.inDegrees, in_degrees);
    EXPECT_EQ(parsed.shader.userCounts, user_counts);
}

TEST(SpirvOptimizerRuns, ThreadsSpecialiseOneModuleAtOnce) {
    Parsed parsed(shaders::specialise_frag);
    constexpr uint32_t variants = 8;
    std::vector<std::vector<uint8_t>> expected(variants);
    auto constants_of = [](uint32_t variant) {
        return std::vector<SpirvSpecConstant>{{0, {variant}}, {1, {variant * 3}}, {2, {variant * 5}}};
    };
    for (uint32_t variant = 0; variant < variants; variant++) {
        auto constants = constants_of(variant);
        ASSERT_TRUE(SpirvOptimizer::run(parsed.shader, constants.data(), 3, expected[variant], true));
    }
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> output;
            for (uint32_t round = 0; round < 50; round++) {
                uint32_t variant = (round + uint32_t(t)) % variants;
                auto constants = constants_of(variant);
                bool ok = SpirvOptimizer::run(parsed.shader, constants.data(), 3, output, true);
                mismatches[t] += !ok || output != expected[variant];
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace

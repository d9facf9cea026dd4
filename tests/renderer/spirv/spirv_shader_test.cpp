// The module graph: what the parser accepts and refuses (with the exact
// message), the graph it builds, and the order it walks.
#include <gtest/gtest.h>
#include <spirv/unified1/spirv.hpp>

#include <algorithm>

#include "spirv_test_modules.h"
#include "zbc_spirv_test_shaders_shaders.h"

namespace {

using namespace zbc::test;
using Prism::SpirvShader;
namespace shaders = zbc::spirv_shaders;

constexpr uint32_t magic = 0x07230203;

Words header(uint32_t version, uint32_t bound) {
    return {magic, version, 0, bound, 0};
}

void push(Words& module, uint32_t opcode, const Words& operands) {
    module.push_back(uint32_t((operands.size() + 1) << 16) | opcode);
    module.insert(module.end(), operands.begin(), operands.end());
}

// The index of the first word of the nth instruction.
size_t word_of_instruction(const Words& module, size_t n) {
    size_t word = 5;
    for (size_t i = 0; i < n; i++) {
        word += module[word] >> 16;
    }
    return word;
}

TEST(SpirvShaderHeader, SixteenBytesAreNotAModule) {
    Words module = header(0x10000, 1);
    SpirvShader shader;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader.parse(module.data(), 16));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Not enough words in SPIR-V.\n");
}

TEST(SpirvShaderHeader, TwentyBytesWithBoundOneParseToNoInstructions) {
    Words module = header(0x10000, 1);
    SpirvShader shader;
    EXPECT_EQ(parse_failure(shader, module), "");
    EXPECT_TRUE(shader.isParsed());
    EXPECT_TRUE(shader.instructions.empty());
    EXPECT_TRUE(shader.order.empty());
    EXPECT_EQ(shader.results, std::vector<uint32_t>{SpirvShader::None});
}

struct HeaderCase {
    const char* name;
    Words module;
    const char* message;
};

class SpirvShaderHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(SpirvShaderHeaderTest, ParseReportsTheHeaderFault) {
    SpirvShader shader;
    EXPECT_EQ(parse_failure(shader, GetParam().module), GetParam().message);
    EXPECT_EQ(shader.isParsed(), std::string(GetParam().message).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpirvShaderHeaderTest,
    testing::Values(
        HeaderCase{"Version16IsAccepted", header(0x10600, 1), ""},
        HeaderCase{"VersionAbove16IsRefused", header(0x10601, 1),
                   "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n"},
        HeaderCase{"WrongMagic", {0x03022307, 0x10000, 0, 1, 0}, "Invalid SPIR-V Magic Number on header.\n"},
        HeaderCase{"BoundAtTheUniversalLimit", header(0x10000, 0x3FFFFF), ""},
        HeaderCase{"BoundAboveTheUniversalLimit", header(0x10000, 0x400000),
                   "SPIR-V Parsing error. Id bound 4194304 is above the limit of 4194303.\n"},
        HeaderCase{"BoundOfAllOnes", header(0x10000, 0xFFFFFFFF),
                   "SPIR-V Parsing error. Id bound 4294967295 is above the limit of 4194303.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A small valid module, edited by each case into a malformed one.
Words small_module() {
    Words module = header(0x10500, 10);
    push(module, spv::OpCapability, {spv::CapabilityShader});
    push(module, spv::OpTypeInt, {1, 32, 0});
    push(module, spv::OpConstant, {1, 2, 5});
    push(module, spv::OpTypeBool, {3});
    return module;
}

struct MalformedCase {
    const char* name;
    void (*edit)(Words& module);
    const char* message;
};

class SpirvShaderMalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(SpirvShaderMalformedTest, IndexingRefusesTheModule) {
    Words module = small_module();
    GetParam().edit(module);
    SpirvShader shader;
    EXPECT_EQ(parse_failure(shader, module), GetParam().message);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader.scan(module.data(), size_in_bytes(module)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpirvShaderMalformedTest,
    testing::Values(
        MalformedCase{"WordCountZero", [](Words& m) { m[word_of_instruction(m, 1)] = spv::OpTypeInt; },
                      "SPIR-V Parsing error. Instruction at word 7 has a word count of 0.\n"},
        MalformedCase{"LastInstructionRunsPastTheEnd", [](Words& m) { m[word_of_instruction(m, 3)] = (3u << 16) | spv::OpTypeBool; },
                      "SPIR-V Parsing error. Instruction at word 15 runs past the end of the module.\n"},
        MalformedCase{"WordCountOfAllOnes", [](Words& m) { m[word_of_instruction(m, 2)] = 0xFFFF0000u | spv::OpConstant; },
                      "SPIR-V Parsing error. Instruction at word 11 runs past the end of the module.\n"},
        MalformedCase{"ResultIdMissing", [](Words& m) { m.resize(m.size() - 1); m.back() = (1u << 16) | spv::OpTypeBool; },
                      "SPIR-V Parsing error. Instruction at word 15 is too short for OpTypeBool.\n"},
        MalformedCase{"ConstantWithoutValue", [](Words& m) {
                          size_t w = word_of_instruction(m, 2);
                          m[w] = (3u << 16) | spv::OpConstant;
                          m[w + 3] = (1u << 16) | spv::OpNop;
                      },
                      "SPIR-V Parsing error. Instruction at word 11 is too short for OpConstant.\n"},
        MalformedCase{"ResultIdAtTheBound", [](Words& m) { m.back() = 10; },
                      "SPIR-V Parsing error. Invalid Result ID: 10.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpirvShaderProcess, SpecConstantTrueIsNotSupported) {
    SpirvShader shader;
    EXPECT_EQ(parse_failure(shader, words_of(shaders::spec_constant_true_spvasm)),
              "OpSpecConstantTrue is not supported yet.\n");
}

struct OperandCase {
    const char* name;
    uint32_t opcode;
    Words operands;
    const char* message;
};

class SpirvShaderOperandTest : public testing::TestWithParam<OperandCase> {};

// Appended to the small module: int is %1, its constant %2, bool %3.
TEST_P(SpirvShaderOperandTest, ProcessRefusesTheInstruction) {
    Words module = small_module();
    push(module, GetParam().opcode, GetParam().operands);
    SpirvShader shader;
    EXPECT_EQ(parse_failure(shader, module), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpirvShaderOperandTest,
    testing::Values(
        OperandCase{"UnknownOpcode", 0xFFF0, {}, "Unknown is not supported yet.\n"},
        OperandCase{"String", spv::OpString, {4, 0}, "OpString is not supported yet.\n"},
        OperandCase{"SpecConstantOp", spv::OpSpecConstantOp, {3, 4, spv::OpIEqual, 2, 2}, "OpSpecConstantOp is not supported yet.\n"},
        OperandCase{"TypeAtTheBound", spv::OpIAdd, {10, 4, 2, 2}, "SPIR-V Parsing error. Invalid Type ID: 10.\n"},
        OperandCase{"TypeNeverDefined", spv::OpIAdd, {9, 4, 2, 2}, "SPIR-V Parsing error. Result 9 is not valid.\n"},
        OperandCase{"OperandAtTheBound", spv::OpIAdd, {1, 4, 2, 12}, "SPIR-V Parsing error. Invalid Operand ID: 12.\n"},
        OperandCase{"OperandNeverDefined", spv::OpIAdd, {1, 4, 7, 2}, "SPIR-V Parsing error. Result 7 is not valid.\n"},
        OperandCase{"BranchToNothing", spv::OpBranch, {8}, "SPIR-V Parsing error. Invalid Operand ID: 8.\n"},
        OperandCase{"PhiParentNeverDefined", spv::OpPhi, {1, 4, 2, 6}, "SPIR-V Parsing error. Invalid Parent ID: 6.\n"},
        OperandCase{"SpecIdOnNothing", spv::OpDecorate, {5, spv::DecorationSpecId, 0}, "SPIR-V Parsing error. Result 5 is not valid.\n"},
        OperandCase{"SpecIdWithoutItsNumber", spv::OpDecorate, {2, spv::DecorationSpecId},
                    "SPIR-V Parsing error. Instruction at word 17 is too short for OpDecorate.\n"},
        // A condition and one target: the other target is missing.
        OperandCase{"ConditionalBranchOfThreeWords", spv::OpBranchConditional, {3, 2},
                    "SPIR-V Parsing error. Instruction at word 17 is too short for OpBranchConditional.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpirvShaderProcess, SwitchWithoutAnIntegerConstantIsRefused) {
    SpirvShader shader;
    EXPECT_EQ(parse_failure(shader, words_of(shaders::switch_without_int_constant_spvasm)),
              "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
              "automatically is not supported yet.\n");
}

TEST(SpirvShaderProcess, TheSwitchConstantIsTheFirstIntegerConstantAfterAFloatOne) {
    Words module = words_of(shaders::switch_on_spec_spvasm);
    SpirvShader shader;
    ASSERT_EQ(parse_failure(shader, module), "");
    EXPECT_EQ(shader.switchConstant, named_id(module, "nine"));
}

TEST(SpirvShaderProcess, ASecondParseForgetsTheFirstModulesSwitchConstant) {
    Words first = words_of(shaders::switch_on_spec_spvasm);
    Words second = words_of(shaders::switch_without_int_constant_spvasm);
    SpirvShader shader;
    ASSERT_EQ(parse_failure(shader, first), "");
    EXPECT_NE(parse_failure(shader, second), "");
    EXPECT_EQ(shader.switchConstant, SpirvShader::None);
}

TEST(SpirvShaderSort, ALoopWhosePhiTakesABodyValueIsCyclic) {
    SpirvShader shader;
    EXPECT_EQ(parse_failure(shader, words_of(shaders::loop_counter_frag)),
              "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly from "
              "loop operations).\n");
    EXPECT_FALSE(shader.isParsed());
}

TEST(SpirvShaderSort, ALoopWithoutPhisIsNoCycle) {
    SpirvShader shader;
    EXPECT_EQ(parse_failure(shader, words_of(shaders::merge_lookalike_spvasm)), "");
}

// Every edge goes forward in the order, and instructions of one level keep
// module order.
void expect_dependency_order(const SpirvShader& shader) {
    ASSERT_EQ(shader.order.size(), shader.instructions.size());
    std::vector<uint32_t> position(shader.order.size());
    for (uint32_t p = 0; p < shader.order.size(); p++) {
        position[shader.order[p]] = p;
    }
    std::vector<uint32_t> level(shader.order.size(), 0);
    for (uint32_t i : shader.order) {
        for (uint32_t node = shader.instructions[i].userHead; node != SpirvShader::None;
             node = shader.userNodes[node].nextNode) {
            uint32_t user = shader.userNodes[node].instructionIndex;
            EXPECT_LT(position[i], position[user]) << "edge " << i << " -> " << user;
            level[user] = std::max(level[user], level[i] + 1);
        }
    }
    for (uint32_t p = 1; p < shader.order.size(); p++) {
        uint32_t before = shader.order[p - 1];
        uint32_t after = shader.order[p];
        EXPECT_TRUE(level[before] < level[after] || (level[before] == level[after] && before < after))
            << "instructions " << before << " and " << after;
    }
}

TEST(SpirvShaderSort, EveryModuleIsOrderedByLevelThenModuleOrder) {
    for (std::span<const uint32_t> module :
         {shaders::specialise_frag, shaders::specialise_vert, shaders::branch_on_spec_spvasm,
          shaders::switch_on_spec_spvasm, shaders::merge_lookalike_spvasm, shaders::division_spvasm}) {
        SpirvShader shader(module.data(), module.size_bytes());
        ASSERT_TRUE(shader.isParsed());
        expect_dependency_order(shader);
    }
}

TEST(SpirvShaderSort, IndependentInstructionsOfOneLevelKeepModuleOrder) {
    Words module = words_of(shaders::branch_on_spec_spvasm);
    SpirvShader shader(module.data(), size_in_bytes(module));
    ASSERT_TRUE(shader.isParsed());
    // Constants of one type: one level, no edge between them.
    std::vector<uint32_t> constants;
    for (const char* name : {"keep", "one", "four", "ten", "twenty"}) {
        constants.push_back(instruction_of(shader, named_id(module, name)));
    }
    std::vector<uint32_t> in_order;
    for (uint32_t i : shader.order) {
        if (std::find(constants.begin(), constants.end(), i) != constants.end()) {
            in_order.push_back(i);
        }
    }
    EXPECT_EQ(in_order, constants);
}

TEST(SpirvShaderGraph, EdgesCountTypesOperandsLabelsAndPhiParents) {
    Words module = words_of(shaders::branch_on_spec_spvasm);
    SpirvShader shader(module.data(), size_in_bytes(module));
    ASSERT_TRUE(shader.isParsed());
    auto in_degree = [&](const char* name) { return shader.inDegrees[instruction_of(shader, named_id(module, name))]; };
    auto users = [&](const char* name) { return shader.userCounts[instruction_of(shader, named_id(module, name))]; };

    // The selection merge and both branches name the merge block.
    EXPECT_EQ(in_degree("merge"), 3u);
    EXPECT_EQ(in_degree("then"), 1u);
    // Type, two values and two parent labels.
    EXPECT_EQ(in_degree("picked"), 5u);
    // The SpecId decoration and the addition; names make no edges.
    EXPECT_EQ(users("v"), 2u);
    // The comparison and the store.
    EXPECT_EQ(users("picked"), 2u);
    // The phi it is the parent of.
    EXPECT_EQ(users("then"), 1u);

    // User lists hold the most recent user first.
    uint32_t keep = instruction_of(shader, named_id(module, "keep"));
    std::vector<uint32_t> keep_users;
    for (uint32_t node = shader.instructions[keep].userHead; node != SpirvShader::None; node = shader.userNodes[node].nextNode) {
        keep_users.push_back(shader.userNodes[node].instructionIndex);
    }
    ASSERT_EQ(keep_users.size(), 1u);
    EXPECT_EQ(shader.opcodeOf(keep_users[0]), uint32_t(spv::OpStore));
}

TEST(SpirvShaderGraph, SpecializationsDecorationsAndPhisAreIndexed) {
    Words module = words_of(shaders::specialise_frag);
    SpirvShader shader(module.data(), size_in_bytes(module));
    ASSERT_TRUE(shader.isParsed());
    ASSERT_EQ(shader.specializations.size(), 3u);
    for (uint32_t spec_id = 0; spec_id < 3; spec_id++) {
        const SpirvShader::Specialization* specialization = shader.findSpecialization(spec_id);
        ASSERT_NE(specialization, nullptr);
        EXPECT_EQ(shader.opcodeOf(specialization->constantIndex), uint32_t(spv::OpSpecConstant));
        const uint32_t* decoration = module.data() + shader.instructions[specialization->decorationIndex].wordIndex;
        EXPECT_EQ(decoration[0] & 0xFFFF, uint32_t(spv::OpDecorate));
        EXPECT_EQ(decoration[2], uint32_t(spv::DecorationSpecId));
        EXPECT_EQ(decoration[3], spec_id);
    }
    EXPECT_EQ(shader.findSpecialization(3), nullptr);
    EXPECT_EQ(shader.decorations.size(), count_opcode(module, spv::OpDecorate) + count_opcode(module, spv::OpMemberDecorate));
    EXPECT_EQ(shader.phis.size(), count_opcode(module, spv::OpPhi));
    for (uint32_t phi : shader.phis) {
        EXPECT_EQ(shader.opcodeOf(phi), uint32_t(spv::OpPhi));
    }
}

TEST(SpirvShaderGraph, ClearForgetsTheModule) {
    Words module = words_of(shaders::specialise_frag);
    SpirvShader shader(module.data(), size_in_bytes(module));
    ASSERT_TRUE(shader.isParsed());
    shader.clear();
    EXPECT_FALSE(shader.isParsed());
    EXPECT_EQ(shader.words, nullptr);
    EXPECT_EQ(shader.wordCount, 0u);
    EXPECT_TRUE(shader.instructions.empty());
    EXPECT_TRUE(shader.results.empty());
    EXPECT_TRUE(shader.specializations.empty());
    EXPECT_EQ(shader.switchConstant, SpirvShader::None);
}

TEST(SpirvShaderGraph, OperandLayoutsSkipLiteralsBetweenIds) {
    auto entry_point = SpirvShader::operandLayout(spv::OpEntryPoint);
    ASSERT_TRUE(entry_point.has_value());
    EXPECT_TRUE(entry_point->skipString);
    EXPECT_EQ(entry_point->skip, 1u);
    auto phi = SpirvShader::operandLayout(spv::OpPhi);
    ASSERT_TRUE(phi.has_value());
    EXPECT_EQ(phi->step, 2u);
    EXPECT_FALSE(SpirvShader::operandLayout(spv::OpConstant).has_value());
    EXPECT_FALSE(SpirvShader::operandLayout(spv::OpName).has_value());
}

} // namespace

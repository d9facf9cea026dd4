// The project's own GLSL programs, specialised over tables of constant
// values: every output passes the SPIR-V validator, and the branches the
// constants decide are gone.
#include <gtest/gtest.h>
#include <spirv/unified1/spirv.hpp>

#include "spirv_test_modules.h"
#include "zbc_spirv_test_shaders_shaders.h"

namespace {

using namespace zbc::test;
using Prism::SpirvShader;
namespace shaders = zbc::spirv_shaders;

void expect_valid(const Words& module, const std::string& what) {
    ProgramResult result = validate(module);
    EXPECT_EQ(result.exit_status, 0) << what << "\n" << result.output;
}

TEST(SpirvValidation, TheUnspecialisedProgramsAreValid) {
    for (std::span<const uint32_t> module : {shaders::specialise_frag, shaders::specialise_vert}) {
        expect_valid(words_of(module), "original");
    }
}

TEST(SpirvValidation, SpecialisedPixelProgramsAreValidAndPruned) {
    Words module = words_of(shaders::specialise_frag);
    SpirvShader shader(module.data(), size_in_bytes(module));
    ASSERT_TRUE(shader.isParsed());
    for (uint32_t mode : {0u, 1u, 3u, 5u}) {
        for (uint32_t shade : {0u, 2u, 14u, 15u, 9u}) {
            for (uint32_t bias : {0u, 6u, 0xFFFFFFF0u}) {
                std::string what = "mode " + std::to_string(mode) + " shade " + std::to_string(shade) + " bias " +
                                   std::to_string(int32_t(bias));
                Words output = specialise(shader, {{0, {mode}}, {1, {shade}}, {2, {bias}}});
                expect_valid(output, what);
                // Only the branch on the input is left.
                EXPECT_EQ(count_opcode(output, spv::OpBranchConditional), 1u) << what;
                for (const InstructionView& instruction : instructions_of(output)) {
                    if (instruction.opcode == spv::OpSwitch) {
                        EXPECT_EQ(instruction.words.size(), 3u) << what;
                    }
                }
                EXPECT_EQ(count_opcode(output, spv::OpSpecConstant), 0u) << what;
                EXPECT_LT(output.size(), module.size()) << what;
            }
        }
    }
}

TEST(SpirvValidation, SpecialisedVertexProgramsAreValidAndPruned) {
    Words module = words_of(shaders::specialise_vert);
    SpirvShader shader(module.data(), size_in_bytes(module));
    ASSERT_TRUE(shader.isParsed());
    for (uint32_t smooth : {0u, 1u}) {
        for (uint32_t scale : {0u, 1u, 2u, 16u}) {
            std::string what = "smooth " + std::to_string(smooth) + " scale " + std::to_string(scale);
            Words output = specialise(shader, {{0, {smooth}}, {1, {scale}}});
            expect_valid(output, what);
            EXPECT_EQ(count_opcode(output, spv::OpBranchConditional), 0u) << what;
        }
    }
}

TEST(SpirvValidation, PartlySpecialisedAndUnoptimisedOutputsAreValid) {
    Words module = words_of(shaders::specialise_frag);
    SpirvShader shader(module.data(), size_in_bytes(module));
    ASSERT_TRUE(shader.isParsed());
    expect_valid(specialise(shader, {{1, {14}}}), "shade only");
    expect_valid(specialise(shader, {{0, {3}}, {1, {2}}, {2, {6}}}, false), "not optimised");
}

} // namespace

// Inputs the parser fuzzer found faults with, kept as they were found: each
// must be refused or specialised without a fault.
#include <gtest/gtest.h>

#include "spirv_test_modules.h"

namespace {

using namespace zbc::test;

struct FuzzCase {
    const char* name;
    Words module;
    const char* message;
};

class SpirvFuzzRegressionTest : public testing::TestWithParam<FuzzCase> {};

TEST_P(SpirvFuzzRegressionTest, ParseAndSpecialiseWithoutAFault) {
    Prism::SpirvShader shader;
    EXPECT_EQ(parse_failure(shader, GetParam().module), GetParam().message);
    if (shader.isParsed()) {
        specialise(shader, {{0, {1}}, {1, {0}}});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpirvFuzzRegressionTest,
    testing::Values(
        // The merge look-alike module cut short: its last instruction is one
        // word long, but its opcode has a result type and id to read after it.
        FuzzCase{"ResultIdPastTheEnd",
                 {0x07230203, 0x00010500, 0x00070000, 0x000000F8, 0x00000000, 0x00020011, 0x00000001, 0x0003000E,
                  0x00000000, 0x00000001, 0x0005000F, 0x00000004, 0x00000001, 0x6E69616D, 0x00000000, 0x00030010,
                  0x00000001, 0x00000007, 0x00040005, 0x00000014, 0x6772656D, 0x00000065, 0x00050005, 0x00000015,
                  0x746E6F63, 0x65756E69, 0x00000000, 0x00040047, 0x0000000A, 0x00000001, 0x00000000, 0x00020013,
                  0x00000002, 0x00030021, 0x00000003, 0x00000002, 0x00040015, 0x00000004, 0x00000020, 0x00000000,
                  0x00020014, 0x00000005, 0x00040032, 0x00000004, 0x0000000A, 0x00000000, 0x0004002B, 0x00000004,
                  0x0000000B, 0x00000003, 0x00050036, 0x00000002, 0x00000001, 0x00000000, 0x00000003, 0x000200F8,
                  0x0000000C, 0x000200F9, 0x0000000D, 0x000200F8, 0x0000000D, 0x000400F6, 0x00000014, 0x00000015,
                  0x00000000, 0x000200F9, 0x0000000E, 0x000200F8, 0x0000000E, 0x000500AA, 0x00000005, 0x000000F7,
                  0x0000000A, 0x0000000B, 0x000400FA, 0x000000F7, 0x00000014, 0x00000015, 0x000200F8, 0x00000015,
                  0x000200F9, 0x0000000D, 0x000200F8, 0x00000014, 0x000100FD, 0x00010034},
                 "SPIR-V Parsing error. Instruction at word 85 is too short for OpSpecConstantOp.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

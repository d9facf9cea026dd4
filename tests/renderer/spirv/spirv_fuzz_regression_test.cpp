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
    testing::Values(FuzzCase{"Placeholder", {0x07230203, 0x10000, 0, 1, 0}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

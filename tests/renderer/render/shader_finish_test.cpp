// The build step every built-in program goes through: the entry point gets the
// renderer's name, and a specialisable program the renderer's SPIR-V parser
// cannot read stops the build.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render_shaders.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

using zbc::test::ProgramResult;
using zbc::test::run_program;

std::vector<uint8_t> bytesOf(std::span<const uint32_t> words) {
    std::vector<uint8_t> bytes(words.size_bytes());
    memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

std::string textOf(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes = zbc::test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

class ShaderFinish : public ::testing::Test {
protected:
    ProgramResult finish(const std::vector<uint8_t>& module, const std::vector<std::string>& extra) {
        zbc::test::write_file(folder / "in.spv", module);
        std::vector<std::string> arguments = {(folder / "in.spv").string(), (folder / "out.spv").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return run_program(ZBC_SHADER_FINISH, arguments);
    }

    zbc::test::TempDir folder;
};

TEST_F(ShaderFinish, RenamesTheEntryPointAndItsDebugName) {
    ProgramResult result = finish(bytesOf(Prism::shaders::IdleCS), {"LongerEntryName"});
    ASSERT_EQ(result.exit_status, 0) << result.output;
    std::string text = textOf(folder / "out.spv");
    EXPECT_EQ(text.find(std::string("CSMain") + '\0'), std::string::npos);
    size_t first = text.find(std::string("LongerEntryName") + '\0');
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find(std::string("LongerEntryName") + '\0', first + 1), std::string::npos);
    ProgramResult valid = run_program("spirv-val", {"--target-env", "vulkan1.0", (folder / "out.spv").string()});
    EXPECT_EQ(valid.exit_status, 0) << valid.output;
}

TEST_F(ShaderFinish, RefusesASpecialisableProgramTheParserCannotRead) {
    std::vector<uint8_t> module = bytesOf(Prism::shaders::IdleCS);
    EXPECT_EQ(finish(module, {"CSMain", "--specialisable"}).exit_status, 0);
    // An id bound past what the parser indexes.
    const uint32_t hugeBound = 0x400000;
    memcpy(module.data() + 12, &hugeBound, 4);
    EXPECT_EQ(finish(module, {"CSMain"}).exit_status, 0);
    ProgramResult refused = finish(module, {"CSMain", "--specialisable"});
    EXPECT_NE(refused.exit_status, 0);
    EXPECT_NE(refused.output.find("cannot read this specialisable program"), std::string::npos) << refused.output;
}

TEST_F(ShaderFinish, RefusesWhatIsNotAModule) {
    EXPECT_NE(finish({1, 2, 3, 4, 5, 6, 7, 8}, {"CSMain"}).exit_status, 0);
    // The last instruction claims more words than the module has.
    std::vector<uint8_t> truncated = bytesOf(Prism::shaders::IdleCS);
    const uint32_t longFunctionEnd = (5u << 16) | 56u;
    memcpy(truncated.data() + truncated.size() - 4, &longFunctionEnd, 4);
    EXPECT_NE(finish(truncated, {"CSMain"}).exit_status, 0);
}

} // namespace

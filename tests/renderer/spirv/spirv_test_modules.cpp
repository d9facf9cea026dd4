#define SPV_ENABLE_UTILITY_CODE
#include "spirv_test_modules.h"

#include <cstring>

#include <gtest/gtest.h>
#include <spirv/unified1/spirv.hpp>

#include "temp_dir.h"

namespace zbc::test {

Words words_of(const std::vector<uint8_t>& bytes) {
    Words words(bytes.size() / 4);
    memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

Words words_of(std::span<const uint32_t> module) {
    return Words(module.begin(), module.end());
}

size_t size_in_bytes(const Words& module) {
    return module.size() * 4;
}

std::vector<InstructionView> instructions_of(std::span<const uint32_t> module) {
    std::vector<InstructionView> instructions;
    for (size_t i = 5; i < module.size();) {
        uint32_t word_count = module[i] >> 16;
        if (word_count == 0 || i + word_count > module.size()) {
            ADD_FAILURE() << "malformed instruction at word " << i;
            break;
        }
        instructions.push_back({module[i] & 0xFFFFu, module.subspan(i, word_count)});
        i += word_count;
    }
    return instructions;
}

size_t count_opcode(std::span<const uint32_t> module, uint32_t opcode) {
    size_t count = 0;
    for (const InstructionView& instruction : instructions_of(module)) {
        count += instruction.opcode == opcode;
    }
    return count;
}

uint32_t named_id(std::span<const uint32_t> module, std::string_view name) {
    for (const InstructionView& instruction : instructions_of(module)) {
        if (instruction.opcode == spv::OpName &&
            name == reinterpret_cast<const char*>(instruction.words.data() + 2)) {
            return instruction.words[1];
        }
    }
    ADD_FAILURE() << "no OpName " << name;
    return 0;
}

std::optional<InstructionView> definition_of(std::span<const uint32_t> module, uint32_t id) {
    for (const InstructionView& instruction : instructions_of(module)) {
        bool has_result = false;
        bool has_result_type = false;
        spv::HasResultAndType(spv::Op(instruction.opcode), &has_result, &has_result_type);
        if (has_result && instruction.words[has_result_type ? 2 : 1] == id) {
            return instruction;
        }
    }
    return std::nullopt;
}

uint32_t instruction_of(const Prism::SpirvShader& shader, uint32_t id) {
    EXPECT_LT(id, shader.results.size());
    return id < shader.results.size() ? shader.results[id] : Prism::SpirvShader::None;
}

Words specialise(const Prism::SpirvShader& shader, std::initializer_list<Prism::SpirvSpecConstant> constants,
                 bool optimize) {
    std::vector<Prism::SpirvSpecConstant> list(constants);
    std::vector<uint8_t> output;
    testing::internal::CaptureStderr();
    bool succeeded = Prism::SpirvOptimizer::run(shader, list.data(), uint32_t(list.size()), output, optimize);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(succeeded) << printed;
    EXPECT_EQ(printed, "");
    return words_of(output);
}

std::string parse_failure(Prism::SpirvShader& shader, const Words& module) {
    testing::internal::CaptureStderr();
    bool parsed = shader.parse(module.data(), size_in_bytes(module));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(parsed, printed.empty()) << printed;
    return printed;
}

ProgramResult validate(std::span<const uint32_t> module) {
    TempDir temp;
    std::filesystem::path path = temp / "module.spv";
    write_file(path, std::string_view{reinterpret_cast<const char*>(module.data()), module.size_bytes()});
    return run_program(ZBC_SPIRV_VAL, {"--target-env", "vulkan1.2", path.string()});
}

} // namespace zbc::test

// Reading SPIR-V modules in tests: instructions, names and definitions,
// specialising with the failure reported to the test, and the validator.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "run_program.h"
#include "spirv/spirv_optimizer.h"
#include "spirv/spirv_shader.h"

namespace zbc::test {

using Words = std::vector<uint32_t>;

Words words_of(const std::vector<uint8_t>& bytes);
Words words_of(std::span<const uint32_t> module);
size_t size_in_bytes(const Words& module);

struct InstructionView {
    uint32_t opcode;
    std::span<const uint32_t> words;
};

// The instructions of a well-formed module, in order.
std::vector<InstructionView> instructions_of(std::span<const uint32_t> module);
size_t count_opcode(std::span<const uint32_t> module, uint32_t opcode);
// The id an OpName gives the name, or 0.
uint32_t named_id(std::span<const uint32_t> module, std::string_view name);
// The instruction whose result is the id.
std::optional<InstructionView> definition_of(std::span<const uint32_t> module, uint32_t id);
// The index of the instruction whose result is the id, in a parsed module.
uint32_t instruction_of(const Prism::SpirvShader& shader, uint32_t id);

// Specialises the parsed module; a failure fails the test.
Words specialise(const Prism::SpirvShader& shader, std::initializer_list<Prism::SpirvSpecConstant> constants,
                 bool optimize = true);
// What parse printed on standard error when it failed ("" when it passed).
std::string parse_failure(Prism::SpirvShader& shader, const Words& module);

// spirv-val on the module for Vulkan 1.2.
ProgramResult validate(std::span<const uint32_t> module);

} // namespace zbc::test

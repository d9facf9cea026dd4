#include "live_runner.h"

#include <gtest/gtest.h>

#include <sstream>

#include "recompiler/instruction_decoder.h"

namespace zbc::test {

std::vector<uint32_t> function_addresses(const std::vector<std::vector<MipsInstr>>& functions) {
    std::vector<uint32_t> addresses;
    uint32_t vram = live_functions_vram;
    for (const std::vector<MipsInstr>& code : functions) {
        addresses.push_back(vram);
        vram += static_cast<uint32_t>(code.size() * 4);
    }
    return addresses;
}

Recompiler::Context live_test_context(const std::vector<std::vector<MipsInstr>>& functions) {
    Recompiler::configure_instruction_decoder();
    Recompiler::Context context;
    Recompiler::Section& section = context.sections.emplace_back();
    section.vram = live_functions_vram;
    section.relocatable = true;
    section.name = "live_test_section";
    context.functions_by_section.resize(1);
    const std::vector<uint32_t> addresses = function_addresses(functions);
    for (size_t f = 0; f < functions.size(); f++) {
        Recompiler::Function& function = context.functions.emplace_back();
        function.vram = addresses[f];
        function.rom = addresses[f] - live_functions_vram;
        function.name = "live_test_" + std::to_string(f);
        for (size_t n = 0; n < functions[f].size(); n++) {
            const uint32_t word = encode(functions[f][n], static_cast<int>(n));
            function.code_words.push_back(__builtin_bswap32(word));
            for (int b = 3; b >= 0; b--) {
                context.rom.push_back(static_cast<uint8_t>(word >> (8 * b)));
            }
        }
        context.function_indices_by_vram[addresses[f]].push_back(f);
        context.functions_by_section[0].push_back(f);
    }
    section.size = static_cast<uint32_t>(context.rom.size());
    return context;
}

Recompiler::LiveGeneratorOutput translate_live(const std::vector<std::vector<MipsInstr>>& functions,
                                               const Recompiler::LiveGeneratorInputs& inputs, std::string* messages) {
    const Recompiler::Context context = live_test_context(functions);
    Recompiler::LiveGenerator generator(context.functions.size(), inputs);
    std::ostringstream text;
    std::vector<std::vector<uint32_t>> static_funcs;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (size_t f = 0; f < context.functions.size(); f++) {
        if (!Recompiler::recompile_function_live(generator, context, f, text, static_funcs, true)) {
            break;
        }
    }
    std::string printed = testing::internal::GetCapturedStdout();
    printed += testing::internal::GetCapturedStderr();
    if (messages != nullptr) {
        *messages = std::move(printed);
    }
    return generator.finish();
}

void set_fr_mode(recomp_context& context, bool fr) {
    context.f_odd = fr ? &context.f1.u32l : &context.f0.u32h;
    context.float_fr_mode = fr;
}

} // namespace zbc::test

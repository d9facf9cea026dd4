// Any bytes as a SPIR-V module: the parser must refuse or accept them without
// a fault, and an accepted module must specialise without one. The first
// bytes of the input choose the constant values, so the specialiser folds
// branches and switches both ways.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "spirv/spirv_optimizer.h"
#include "spirv/spirv_shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parser reads words from aligned storage, as the embedded modules are.
    std::vector<uint32_t> words((size + 3) / 4);
    if (size > 0) {
        memcpy(words.data(), data, size);
    }
    Prism::SpirvShader shader;
    if (!shader.parse(words.data(), size)) {
        return 0;
    }
    std::vector<Prism::SpirvSpecConstant> constants;
    for (uint32_t specId = 0; specId < 4; specId++) {
        uint32_t value = size > specId ? data[size - 1 - specId] : 0;
        constants.push_back({specId, {value & 7}});
    }
    std::vector<uint8_t> output;
    for (bool optimize : {true, false}) {
        Prism::SpirvOptimizer::run(shader, constants.data(), uint32_t(constants.size()), output, optimize);
    }
    return 0;
}

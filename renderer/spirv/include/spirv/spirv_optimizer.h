// Specialises a parsed SPIR-V module: the given specialisation constants
// become ordinary constants and, with optimisation on, every branch and
// switch that they decide is resolved, the blocks and values left unreachable
// or unused are removed and the debug names are dropped. Only 32-bit integer
// and boolean arithmetic is folded, and folded values only decide branches:
// no instruction is rewritten into a constant.
//
// The parsed module is only read; all working data belongs to the calling
// thread, so threads may specialise from one SpirvShader at once.
#pragma once

#include <cstdint>
#include <vector>

namespace Prism {

class SpirvShader;

struct SpirvSpecConstant {
    uint32_t specId = 0;
    // One per word of the constant's value.
    std::vector<uint32_t> values;
};

class SpirvOptimizer {
public:
    // Fills output with the specialised module; false after printing why on
    // standard error, with output left as far as the run had written it.
    static bool run(const SpirvShader& shader, const SpirvSpecConstant* constants, uint32_t constantCount,
                    std::vector<uint8_t>& output, bool optimize);

private:
    struct Resolution {
        enum : uint32_t { Unresolved = 0, Known = 1, Unknown = 2 };
        uint32_t state;
        uint32_t value;
    };

    bool specialize(const SpirvSpecConstant* constants, uint32_t constantCount, bool optimize);
    bool patchConstant(const SpirvSpecConstant& constant);
    bool resolve(uint32_t instructionIndex);
    Resolution evaluate(const uint32_t* instruction, uint32_t wordCount) const;
    void foldBranch(uint32_t instructionIndex);
    void foldSwitch(uint32_t instructionIndex);
    void removeDeadValues(std::vector<uint32_t>& stack);
    void removeBlock(uint32_t label);
    bool patchPhi(uint32_t instructionIndex);
    bool keepsPhiParent(uint32_t parentLabel, uint32_t phiLabel) const;
    uint32_t compact(bool optimize);

    bool isErased(uint32_t instructionIndex) const;
    void erase(uint32_t firstWord, uint32_t endWord);
    uint32_t* instructionWords(uint32_t instructionIndex) const;
    uint32_t definer(uint32_t id) const;

    const SpirvShader* shader_ = nullptr;
    uint32_t* words_ = nullptr;
    std::vector<Resolution> resolutions_;
    std::vector<uint32_t> inDegrees_;
    std::vector<uint32_t> userCounts_;
    std::vector<uint32_t> blockStack_;
    std::vector<uint32_t> operandStack_;
    std::vector<uint32_t> droppedValues_;
    std::vector<uint32_t> conditionStack_;
};

} // namespace Prism

#include "spirv/spirv_optimizer.h"

#include <cstdio>
#include <cstring>

#include "spirv/spirv_shader.h"
#include "spirv_grammar.h"

namespace Prism {

namespace {

constexpr uint32_t erasedWord = 0xFFFFFFFFu;

constexpr uint32_t firstWord(uint32_t wordCount, uint32_t opcode) {
    return (wordCount << 16) | opcode;
}

} // namespace

bool SpirvOptimizer::run(const SpirvShader& shader, const SpirvSpecConstant* constants, uint32_t constantCount,
                         std::vector<uint8_t>& output, bool optimize) {
    // A failed parse leaves a partial graph that cannot be walked.
    if (!shader.isParsed()) {
        fprintf(stderr, "Optimization error. The shader was not parsed successfully.\n");
        return false;
    }
    thread_local SpirvOptimizer scratch;
    output.resize(size_t(shader.wordCount) * 4);
    memcpy(output.data(), shader.words, output.size());

    scratch.shader_ = &shader;
    // Storage from the allocator is aligned for words.
    scratch.words_ = reinterpret_cast<uint32_t*>(output.data());
    scratch.resolutions_.assign(shader.results.size(), Resolution{Resolution::Unresolved, 0});
    scratch.inDegrees_.assign(shader.inDegrees.begin(), shader.inDegrees.end());
    scratch.userCounts_.assign(shader.userCounts.begin(), shader.userCounts.end());
    // A folded switch selects on the switch constant, so it must outlive the
    // values it is an operand of, even when those go before the switch folds.
    if (shader.switchConstant != SpirvShader::None) {
        scratch.userCounts_[scratch.definer(shader.switchConstant)]++;
    }
    scratch.blockStack_.clear();
    scratch.operandStack_.clear();
    scratch.droppedValues_.clear();
    scratch.conditionStack_.clear();

    bool succeeded = scratch.specialize(constants, constantCount, optimize);
    if (succeeded) {
        output.resize(size_t(scratch.compact(optimize)) * 4);
    }
    scratch.shader_ = nullptr;
    scratch.words_ = nullptr;
    return succeeded;
}

bool SpirvOptimizer::specialize(const SpirvSpecConstant* constants, uint32_t constantCount, bool optimize) {
    for (uint32_t c = 0; c < constantCount; c++) {
        if (!patchConstant(constants[c])) {
            return false;
        }
    }

    if (optimize) {
        for (uint32_t i : shader_->order) {
            if (isErased(i)) {
                continue;
            }
            const uint32_t opcode = instructionWords(i)[0] & 0xFFFFu;
            if (spirvResultFlags(opcode).hasResult) {
                if (!resolve(i)) {
                    return false;
                }
            } else if (opcode == spv::OpBranchConditional || opcode == spv::OpSwitch) {
                const uint32_t selector = instructionWords(i)[1];
                if (resolutions_[selector].state == Resolution::Known) {
                    if (opcode == spv::OpBranchConditional) {
                        foldBranch(i);
                    } else {
                        foldSwitch(i);
                    }
                }
            }
        }

        for (uint32_t d : shader_->decorations) {
            if (isErased(d)) {
                continue;
            }
            const uint32_t target = definer(instructionWords(d)[1]);
            if (target != SpirvShader::None && isErased(target)) {
                const uint32_t w = shader_->instructions[d].wordIndex;
                erase(w, w + (words_[w] >> 16));
            }
        }
    }

    for (uint32_t p : shader_->phis) {
        if (!isErased(p) && !patchPhi(p)) {
            return false;
        }
    }
    return true;
}

bool SpirvOptimizer::patchConstant(const SpirvSpecConstant& constant) {
    const SpirvShader::Specialization* specialization = shader_->findSpecialization(constant.specId);
    if (specialization == nullptr || specialization->constantIndex == SpirvShader::None) {
        return true;
    }
    uint32_t* instruction = instructionWords(specialization->constantIndex);
    const uint32_t opcode = instruction[0] & 0xFFFFu;
    const uint32_t wordCount = instruction[0] >> 16;
    switch (opcode) {
    case spv::OpSpecConstant:
        if (wordCount < 4) {
            fprintf(stderr, "Optimization error. Specialization constant has less words than expected.\n");
            return false;
        }
        if (constant.values.size() != wordCount - 3) {
            fprintf(stderr, "Optimization error. Value count for specialization constant %u differs from the expected size.\n",
                    constant.specId);
            return false;
        }
        instruction[0] = firstWord(wordCount, spv::OpConstant);
        memcpy(instruction + 3, constant.values.data(), constant.values.size() * 4);
        break;
    case spv::OpSpecConstantTrue:
    case spv::OpSpecConstantFalse: {
        const bool value = !constant.values.empty() && constant.values[0] != 0;
        instruction[0] = firstWord(wordCount, value ? spv::OpConstantTrue : spv::OpConstantFalse);
        break;
    }
    default:
        fprintf(stderr, "Optimization error. Can't patch opCode %u.\n", opcode);
        return false;
    }
    const uint32_t w = shader_->instructions[specialization->decorationIndex].wordIndex;
    if (words_[w] != erasedWord) {
        erase(w, w + (words_[w] >> 16));
    }
    return true;
}

bool SpirvOptimizer::resolve(uint32_t i) {
    const uint32_t opcode = instructionWords(i)[0] & 0xFFFFu;
    if (opcode == spv::OpPhi && !patchPhi(i)) {
        return false;
    }
    const uint32_t* instruction = instructionWords(i);
    const uint32_t wordCount = instruction[0] >> 16;

    bool solved = true;
    bool unknown = false;
    spirvForEachIdOperand(instruction, wordCount, [&](uint32_t word) {
        const uint32_t state = resolutions_[instruction[word]].state;
        if (state == Resolution::Unresolved && opcode != spv::OpPhi && solved) {
            fprintf(stderr, "Error in resolution of the operations. Operand %u was not solved.\n", instruction[word]);
            solved = false;
        }
        unknown = unknown || state == Resolution::Unknown;
    });
    if (!solved) {
        return false;
    }

    const uint32_t resultId = instruction[spirvResultFlags(opcode).hasResultType ? 2 : 1];
    resolutions_[resultId] = unknown ? Resolution{Resolution::Unknown, 0} : evaluate(instruction, wordCount);
    return true;
}

SpirvOptimizer::Resolution SpirvOptimizer::evaluate(const uint32_t* instruction, uint32_t wordCount) const {
    const uint32_t opcode = instruction[0] & 0xFFFFu;
    auto known = [](uint32_t value) { return Resolution{Resolution::Known, value}; };
    auto operand = [&](uint32_t word) { return resolutions_[instruction[word]]; };

    switch (opcode) {
    case spv::OpConstantTrue:
        return known(1);
    case spv::OpConstantFalse:
        return known(0);
    case spv::OpConstant: {
        const uint32_t* type = instructionWords(definer(instruction[1]));
        if ((type[0] & 0xFFFFu) == spv::OpTypeInt && type[2] == 32) {
            return known(instruction[3]);
        }
        return {Resolution::Unknown, 0};
    }
    case spv::OpSelect:
        return operand(3).value != 0 ? operand(4) : operand(5);
    case spv::OpPhi:
        // Only a phi left with one (value, parent) pair forwards its value.
        if (wordCount == 5) {
            return operand(3);
        }
        return {Resolution::Unknown, 0};
    default:
        break;
    }

    // Operands are read only by the opcodes that have them: other results
    // (an OpExtInstImport, say) hold literals where these words are.
    auto a = [&] { return operand(3).value; };
    auto b = [&] { return operand(4).value; };
    auto sa = [&] { return int32_t(operand(3).value); };
    auto sb = [&] { return int32_t(operand(4).value); };
    switch (opcode) {
    case spv::OpBitcast:
        return known(a());
    case spv::OpIAdd:
        return known(a() + b());
    case spv::OpISub:
        return known(a() - b());
    case spv::OpIMul:
        return known(a() * b());
    case spv::OpUDiv:
        if (b() == 0) {
            return {Resolution::Unknown, 0};
        }
        return known(a() / b());
    case spv::OpSDiv:
        // Division by zero and the one quotient that overflows are left to
        // the GPU: folding them would fault here.
        if (b() == 0 || (sa() == INT32_MIN && sb() == -1)) {
            return {Resolution::Unknown, 0};
        }
        return known(uint32_t(sa() / sb()));
    case spv::OpLogicalEqual:
        return known((a() != 0) == (b() != 0));
    case spv::OpLogicalNotEqual:
        return known((a() != 0) != (b() != 0));
    case spv::OpLogicalOr:
        return known(a() != 0 || b() != 0);
    case spv::OpLogicalAnd:
        return known(a() != 0 && b() != 0);
    case spv::OpLogicalNot:
        return known(a() == 0);
    case spv::OpIEqual:
        return known(a() == b());
    case spv::OpINotEqual:
        return known(a() != b());
    case spv::OpUGreaterThan:
        return known(a() > b());
    case spv::OpUGreaterThanEqual:
        return known(a() >= b());
    case spv::OpULessThan:
        return known(a() < b());
    case spv::OpULessThanEqual:
        return known(a() <= b());
    case spv::OpSGreaterThan:
        return known(sa() > sb());
    case spv::OpSGreaterThanEqual:
        return known(sa() >= sb());
    case spv::OpSLessThan:
        return known(sa() < sb());
    case spv::OpSLessThanEqual:
        return known(sa() <= sb());
    case spv::OpShiftRightLogical:
        return known(a() >> (b() & 31));
    case spv::OpShiftRightArithmetic:
        return known(uint32_t(sa() >> (b() & 31)));
    case spv::OpShiftLeftLogical:
        return known(a() << (b() & 31));
    case spv::OpBitwiseOr:
        return known(a() | b());
    case spv::OpBitwiseXor:
        return known(a() ^ b());
    case spv::OpBitwiseAnd:
        return known(a() & b());
    case spv::OpNot:
        return known(~a());
    default:
        return {Resolution::Unknown, 0};
    }
}

void SpirvOptimizer::foldBranch(uint32_t i) {
    const uint32_t w = shader_->instructions[i].wordIndex;
    const uint32_t wordCount = words_[w] >> 16;
    const uint32_t condition = words_[w + 1];
    const bool taken = resolutions_[condition].value != 0;
    const uint32_t kept = words_[w + (taken ? 2 : 3)];
    const uint32_t removed = words_[w + (taken ? 3 : 2)];
    removeBlock(removed);

    // The merge instruction just before the branch goes with it. It is found
    // as the previous instruction: the word three before the branch may be
    // an operand of another instruction that only looks like one.
    const bool mergeBefore = i > 0 && shader_->instructions[i - 1].wordIndex + 3 == w &&
                             (words_[w - 3] & 0xFFFFu) == spv::OpSelectionMerge;
    if (mergeBefore) {
        removeBlock(words_[w - 2]);
        words_[w - 3] = firstWord(2, spv::OpBranch);
        words_[w - 2] = kept;
        erase(w - 1, w + wordCount);
    } else {
        words_[w] = firstWord(2, spv::OpBranch);
        words_[w + 1] = kept;
        erase(w + 2, w + wordCount);
    }

    conditionStack_.push_back(condition);
    removeDeadValues(conditionStack_);
}

void SpirvOptimizer::foldSwitch(uint32_t i) {
    const uint32_t w = shader_->instructions[i].wordIndex;
    const uint32_t wordCount = words_[w] >> 16;
    const uint32_t selector = words_[w + 1];
    const uint32_t value = resolutions_[selector].value;
    const uint32_t defaultLabel = words_[w + 2];

    uint32_t kept = SpirvShader::None;
    for (uint32_t pair = 3; pair + 1 < wordCount; pair += 2) {
        const uint32_t label = words_[w + pair + 1];
        if (words_[w + pair] != value) {
            removeBlock(label);
        } else {
            kept = label;
        }
    }
    if (kept == SpirvShader::None) {
        kept = defaultLabel;
    } else {
        removeBlock(defaultLabel);
    }

    words_[w] = firstWord(3, spv::OpSwitch);
    words_[w + 1] = shader_->switchConstant;
    words_[w + 2] = kept;
    erase(w + 3, w + wordCount);
    userCounts_[definer(shader_->switchConstant)]++;

    conditionStack_.push_back(selector);
    removeDeadValues(conditionStack_);
}

void SpirvOptimizer::removeDeadValues(std::vector<uint32_t>& stack) {
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        const uint32_t d = definer(id);
        if (d == SpirvShader::None || isErased(d)) {
            continue;
        }
        if (--userCounts_[d] != 0) {
            continue;
        }
        const uint32_t* instruction = instructionWords(d);
        const uint32_t wordCount = instruction[0] >> 16;
        spirvForEachIdOperand(instruction, wordCount, [&](uint32_t word) { stack.push_back(instruction[word]); });
        const uint32_t w = shader_->instructions[d].wordIndex;
        erase(w, w + wordCount);
    }
}

void SpirvOptimizer::removeBlock(uint32_t label) {
    operandStack_.clear();
    blockStack_.push_back(label);
    const uint32_t instructionCount = uint32_t(shader_->instructions.size());
    while (!blockStack_.empty()) {
        const uint32_t labelIndex = definer(blockStack_.back());
        blockStack_.pop_back();
        if (labelIndex == SpirvShader::None || inDegrees_[labelIndex] == 0) {
            continue;
        }
        if (--inDegrees_[labelIndex] != 0) {
            continue;
        }
        // Nothing reaches the block any more: erase it up to its terminator.
        for (uint32_t j = labelIndex; j < instructionCount; j++) {
            if (isErased(j)) {
                continue;
            }
            const uint32_t* instruction = instructionWords(j);
            const uint32_t opcode = instruction[0] & 0xFFFFu;
            const uint32_t wordCount = instruction[0] >> 16;
            if (spirvIsBranchOrMerge(opcode)) {
                spirvForEachLabel(instruction, wordCount, [&](uint32_t word) { blockStack_.push_back(instruction[word]); });
            }
            spirvForEachIdOperand(instruction, wordCount, [&](uint32_t word) { operandStack_.push_back(instruction[word]); });
            const uint32_t w = shader_->instructions[j].wordIndex;
            erase(w, w + wordCount);
            if (spirvIsTerminator(opcode)) {
                break;
            }
        }
    }
    removeDeadValues(operandStack_);
}

bool SpirvOptimizer::patchPhi(uint32_t p) {
    uint32_t blockLabel = SpirvShader::None;
    for (uint32_t k = p; k >= 1; k--) {
        const uint32_t* instruction = instructionWords(k);
        if ((instruction[0] & 0xFFFFu) == spv::OpLabel) {
            blockLabel = instruction[1];
            break;
        }
    }
    if (blockLabel == SpirvShader::None) {
        fprintf(stderr, "Unable to find a label before OpPhi.\n");
        return false;
    }

    const uint32_t w = shader_->instructions[p].wordIndex;
    const uint32_t wordCount = words_[w] >> 16;
    uint32_t keptPairs = 0;
    for (uint32_t pair = 3; pair + 1 < wordCount; pair += 2) {
        const uint32_t value = words_[w + pair];
        const uint32_t parent = words_[w + pair + 1];
        if (keepsPhiParent(parent, blockLabel)) {
            words_[w + 3 + keptPairs * 2] = value;
            words_[w + 4 + keptPairs * 2] = parent;
            keptPairs++;
        } else {
            droppedValues_.push_back(value);
        }
    }
    const uint32_t newWordCount = 3 + keptPairs * 2;
    words_[w] = firstWord(newWordCount, spv::OpPhi);
    erase(w + newWordCount, w + wordCount);
    removeDeadValues(droppedValues_);
    return true;
}

// A parent stays while its block still exists and its terminator still
// branches to the phi's block.
bool SpirvOptimizer::keepsPhiParent(uint32_t parentLabel, uint32_t phiLabel) const {
    const uint32_t labelIndex = definer(parentLabel);
    if (labelIndex == SpirvShader::None || isErased(labelIndex)) {
        return false;
    }
    const uint32_t instructionCount = uint32_t(shader_->instructions.size());
    for (uint32_t j = labelIndex + 1; j < instructionCount; j++) {
        if (isErased(j)) {
            continue;
        }
        const uint32_t* instruction = instructionWords(j);
        const uint32_t opcode = instruction[0] & 0xFFFFu;
        if (!spirvIsTerminator(opcode)) {
            continue;
        }
        bool names = false;
        if (opcode == spv::OpBranch || opcode == spv::OpBranchConditional || opcode == spv::OpSwitch) {
            spirvForEachLabel(instruction, instruction[0] >> 16, [&](uint32_t word) { names = names || instruction[word] == phiLabel; });
        }
        return names;
    }
    return false;
}

uint32_t SpirvOptimizer::compact(bool optimize) {
    uint32_t written = spirvHeaderWords;
    for (const SpirvShader::Instruction& entry : shader_->instructions) {
        const uint32_t first = words_[entry.wordIndex];
        const uint32_t wordCount = first >> 16;
        const uint32_t opcode = first & 0xFFFFu;
        if (first == erasedWord || wordCount == 0) {
            continue;
        }
        if (optimize && (opcode == spv::OpSource || opcode == spv::OpName || opcode == spv::OpMemberName)) {
            continue;
        }
        memmove(words_ + written, words_ + entry.wordIndex, size_t(wordCount) * 4);
        written += wordCount;
    }
    return written;
}

bool SpirvOptimizer::isErased(uint32_t instructionIndex) const {
    return words_[shader_->instructions[instructionIndex].wordIndex] == erasedWord;
}

void SpirvOptimizer::erase(uint32_t firstWordIndex, uint32_t endWordIndex) {
    for (uint32_t w = firstWordIndex; w < endWordIndex; w++) {
        words_[w] = erasedWord;
    }
}

uint32_t* SpirvOptimizer::instructionWords(uint32_t instructionIndex) const {
    return words_ + shader_->instructions[instructionIndex].wordIndex;
}

uint32_t SpirvOptimizer::definer(uint32_t id) const {
    return id < shader_->results.size() ? shader_->results[id] : SpirvShader::None;
}

} // namespace Prism

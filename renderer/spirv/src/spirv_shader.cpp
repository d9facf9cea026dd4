#include "spirv/spirv_shader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "spirv_grammar.h"

namespace Prism {

namespace {

constexpr uint32_t spirvMagic = 0x07230203;
constexpr uint32_t maxVersion = 0x10600;

} // namespace

SpirvShader::SpirvShader(const uint32_t* words, size_t sizeInBytes) {
    parse(words, sizeInBytes);
}

bool SpirvShader::parse(const uint32_t* words, size_t sizeInBytes) {
    empty();
    parsed_ = checkHeader(words, sizeInBytes) && index() && process() && sort();
    return parsed_;
}

bool SpirvShader::scan(const uint32_t* words, size_t sizeInBytes) {
    empty();
    return checkHeader(words, sizeInBytes) && index();
}

void SpirvShader::clear() {
    empty();
    words = nullptr;
    wordCount = 0;
}

void SpirvShader::empty() {
    parsed_ = false;
    instructions.clear();
    inDegrees.clear();
    userCounts.clear();
    order.clear();
    results.clear();
    specializations.clear();
    decorations.clear();
    phis.clear();
    userNodes.clear();
    // A switch constant found in an earlier module would name an id of that
    // module, so it goes with the rest.
    switchConstant = None;
}

std::optional<SpirvShader::OperandLayout> SpirvShader::operandLayout(uint32_t opcode) {
    const OperandLayout* layout = spirvOperandLayout(opcode);
    if (layout == nullptr) {
        return std::nullopt;
    }
    return *layout;
}

const SpirvShader::Specialization* SpirvShader::findSpecialization(uint32_t specId) const {
    auto found = std::lower_bound(specializations.begin(), specializations.end(), specId,
                                  [](const Specialization& entry, uint32_t id) { return entry.specId < id; });
    if (found == specializations.end() || found->specId != specId) {
        return nullptr;
    }
    return &*found;
}

bool SpirvShader::checkHeader(const uint32_t* moduleWords, size_t sizeInBytes) {
    words = moduleWords;
    wordCount = sizeInBytes / 4;
    if (sizeInBytes < spirvHeaderWords * 4) {
        fprintf(stderr, "Not enough words in SPIR-V.\n");
        return false;
    }
    if (words[0] != spirvMagic) {
        fprintf(stderr, "Invalid SPIR-V Magic Number on header.\n");
        return false;
    }
    if (words[1] > maxVersion) {
        fprintf(stderr, "SPIR-V Version is too new for the library. Max version for the library is 0x%X.\n", maxVersion);
        return false;
    }
    if (words[3] > MaxIdBound) {
        fprintf(stderr, "SPIR-V Parsing error. Id bound %u is above the limit of %u.\n", words[3], MaxIdBound);
        return false;
    }
    return true;
}

bool SpirvShader::index() {
    const uint32_t bound = words[3];
    // No module holds more instructions or edges than words.
    const size_t reserved = size_t(std::min<uint64_t>(bound, wordCount));
    instructions.reserve(reserved);
    userNodes.reserve(reserved);
    results.assign(bound, None);

    for (uint64_t wordIndex = spirvHeaderWords; wordIndex < wordCount;) {
        const uint32_t opcode = words[wordIndex] & 0xFFFFu;
        const uint32_t instructionWords = words[wordIndex] >> 16;
        if (instructionWords == 0) {
            fprintf(stderr, "SPIR-V Parsing error. Instruction at word %" PRIu64 " has a word count of 0.\n", wordIndex);
            return false;
        }
        if (instructionWords > wordCount - wordIndex) {
            fprintf(stderr, "SPIR-V Parsing error. Instruction at word %" PRIu64 " runs past the end of the module.\n",
                    wordIndex);
            return false;
        }
        if (instructionWords < spirvMinimumWordCount(opcode)) {
            fprintf(stderr, "SPIR-V Parsing error. Instruction at word %" PRIu64 " is too short for %s.\n", wordIndex,
                    spirvOpcodeName(opcode));
            return false;
        }

        const uint32_t instructionIndex = uint32_t(instructions.size());
        const SpirvResultFlags flags = spirvResultFlags(opcode);
        if (flags.hasResult) {
            const uint32_t id = words[wordIndex + (flags.hasResultType ? 2 : 1)];
            if (id >= bound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Result ID: %u.\n", id);
                return false;
            }
            results[id] = instructionIndex;
        }
        if (opcode == spv::OpDecorate || opcode == spv::OpMemberDecorate) {
            decorations.push_back(instructionIndex);
        } else if (opcode == spv::OpPhi) {
            phis.push_back(instructionIndex);
        }
        instructions.push_back({uint32_t(wordIndex), None});
        wordIndex += instructionWords;
    }
    return true;
}

void SpirvShader::addEdge(uint32_t from, uint32_t to) {
    userNodes.push_back({to, instructions[from].userHead});
    instructions[from].userHead = uint32_t(userNodes.size() - 1);
}

bool SpirvShader::process() {
    const uint32_t bound = words[3];
    auto definer = [&](uint32_t id) { return id < bound ? results[id] : None; };
    bool hasSwitch = false;

    for (uint32_t i = 0; i < instructions.size(); i++) {
        const uint32_t* instruction = words + instructions[i].wordIndex;
        const uint32_t opcode = instruction[0] & 0xFFFFu;
        const uint32_t instructionWords = instruction[0] >> 16;
        if (!spirvOpcodeSupported(opcode)) {
            fprintf(stderr, "%s is not supported yet.\n", spirvOpcodeName(opcode));
            return false;
        }

        const SpirvResultFlags flags = spirvResultFlags(opcode);
        if (flags.hasResultType) {
            const uint32_t typeId = instruction[1];
            if (typeId >= bound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Type ID: %u.\n", typeId);
                return false;
            }
            if (results[typeId] == None) {
                fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", typeId);
                return false;
            }
            addEdge(results[typeId], i);
            if (opcode == spv::OpConstant) {
                if (switchConstant == None && opcodeOf(results[typeId]) == spv::OpTypeInt) {
                    switchConstant = instruction[2];
                }
                continue;
            }
        }

        bool operandsValid = true;
        spirvForEachIdOperand(instruction, instructionWords, [&](uint32_t word) {
            if (!operandsValid) {
                return;
            }
            const uint32_t id = instruction[word];
            if (id >= bound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", id);
                operandsValid = false;
            } else if (results[id] == None) {
                fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", id);
                operandsValid = false;
            } else {
                addEdge(results[id], i);
            }
        });
        if (!operandsValid) {
            return false;
        }

        if (spirvIsBranchOrMerge(opcode)) {
            bool labelsValid = true;
            spirvForEachLabel(instruction, instructionWords, [&](uint32_t word) {
                if (!labelsValid) {
                    return;
                }
                const uint32_t label = instruction[word];
                if (definer(label) == None) {
                    fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", label);
                    labelsValid = false;
                    return;
                }
                addEdge(i, results[label]);
            });
            if (!labelsValid) {
                return false;
            }
            hasSwitch = hasSwitch || opcode == spv::OpSwitch;
        }

        if (opcode == spv::OpPhi) {
            for (uint32_t word = 4; word < instructionWords; word += 2) {
                const uint32_t parent = instruction[word];
                if (definer(parent) == None) {
                    fprintf(stderr, "SPIR-V Parsing error. Invalid Parent ID: %u.\n", parent);
                    return false;
                }
                addEdge(results[parent], i);
            }
        }

        if (opcode == spv::OpDecorate && instruction[2] == spv::DecorationSpecId) {
            if (instructionWords < 4) {
                fprintf(stderr, "SPIR-V Parsing error. Instruction at word %u is too short for %s.\n",
                        instructions[i].wordIndex, spirvOpcodeName(opcode));
                return false;
            }
            const uint32_t target = instruction[1];
            if (definer(target) == None) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Operand ID: %u.\n", target);
                return false;
            }
            specializations.push_back({instruction[3], results[target], i});
        }
    }

    if (hasSwitch && switchConstant == None) {
        fprintf(stderr, "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
                        "automatically is not supported yet.\n");
        return false;
    }

    // A SpecId decorated twice names the constant of its last decoration.
    std::stable_sort(specializations.begin(), specializations.end(),
                     [](const Specialization& a, const Specialization& b) { return a.specId < b.specId; });
    auto kept = specializations.begin();
    for (auto entry = specializations.begin(); entry != specializations.end(); ++entry) {
        auto next = entry + 1;
        if (next == specializations.end() || next->specId != entry->specId) {
            *kept++ = *entry;
        }
    }
    specializations.erase(kept, specializations.end());
    return true;
}

bool SpirvShader::sort() {
    const uint32_t count = uint32_t(instructions.size());
    inDegrees.assign(count, 0);
    userCounts.assign(count, 0);
    for (uint32_t i = 0; i < count; i++) {
        for (uint32_t node = instructions[i].userHead; node != None; node = userNodes[node].nextNode) {
            inDegrees[userNodes[node].instructionIndex]++;
            userCounts[i]++;
        }
    }

    std::vector<uint32_t> remaining = inDegrees;
    std::vector<uint32_t> stack;
    std::vector<uint32_t> firstOrder;
    firstOrder.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        if (remaining[i] == 0) {
            stack.push_back(i);
        }
    }
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        firstOrder.push_back(i);
        for (uint32_t node = instructions[i].userHead; node != None; node = userNodes[node].nextNode) {
            const uint32_t user = userNodes[node].instructionIndex;
            if (--remaining[user] == 0) {
                stack.push_back(user);
            }
        }
    }
    if (firstOrder.size() < count) {
        fprintf(stderr, "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly "
                        "from loop operations).\n");
        return false;
    }

    // The level of an instruction is the length of the longest dependency
    // chain ending at it; instructions of one level keep module order.
    std::vector<uint32_t> levels(count, 0);
    uint32_t maxLevel = 0;
    for (uint32_t i : firstOrder) {
        for (uint32_t node = instructions[i].userHead; node != None; node = userNodes[node].nextNode) {
            uint32_t& level = levels[userNodes[node].instructionIndex];
            level = std::max(level, levels[i] + 1);
            maxLevel = std::max(maxLevel, level);
        }
    }
    std::vector<uint32_t> levelStart(size_t(maxLevel) + 2, 0);
    for (uint32_t level : levels) {
        levelStart[level + 1]++;
    }
    for (size_t level = 1; level < levelStart.size(); level++) {
        levelStart[level] += levelStart[level - 1];
    }
    order.resize(count);
    for (uint32_t i = 0; i < count; i++) {
        order[levelStart[levels[i]]++] = i;
    }
    return true;
}

} // namespace Prism

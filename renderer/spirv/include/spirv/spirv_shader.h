// A SPIR-V module parsed once into a form that is cheap to walk many times:
// the instructions in order, the instruction defining each result id, the
// dependencies between instructions as a graph, the specialisation constants
// by SpecId and an order in which every instruction follows everything it
// depends on. Specialisation reads it from several threads at once and never
// changes it.
//
// An edge A -> B says that B depends on A: B uses A's result or type, A is a
// branch or merge naming the label B, or A is the label of a parent block of
// the OpPhi B. Edges are kept in A's user list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Prism {

class SpirvShader {
public:
    static constexpr uint32_t None = 0xFFFFFFFFu;
    // Operand counts that run to the end of the instruction.
    static constexpr uint32_t All = 0xFFFFFFFFu;
    // The universal limit on a module's id bound; every table indexed by id
    // is sized by the bound, so a larger one is refused rather than allocated.
    static constexpr uint32_t MaxIdBound = 0x3FFFFF;

    struct Instruction {
        uint32_t wordIndex;
        uint32_t userHead;
    };

    struct UserNode {
        uint32_t instructionIndex;
        uint32_t nextNode;
    };

    struct Specialization {
        uint32_t specId;
        uint32_t constantIndex;
        uint32_t decorationIndex;
    };

    // Where an opcode's id operands are: visited from word `first` in steps of
    // `step` until `count` visits or the end of the instruction. The visit
    // numbered `skip` is a literal (one word, or a nul-terminated string).
    struct OperandLayout {
        uint32_t first;
        uint32_t count;
        uint32_t step = 1;
        uint32_t skip = None;
        bool skipString = false;
    };

    SpirvShader() = default;
    SpirvShader(const uint32_t* words, size_t sizeInBytes);

    // Header checks, indexing, the graph and the order; false after printing
    // why on standard error. A failure leaves the members as far as they got.
    bool parse(const uint32_t* words, size_t sizeInBytes);
    // Header checks and indexing only.
    bool scan(const uint32_t* words, size_t sizeInBytes);
    void clear();

    static std::optional<OperandLayout> operandLayout(uint32_t opcode);

    // The constant and decoration of a SpecId, or null when no instruction is
    // decorated with it.
    const Specialization* findSpecialization(uint32_t specId) const;

    // Whether the last parse succeeded: only a whole graph can be specialised.
    bool isParsed() const { return parsed_; }

    uint32_t opcodeOf(uint32_t instructionIndex) const { return words[instructions[instructionIndex].wordIndex] & 0xFFFFu; }
    uint32_t idBound() const { return wordCount >= 5 ? words[3] : 0; }

    // The module stays the caller's and must outlive this object.
    const uint32_t* words = nullptr;
    uint64_t wordCount = 0;
    std::vector<Instruction> instructions;
    std::vector<uint32_t> inDegrees;
    std::vector<uint32_t> userCounts;
    std::vector<uint32_t> order;
    // Indexed by result id: the defining instruction, or None.
    std::vector<uint32_t> results;
    // Sorted by SpecId; SpecIds are arbitrary 32-bit values, so they are not
    // used as indices.
    std::vector<Specialization> specializations;
    std::vector<uint32_t> decorations;
    std::vector<uint32_t> phis;
    std::vector<UserNode> userNodes;
    // The result id of the first integer OpConstant: a folded switch selects
    // on it, since its selector must stay an integer id.
    uint32_t switchConstant = None;

private:
    bool parsed_ = false;

    void empty();
    bool checkHeader(const uint32_t* words, size_t sizeInBytes);
    bool index();
    bool process();
    bool sort();
    void addEdge(uint32_t from, uint32_t to);
};

} // namespace Prism

// The reference interpreter's own footing for whole programs: words decode
// back to the instructions they were encoded from, and a program held in
// memory runs with calls, returns and link registers as the hardware has
// them. The live benchmark leans on both when it runs a compiled program.
#include <gtest/gtest.h>

#include <random>

#include "mips_reference.h"

namespace zbc::test {
namespace {

TEST(MipsDecode, EveryOperationDecodesToTheWordItWasEncodedFrom) {
    std::mt19937 random(7);
    for (int op = 0; op < static_cast<int>(MipsOp::nop); op++) {
        for (int n = 0; n < 200; n++) {
            MipsInstr instr;
            instr.op = static_cast<MipsOp>(op);
            instr.rs = static_cast<int>(random() % 32);
            instr.rt = static_cast<int>(random() % 32);
            instr.rd = static_cast<int>(random() % 32);
            instr.sa = static_cast<int>(random() % 32);
            instr.imm = static_cast<uint16_t>(random());
            instr.cond = static_cast<int>(random() % 16);
            instr.target = static_cast<int>(random() % 0x4000000);
            const int index = static_cast<int>(random() % 1000);
            if (is_branch(instr.op)) {
                instr.target = index + 1 + static_cast<int16_t>(random());
            }
            const uint32_t word = encode(instr, index);
            const std::optional<MipsInstr> decoded = decode(word, index);
            ASSERT_TRUE(decoded.has_value()) << describe(instr);
            EXPECT_EQ(decoded->op, instr.op) << describe(instr);
            EXPECT_EQ(encode(*decoded, index), word) << describe(instr);
            if (is_branch(instr.op) || instr.op == MipsOp::j || instr.op == MipsOp::jal) {
                EXPECT_EQ(decoded->target, instr.target) << describe(instr);
            }
        }
    }
}

TEST(MipsDecode, WordsOfNoOperationAreRefused) {
    // syscall, break, sync, a coprocessor-0 move and an unused opcode.
    for (uint32_t word : {0x0000000Cu, 0x0000000Du, 0x0000000Fu, 0x40806000u, 0xEC000000u}) {
        EXPECT_FALSE(decode(word, 0).has_value()) << std::hex << word;
    }
}

constexpr uint32_t program_vram = 0x80001000;

// Encodes a program into a window at program_vram with room for a stack.
MipsState program_state(const std::vector<MipsInstr>& code) {
    MipsState state;
    state.memory_vram = program_vram;
    for (size_t n = 0; n < code.size(); n++) {
        const uint32_t word = encode(code[n], static_cast<int>(n));
        for (int b = 3; b >= 0; b--) {
            state.memory.push_back(static_cast<uint8_t>(word >> (8 * b)));
        }
    }
    state.memory.resize(state.memory.size() + 256, 0);
    return state;
}

uint64_t sign_extended_register(uint32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))); }

uint64_t program_return_address_register() { return sign_extended_register(program_return_address); }

int jump_field(int index) { return static_cast<int>(((program_vram + 4 * static_cast<uint32_t>(index)) >> 2) & 0x3FFFFFF); }

TEST(MipsProgram, CallsRunTheirDelaySlotFirstAndLinkPastIt) {
    using R = MipsOp;
    const std::vector<MipsInstr> code = {
        {R::or_, 31, 0, 16},                         // 0: s0 = ra
        {R::jal, 0, 0, 0, 0, 0, 0, jump_field(6)},   // 1: call double_it
        {R::addiu, 4, 4, 0, 0, 1},                   // 2: a0 += 1, before the call
        {R::or_, 31, 0, 3},                          // 3: v1 = the link
        {R::jr, 16},                                 // 4: return
        {R::addu, 2, 4, 2},                          // 5: v0 += a0, before the return
        {R::sll, 0, 4, 2, 1},                        // 6: double_it: v0 = a0 << 1
        {R::jr, 31},                                 // 7
        {},                                          // 8
    };
    MipsState state = program_state(code);
    state.gpr[4] = 5;
    EXPECT_EQ(interpret_program(state, program_vram), 9u);
    EXPECT_EQ(state.gpr[2], 18u);
    EXPECT_EQ(state.gpr[3], sign_extended_register(program_vram + 12));
    EXPECT_EQ(state.gpr[31], sign_extended_register(program_vram + 12));
}

struct JumpCase {
    const char* name;
    std::vector<MipsInstr> code;
    uint64_t v0;
    uint64_t ra;   // after the run
    uint64_t count;
};

// Each program starts with s0 = ra and returns through s0; v0 counts the
// paths taken.
std::vector<JumpCase> jump_cases() {
    using R = MipsOp;
    const MipsInstr save_ra{R::or_, 31, 0, 16};
    const MipsInstr return_s0{R::jr, 16};
    const MipsInstr nop{};
    const auto add_v0 = [](uint16_t value) { return MipsInstr{R::addiu, 2, 2, 0, 0, value}; };
    return {
        {"jalr links the register it names",
         {save_ra, {R::lui, 0, 9, 0, 0, static_cast<uint16_t>(program_vram >> 16)},
          {R::ori, 9, 9, 0, 0, static_cast<uint16_t>((program_vram & 0xFFFF) + 7 * 4)}, {R::jalr, 9, 0, 5}, add_v0(1),
          return_s0, nop, /* 7: */ {R::jr, 5}, add_v0(10)},
         11, program_return_address_register(), 9},
        {"j goes without linking",
         {save_ra, {R::j, 0, 0, 0, 0, 0, 0, jump_field(4)}, add_v0(1), add_v0(100), return_s0, add_v0(10)},
         11, program_return_address_register(), 5},
        {"bgezal taken runs its delay slot and links",
         {save_ra, {R::bgezal, 0, 0, 0, 0, 0, 0, 4}, add_v0(1), add_v0(100), return_s0, add_v0(10)},
         11, sign_extended_register(program_vram + 12), 5},
        {"bltzal not taken runs its delay slot and links",
         {save_ra, {R::bltzal, 0, 0, 0, 0, 0, 0, 4}, add_v0(1), return_s0, add_v0(10), nop},
         11, sign_extended_register(program_vram + 12), 5},
        {"a likely branch not taken skips its slot",
         {save_ra, {R::bnel, 0, 0, 0, 0, 0, 0, 5}, add_v0(1), return_s0, add_v0(10), return_s0, nop},
         10, program_return_address_register(), 4},
    };
}

TEST(MipsProgram, JumpsAndLinkingBranchesFollowTheHardware) {
    for (const JumpCase& c : jump_cases()) {
        MipsState state = program_state(c.code);
        EXPECT_EQ(interpret_program(state, program_vram), c.count) << c.name;
        EXPECT_EQ(state.gpr[2], c.v0) << c.name;
        EXPECT_EQ(state.gpr[31], c.ra) << c.name;
    }
}

TEST(MipsProgram, CodeOutsideTheWindowThrows) {
    const std::vector<MipsInstr> code = {{MipsOp::j, 0, 0, 0, 0, 0, 0, jump_field(-16)}, {}};
    MipsState state = program_state(code);
    EXPECT_THROW(interpret_program(state, program_vram), std::out_of_range);
}

} // namespace
} // namespace zbc::test

// The script machine: its set-up, the fetch with the operand counts of every
// opcode, the frame an instruction starts to run in and the pad words.
#include <gtest/gtest.h>

#include "demo_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace demo_layout;

class ScriptMachine : public DemoTest {};

TEST_F(ScriptMachine, InitSetsTheButtonsAndTheMirrorAndEmptiesTheField) {
    for (int8_t n : {4, 2}) {
        mem.set_u8(player1 + ctrl_state, 0);
        mem.set_u8(player1 + demo_script, (uint8_t)n);
        mem.set_u8(player1 + demo_op, 0x33);
        mem.set_u32(player1 + demo_pc, 77);
        mem.set_u8(player1 + demo_keep_pad, 1);
        mem.set_u8(player1 + show_next, 1);
        mem.set_u8(player1 + piece_visible, 1);
        mem.set_u8(cell(field1, 17, 3), 5);
        step(player1);
        EXPECT_EQ(mem.u8(demo_mirror), n == 4 ? 1 : 0);
        EXPECT_EQ(mem.u8(player1 + ctrl_state), 1);
        EXPECT_EQ(op(player1), 0);
        EXPECT_EQ(pc(player1), 0);
        EXPECT_EQ(mem.u8(player1 + demo_keep_pad), 0);
        EXPECT_EQ(mem.u8(player1 + show_next), 0);
        EXPECT_EQ(mem.u8(player1 + piece_visible), 0);
        EXPECT_EQ(mem.u16(player1 + hard_drop_mask), 0x0800);
        EXPECT_EQ(mem.u16(player1 + rotate_cw_mask), 0x8000);
        EXPECT_EQ(mem.u16(player1 + rotate_ccw_mask), 0x4000);
        EXPECT_EQ(mem.u8(cell(field1, 17, 3)), 0);
    }
}

struct FetchCase {
    uint8_t opcode;
    int32_t operands;
    uint8_t p0, p1, p2, p3;
};

TEST_F(ScriptMachine, FetchReadsTheOperandBytesEachOpcodeCarries) {
    const uint8_t k = 0xEE; // left from an earlier instruction
    const FetchCase cases[] = {
        {0, 0, k, k, k, k},          {5, 0, k, k, k, k},          {7, 0, k, k, k, k},
        {29, 0, k, k, k, k},         {69, 0, k, k, k, k},         {70, 0, k, k, k, k},
        {255, 0, k, k, k, k},        {2, 1, 0x11, k, k, k},       {67, 1, 0x11, k, k, k},
        {45, 1, 0x11, k, k, k},      {30, 2, 0x11, 0x22, k, k},   {53, 2, 0x11, 0x22, k, k},
        {1, 3, 0x11, 0x22, 0x33, 0x33}, {49, 3, 0x11, 0x22, 0x33, 0x33}, {40, 4, 0x11, 0x22, 0x33, 0x44},
        {68, 4, 0x11, 0x22, 0x33, 0x44},
    };
    for (const FetchCase& c : cases) {
        script(1, 3, {0x99, c.opcode, 0x11, 0x22, 0x33, 0x44});
        mem.set_u8(player2 + demo_script, 3);
        mem.set_u32(player2 + demo_pc, 1);
        for (uint32_t n = 0; n < 4; n++) {
            mem.set_u8(player2 + demo_arg + n, k);
        }
        call(demo_script_fetch, {player2});
        EXPECT_EQ(op(player2), c.opcode);
        EXPECT_EQ(pc(player2), 2 + c.operands) << (int)c.opcode;
        EXPECT_EQ(arg(player2, 0), c.p0) << (int)c.opcode;
        EXPECT_EQ(arg(player2, 1), c.p1) << (int)c.opcode;
        EXPECT_EQ(arg(player2, 2), c.p2) << (int)c.opcode;
        EXPECT_EQ(arg(player2, 3), c.p3) << (int)c.opcode;
    }
}

TEST_F(ScriptMachine, EachSideReadsItsOwnScriptTable) {
    script(0, 2, {FORCE_NEXT, 0x41});
    script(1, 2, {FORCE_NEXT, 0x42});
    for (uint32_t p : {player1, player2}) {
        running(p, 2);
        step(p);
        step(p);
    }
    EXPECT_EQ(mem.u8(player1 + forced_next), 0x41);
    EXPECT_EQ(mem.u8(player2 + forced_next), 0x42);
}

TEST_F(ScriptMachine, AnInstructionRunsFromTheFrameAfterItsFetch) {
    FakeFunction& handler = install_fake(0x80370000);
    assign(NOP, 0x80370000);
    script(0, 0, {NOP});
    running(player1, 0);
    mem.set_u32(player1 + ai_buttons, 5);
    step(player1);
    EXPECT_EQ(op(player1), NOP);
    EXPECT_EQ(handler.call_count(), 0u);
    EXPECT_EQ(mem.s32(player1 + ai_buttons), -1);
    step(player1);
    ASSERT_EQ(handler.call_count(), 1u);
    EXPECT_EQ(handler.calls()[0].a0, player1);
    // The handler did not finish: it runs again.
    step(player1);
    EXPECT_EQ(handler.call_count(), 2u);
    EXPECT_EQ(mem.s32(player1 + ai_buttons), -1);
}

TEST_F(ScriptMachine, ThePadWordsAreClearedEveryFrameUnlessKept) {
    script(0, 0, {IDLE});
    running(player1, 0);
    set_pads(pads1, 0x1234, 0x5678);
    step(player1);
    EXPECT_EQ(pressed_pad(pads1), 0);
    EXPECT_EQ(held_pad(pads1), 0);
    mem.set_u8(player1 + demo_keep_pad, 1);
    set_pads(pads1, 0x1234, 0x5678);
    step(player1);
    EXPECT_EQ(pressed_pad(pads1), 0x1234);
    EXPECT_EQ(held_pad(pads1), 0x5678);
}

TEST_F(ScriptMachine, AControllerStateWithoutARoutineStopsTheProgramByName) {
    mem.set_u8(player1 + ctrl_state, 2);
    mem.set_u32(controller_states + 8, 0x80371234);
    EXPECT_DEATH(step(player1), "80371234");
}

TEST_F(ScriptMachine, AScriptOutsideGuestMemoryStopsTheProgramByName) {
    mem.set_u32(scripts_left + 4, 0);
    running(player1, 1);
    EXPECT_DEATH(step(player1), "demo_script_fetch");
    mem.set_u32(scripts_left + 4, 0x9FFFFFF0);
    mem.set_u32(player1 + demo_pc, 0x10);
    EXPECT_DEATH(step(player1), "demo_script_fetch");
}

} // namespace
} // namespace zbc::test

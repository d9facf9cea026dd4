// The byte-code machine that plays a computer-controlled player from a demo
// script: one instruction is fetched per frame it is idle, and its handler
// runs from the next frame on until it stores the next opcode.
#include "demo/demo_state.h"
#include "match/match_state.h"

using namespace zbc::game;
using namespace zbc::game::demo;

namespace {

// Operand bytes per opcode 1..69; every other opcode value carries none.
constexpr uint8_t operand_count(uint8_t opcode) {
    switch (opcode) {
    case 2: case 3: case 4: case 6: case 45: case 47: case 50: case 51: case 59: case 60: case 66: case 67:
        return 1;
    case 30: case 53:
        return 2;
    case 1: case 49:
        return 3;
    case 40: case 68:
        return 4;
    default:
        return 0;
    }
}

// The script's address comes from game data and its position from the
// script itself: a byte outside guest memory stops the program by name.
uint8_t next_script_byte(uint8_t* rdram, uint32_t p, uint32_t base, uint32_t slot) {
    int32_t pc = MEM_W(p, DEMO(demo_pc));
    MEM_W(p, DEMO(demo_pc)) = add32(pc, 1);
    uint32_t at = base + (uint32_t)pc;
    if (!recomp::guest_range_usable(at, 1)) [[unlikely]] {
        match::stray_pointer(at, slot, "demo_script_fetch", __FILE__, __LINE__);
    }
    return MEM_BU(at, 0);
}

} // namespace

RECOMP_FUNC void demo_script_control(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    int32_t state = MEM_B(p, DEMO(ctrl_state));
    LOOKUP_FUNC(MEM_W(controller_states + (uint32_t)(4 * state), 0))(rdram, ctx);
}

RECOMP_FUNC void demo_script_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    MEM_BU(demo_mirror, 0) = MEM_B(p, DEMO(demo_script)) == 4 ? 1 : 0;
    MEM_BU(p, PLAYER(show_next)) = 0;
    MEM_BU(p, PLAYER(piece_visible)) = 0;
    call_routine(field_reset, rdram, ctx, p);
    MEM_BU(p, DEMO(ctrl_state)) = 1;
    MEM_HU(p, PLAYER(hard_drop_mask)) = 0x0800;
    MEM_HU(p, PLAYER(rotate_cw_mask)) = 0x8000;
    MEM_BU(p, DEMO(demo_op)) = 0;
    MEM_W(p, DEMO(demo_pc)) = 0;
    MEM_BU(p, DEMO(demo_keep_pad)) = 0;
    MEM_HU(p, PLAYER(rotate_ccw_mask)) = 0x4000;
}

RECOMP_FUNC void demo_script_run(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    if (MEM_BU(p, DEMO(demo_keep_pad)) == 0) {
        MEM_HU(MEM_WU(p, PLAYER(pad_held)), 0) = 0;
        MEM_HU(MEM_WU(p, PLAYER(pad_pressed)), 0) = 0;
    }
    int32_t op = MEM_B(p, DEMO(demo_op));
    LOOKUP_FUNC(MEM_W(opcode_handlers + (uint32_t)(4 * op), 0))(rdram, ctx);
    MEM_W(p, PLAYER(ai_buttons)) = -1;
}

RECOMP_FUNC void demo_script_fetch(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t table = gameplay::side_of(rdram, p) != 0 ? scripts_right : scripts_left;
    uint32_t slot = table + (uint32_t)(4 * MEM_B(p, DEMO(demo_script)));
    uint32_t base = MEM_WU(slot, 0);
    uint8_t opcode = next_script_byte(rdram, p, base, slot);
    MEM_BU(p, DEMO(demo_op)) = opcode;
    switch (operand_count(opcode)) {
    case 1:
        MEM_BU(p, demo_p(0)) = next_script_byte(rdram, p, base, slot);
        break;
    case 2:
        MEM_BU(p, demo_p(0)) = next_script_byte(rdram, p, base, slot);
        MEM_BU(p, demo_p(1)) = next_script_byte(rdram, p, base, slot);
        break;
    case 3: {
        MEM_BU(p, demo_p(0)) = next_script_byte(rdram, p, base, slot);
        MEM_BU(p, demo_p(1)) = next_script_byte(rdram, p, base, slot);
        uint8_t third = next_script_byte(rdram, p, base, slot);
        MEM_BU(p, demo_p(3)) = third;
        MEM_BU(p, demo_p(2)) = third;
        break;
    }
    case 4:
        for (int32_t n = 0; n < 4; n++) {
            MEM_BU(p, demo_p(n)) = next_script_byte(rdram, p, base, slot);
        }
        break;
    default:
        break;
    }
}

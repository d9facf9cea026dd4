// The three spawners of effect objects: the typed text and the zoom badge
// that the results tally places one script entry at a time, and the pair of
// wobbling badges of a match's end.
#include "match/fx_objects.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

uint32_t allocate(uint8_t* rdram, recomp_context* ctx) {
    return call_for_result(fx_obj_alloc, rdram, ctx);
}

void start(uint8_t* rdram, uint32_t record, uint8_t kind) {
    MEM_BU(record, fx::active) = 1;
    MEM_BU(record, fx::kind) = kind;
    MEM_BU(record, fx::state) = 0;
    MEM_BU(record, fx::substate) = 0;
}

} // namespace

// a0 text, a1 x, a2 y, a3 palette, sp+16 reveal-all flag. A full pool shows
// nothing and leaves the chain flag set, so the tally's next entry follows.
RECOMP_FUNC void fx_spawn_kind2(uint8_t* rdram, recomp_context* ctx) {
    uint32_t text = arg0(ctx);
    int32_t x = (int32_t)arg1(ctx), y = (int32_t)arg2(ctx);
    int8_t palette = (int8_t)arg3(ctx);
    GuestFrame frame(ctx, 0x20);
    int8_t reveal_all = (int8_t)MEM_W(frame.caller_slot(16), 0);
    uint32_t record = allocate(rdram, ctx);
    if (record == 0) {
        return;
    }
    start(rdram, record, fx_kind_text);
    MEM_W(record, fx::w18) = (int32_t)text;
    set_fx_float(rdram, record, fx::x, (float)x);
    set_fx_float(rdram, record, fx::y, (float)y);
    MEM_W(record, fx::w28) = palette;
    MEM_W(record, fx::w30) = reveal_all;
    MEM_BU(fx_chain_ready, 0) = 0;
}

// a0 x, a1 y, a2 sprite template.
RECOMP_FUNC void fx_spawn_kind6(uint8_t* rdram, recomp_context* ctx) {
    int32_t x = (int32_t)arg0(ctx), y = (int32_t)arg1(ctx);
    uint8_t image = (uint8_t)arg2(ctx);
    GuestFrame frame(ctx, 0x20);
    uint32_t record = allocate(rdram, ctx);
    if (record == 0) {
        return;
    }
    start(rdram, record, fx_kind_zoom);
    MEM_BU(record, fx::image) = image;
    set_fx_float(rdram, record, fx::x, (float)x);
    set_fx_float(rdram, record, fx::y, (float)y);
    MEM_BU(fx_chain_ready, 0) = 0;
}

// a0 player record: one badge on the player's side (variant 1) and one on
// the opponent's (variant 0). The second is tried even when the first found
// no record; a freed record has state and substate 0 already.
RECOMP_FUNC void fx_spawn_pair(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    GuestFrame frame(ctx, 0x20);
    uint32_t first = allocate(rdram, ctx);
    if (first != 0) {
        MEM_BU(first, fx::active) = 1;
        MEM_BU(first, fx::kind) = fx_kind_wobble;
        MEM_BU(first, fx::variant) = 1;
        MEM_W(first, fx::w18) = MEM_BU(record, player::side) & 1;
    }
    uint32_t second = allocate(rdram, ctx);
    if (second != 0) {
        uint32_t opponent = MATCH_PLAYER_AT(record + player::opponent, "fx_spawn_pair");
        MEM_BU(second, fx::active) = 1;
        MEM_BU(second, fx::kind) = fx_kind_wobble;
        MEM_BU(second, fx::variant) = 0;
        MEM_W(second, fx::w18) = MEM_BU(opponent, player::side) & 1;
    }
}

// The match screen's two fixed object pools: 24 match objects (items that
// live on the match screen) and 96 effect objects (short-lived effects).
// Allocation scans from record 0 and marks nothing; the effects run and draw
// through handler tables of the game data indexed by their kind.
#include "graphics/game_objects.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

constexpr uint32_t match_objects = 0x801D7BD0;
constexpr uint32_t match_object_count = 24;
constexpr uint32_t fx_objects = 0x801D55A0;
constexpr uint32_t fx_object_count = 96;

constexpr uint32_t fx_update_table = 0x80081398;
constexpr uint32_t fx_draw_table = 0x800813B4;
constexpr uint32_t play_freeze = 0x801D7B7D;
// The one kind of effect that keeps running while play stands still.
constexpr int32_t fx_kind_unfrozen = 3;

uint32_t fx_object(uint32_t i) {
    return fx_objects + sizeof(FxObject) * i;
}

// The kind byte is signed and used without a range test.
uint32_t fx_handler_word(uint8_t* rdram, uint32_t table, uint32_t record) {
    return table + 4 * (uint32_t)(int32_t)MEM_B(record, FXOBJ(kind));
}

uint32_t first_free(uint8_t* rdram, uint32_t pool, uint32_t record_size, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        uint32_t record = pool + record_size * i;
        if (MEM_BU(record, 0) == 0) {
            return record;
        }
    }
    return 0;
}

void draw_layer(uint8_t* rdram, recomp_context* ctx, uint8_t layer) {
    for (uint32_t i = 0; i < fx_object_count; i++) {
        uint32_t record = fx_object(i);
        if (MEM_BU(record, FXOBJ(active)) != 0 && MEM_BU(record, FXOBJ(layer)) == layer) {
            call_table_routine(rdram, ctx, fx_handler_word(rdram, fx_draw_table, record), record);
        }
    }
}

} // namespace

RECOMP_FUNC void match_obj_alloc(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, first_free(rdram, match_objects, sizeof(MatchObject), match_object_count));
}

// a0 record.
RECOMP_FUNC void match_obj_free(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    MEM_BU(record, 3) = 0;
    MEM_BU(record, 2) = 0;
    MEM_BU(record, 1) = 0;
    MEM_BU(record, MATCHOBJ(active)) = 0;
}

RECOMP_FUNC void fx_obj_alloc(uint8_t* rdram, recomp_context* ctx) {
    set_result(ctx, first_free(rdram, fx_objects, sizeof(FxObject), fx_object_count));
}

// a0 record. The kind and layer stay until the next spawner overwrites them.
RECOMP_FUNC void fx_obj_free(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    MEM_BU(record, FXOBJ(step)) = 0;
    MEM_BU(record, FXOBJ(state)) = 0;
    MEM_BU(record, FXOBJ(active)) = 0;
}

// Each record's active byte is read when the scan reaches it: an effect
// spawned by a handler into a higher slot runs in the same frame.
RECOMP_FUNC void fx_objs_update(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t i = 0; i < fx_object_count; i++) {
        uint32_t record = fx_object(i);
        if (MEM_BU(record, FXOBJ(active)) == 0) {
            continue;
        }
        if (MEM_BU(play_freeze, 0) != 0 && MEM_B(record, FXOBJ(kind)) != fx_kind_unfrozen) {
            continue;
        }
        call_table_routine(rdram, ctx, fx_handler_word(rdram, fx_update_table, record), record);
    }
}

// Layer 1 over layer 0; any other layer is never drawn.
RECOMP_FUNC void fx_objs_draw(uint8_t* rdram, recomp_context* ctx) {
    draw_layer(rdram, ctx, 0);
    draw_layer(rdram, ctx, 1);
}

// The handler-table entries of kinds with nothing to do.
ZBC_EMPTY_ROUTINE(func_800114F0)
ZBC_EMPTY_ROUTINE(func_800116C4)

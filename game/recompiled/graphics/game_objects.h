// The records of the game's drawable objects at their guest addresses: the
// background object that begins every large picture, the actor that embeds
// one, the four S2DEX records of an object sprite, and the match screen's
// two object pools.
//
// The records live in guest memory (bytes at address ^ 3, halves at ^ 2), so
// these structs are never overlaid on it: they fix the offsets, and the code
// reaches each field with the memory macros at `offsetof`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/translated.h"

namespace zbc::game::graphics {

// An S2DEX background record (bytes 0x00-0x27) followed by the game's draw
// fields; the bytes between them belong to the record that embeds it.
struct BgObject {
    uint16_t imageX;
    uint16_t imageW;
    int16_t frameX;
    uint16_t frameW;
    uint16_t imageY;
    uint16_t imageH;
    int16_t frameY;
    uint16_t frameH;
    uint32_t imagePtr;
    uint16_t imageLoad;
    uint8_t imageFmt;
    uint8_t imageSiz;
    uint16_t imagePal;
    uint16_t imageFlip;
    // Copy-mode backgrounds keep their texture-memory fields here instead.
    uint16_t scaleW;
    uint16_t scaleH;
    int32_t imageYorig;
    uint8_t copy_fields_24[4];
    uint8_t embedder_28[2];
    uint8_t draw_kind;
    uint8_t embedder_2b[3];
    uint8_t visible;
    uint8_t alpha;
    uint32_t tlut;
};
static_assert(sizeof(BgObject) == 52);
static_assert(offsetof(BgObject, draw_kind) == 0x2A && offsetof(BgObject, visible) == 0x2E);
constexpr uint32_t bg_record_size = 40;

// A drawable thing with behaviour: its background object, then the fields
// its kind's handler keeps.
struct Actor {
    uint8_t bg_record[40];
    uint8_t active;
    uint8_t kind;
    uint8_t draw_kind;
    uint8_t state;
    uint8_t substate;
    uint8_t layer;
    uint8_t visible;
    uint8_t alpha;
    uint32_t tlut;
    float scale_x;
    float scale_y;
    float pos_x;
    float pos_y;
    int32_t param0;
    int32_t param1;
    int32_t param2;
    int32_t param3;
    int32_t param4;
    int32_t timer;
    int32_t period;
    int32_t anim_gate;
    uint32_t script;
    uint8_t hold;
    uint8_t entry_arg;
    uint8_t buffer;
    uint8_t unknown_6b;
    uint16_t frame;
    uint16_t frame_loaded;
};
static_assert(sizeof(Actor) == 112);
static_assert(offsetof(Actor, draw_kind) == offsetof(BgObject, draw_kind));
static_assert(offsetof(Actor, visible) == offsetof(BgObject, visible));
static_assert(offsetof(Actor, tlut) == offsetof(BgObject, tlut));

// The four S2DEX records of one object sprite, 24 bytes each.
struct ObjSpriteSet {
    uint8_t sprite[24];
    uint8_t mtx[24];
    uint8_t image[24];
    uint8_t tlut[24];
};
static_assert(sizeof(ObjSpriteSet) == 96);
constexpr uint32_t obj_record_size = 24;

// The S2DEX object matrix: A-D in s15.16, then the position and base scales.
struct ObjMtx {
    int32_t A, B, C, D;
    int16_t X, Y;
    uint16_t BaseScaleX, BaseScaleY;
};
static_assert(sizeof(ObjMtx) == obj_record_size);

struct MatchObject {
    uint8_t active;
    uint8_t state[3];
    uint8_t unknown_04;
    uint8_t kind;
    uint8_t unknown_06[5];
    uint8_t angle;
    uint8_t unknown_0c[56];
    int32_t frame_counter;
    uint8_t unknown_48[20];
    float height;
    uint8_t unknown_60[8];
};
static_assert(sizeof(MatchObject) == 104);

struct FxObject {
    uint8_t active;
    int8_t kind;
    uint8_t state;
    uint8_t step;
    uint8_t unknown_04[4];
    uint8_t layer;
    uint8_t unknown_09[3];
    float x;
    float y;
    uint8_t unknown_14[4];
    int32_t owner;
    uint8_t unknown_1c[28];
};
static_assert(sizeof(FxObject) == 56);

#define BG(field) offsetof(zbc::game::graphics::BgObject, field)
#define ACTOR(field) offsetof(zbc::game::graphics::Actor, field)
#define OBJMTX(field) offsetof(zbc::game::graphics::ObjMtx, field)
#define MATCHOBJ(field) offsetof(zbc::game::graphics::MatchObject, field)
#define FXOBJ(field) offsetof(zbc::game::graphics::FxObject, field)

// The two actor lists, one per side: records 0..6 are the stage characters,
// 7..34 are handed out by actor_alloc.
constexpr uint32_t actor_list_p1 = 0x801D6AA0;
constexpr uint32_t actor_list_p2 = 0x801D3520;
constexpr uint32_t actors_per_list = 35;
constexpr uint32_t stage_character_slots = 7;

constexpr uint32_t pause_flag = 0x801D7B8F;

// Copies guest bytes one at a time, so either end may have any alignment.
inline void copy_guest_bytes(uint8_t* rdram, uint32_t destination, uint32_t source, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        MEM_BU(destination, i) = MEM_BU(source, i);
    }
}

// Calls the game routine whose guest address stands in a game table, with
// a0 = argument: an address without a registered routine ends the process
// through the runtime's lookup.
inline void call_table_routine(uint8_t* rdram, recomp_context* ctx, uint32_t table_word, uint32_t argument) {
    ctx->r4 = reg32(argument);
    LOOKUP_FUNC(MEM_W(table_word, 0))(rdram, ctx);
}

} // namespace zbc::game::graphics

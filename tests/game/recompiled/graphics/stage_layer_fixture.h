// A stage whose layers the tests of the layer handlers drive frame by frame:
// its rect table, sheet size and the handlers' double constants, with values
// that keep each motion short, and one layer record to run.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "graphics_fixture.h"
#include "sound_fakes.h"
#include "stage_fixture.h"

namespace zbc::test::layers {

// The routines.
constexpr uint32_t layer_rect_place = 0x8001D160, layer_rect_set = 0x8001D470, layer_reset = 0x8001D578;
constexpr uint32_t actor_free = 0x8001D564, actor_alloc = 0x8001D520, actors_run = 0x800185A8;
constexpr uint32_t fade_in = 0x80018BC0, follow = 0x80018D58, grow = 0x80018E60, sheet = 0x80018F94;
constexpr uint32_t drop = 0x80019038, pop_spawn = 0x800192F8, walk = 0x800194F0, cutin = 0x800196B4;
constexpr uint32_t drop_blink = 0x800198A8, pop = 0x80019CA0, walk_out = 0x80019E34, flash = 0x80019FC0;
constexpr uint32_t cutin_short = 0x8001A2A4, lander = 0x8001A460, stretch = 0x8001A6D0, rise = 0x8001A85C;
constexpr uint32_t two_rects = 0x8001A900, bounce = 0x8001A9F4, descend = 0x8001AC18, timed_rects = 0x8001AF84;
constexpr uint32_t rect_fade = 0x8001B11C, timer = 0x8001B280, countdown_layer = 0x8001B3DC;
constexpr uint32_t faller = 0x8001B570, leader = 0x8001B7FC;

// The signals and the game's tables.
constexpr uint32_t stage_intro = 0x801D7B87, stage_cue = 0x801D5585, stage_signal = 0x801D558E;
constexpr uint32_t stage_leader = 0x801D5590, bg_shake_timer = 0x801D89E4;
constexpr uint32_t rect_tables = 0x8007B86C, sheet_sizes = 0x80081714, layer_lists = 0x8007B8D8;
constexpr uint32_t backgrounds = 0x8007B2E0, rand_state = 0x800CCB30;
constexpr uint32_t stage_sheet = 0x80150260, stage_sheet_tlut = 0x80150A60;
constexpr uint32_t stage_bg_image = 0x80173A40, stage_bg_tlut = 0x801D1018;

// Actor fields besides those of the stage fixture.
constexpr uint32_t substate = 0x2C, pos_x = 0x3C, pos_y = 0x40, imageLoad = 0x14;

// Test-owned: the rect table and the layer list.
constexpr uint32_t rect_table = 0x80385000, layer_list = 0x80385800;
constexpr uint8_t sheet_width = 40, sheet_height = 24;

struct Rect {
    uint16_t sheet_x, sheet_y;
    uint8_t w, h;
    int16_t dx, dy;
};

// Rect n unless a test plants its own: small and on screen, every field
// telling n apart.
inline Rect default_rect(uint32_t n) {
    return {(uint16_t)(3 * n + 1), (uint16_t)(5 * n + 2), (uint8_t)(20 + n), (uint8_t)(10 + n), (int16_t)(n + 2),
            (int16_t)(-30 - (int16_t)n)};
}

class StageLayerTest : public GameTest {
protected:
    StageLayerTest() {
        stage::plant_stage_tables(rdram());
        mem.set_u32(rect_tables + 4 * stage::stage_number, rect_table);
        for (uint32_t n = 0; n < 100; n++) {
            plant_rect(n, default_rect(n));
        }
        GuestTable(rdram(), sheet_sizes + 2 * stage::stage_number).u8(sheet_width).u8(sheet_height);
        plant_constants();
        mem.set_u8(stage_intro, 2);
    }

    void plant_rect(uint32_t n, Rect r) {
        GuestTable(rdram(), rect_table + 10 * n).u16(r.sheet_x).u16(r.sheet_y).u8(r.w).u8(r.h).u16((uint16_t)r.dx)
            .u16((uint16_t)r.dy);
    }

    void set_double(uint32_t address, double value) { mem.set_u64(address, double_bits(value)); }

    // Powers of two where a sum must land on its threshold exactly.
    void plant_constants() {
        const std::pair<uint32_t, double> constants[] = {
            // grow: (signal + 230) * k + c
            {0x800ACF28, 0.0025}, {0x800ACF30, 0.5},
            // drop: growth, its end, fall, squash phases
            {0x800ACF60, 0.125}, {0x800ACF68, 1.0}, {0x800ACF70, 2.0},
            {0x800ACF78, 0.01}, {0x800ACF80, 0.02}, {0x800ACF88, 0.03}, {0x800ACF90, 0.04},
            // pop with spawn, walk
            {0x800ACFB0, 0.125}, {0x800ACFB8, 1.0}, {0x800ACFC0, 2.0}, {0x800ACFE0, 0.125}, {0x800ACFE8, 1.0},
            // drop and blink
            {0x800AD030, 0.125}, {0x800AD038, 1.0}, {0x800AD040, 2.0},
            {0x800AD048, 0.01}, {0x800AD050, 0.02}, {0x800AD058, 0.03}, {0x800AD060, 0.04},
            // pop, walk out
            {0x800AD080, 0.125}, {0x800AD088, 1.0}, {0x800AD090, 2.0}, {0x800AD0B0, 0.125}, {0x800AD0B8, 1.0},
            // lander: widen, widen more, narrow, split, rest
            {0x800AD110, 0.125}, {0x800AD118, 1.25}, {0x800AD120, 0.0625}, {0x800AD128, 1.375},
            {0x800AD130, 0.125}, {0x800AD138, 1.125}, {0x800AD140, 1.0},
            // stretch
            {0x800AD148, 0.0625}, {0x800AD150, 1.0},
            // bounce: squash S0..S4, spring R0..R3
            {0x800AD170, 0.0625}, {0x800AD178, 1.0}, {0x800AD180, 2.0}, {0x800AD188, 8.0}, {0x800AD190, 4.0},
            {0x800AD198, 0.0625}, {0x800AD1A0, 1.0}, {0x800AD1A8, 2.0}, {0x800AD1B0, 8.0},
            // descend: two speeds, squash, spring
            {0x800AD1D8, 32.0}, {0x800AD1E0, 2.0},
            {0x800AD1E8, 0.0625}, {0x800AD1F0, 1.0}, {0x800AD1F8, 2.0}, {0x800AD200, 8.0}, {0x800AD208, 4.0},
            {0x800AD210, 0.0625}, {0x800AD218, 1.0}, {0x800AD220, 2.0}, {0x800AD228, 8.0},
            // faller
            {0x800AD248, 1.0},
            // leader: grow, shrink, grow back
            {0x800AD278, 0.125}, {0x800AD280, 0.0625}, {0x800AD288, 1.0}, {0x800AD290, 0.0625},
            {0x800AD298, 0.9}, {0x800AD2A0, 0.0625}, {0x800AD2A8, 1.0},
        };
        for (auto [address, value] : constants) {
            set_double(address, value);
        }
    }

    // A layer as stage_layers_create leaves it: scales 1, offsets 0, state 0.
    uint32_t make_layer(uint8_t layer_kind, int32_t side = 0, int32_t slot = 0, uint16_t rect = 1,
                        uint32_t record = 7) {
        uint32_t actor = side == 0 ? gfx::actor_p1(record) : gfx::actor_p2(record);
        mem.set_u8(actor + stage::active, 1);
        mem.set_u8(actor + stage::kind, layer_kind);
        mem.set_u8(actor + stage::state, 0);
        mem.set_u8(actor + stage::draw_kind, 1);
        mem.set_f32(actor + stage::scale_x, 1.0f);
        mem.set_f32(actor + stage::scale_y, 1.0f);
        mem.set_u32(actor + stage::param0, (uint32_t)side);
        mem.set_u32(actor + stage::param1, (uint32_t)slot);
        mem.set_u32(actor + stage::param2, 0);
        mem.set_u32(actor + stage::param3, 0);
        mem.set_u16(actor + stage::frame, rect);
        mem.set_u16(actor + stage::imageFlip, side == 0 ? 1 : 0);
        return actor;
    }

    // One handler call: the record's fields the handlers use.
    uint8_t state_of(uint32_t actor) const { return mem.u8(actor + stage::state); }
    bool active_of(uint32_t actor) const { return mem.u8(actor + stage::active) != 0; }
    int32_t x_of(uint32_t actor) const { return mem.s32(actor + stage::param3); }
    int32_t y_of(uint32_t actor) const { return mem.s32(actor + stage::param2); }
    float sx_of(uint32_t actor) const { return mem.f32(actor + stage::scale_x); }
    float sy_of(uint32_t actor) const { return mem.f32(actor + stage::scale_y); }
    uint8_t alpha_of(uint32_t actor) const { return mem.u8(actor + stage::alpha); }
    uint16_t rect_of(uint32_t actor) const { return mem.u16(actor + stage::frame); }
    int32_t countdown_of(uint32_t actor) const { return mem.s32(actor + stage::anim_gate); }
    int16_t signal() const { return mem.s16(stage_signal); }

    void run(uint32_t handler, uint32_t actor) { call(handler, {actor}); }

    // Calls the handler until the record leaves the state (at most limit
    // calls); the number of calls.
    uint32_t run_through_state(uint32_t handler, uint32_t actor, uint32_t limit = 500) {
        uint8_t from = state_of(actor);
        for (uint32_t n = 1; n <= limit; n++) {
            run(handler, actor);
            if (state_of(actor) != from || !active_of(actor)) {
                return n;
            }
        }
        ADD_FAILURE() << "state " << (int)from << " lasted more than " << limit << " calls";
        return limit;
    }

    // Marks a placement: the next layer_rect_place rewrites these.
    void mark_frame(uint32_t actor) {
        mem.set_u16(actor + stage::frameX, 0x7777);
        mem.set_u16(actor + stage::frameW, 0x7777);
    }
    bool placed(uint32_t actor) const { return mem.u16(actor + stage::frameW) != 0x7777; }

    SoundFakes sound{SoundFakeReach::entry};
};

inline SoundRequest side_sound(uint32_t number, uint32_t side) {
    return SoundRequest{SoundRoutine::sound_play_side, number, side};
}

} // namespace zbc::test::layers

// The float-centred actor families: a picture that drops in and waits for a
// player's piece to come low, a picture that falls and bounces, and the row
// of cells that pop in one by one, pulse until the cells are done, fly out
// and fly in again.
#include "gameplay/player_state.h"
#include "graphics/actor_geometry.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

constexpr uint32_t float_states = 0x80081880, float_states_unpaused = 0x80081890;
constexpr uint32_t template_tlut = 0x801CDCC8;
constexpr uint32_t float_template = 10, float_tlut = 0x80102010;
constexpr uint32_t cell_template = 11, cell_tlut = 0x8014F360;
constexpr uint8_t draw_template = 1, draw_translucent = 2, actor_layer = 3;
// Pictures of player 1's side sit 172 pixels further right.
constexpr int32_t right_side_shift = 0x2B0;

constexpr uint32_t cells_done = 0x801D7B95, stage_intro = 0x801D7B87;
constexpr int32_t cell_width = 7, cell_image_step = 0xE0;
constexpr int32_t last_cell = 9;
constexpr uint32_t cells_sound = 34;

// The rates and limits (game data).
constexpr uint32_t drop_speed = 0x800AD338;
constexpr uint32_t fall_accel = 0x800AD358, fall_limit = 0x800AD360, squash_rate = 0x800AD368;
constexpr uint32_t squash_limit = 0x800AD370, unsquash_rate = 0x800AD378, unsquash_limit = 0x800AD380;
constexpr uint32_t rebound_accel = 0x800AD388, leave_accel = 0x800AD390;
constexpr uint32_t pop_rate = 0x800AD398, pop_limit = 0x800AD3A0, grow_rate = 0x800AD3A8, grow_limit = 0x800AD3B0;
constexpr uint32_t shrink_rate = 0x800AD3B8, shrink_limit = 0x800AD3C0, fly_out_grow = 0x800AD3C8;
constexpr uint32_t fly_spacing = 0x800AD3D0, fly_scale_step = 0x800AD3D8, fly_start_x = 0x800AD3E0;
constexpr uint32_t fly_start_offset = 0x800AD3E8, fly_scale_base = 0x800AD3F0;
constexpr uint32_t fly_in_rate = 0x800AD3F8, fly_in_limit = 0x800AD400;

constexpr float drop_rest_y = 152.0f, bounce_floor_y = 200.0f, bounce_bottom = 216.0f, bounce_leave_y = 208.0f;
constexpr float fall_speed_cap = 8.0f, fly_speed = 8.0f;

float get(uint8_t* rdram, uint32_t a, uint32_t field) {
    return actor_float(rdram, a, field);
}

void put(uint8_t* rdram, uint32_t a, uint32_t field, float value) {
    set_actor_float(rdram, a, field, value);
}

// value + rate of the game data, in double precision, rounded to f32.
float plus(uint8_t* rdram, float value, uint32_t rate) {
    return (float)((double)value + game_double(rdram, rate));
}

float minus(uint8_t* rdram, float value, uint32_t rate) {
    return (float)((double)value - game_double(rdram, rate));
}

// Both scales follow scale_y.
void set_scales(uint8_t* rdram, uint32_t a, float s) {
    put(rdram, a, ACTOR(scale_y), s);
    put(rdram, a, ACTOR(scale_x), s);
}

// The common start: the template's picture, translucent and still clear.
void picture_from_template(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t picture, uint32_t tlut) {
    MEM_BU(a, ACTOR(visible)) = 1;
    MEM_BU(a, ACTOR(draw_kind)) = draw_template;
    MEM_BU(a, ACTOR(substate)) = 0;
    MEM_WU(a, ACTOR(tlut)) = template_tlut;
    actor_next_state(rdram, a);
    call_routine(bg_object_from_template, rdram, ctx, a, picture);
    MEM_BU(a, ACTOR(draw_kind)) = draw_translucent;
    MEM_BU(a, ACTOR(layer)) = actor_layer;
    MEM_WU(a, ACTOR(tlut)) = tlut;
    MEM_BU(a, ACTOR(alpha)) = 0;
}

void run_state(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t states) {
    call_table_routine(rdram, ctx, states + 4u * MEM_BU(a, ACTOR(state)), a);
    actor_scaled_frame(rdram, a, get(rdram, a, ACTOR(pos_x)), get(rdram, a, ACTOR(pos_y)));
}

void add_alpha_up_to(uint8_t* rdram, uint32_t a, int32_t step, int32_t cap) {
    int32_t alpha = MEM_BU(a, ACTOR(alpha)) + step;
    MEM_BU(a, ACTOR(alpha)) = (uint8_t)(alpha > cap ? cap : alpha);
}

} // namespace

RECOMP_FUNC void float_actor_run(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    if (actor_side_paused(rdram, a)) {
        MEM_BU(a, ACTOR(visible)) = 0;
        return;
    }
    MEM_BU(a, ACTOR(visible)) = 1;
    run_state(rdram, ctx, a, float_states);
}

RECOMP_FUNC void float_actor_run2(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    run_state(rdram, ctx, a, float_states_unpaused);
}

RECOMP_FUNC void float_actor_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    MEM_BU(a, ACTOR(visible)) = 1;
    MEM_BU(a, ACTOR(draw_kind)) = draw_template;
    MEM_BU(a, ACTOR(substate)) = 0;
    MEM_WU(a, ACTOR(tlut)) = template_tlut;
    actor_next_state(rdram, a);
    call_routine(bg_object_from_template, rdram, ctx, a, float_template);
    if (MEM_W(a, ACTOR(param0)) == 1) {
        MEM_H(a, BG(frameX)) = (int16_t)(MEM_H(a, BG(frameX)) + right_side_shift);
    }
    MEM_BU(a, ACTOR(draw_kind)) = draw_translucent;
    MEM_BU(a, ACTOR(layer)) = actor_layer;
    MEM_WU(a, ACTOR(tlut)) = float_tlut;
    int32_t width = MEM_HU(a, BG(imageW)) >> 2, height = MEM_HU(a, BG(imageH)) >> 2;
    MEM_W(a, ACTOR(param2)) = width;
    MEM_W(a, ACTOR(param3)) = height;
    MEM_BU(a, ACTOR(alpha)) = 0;
    set_scales(rdram, a, 1.0f);
    put(rdram, a, ACTOR(pos_x), (float)((MEM_H(a, BG(frameX)) >> 2) + width / 2));
    put(rdram, a, ACTOR(pos_y), (float)((MEM_H(a, BG(frameY)) >> 2) - 80 + height / 2));
}

RECOMP_FUNC void float_actor_drop(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    float y = plus(rdram, get(rdram, a, ACTOR(pos_y)), drop_speed);
    if (y > drop_rest_y) {
        y = drop_rest_y;
        actor_next_state(rdram, a);
    }
    put(rdram, a, ACTOR(pos_y), y);
    uint8_t alpha = MEM_BU(a, ACTOR(alpha));
    MEM_BU(a, ACTOR(alpha)) = alpha < 240 ? (uint8_t)(alpha + 40) : 255;
}

// Waits until the side's piece is shown and then until it comes down to row
// 7, or until the side leaves play.
RECOMP_FUNC void wait_piece_low(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    uint32_t p = MEM_W(a, ACTOR(param0)) == 0 ? gameplay::player1_record : gameplay::player2_record;
    bool in_play = MEM_BU(p, PLAYER(in_play)) != 0;
    if (MEM_BU(a, ACTOR(substate)) == 0) {
        if (MEM_BU(p, PLAYER(piece_visible)) == 0 && in_play) {
            return;
        }
        MEM_BU(a, ACTOR(substate)) = 1;
        return;
    }
    call_routine(piece_bottom_row, rdram, ctx, p);
    if ((int32_t)ctx->r2 < 7 && in_play) {
        return;
    }
    MEM_BU(a, ACTOR(substate)) = 0;
    actor_next_state(rdram, a);
    call_routine(sound_play_side, rdram, ctx, 1, (uint32_t)MEM_W(a, ACTOR(param0)));
}

RECOMP_FUNC void bounce_drop(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    float v = get(rdram, a, ACTOR(param0));
    float y = get(rdram, a, ACTOR(pos_y));
    switch (MEM_BU(a, ACTOR(substate))) {
    case 0:
        put(rdram, a, ACTOR(param0), 0.0f);
        MEM_BU(a, ACTOR(substate)) = 1;
        break;
    case 1:
        v = plus(rdram, v, fall_accel);
        if ((double)v >= game_double(rdram, fall_limit)) {
            v = fall_speed_cap;
        }
        put(rdram, a, ACTOR(param0), v);
        y += v;
        if (y >= bounce_floor_y) {
            y = bounce_floor_y;
            MEM_BU(a, ACTOR(substate)) = 2;
            // The side argument is the raw speed word: any speed means the
            // right side, as in the game.
            put(rdram, a, ACTOR(pos_y), y);
            call_routine(sound_play_side, rdram, ctx, 1, (uint32_t)MEM_W(a, ACTOR(param0)));
        }
        put(rdram, a, ACTOR(pos_y), y);
        break;
    case 2: {
        float sy = minus(rdram, get(rdram, a, ACTOR(scale_y)), squash_rate);
        put(rdram, a, ACTOR(scale_y), sy);
        if ((double)sy <= game_double(rdram, squash_limit)) {
            MEM_BU(a, ACTOR(substate)) = 3;
            put(rdram, a, ACTOR(param0), -v);
        }
        // The bottom of the 32-pixel picture stays on the floor.
        put(rdram, a, ACTOR(pos_y), bounce_bottom - sy * 16.0f);
        break;
    }
    case 3: {
        float sy = plus(rdram, get(rdram, a, ACTOR(scale_y)), unsquash_rate);
        if ((double)sy > game_double(rdram, unsquash_limit)) {
            sy = 1.0f;
        }
        put(rdram, a, ACTOR(scale_y), sy);
        v = plus(rdram, v, rebound_accel);
        put(rdram, a, ACTOR(param0), v);
        if (v > 0.0f) {
            MEM_BU(a, ACTOR(substate)) = 4;
        }
        put(rdram, a, ACTOR(pos_y), y + v);
        break;
    }
    case 4: {
        v = plus(rdram, v, leave_accel);
        put(rdram, a, ACTOR(param0), v);
        y += v;
        put(rdram, a, ACTOR(pos_y), y);
        uint8_t alpha = (uint8_t)(MEM_BU(a, ACTOR(alpha)) - 20);
        MEM_BU(a, ACTOR(alpha)) = alpha;
        if (y >= bounce_leave_y || alpha < 30) {
            call_routine(actor_free, rdram, ctx, a);
        }
        break;
    }
    default:
        break;
    }
}

RECOMP_FUNC void cell_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    picture_from_template(rdram, ctx, a, cell_template, cell_tlut);
    int32_t n = MEM_W(a, ACTOR(param0));
    MEM_W(a, ACTOR(param2)) = cell_width;
    // Cell n is the 7-pixel column n of the picture.
    MEM_HU(a, BG(imageX)) = (uint16_t)mul32(n, cell_image_step);
    int32_t height = MEM_HU(a, BG(imageH)) >> 2;
    MEM_W(a, ACTOR(param3)) = height;
    set_scales(rdram, a, 3.0f);
    MEM_W(a, ACTOR(param4)) = add32(mul32(2, n), 1);
    put(rdram, a, ACTOR(pos_x), (float)add32((MEM_H(a, BG(frameX)) >> 2) + 3, mul32(cell_width, n)));
    put(rdram, a, ACTOR(pos_y), (float)((MEM_H(a, BG(frameY)) >> 2) + height / 2));
}

RECOMP_FUNC void cell_pop(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    if (MEM_BU(a, ACTOR(substate)) == 0) {
        int32_t delay = sub32(MEM_W(a, ACTOR(param4)), 1);
        MEM_W(a, ACTOR(param4)) = delay;
        if (delay == 0) {
            MEM_BU(a, ACTOR(substate)) = 1;
        }
        return;
    }
    add_alpha_up_to(rdram, a, 10, 180);
    float s = minus(rdram, get(rdram, a, ACTOR(scale_y)), pop_rate);
    set_scales(rdram, a, s);
    if ((double)s < game_double(rdram, pop_limit)) {
        set_scales(rdram, a, 1.0f);
        MEM_BU(a, ACTOR(substate)) = 0;
        actor_next_state(rdram, a);
    }
}

RECOMP_FUNC void cell_grow(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    float s = plus(rdram, get(rdram, a, ACTOR(scale_y)), grow_rate);
    set_scales(rdram, a, s);
    if ((double)s > game_double(rdram, grow_limit)) {
        set_scales(rdram, a, 2.0f);
        actor_next_state(rdram, a);
    }
}

// Cell 0 ends the pulsing once the stage intro is over; until then each
// cell grows again.
RECOMP_FUNC void cell_shrink(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    float s = minus(rdram, get(rdram, a, ACTOR(scale_y)), shrink_rate);
    set_scales(rdram, a, s);
    if ((double)s >= game_double(rdram, shrink_limit)) {
        return;
    }
    set_scales(rdram, a, 1.0f);
    if (MEM_W(a, ACTOR(param0)) == 0 && MEM_BU(stage_intro, 0) == 0) {
        MEM_BU(cells_done, 0) = 1;
    }
    uint8_t state = MEM_BU(a, ACTOR(state));
    MEM_BU(a, ACTOR(state)) = (uint8_t)(MEM_BU(cells_done, 0) == 1 ? state + 1 : state - 1);
}

RECOMP_FUNC void cell_fly_out(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    set_scales(rdram, a, plus(rdram, get(rdram, a, ACTOR(scale_y)), fly_out_grow));
    put(rdram, a, ACTOR(pos_x), get(rdram, a, ACTOR(pos_x)) + fly_speed);
    uint8_t alpha = MEM_BU(a, ACTOR(alpha));
    if (alpha >= 31) {
        MEM_BU(a, ACTOR(alpha)) = (uint8_t)(alpha - 10);
        return;
    }
    // Out of sight: back to the left, large, to fly in again.
    MEM_W(a, ACTOR(timer)) = 15;
    set_scales(rdram, a,
               (float)(15.0 * game_double(rdram, fly_scale_step) + game_double(rdram, fly_scale_base)));
    double n = (double)MEM_W(a, ACTOR(param0));
    put(rdram, a, ACTOR(pos_x),
        (float)(n * game_double(rdram, fly_spacing) + game_double(rdram, fly_start_x) -
                game_double(rdram, fly_start_offset)));
    MEM_BU(a, ACTOR(substate)) = 0;
    MEM_BU(a, ACTOR(alpha)) = 0;
    actor_next_state(rdram, a);
    call_routine(gfx_set_load, rdram, ctx, 6);
}

RECOMP_FUNC void cell_fly_in(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    bool last = MEM_W(a, ACTOR(param0)) == last_cell;
    if (MEM_BU(a, ACTOR(substate)) == 0) {
        add_alpha_up_to(rdram, a, 40, 180);
        float s = minus(rdram, get(rdram, a, ACTOR(scale_y)), fly_in_rate);
        set_scales(rdram, a, s);
        if ((double)s < game_double(rdram, fly_in_limit)) {
            set_scales(rdram, a, 1.0f);
            if (last) {
                call_routine(sound_play, rdram, ctx, cells_sound);
            }
        }
        put(rdram, a, ACTOR(pos_x), get(rdram, a, ACTOR(pos_x)) + fly_speed);
        int32_t left = sub32(MEM_W(a, ACTOR(timer)), 1);
        MEM_W(a, ACTOR(timer)) = left;
        if (left == 0) {
            MEM_BU(a, ACTOR(substate)) = 1;
        }
        return;
    }
    uint8_t alpha = (uint8_t)(MEM_BU(a, ACTOR(alpha)) + 5);
    MEM_BU(a, ACTOR(alpha)) = alpha;
    if (alpha >= 240) {
        MEM_BU(a, ACTOR(alpha)) = 255;
        MEM_W(a, ACTOR(timer)) = 60;
        MEM_BU(a, ACTOR(substate)) = 0;
        actor_next_state(rdram, a);
        if (last) {
            MEM_BU(cells_done, 0) = 0;
        }
    }
}

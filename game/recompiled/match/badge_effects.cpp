// The two sprite badges of the match's effects: the wobbling badge (kind 5)
// that a top-out puts over both fields, and the zoom badge (kind 6) that the
// results tally drops in one script entry at a time, with the centred sprite
// draw it uses.
#include <bit>

#include "match/fx_objects.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint32_t badge_states = 0x80082C00, zoom_states = 0x80082C20;

// Doubles of the game data, used against the float fields in double precision.
constexpr uint32_t zoom_in_step = 0x800AD6A0, zoom_in_end = 0x800AD6A8;
constexpr uint32_t fade_drift[2] = {0x800AD6B0, 0x800AD6B8};
constexpr uint32_t shrink_drift[2] = {0x800AD6C0, 0x800AD6C8};
constexpr uint32_t shrink_step = 0x800AD6D0, shrink_end = 0x800AD6D8;
constexpr uint32_t zoom_landed_scale = 0x800AD6E0, zoom_settled_scale = 0x800AD6E8;

constexpr float field_middle_x[2] = {74.0f, 246.0f};
constexpr float badge_y = 144.0f;
constexpr uint8_t player_badge = 6, opponent_badge = 5;
constexpr int32_t swing_frames = 5, swings = 10, first_swing = 10;
constexpr uint16_t zoom_spin_step = 2047;

constexpr uint32_t sound_lands = 41;
constexpr int32_t settled_hold = 120;

struct Pace {
    float speed;
    uint8_t step;
};
const Pace normal_pace{0.6f, 42};
const Pace quick_pace{std::bit_cast<float>(0x3FE66667u), 126};

double guest_double(uint8_t* rdram, uint32_t address) {
    return std::bit_cast<double>(recomp::guest_read_u64(rdram, address));
}

float scale_of(uint8_t* rdram, uint32_t record) {
    return fx_float(rdram, record, fx::scale);
}
void set_scale(uint8_t* rdram, uint32_t record, float scale) {
    set_fx_float(rdram, record, fx::scale, scale);
}

// A variant-0 badge drifts one way, a variant-1 badge the other.
void drift(uint8_t* rdram, uint32_t record, const uint32_t constants[2]) {
    bool own = MEM_BU(record, fx::variant) != 0;
    double d = guest_double(rdram, constants[own ? 1 : 0]);
    double y = fx_float(rdram, record, fx::y);
    set_fx_float(rdram, record, fx::y, (float)(own ? y + d : y - d));
}

void click(uint8_t* rdram, recomp_context* ctx) {
    ctx->r4 = reg32(sound_lands);
    ctx->r5 = reg32(result_player_side(rdram, "fx_zoom_drop_in"));
    sound_play_side(rdram, ctx);
}

uint16_t held_buttons(uint8_t* rdram) {
    return result_player_held(rdram, "fx_zoom");
}

int16_t sprite_scale_field(float scale) {
    return (int16_t)TRUNC_W_D(1024.0 / (double)scale);
}

// The slot's records from the template, rotated by spin and placed at (x, y);
// `offsets` fills the sprite's offset fields before the commands go out.
template <typename Offsets>
void draw_badge(uint8_t* rdram, recomp_context* ctx, uint32_t sp, uint32_t record, Offsets offsets) {
    int32_t n = MEM_W(obj_sprite_count, 0);
    if (n >= obj_sprite_slots) {
        return;
    }
    ObjSpriteSlot slot = obj_sprite_slot(rdram, n);
    MEM_W(sp, 16) = (int32_t)slot.palette;
    call_routine(obj_sprite_from_template, rdram, ctx, MEM_BU(record, fx::image), slot.sprite, slot.matrix,
                 slot.image);
    float scale = scale_of(rdram, record);
    offsets(slot.sprite, scale);
    MEM_H(slot.sprite, 2) = sprite_scale_field(scale);
    MEM_H(slot.sprite, 10) = sprite_scale_field(scale);
    call_routine(objmtx_set_rotation, rdram, ctx, slot.matrix, MEM_HU(record, fx::spin));
    MEM_H(slot.matrix, 16) = (int16_t)(TRUNC_W_S(fx_float(rdram, record, fx::x)) * 4);
    MEM_H(slot.matrix, 18) = (int16_t)(TRUNC_W_S(fx_float(rdram, record, fx::y)) * 4);
    append_object_sprite_block(rdram, slot, MEM_BU(record, fx::alpha));
    MEM_W(obj_sprite_count, 0) = n + 1;
}

// Half the image's size (10.5 halfword) at the scale, towards the origin.
int16_t centring_offset(uint8_t* rdram, uint32_t sprite, uint32_t size_field, float scale) {
    return (int16_t)(TRUNC_W_D((double)(MEM_HU(sprite, size_field) >> 5) * (double)scale * -0.5) * 4);
}

} // namespace

// --- The wobbling badge ---

RECOMP_FUNC void fx_badge_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    call_table_entry(rdram, ctx, badge_states + 4 * (uint32_t)(int32_t)fx_state(rdram, record));
}

RECOMP_FUNC void fx_badge_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    MEM_BU(record, fx::alpha) = 0;
    MEM_HU(record, fx::spin) = 0;
    MEM_BU(record, fx::layer) = 1;
    set_fx_state(rdram, record, fx_state(rdram, record) + 1);
    set_scale(rdram, record, 2.0f);
    set_fx_float(rdram, record, fx::x, field_middle_x[MEM_W(record, fx::w18) == 1 ? 1 : 0]);
    set_fx_float(rdram, record, fx::y, badge_y);
    MEM_BU(record, fx::image) = MEM_BU(record, fx::variant) != 0 ? player_badge : opponent_badge;
    MEM_W(record, fx::w1C) = 0;
}

RECOMP_FUNC void fx_badge_zoom_in(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    MEM_HU(record, fx::spin) = (uint16_t)(MEM_HU(record, fx::spin) + zoom_spin_step);
    uint8_t alpha = MEM_BU(record, fx::alpha);
    MEM_BU(record, fx::alpha) = alpha > 240 ? 255 : (uint8_t)(alpha + 8);
    float scale = (float)((double)scale_of(rdram, record) - guest_double(rdram, zoom_in_step));
    set_scale(rdram, record, scale);
    MEM_W(record, fx::w1C) = MEM_W(record, fx::w1C) + 1;
    if (guest_double(rdram, zoom_in_end) >= (double)scale) {
        set_scale(rdram, record, 1.0f);
        MEM_W(record, fx::w20) = first_swing;
        MEM_W(record, fx::w24) = swings;
        MEM_W(record, fx::w28) = swing_frames;
        set_fx_state(rdram, record, fx_state(rdram, record) + 1);
    }
}

// Ten swings of five frames: 10, -10, 8, -8, ... -2 degrees a frame.
RECOMP_FUNC void fx_badge_wobble(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    int32_t frames_left = MEM_W(record, fx::w28);
    MEM_W(record, fx::w28) = frames_left - 1;
    int32_t speed = MEM_W(record, fx::w20);
    MEM_HU(record, fx::spin) = (uint16_t)(MEM_HU(record, fx::spin) + (uint32_t)(mul32(speed, 65535) / 360));
    if (frames_left != 1) {
        return;
    }
    MEM_W(record, fx::w28) = swing_frames;
    MEM_W(record, fx::w20) = speed >= 0 ? -speed : -2 - speed;
    int32_t swings_left = MEM_W(record, fx::w24);
    MEM_W(record, fx::w24) = swings_left - 1;
    if (swings_left == 1) {
        MEM_W(record, fx::w24) = 0;
        MEM_HU(record, fx::spin) = 0;
        set_fx_state(rdram, record, fx_state(rdram, record) + 1);
    }
}

RECOMP_FUNC void fx_badge_fade_away(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    drift(rdram, record, fade_drift);
    uint8_t alpha = (uint8_t)(MEM_BU(record, fx::alpha) - 4);
    MEM_BU(record, fx::alpha) = alpha;
    if (alpha <= 9) {
        MEM_BU(record, fx::alpha) = 0;
        set_fx_state(rdram, record, fx_state(rdram, record) + 2);
    }
}

RECOMP_FUNC void fx_badge_shrink_away(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    drift(rdram, record, shrink_drift);
    float scale = (float)((double)scale_of(rdram, record) - guest_double(rdram, shrink_step));
    set_scale(rdram, record, scale);
    if ((double)scale < guest_double(rdram, shrink_end)) {
        set_fx_state(rdram, record, fx_state(rdram, record) + 1);
    }
}

RECOMP_FUNC void fx_badge_free(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(fx_obj_free, rdram, ctx, arg0(ctx));
}

// The horizontal offset keeps the zoom's frame count once the zoom is over.
RECOMP_FUNC void fx_badge_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t record = arg0(ctx);
    draw_badge(rdram, ctx, frame.sp(), record, [&](uint32_t sprite, float scale) {
        MEM_H(sprite, 0) = (int16_t)(TRUNC_W_S((float)-MEM_W(record, fx::w1C) * scale) * 4);
        MEM_H(sprite, 8) = centring_offset(rdram, sprite, 12, scale);
    });
}

RECOMP_FUNC void fx_sprite_draw_centred(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t record = arg0(ctx);
    draw_badge(rdram, ctx, frame.sp(), record, [&](uint32_t sprite, float scale) {
        MEM_H(sprite, 0) = centring_offset(rdram, sprite, 4, scale);
        MEM_H(sprite, 8) = centring_offset(rdram, sprite, 12, scale);
    });
}

// --- The zoom badge ---

RECOMP_FUNC void fx_zoom_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    call_table_entry(rdram, ctx, zoom_states + 4 * (uint32_t)(int32_t)fx_state(rdram, record));
}

RECOMP_FUNC void fx_zoom_drop_in(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    switch (MEM_BU(record, fx::substate)) {
    case 0:
        set_scale(rdram, record, 5.0f);
        MEM_BU(record, fx::substate) = 1;
        MEM_BU(record, fx::layer) = 0;
        MEM_HU(record, fx::spin) = 0;
        MEM_BU(record, fx::alpha) = 0;
        break;
    case 1: {
        const Pace& pace = (held_buttons(rdram) & button_a_or_b) != 0 ? quick_pace : normal_pace;
        uint8_t cap = (uint8_t)(255 - pace.step);
        double landed = guest_double(rdram, zoom_landed_scale);
        float scale = scale_of(rdram, record);
        if ((double)scale != landed) {
            scale -= pace.speed;
            if (landed > (double)scale) {
                scale = 1.0f;
                if ((held_buttons(rdram) & button_l_or_r) == 0) {
                    click(rdram, ctx);
                }
            }
            set_scale(rdram, record, scale);
        }
        uint8_t alpha = MEM_BU(record, fx::alpha);
        MEM_BU(record, fx::alpha) = alpha > cap ? 255 : (uint8_t)(alpha + pace.step);
        if ((held_buttons(rdram) & button_l_or_r) != 0) {
            MEM_BU(record, fx::alpha) = 255;
            set_scale(rdram, record, 1.0f);
        }
        if ((double)scale_of(rdram, record) == guest_double(rdram, zoom_settled_scale) &&
            MEM_BU(record, fx::alpha) == 255) {
            set_fx_state(rdram, record, 1);
            MEM_W(record, fx::w2C) = settled_hold;
            MEM_BU(fx_chain_ready, 0) = 1;
            if ((held_buttons(rdram) & button_l_or_r) != 0) {
                click(rdram, ctx);
            }
        }
        break;
    }
    default:
        break;
    }
}

RECOMP_FUNC void fx_zoom_hold(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    if (MEM_BU(fx_release_state, 0) == 1) {
        set_fx_state(rdram, record, 2);
        MEM_BU(record, fx::substate) = 0;
    }
}

// The scale grows by whole units (3932.0, not the typed text's 16.16 0.06):
// from the first step on the sprite's scale fields are 0.
RECOMP_FUNC void fx_zoom_blow_up(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    switch (MEM_BU(record, fx::substate)) {
    case 0:
        MEM_BU(record, fx::substate) = 1;
        break;
    case 1: {
        bool quick = (held_buttons(rdram) & button_a_or_b) != 0;
        uint8_t fade = quick ? 126 : 42;
        uint8_t alpha = (uint8_t)(MEM_BU(record, fx::alpha) - fade);
        MEM_BU(record, fx::alpha) = alpha;
        set_scale(rdram, record, scale_of(rdram, record) + (quick ? 11796.0f : 3932.0f));
        if (alpha < fade) {
            MEM_BU(record, fx::alpha) = 0;
            MEM_BU(record, fx::substate) = 2;
        }
        break;
    }
    case 2:
        MEM_BU(fx_release_state, 0) = 2;
        call_routine(fx_obj_free, rdram, ctx, record);
        break;
    default:
        break;
    }
}

RECOMP_FUNC void fx_zoom_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(fx_sprite_draw_centred, rdram, ctx, arg0(ctx));
}

// The figures of a mode scene: characters, their shades, effects made of
// parts that walk through nine places, talking portraits that slide forward
// while their owner speaks, a marker, and the final scene's spiral sprites.
#include <cmath>
#include <cstring>
#include <iterator>

#include "match/sprite_objects.h"
#include "scenes/scene_framework.h"

using namespace zbc::game;
using namespace zbc::game::scenes;
using zbc::game::sprites::aux_object;

namespace {

// SpriteObject fields as the scene figures use them.
constexpr int32_t o_active = 0, o_state = 1, o_image_sel = 2, o_index = 3, o_timer = 4, o_anim = 5, o_kind = 6;
constexpr int32_t o_frame = 8;

constexpr uint32_t figure_counts = 0x80088F00, figure_rows = 0x800890E0, figure_row_size = 6;
constexpr uint32_t effect_part_counts = 0x80088D4E, portrait_lists = 0x800888B4, portrait_list_size = 10;
constexpr uint32_t marker_hidden_step = 0x800891E0, image_banks = 0x800870F0;
constexpr uint32_t portrait_first_frames = 0x800885D4;
constexpr uint32_t portrait_home_x = 0x80088D54, portrait_base_y = 0x80088D58, portrait_speak_x = 0x80088D5C;
constexpr uint32_t speakers = 0x80088D44, animations = 0x80088E3C;
constexpr uint32_t effect_bases = 0x80088D70, part_offsets = 0x80088DC8, spiral_paths = 0x80088E68;
constexpr uint32_t spiral_angle_factor = 0x80088EA8, effect_bg_shift = 0x800C49E2, effect_gate = 0x800DBC4E;
constexpr uint32_t palette_plain = 0x8008A394, palette_bright = 0x8008A3B4, palette_figure20 = 0x8008B2F4;
constexpr uint32_t palette_slot8 = 0x801CCEB0, palette_slot9 = 0x801CCED0;
constexpr uint32_t marked_portrait_buffer = 0x80193790, portrait_buffers_end = 0x80199040, portrait_buffer_size = 0x810;

constexpr uint32_t figure_slots = 4, effect_first = 8, portrait_first = 15, marker = 19, spiral_last = 14;
constexpr int32_t first_effect_value = 22, figure_21 = 21, figure_20 = 20, shaded_figures = 7;
constexpr uint8_t marked_variant = 7, fixed_pose_done = 9;
constexpr int32_t portrait_step = 5, last_part = 8;
constexpr uint32_t marked_alpha = 196, shade_alpha = 128, effect_alpha = 128;
constexpr int32_t marked_x = 160, marked_y = 196;
constexpr uint8_t spiral_period = 240, spiral_spawn_at = 120, spiral_spawners = 6, spiral_paths_count = 8;
constexpr int32_t spiral_visible_below = 141, spiral_centre_x = 160, spiral_centre_y = 60;

uint32_t entry_of(uint32_t object) {
    return object + (uint32_t)SOBJ(entry);
}

void set_scale(uint8_t* rdram, uint32_t object, float x, float y) {
    uint32_t bx, by;
    std::memcpy(&bx, &x, sizeof(bx));
    std::memcpy(&by, &y, sizeof(by));
    MEM_WU(object, SOBJ_ENTRY(scale_x)) = bx;
    MEM_WU(object, SOBJ_ENTRY(scale_y)) = by;
}

void clear_flips(uint8_t* rdram, uint32_t object) {
    MEM_H(object, SOBJ_ENTRY(flip_x)) = 0;
    MEM_H(object, SOBJ_ENTRY(flip_y)) = 0;
}

void init_object(uint8_t* rdram, uint32_t object, uint8_t image_sel, uint8_t index, uint8_t anim, uint8_t kind) {
    sprites::sprite_object_reset(rdram, object);
    MEM_BU(object, o_active) = 1;
    MEM_BU(object, o_image_sel) = image_sel;
    MEM_BU(object, o_index) = index;
    MEM_BU(object, o_anim) = anim;
    MEM_BU(object, o_kind) = kind;
}

int32_t bank_of(uint8_t* rdram, uint32_t object) {
    return MEM_B(image_banks, MEM_BU(object, o_image_sel));
}

struct StepFigures {
    int32_t count;
    uint32_t row;
    int32_t value(uint8_t* rdram, int32_t i) const { return MEM_B(row, 1 + (uint32_t)i); }
};

StepFigures step_figures(uint8_t* rdram, uint32_t c, uint32_t s) {
    return {MEM_B(MEM_WU(figure_counts + 4 * c, 0), s), MEM_WU(figure_rows + 4 * c, 0) + figure_row_size * s};
}

uint32_t portrait_list(uint8_t* rdram, uint32_t c, uint32_t s) {
    return MEM_WU(portrait_lists + 4 * c, 0) + portrait_list_size * s;
}

int32_t effect_parts(uint8_t* rdram, int32_t value) {
    return MEM_B(effect_part_counts, (uint32_t)value);
}

uint32_t animation(uint8_t* rdram, uint32_t number) {
    return MEM_WU(animations + 4 * number, 0);
}

// The image of the object's current animation entry, queued streamed.
void queue_animation_frame(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    int32_t image = sprites::frame_image(rdram, animation(rdram, MEM_BU(object, o_anim)), MEM_H(object, o_frame));
    sprites::sprite_object_queue(rdram, ctx, object, bank_of(rdram, object), image);
}

// True when the animation looped back to its first entry.
bool step_animation(uint8_t* rdram, uint32_t object) {
    if (sprites::anim_frame_step(rdram, object, animation(rdram, MEM_BU(object, o_anim)))) {
        MEM_H(object, o_frame) = 0;
        return true;
    }
    return false;
}

struct FixedPose {
    bool place;
    int32_t x, y;
    float scale_x, scale_y;
};
constexpr FixedPose fixed_poses[] = {
    {true, 160, 205, 1.0f, 0.75f}, {false, 0, 0, 0.4f, 1.1f}, {false, 0, 0, 0.4f, 1.1f},
    {true, 160, 128, 0.9f, 2.8f},  {true, 160, 146, 1.0f, 1.5f}, {true, 220, 130, 0.5f, 1.5f},
};
constexpr uint8_t first_fixed_pose = 2;

float guest_float(uint8_t* rdram, uint32_t address) {
    uint32_t bits = MEM_WU(address, 0);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

RECOMP_FUNC void scene_sprites_setup(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t c = (uint32_t)(int32_t)(int8_t)arg0(ctx), s = (uint32_t)(int32_t)(int8_t)arg1(ctx);
    StepFigures figures = step_figures(rdram, c, s);
    bool scripted = MEM_BU(figures.row, 0) != 0;
    for (int32_t i = 0; i < figures.count; i++) {
        int32_t v = figures.value(rdram, i);
        uint32_t figure = aux_object((uint32_t)i);
        if (!scripted) {
            if (v < first_effect_value) {
                init_object(rdram, figure, (uint8_t)v, 0, 0, (uint8_t)c);
            }
        } else if (v < shaded_figures || v == figure_20) {
            init_object(rdram, figure, 2, 0, (uint8_t)(s + 1), (uint8_t)v);
            init_object(rdram, aux_object(figure_slots + (uint32_t)i), 2, 0, 0, (uint8_t)v);
            if (v == figure_20) {
                call_routine(palette_copy, rdram, ctx, palette_figure20, palette_slot8, 1);
            }
        } else if (v == figure_21) {
            init_object(rdram, figure, 3, 0, (uint8_t)(s + 1), (uint8_t)figure_21);
        }
    }
    for (int32_t i = 0; i < figures.count; i++) {
        int32_t v = figures.value(rdram, i);
        if (v >= first_effect_value) {
            for (int32_t j = 0; j < effect_parts(rdram, v); j++) {
                init_object(rdram, aux_object(effect_first + (uint32_t)j), 3, (uint8_t)j,
                            (uint8_t)(v - first_effect_value), (uint8_t)c);
            }
        }
        uint32_t source = c == 0 && s == 18 ? palette_bright : palette_plain;
        call_routine(palette_copy, rdram, ctx, source, palette_slot9, 1);
    }
    uint32_t portraits = portrait_list(rdram, c, s);
    for (int32_t j = 0; j < MEM_H(portraits, 0); j++) {
        init_object(rdram, aux_object(portrait_first + (uint32_t)j), 2, (uint8_t)c, 0,
                    (uint8_t)MEM_H(portraits, 2 + 2 * (uint32_t)j));
    }
    call_routine(sprite_palette_set, rdram, ctx, 0, 0, 0, 11);
    init_object(rdram, aux_object(marker), 2, 0, 0, marked_variant);
}

RECOMP_FUNC void scene_sprites_run(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t c = (uint32_t)(int32_t)(int8_t)arg0(ctx), s = (uint32_t)(int32_t)(int8_t)arg1(ctx);
    StepFigures figures = step_figures(rdram, c, s);
    for (int32_t i = 0; i < figures.count; i++) {
        int32_t v = figures.value(rdram, i);
        if (v >= first_effect_value) {
            for (int32_t j = 0; j < effect_parts(rdram, v); j++) {
                call_routine(effect_part_update, rdram, ctx, aux_object(effect_first + (uint32_t)j));
            }
        }
    }
    for (int32_t i = 0; i < figures.count; i++) {
        uint32_t figure = aux_object((uint32_t)i);
        if (figures.value(rdram, i) >= first_effect_value || MEM_BU(figure, o_active) == 0) {
            continue;
        }
        ctx->r4 = reg32(figure);
        if (MEM_BU(figure, o_anim) == 0) {
            sprite_object_pose_draw(rdram, ctx);
        } else {
            func_800359CC(rdram, ctx);
        }
    }
    if (MEM_BU(figures.row, 0) != 0) {
        for (int32_t i = 0; i < figures.count; i++) {
            if (figures.value(rdram, i) < first_effect_value) {
                call_routine(portrait_shade_update, rdram, ctx, aux_object(figure_slots + (uint32_t)i), (uint32_t)i);
            }
        }
    }
    uint32_t portraits = portrait_list(rdram, c, s);
    for (int32_t j = 0; j < MEM_H(portraits, 0); j++) {
        call_routine(portrait_update, rdram, ctx, aux_object(portrait_first + (uint32_t)j));
    }
    if ((int32_t)s != MEM_B(marker_hidden_step, c)) {
        call_routine(portrait_update, rdram, ctx, aux_object(marker));
    }
}

RECOMP_FUNC void portrait_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, o_active) == 0) {
        return;
    }
    uint8_t variant = MEM_BU(object, o_kind);
    uint8_t state = MEM_BU(object, o_state);
    int16_t first_frame = MEM_H(portrait_first_frames, 2 * (uint32_t)variant);
    if (state == 0) {
        if (variant == marked_variant) {
            MEM_W(object, SOBJ_ENTRY(translucent)) = 1;
            MEM_W(object, SOBJ_ENTRY(alpha)) = marked_alpha;
            MEM_W(object, SOBJ_ENTRY(x)) = marked_x;
            MEM_W(object, SOBJ_ENTRY(y)) = marked_y;
        } else {
            MEM_W(object, SOBJ_ENTRY(translucent)) = 0;
            MEM_W(object, SOBJ_ENTRY(alpha)) = 255;
            MEM_W(object, SOBJ_ENTRY(x)) = MEM_W(portrait_home_x, 0);
            MEM_W(object, SOBJ_ENTRY(y)) = MEM_W(portrait_base_y, 0);
        }
        clear_flips(rdram, object);
        set_scale(rdram, object, 1.0f, 1.0f);
        MEM_H(object, o_frame) = first_frame;
        MEM_BU(object, o_state) = 1;
    } else if (state == 1) {
        if (variant != marked_variant) {
            int32_t message = MEM_H(dialog_index, 0) - MEM_H(dialog_first, 0);
            uint32_t table = MEM_WU(speakers + 4 * (uint32_t)MEM_BU(object, o_index), 0);
            int32_t speaker = MEM_H(table, 2 * (8 * (uint32_t)MEM_BU(scene_step, 0) + (uint32_t)message));
            int32_t x = MEM_W(object, SOBJ_ENTRY(x));
            int32_t base_y = MEM_W(portrait_base_y, 0);
            if (speaker != variant) {
                if (x > MEM_W(portrait_home_x, 0)) {
                    MEM_W(object, SOBJ_ENTRY(x)) = sub32(x, portrait_step);
                }
                MEM_W(object, SOBJ_ENTRY(y)) = base_y;
            } else if (x < MEM_W(portrait_speak_x, 0)) {
                MEM_W(object, SOBJ_ENTRY(x)) = add32(x, portrait_step);
            } else {
                MEM_W(object, SOBJ_ENTRY(y)) = add32(base_y, bob_offset(rdram));
            }
        }
    } else if (state < first_fixed_pose + std::size(fixed_poses)) {
        const FixedPose& pose = fixed_poses[state - first_fixed_pose];
        MEM_W(object, SOBJ_ENTRY(translucent)) = 1;
        MEM_W(object, SOBJ_ENTRY(alpha)) = marked_alpha;
        clear_flips(rdram, object);
        MEM_H(object, o_frame) = first_frame;
        if (pose.place) {
            MEM_W(object, SOBJ_ENTRY(x)) = pose.x;
            MEM_W(object, SOBJ_ENTRY(y)) = pose.y;
        }
        set_scale(rdram, object, pose.scale_x, pose.scale_y);
        MEM_BU(object, o_state) = fixed_pose_done;
    }
    MEM_W(object, SOBJ_ENTRY(preloaded)) = 1;
    uint32_t buffer = variant == marked_variant ? marked_portrait_buffer
                                                : portrait_buffers_end - portrait_buffer_size * ((uint32_t)variant + 1);
    MEM_WU(object, SOBJ_ENTRY(image_ram)) = buffer;
    call_routine(sprite_load_image, rdram, ctx, entry_of(object), (uint32_t)bank_of(rdram, object),
                 (uint32_t)(int32_t)MEM_H(object, o_frame));
    call_routine(drawlist_push, rdram, ctx, entry_of(object));
}

RECOMP_FUNC void portrait_shade_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, o_active) == 0) {
        return;
    }
    uint32_t figure = aux_object(arg1(ctx));
    MEM_W(object, SOBJ_ENTRY(x)) = MEM_W(figure, SOBJ_ENTRY(x));
    MEM_W(object, SOBJ_ENTRY(y)) = MEM_W(figure, SOBJ_ENTRY(y));
    if (MEM_BU(object, o_state) == 0) {
        MEM_W(object, SOBJ_ENTRY(translucent)) = 1;
        MEM_W(object, SOBJ_ENTRY(alpha)) = shade_alpha;
        clear_flips(rdram, object);
        set_scale(rdram, object, 1.0f, 1.0f);
        uint8_t kind = MEM_BU(object, o_kind);
        if (kind == figure_20) {
            MEM_H(object, o_frame) = 11;
        } else if (kind <= 2) {
            MEM_H(object, o_frame) = 8;
        } else if (kind <= 4) {
            MEM_H(object, o_frame) = 9;
        } else if (kind <= 6) {
            MEM_H(object, o_frame) = 10;
        }
        MEM_BU(object, o_state) = 1;
    }
    sprites::sprite_object_queue(rdram, ctx, object, bank_of(rdram, object), MEM_H(object, o_frame));
}

RECOMP_FUNC void effect_part_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, o_active) == 0) {
        return;
    }
    uint8_t kind = MEM_BU(object, o_kind);
    if (kind == 0) {
        uint8_t step = MEM_BU(scene_step, 0);
        int16_t gate = MEM_H(effect_gate, 0);
        if (((step == 3 || step == 5) && gate != 3) || (step == 18 && gate == 0)) {
            return;
        }
    }
    if (MEM_BU(object, o_state) == 0) {
        MEM_W(object, SOBJ_ENTRY(translucent)) = 0;
        MEM_W(object, SOBJ_ENTRY(alpha)) = effect_alpha;
        clear_flips(rdram, object);
        set_scale(rdram, object, 1.0f, 1.0f);
        MEM_BU(object, o_state) = 1;
    }
    uint32_t t = MEM_BU(object, o_anim), p = MEM_BU(object, o_index);
    int32_t bx = MEM_W(effect_bases + 8 * t, 0), by = MEM_W(effect_bases + 8 * t, 4);
    int32_t ox = MEM_W(part_offsets + 8 * p, 0), oy = MEM_W(part_offsets + 8 * p, 4);
    int32_t x = MEM_W(object, SOBJ_ENTRY(x)), y = MEM_W(object, SOBJ_ENTRY(y));
    switch (t) {
    case 0:
    case 3:
        if (kind == 0) {
            x = add32(MEM_W(aux_object(2), SOBJ_ENTRY(x)), ox);
            y = add32(MEM_W(aux_object(2), SOBJ_ENTRY(y)), oy);
        } else {
            x = add32(bx, ox);
            y = add32(by, oy);
        }
        break;
    case 1:
    case 2:
        x = add32(bx, ox / 2);
        y = add32(by, oy / 2);
        break;
    case 4:
    case 5:
    case 6:
    case 8:
    case 10:
        x = add32(bx, ox / 3);
        y = add32(by, oy / 3);
        break;
    case 7: {
        int16_t shift = (int16_t)(MEM_H(scene_bg, BG(frameX)) >> 2);
        MEM_H(effect_bg_shift, 0) = shift;
        x = add32(add32(bx, ox / 3), shift);
        y = add32(by, oy / 3);
        break;
    }
    case 9:
        x = add32(bx, ox);
        y = add32(by, oy);
        break;
    default:
        break;
    }
    MEM_W(object, SOBJ_ENTRY(x)) = x;
    MEM_W(object, SOBJ_ENTRY(y)) = y;
    queue_animation_frame(rdram, ctx, object);
    if (step_animation(rdram, object)) {
        uint8_t index = MEM_BU(object, o_index);
        MEM_BU(object, o_index) = index >= last_part ? 0 : (uint8_t)(index + 1);
    }
}

RECOMP_FUNC void spiral_sprites_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    for (uint32_t i = 0; i < spiral_paths_count; i++) {
        init_object(rdram, aux_object(1 + i), 3, (uint8_t)i, 0, 0);
    }
    call_routine(palette_copy, rdram, ctx, palette_plain, palette_slot9, 1);
}

RECOMP_FUNC void spiral_sprite_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t object = arg0(ctx);
    if (MEM_BU(object, o_active) == 0) {
        return;
    }
    if (MEM_BU(object, o_state) == 0) {
        MEM_W(object, SOBJ_ENTRY(translucent)) = 0;
        MEM_W(object, SOBJ_ENTRY(alpha)) = 0;
        clear_flips(rdram, object);
        MEM_BU(object, o_timer) = spiral_period;
        set_scale(rdram, object, 1.0f, 1.0f);
        MEM_BU(object, o_state) = 1;
    }
    uint8_t timer = MEM_BU(object, o_timer);
    if (timer == 0) {
        MEM_BU(object, o_timer) = spiral_period;
    } else {
        MEM_BU(object, o_timer) = --timer;
        uint8_t index = MEM_BU(object, o_index);
        if (timer == spiral_spawn_at && index < spiral_spawners) {
            // The spawned sprite's index is the spawner's own address byte,
            // beyond the eight paths: its path is read modulo eight below.
            init_object(rdram, aux_object(effect_first + index), 3, (uint8_t)(object & 0xFF), 0, 0);
        }
    }
    float t = (float)MEM_BU(object, o_timer);
    uint32_t path = spiral_paths + 8 * (MEM_BU(object, o_index) % spiral_paths_count);
    float r1 = guest_float(rdram, path) * t / 20.0f;
    float r2 = guest_float(rdram, path + 4) * t / 20.0f;
    float a = 4.0f * t * guest_float(rdram, spiral_angle_factor);
    float c = std::cos(a), sn = std::sin(a);
    int32_t x = TRUNC_W_S(c * r1 + (float)spiral_centre_x - sn * r2);
    int32_t y = TRUNC_W_S(sn * r1 + (float)spiral_centre_y + c * r2);
    MEM_W(object, SOBJ_ENTRY(x)) = x;
    MEM_W(object, SOBJ_ENTRY(y)) = y;
    if (y < spiral_visible_below) {
        queue_animation_frame(rdram, ctx, object);
        step_animation(rdram, object);
    }
}

RECOMP_FUNC void spiral_sprites_run(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    for (uint32_t i = 1; i <= spiral_last; i++) {
        call_routine(spiral_sprite_update, rdram, ctx, aux_object(i));
    }
}

// The attack objects: launched from the attacker's field, they first cancel
// items in the attacker's own queue, then fly to the target and push attack
// items into its queue; big ones leave a trail for their followers, and the
// amounts cancelled or delivered drop small objects onto a stack.
#include "match/match_objects.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint32_t launch_path = 0x80082A14, item_path = 0x80082A74, count_path = 0x80082B3C;
constexpr uint32_t launch_fall_step = 0x800AD5A0;
constexpr float launch_floor = 216.0f;
constexpr uint32_t offset_wait = 0x8007C650; // factor, then threshold, per level
constexpr uint32_t item_rows_power_4 = 0x80082ABC, item_rows_power_5 = 0x80082AFC;
constexpr uint32_t item_table = 0x8007DBB8;
constexpr uint32_t item_table_row = 80;
constexpr uint32_t demo_item_lists = 0x80082348;
constexpr uint32_t demo_item_position = 0x801D558A;
constexpr uint8_t demo_item_fallback = 14;
constexpr uint32_t follower_scale_factor = 0x800AD5D8, follower_scale_base = 0x800AD5E0;
constexpr uint32_t follower_alpha_factor = 0x800AD5E8, follower_alpha_base = 0x800AD5F0;

constexpr uint8_t alpha_full = 200, alpha_step = 8, alpha_fade = 10;
constexpr int32_t delivery_frames = 3;
constexpr uint32_t offset_points = 200;
constexpr uint32_t score_cap = 999999999;
constexpr int16_t gauge_limit = 10000, offset_gauge = 20, delivery_gauge = 10;
constexpr uint32_t offset_sound = 52, drop_sound = 17;
constexpr uint8_t plain_item_limit = 34;
constexpr int8_t reflected_top = 30;
constexpr uint8_t reflected_over_top = 31;
constexpr uint32_t count_chunk = 4;
constexpr float side_wall_right = 294.0f, side_wall_left = 26.0f;
constexpr int32_t left_wall_reached = 27;
constexpr float stack_floor = 216.0f;
constexpr uint8_t landing_frames = 60;

// Attack queue of a player record.
constexpr uint32_t queue_items = 0xBC, queue_head = 0xCC, queue_tail = 0xCD, queue_mask = 15;
constexpr uint32_t landing_timer = 0x51, offset_mark = 0x5D, stack_height = 0x63, offset_count = 0x70;
constexpr uint32_t gauge = 0x8A, demo_list = 0x11F;

namespace state {
constexpr uint8_t offset = 1, deliver_items = 2, deliver_counts = 3;
}
namespace kind {
constexpr uint8_t stack_drop = 1, trail_follower = 2;
}

uint32_t target_of(uint8_t* rdram, uint32_t o, const char* routine) {
    return MATCH_PLAYER_AT(o + object::target, routine);
}

uint32_t attacker_of(uint8_t* rdram, uint32_t target, const char* routine) {
    return MATCH_PLAYER_AT(target + player::opponent, routine);
}

float x_of(uint8_t* rdram, uint32_t o) { return object_f32(rdram, o, object::x); }
float y_of(uint8_t* rdram, uint32_t o) { return object_f32(rdram, o, object::y); }

void play_side_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t record) {
    ctx->r4 = reg32(sound);
    ctx->r5 = reg32(MEM_BU(record, player::side) & 1);
    sound_play_side(rdram, ctx);
}

// One frame along the object's path; true when the path is over (then the
// object does not move).
bool path_step(uint8_t* rdram, uint32_t o, uint32_t target) {
    MEM_BU(o, object::countdown) = (uint8_t)(MEM_BU(o, object::countdown) - 1);
    if (MEM_BU(o, object::countdown) == 0) {
        uint32_t entry = MEM_WU(o, object::path);
        if (MEM_BU(entry, 0) == 0) {
            return true;
        }
        MEM_BU(o, object::countdown) = MEM_BU(entry, 0);
        float x_speed = object_f32(rdram, entry, 4);
        set_object_f32(rdram, o, object::x_speed, (MEM_BU(target, player::side) & 1) != 0 ? -x_speed : x_speed);
        set_object_f32(rdram, o, object::y_speed, object_f32(rdram, entry, 8));
        MEM_W(o, object::path) = (int32_t)(entry + 12);
    }
    set_object_f32(rdram, o, object::x, x_of(rdram, o) + object_f32(rdram, o, object::x_speed));
    set_object_f32(rdram, o, object::y, y_of(rdram, o) - object_f32(rdram, o, object::y_speed));
    return false;
}

bool leaves_trail(uint8_t* rdram, uint32_t o) {
    return MEM_B(o, object::power) >= trail_power && MEM_W(o, object::trail) != no_trail;
}

void release_and_free(uint8_t* rdram, recomp_context* ctx, uint32_t o, const char* routine) {
    if (leaves_trail(rdram, o)) {
        MEM_BU(trail_record(rdram, o, routine), trail::active) = 0;
    }
    call_routine(match_obj_free, rdram, ctx, o);
}

void fade_and_free(uint8_t* rdram, recomp_context* ctx, uint32_t o, const char* routine) {
    if (MEM_BU(o, object::alpha) > alpha_fade) {
        MEM_BU(o, object::alpha) = (uint8_t)(MEM_BU(o, object::alpha) - alpha_fade);
        return;
    }
    release_and_free(rdram, ctx, o, routine);
}

uint32_t new_object_from(uint8_t* rdram, recomp_context* ctx, uint32_t o, uint8_t kind_value) {
    uint32_t c = call_for_result(match_obj_alloc, rdram, ctx);
    if (c == 0) {
        return 0;
    }
    MEM_BU(c, object::active) = 1;
    MEM_BU(c, object::cleared_03) = 0;
    MEM_BU(c, object::phase) = 0;
    MEM_BU(c, object::state) = 0;
    MEM_W(c, object::x) = MEM_W(o, object::x);
    MEM_W(c, object::y) = MEM_W(o, object::y);
    MEM_BU(c, object::kind) = kind_value;
    MEM_BU(c, object::attack_mode) = MEM_BU(o, object::attack_mode);
    MEM_BU(c, object::power) = MEM_BU(o, object::power);
    MEM_BU(c, object::item_row) = MEM_BU(o, object::item_row);
    return c;
}

void drop_child(uint8_t* rdram, recomp_context* ctx, uint32_t o, uint32_t target, uint8_t count_b) {
    uint32_t c = new_object_from(rdram, ctx, o, kind::stack_drop);
    if (c == 0) {
        return;
    }
    MEM_BU(c, object::count_a) = 0;
    MEM_BU(c, object::reflected_count) = 0;
    MEM_W(c, object::target) = (int32_t)target;
    MEM_BU(c, object::count_b) = count_b;
}

void lower_gauge(uint8_t* rdram, uint32_t record) {
    int32_t value = MEM_H(record, gauge) - delivery_gauge;
    MEM_H(record, gauge) = (int16_t)(value < -gauge_limit ? -gauge_limit : value);
}

void push_item(uint8_t* rdram, recomp_context* ctx, uint32_t target, uint32_t item) {
    call_routine(attack_queue_push, rdram, ctx, target, item);
}

// The countdown between two deliveries: true on the frame a delivery is due.
bool delivery_due(uint8_t* rdram, uint32_t o) {
    int32_t left = MEM_W(o, object::delivery_countdown);
    MEM_W(o, object::delivery_countdown) = left - 1;
    if (left != 1) {
        return false;
    }
    MEM_W(o, object::delivery_countdown) = delivery_frames;
    return true;
}

uint8_t chosen_item(uint8_t* rdram, recomp_context* ctx, uint32_t o, uint32_t target, uint32_t attacker) {
    if (MEM_BU(match_stage, 0) == demo_stage) {
        int16_t position = MEM_H(demo_item_position, 0);
        uint32_t list = MEM_WU(demo_item_lists + (uint32_t)(4 * (int32_t)MEM_B(attacker, demo_list)), 0);
        uint8_t item = MEM_BU(list + (uint32_t)(int32_t)position, 0);
        if (item == 0) {
            return demo_item_fallback;
        }
        MEM_H(demo_item_position, 0) = (int16_t)(position + 1);
        return item;
    }
    int32_t power = MEM_B(o, object::power);
    uint32_t row = 16 * (uint32_t)MEM_W(o, object::random_row) + MEM_BU(o, object::count_a);
    int32_t d = power == 5   ? MEM_B(item_rows_power_5 + row, 0)
                : power == 4 ? MEM_B(item_rows_power_4 + row, 0)
                             : power - 1;
    if (d < 0) {
        return 1;
    }
    uint32_t r = call_for_result(game_rand, rdram, ctx) % 16;
    uint32_t cell = item_table + (uint32_t)(16 * d) + r;
    if (MEM_BU(match_stage, 0) == 1 && is_computer(rdram, target)) {
        return (uint8_t)(1 + MEM_B(cell, 0));
    }
    return (uint8_t)(1 + MEM_BU(cell + (uint32_t)(int32_t)(item_table_row * MEM_B(o, object::item_row)), 0));
}

// The delivery phases the two delivery states share; `deliver` pushes one
// delivery of the count at `field` and returns true while any was left.
template <typename Deliver>
void delivery_phases(uint8_t* rdram, recomp_context* ctx, uint32_t o, uint32_t path, bool random_row,
                     const char* routine, Deliver deliver) {
    switch (MEM_BU(o, object::phase)) {
    case 0:
        MEM_W(o, object::path) = (int32_t)path;
        MEM_W(o, object::cleared_3c) = 0;
        MEM_BU(o, object::countdown) = 1;
        MEM_BU(o, object::phase) = 1;
        break;
    case 1:
        if (path_step(rdram, o, target_of(rdram, o, routine))) {
            MEM_BU(o, object::phase) = 2;
        }
        break;
    case 2:
        MEM_BU(o, object::phase) = 3;
        if (random_row) {
            MEM_W(o, object::random_row) = (int32_t)(call_for_result(game_rand, rdram, ctx) % 4);
        }
        MEM_W(o, object::delivery_countdown) = delivery_frames;
        if (MEM_B(o, object::power) > 1) {
            drop_child(rdram, ctx, o, target_of(rdram, o, routine), 1);
        }
        break;
    case 3:
    case 4:
        if (delivery_due(rdram, o) && !deliver(MEM_BU(o, object::phase))) {
            MEM_BU(o, object::phase) = (uint8_t)(MEM_BU(o, object::phase) + 1);
        }
        break;
    case 5:
        fade_and_free(rdram, ctx, o, routine);
        break;
    default:
        break;
    }
}

} // namespace

RECOMP_FUNC void attack_launch_state(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t o = arg0(ctx);
    switch (MEM_BU(o, object::phase)) {
    case 0: {
        MEM_BU(o, object::phase) = 1;
        set_object_f32(rdram, o, object::scale, 1.0f);
        MEM_W(o, object::path) = (int32_t)launch_path;
        MEM_BU(o, object::countdown) = 1;
        MEM_W(o, object::cleared_3c) = 0;
        MEM_BU(o, object::reflected_count) = 0;
        MEM_W(o, object::frame_count) = 0;
        MEM_BU(o, object::angle) = 0;
        MEM_BU(o, object::alpha) = 0;
        uint32_t colour = call_for_result(game_rand, rdram, ctx) % 3 + 1;
        MEM_W(o, object::colour) = (int32_t)colour;
        call_routine(match_obj_anim_set, rdram, ctx, o, stage_script(rdram, colour));
        int8_t power = MEM_B(o, object::power);
        if (power >= trail_power) {
            int32_t trail_index = (int32_t)call_for_result(match_trail_alloc, rdram, ctx);
            MEM_W(o, object::trail) = trail_index;
            MEM_W(o, object::trail_position) = 0;
            if (trail_index != no_trail) {
                MEM_BU(trail_record(rdram, o, "attack_launch_state"), trail::active) = 1;
                for (uint32_t k = power == trail_power ? 2 : 4; k >= 1; k--) {
                    uint32_t c = new_object_from(rdram, ctx, o, kind::trail_follower);
                    if (c == 0) {
                        continue;
                    }
                    MEM_W(c, object::colour) = MEM_W(o, object::colour);
                    MEM_W(c, object::follower) = (int32_t)k;
                    MEM_W(c, object::trail) = MEM_W(o, object::trail);
                }
            }
        }
        break;
    }
    case 1: {
        double y = y_of(rdram, o);
        if (TRUNC_W_S(y_of(rdram, o)) >= (int32_t)launch_floor) {
            y = launch_floor;
            MEM_BU(o, object::phase) = 2;
        }
        set_object_f32(rdram, o, object::y, (float)(y + game_double(rdram, launch_fall_step)));
        break;
    }
    case 2: {
        uint32_t target = target_of(rdram, o, "attack_launch_state");
        if (path_step(rdram, o, target)) {
            uint32_t level = MEM_BU(attacker_of(rdram, target, "attack_launch_state"), player::level);
            int32_t factor = MEM_B(offset_wait, 2 * level), threshold = MEM_B(offset_wait + 1, 2 * level);
            int32_t excess = MEM_B(o, object::power) - threshold;
            MEM_BU(o, object::state) = state::offset;
            MEM_BU(o, object::phase) = 0;
            MEM_BU(o, object::countdown) = (uint8_t)(factor * (excess > 0 ? excess : 0) + 1);
            return;
        }
        break;
    }
    default:
        break;
    }
    uint8_t alpha = MEM_BU(o, object::alpha);
    MEM_BU(o, object::alpha) = alpha > alpha_full ? alpha_full : (uint8_t)(alpha + alpha_step);
}

RECOMP_FUNC void attack_offset_state(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t o = arg0(ctx);
    uint32_t target = target_of(rdram, o, "attack_offset_state");
    uint32_t attacker = attacker_of(rdram, target, "attack_offset_state");
    bool counts_mode = MEM_BU(o, object::attack_mode) != 0;
    for (;;) {
        int32_t i = (int32_t)call_for_result(queue_find_plain, rdram, ctx, attacker);
        if (i == -1) {
            break;
        }
        uint32_t item = attacker + queue_items + (uint32_t)i;
        uint8_t q = MEM_BU(item, 0);
        uint32_t count = MEM_BU(o, object::count_a) != 0 ? object::count_a : object::count_b;
        if (MEM_BU(o, object::count_a) == 0 && MEM_BU(o, object::count_b) == 0) {
            MEM_BU(o, object::state) = state::deliver_items;
            MEM_BU(o, object::phase) = 0;
            if (counts_mode) {
                MEM_BU(o, object::countdown) = 1;
            }
            break;
        }
        if (counts_mode) {
            uint8_t c = MEM_BU(o, count);
            if (c < q) {
                q = (uint8_t)(q - c);
                MEM_BU(o, count) = 0;
            } else {
                MEM_BU(o, count) = (uint8_t)(c - q);
                q = 0;
            }
        } else {
            MEM_BU(o, count) = (uint8_t)(MEM_BU(o, count) - 1);
            play_side_sound(rdram, ctx, offset_sound, attacker);
            MEM_BU(attacker, offset_mark) = 1;
            // The list has room for 16: a further item is cancelled but not
            // kept, rather than written over the list's read index and count.
            uint8_t stored = MEM_BU(o, object::reflected_count);
            if (stored < object::reflected_capacity) {
                MEM_BU(o, object::reflected + stored) = q;
                MEM_BU(o, object::reflected_count) = (uint8_t)(stored + 1);
            }
            q = 0;
        }
        MEM_BU(item, 0) = q;
        uint32_t score = MEM_WU(attacker, player::score) + offset_points;
        MEM_W(attacker, player::score) = (int32_t)(score > score_cap ? score_cap : score);
        if (MEM_BU(attacker, offset_count) != 255) {
            MEM_BU(attacker, offset_count) = (uint8_t)(MEM_BU(attacker, offset_count) + 1);
        }
        int32_t raised = MEM_H(attacker, gauge) + offset_gauge;
        MEM_H(attacker, gauge) = (int16_t)(raised > gauge_limit ? gauge_limit : raised);
        call_routine(queue_compact, rdram, ctx, attacker);
    }

    MEM_BU(o, object::countdown) = (uint8_t)(MEM_BU(o, object::countdown) - 1);
    if (MEM_BU(o, object::countdown) != 0) {
        return;
    }
    if (MEM_BU(o, object::count_b) != 0) {
        drop_child(rdram, ctx, o, attacker, MEM_BU(o, object::count_b));
        MEM_BU(o, object::count_b) = 0;
    }
    if (MEM_BU(o, object::count_a) != 0 || MEM_BU(o, object::reflected_count) != 0) {
        MEM_BU(o, object::state) = counts_mode ? state::deliver_counts : state::deliver_items;
        MEM_BU(o, object::phase) = 0;
        return;
    }
    release_and_free(rdram, ctx, o, "attack_offset_state");
}

RECOMP_FUNC void attack_deliver_items_state(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t o = arg0(ctx);
    delivery_phases(rdram, ctx, o, item_path, true, "attack_deliver_items_state", [&](uint8_t phase) {
        uint32_t target = target_of(rdram, o, "attack_deliver_items_state");
        if (phase == 3) {
            if (MEM_BU(o, object::count_a) == 0) {
                MEM_BU(o, object::reflected_read) = 0;
                return false;
            }
            lower_gauge(rdram, target);
            uint32_t attacker = attacker_of(rdram, target, "attack_deliver_items_state");
            push_item(rdram, ctx, target, chosen_item(rdram, ctx, o, target, attacker));
            MEM_BU(o, object::count_a) = (uint8_t)(MEM_BU(o, object::count_a) - 1);
            return true;
        }
        if (MEM_BU(o, object::reflected_count) == 0) {
            return false;
        }
        lower_gauge(rdram, target);
        uint8_t read = MEM_BU(o, object::reflected_read);
        int8_t u = MEM_B(o, object::reflected + read);
        MEM_BU(o, object::reflected_read) = (uint8_t)(read + 1);
        push_item(rdram, ctx, target, u <= reflected_top ? reflected_over_top : (uint32_t)(u + 1));
        MEM_BU(o, object::reflected_count) = (uint8_t)(MEM_BU(o, object::reflected_count) - 1);
        return true;
    });
}

RECOMP_FUNC void attack_deliver_counts_state(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t o = arg0(ctx);
    delivery_phases(rdram, ctx, o, count_path, false, "attack_deliver_counts_state", [&](uint8_t phase) {
        uint32_t field = phase == 3 ? object::count_a : object::reflected_count;
        uint8_t n = MEM_BU(o, field);
        if (n == 0) {
            return false;
        }
        uint32_t target = target_of(rdram, o, "attack_deliver_counts_state");
        bool last = n < count_chunk;
        push_item(rdram, ctx, target, last ? n : count_chunk);
        MEM_BU(o, field) = last ? 0 : (uint8_t)(n - count_chunk);
        return true;
    });
}

RECOMP_FUNC void stack_drop_kind(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t o = arg0(ctx);
    switch (MEM_BU(o, object::state)) {
    case 0:
        MEM_BU(o, object::state) = 1;
        MEM_BU(o, object::alpha) = alpha_full;
        MEM_W(o, object::frame_count) = 0;
        MEM_BU(o, object::angle) = 0;
        set_object_f32(rdram, o, object::scale, 1.0f);
        MEM_W(o, object::colour) = 0;
        call_routine(match_obj_anim_set, rdram, ctx, o, stage_script(rdram, 0));
        break;
    case 1: {
        uint32_t p = target_of(rdram, o, "stack_drop_kind");
        if ((MEM_BU(p, player::side) & 1) != 0) {
            set_object_f32(rdram, o, object::x, x_of(rdram, o) + 4.0f);
            if (TRUNC_W_S(x_of(rdram, o)) >= (int32_t)side_wall_right) {
                set_object_f32(rdram, o, object::x, side_wall_right);
                MEM_BU(o, object::state) = 2;
            }
        } else {
            set_object_f32(rdram, o, object::x, x_of(rdram, o) - 4.0f);
            if (TRUNC_W_S(x_of(rdram, o)) < left_wall_reached) {
                set_object_f32(rdram, o, object::x, side_wall_left);
                MEM_BU(o, object::state) = 2;
            }
        }
        break;
    }
    case 2: {
        uint32_t p = target_of(rdram, o, "stack_drop_kind");
        float y = y_of(rdram, o) + 4.0f;
        set_object_f32(rdram, o, object::y, y);
        float top = stack_floor - (float)MEM_BU(p, stack_height);
        if (y < top) {
            break;
        }
        MEM_BU(o, object::state) = 3;
        MEM_BU(p, landing_timer) = landing_frames;
        set_object_f32(rdram, o, object::y, top);
        MEM_BU(p, stack_height) = (uint8_t)(MEM_BU(p, stack_height) + 2 * MEM_BU(o, object::count_b));
        play_side_sound(rdram, ctx, drop_sound, p);
        uint8_t limit = speed_table_value(rdram, MEM_BU(p, player::level), MEM_BU(p, player::speed_step));
        if (MEM_BU(p, stack_height) > limit) {
            MEM_BU(p, stack_height) = limit;
        }
        break;
    }
    case 3:
        if (MEM_BU(o, object::alpha) <= alpha_fade) {
            call_routine(match_obj_free, rdram, ctx, o);
        } else {
            MEM_BU(o, object::alpha) = (uint8_t)(MEM_BU(o, object::alpha) - alpha_fade);
        }
        break;
    default:
        break;
    }
}

RECOMP_FUNC void trail_follower_kind(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t o = arg0(ctx);
    int32_t n = MEM_W(o, object::follower);
    if (MEM_BU(o, object::state) == 0) {
        MEM_BU(o, object::state) = 1;
        double scale = n * game_double(rdram, follower_scale_factor) + game_double(rdram, follower_scale_base);
        set_object_f32(rdram, o, object::scale, (float)scale);
        MEM_W(o, object::frame_count) = 0;
        MEM_BU(o, object::reflected_count) = 0;
        MEM_BU(o, object::count_b) = 0;
        MEM_BU(o, object::count_a) = 0;
        MEM_W(o, object::trail_position) = -2 * n;
        MEM_BU(o, object::angle) = (uint8_t)(5 * n);
        call_routine(match_obj_anim_set, rdram, ctx, o, stage_script(rdram, (uint32_t)MEM_W(o, object::colour)));
    }
    if (MEM_BU(o, object::state) != 1) {
        return;
    }
    int32_t position = MEM_W(o, object::trail_position);
    if (position >= 0) {
        uint32_t leader = trail_record(rdram, o, "trail_follower_kind");
        if (MEM_BU(leader, trail::active) == 0) {
            call_routine(match_obj_free, rdram, ctx, o);
            return;
        }
        uint32_t slot = 2 * (uint32_t)position;
        if (!recomp::guest_range_usable(leader + trail::ys + slot, 2)) [[unlikely]] {
            stray_pointer(leader + trail::ys + slot, o + object::trail_position, "trail_follower_kind", __FILE__,
                          __LINE__);
        }
        double alpha = (game_double(rdram, follower_alpha_base) - n * game_double(rdram, follower_alpha_factor)) *
                       MEM_BU(leader, trail::alpha);
        MEM_BU(o, object::alpha) = (uint8_t)TRUNC_W_D(alpha);
        set_object_f32(rdram, o, object::x, (float)MEM_HU(leader + trail::xs, slot));
        set_object_f32(rdram, o, object::y, (float)MEM_HU(leader + trail::ys, slot));
    }
    position++;
    MEM_W(o, object::trail_position) = position == (int32_t)trail_ring ? 0 : position;
}

RECOMP_FUNC void queue_prev_index(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    set_result(ctx, (arg0(ctx) - 1) & queue_mask);
}

RECOMP_FUNC void queue_find_plain(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t before_head = (MEM_BU(p, queue_head) - 1u) & queue_mask;
    uint32_t i = MEM_BU(p, queue_tail) & queue_mask;
    for (;;) {
        i = (i - 1) & queue_mask;
        if (i == before_head) {
            set_result(ctx, (uint32_t)-1);
            return;
        }
        if ((MEM_BU(p + queue_items, i) & 0x7F) < plain_item_limit) {
            set_result(ctx, i);
            return;
        }
    }
}

RECOMP_FUNC void queue_compact(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t tail = MEM_BU(p, queue_tail) & queue_mask;
    uint32_t items = p + queue_items;
    for (uint32_t i = MEM_BU(p, queue_head) & queue_mask; i != tail; i = (i + 1) & queue_mask) {
        if (MEM_BU(items, i) != 0) {
            continue;
        }
        uint32_t j = (i + 1) & queue_mask;
        while (j != tail && MEM_BU(items, j) == 0) {
            j = (j + 1) & queue_mask;
        }
        if (j == tail) {
            MEM_B(p, queue_tail) = (int8_t)i;
            return;
        }
        MEM_BU(items, i) = MEM_BU(items, j);
        MEM_BU(items, j) = 0;
    }
}

// Scene scripts whose characters need no variant byte: a four-character
// scene that walks on from both sides, waits on a timer and walks off again,
// and two short dialogues.
#include "scripts/scene_script.h"

using namespace zbc::game;
using namespace zbc::game::scripts;

namespace {

// Kinds 1 to 3 have no part in the scene but stand idle on slot 0.
constexpr KindSlot four_walkers_slots[] = {{0, 0}, {6, 1}, {5, 2}, {4, 3}, {1, 0}, {2, 0}, {3, 0}};
constexpr int16_t sound_after_wait = 51;
constexpr int16_t walk_off_wait = 60;

void four_walkers_step(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    switch (c.kind()) {
    case 0:
        switch (c.step()) {
        case 0: scene_set_up(c, 0, {0x800881B8, 0x800881BC, anim::walk, 0}, true); break;
        case 1: scene_walk_left_then(c, 0x800881D8, anim::talk); break;
        case 2: scene_speak_on_cue(c, 1); break;
        case 3: scene_speak_on_cue(c, 5); break;
        case 4:
            c.set_signal(1);
            if (c.timer() < walk_off_wait) {
                c.set_timer(c.timer() + 1);
            } else {
                c.set_timer(0);
                call_routine(sound_play, rdram, c.ctx, sound_after_wait);
                c.next_step();
            }
            break;
        case 5: scene_speak_on_cue(c, 6); break;
        case 6: scene_speak_on_cue(c, 7); break;
        default: break;
        }
        break;
    case 6:
        switch (c.step()) {
        case 0: scene_set_up(c, 1, {0x800881C0, 0x800881C4, anim::walk, 1}, false); break;
        case 1:
            if (c.x() < MEM_W(0x800881DC, 0)) {
                c.set_x(c.x() + 1);
            } else {
                c.want(anim::talk);
                scene_pager_on(c);
            }
            break;
        case 2: scene_speak_on_cue(c, 4); break;
        case 3:
            if (c.signal() != 0) {
                c.want(anim::walk);
                c.flip(0);
                if (c.x() <= 9) {
                    c.set_signal(2);
                }
                scene_exit_left(c);
            }
            break;
        default: break;
        }
        break;
    case 5:
        switch (c.step()) {
        case 0: scene_set_up(c, 2, {0x800881C8, 0x800881CC, anim::walk, 1}, false); break;
        case 1: scene_walk_right_then(c, 0x800881E0, anim::talk); break;
        case 2: scene_speak_on_cue(c, 3); break;
        case 3:
            c.want(anim::turn);
            c.next_step();
            break;
        case 4:
            if (c.signal() == 2) {
                c.want(anim::walk);
                scene_exit_left(c);
            }
            break;
        default: break;
        }
        break;
    case 4:
        switch (c.step()) {
        case 0: scene_set_up(c, 3, {0x800881D0, 0x800881D4, anim::walk, 1}, false); break;
        case 1: scene_walk_right_then(c, 0x800881E4, anim::stand); break;
        case 2: scene_speak_on_cue(c, 2); break;
        case 3:
            if (c.signal() == 2) {
                c.want(anim::walk);
                c.flip(0);
                scene_exit_left(c);
            }
            break;
        default: break;
        }
        break;
    default: break;
    }
}

constexpr KindSlot short_walk_slots[] = {{0, 0}, {1, 1}};

void short_walk_step(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const int32_t target = MEM_W(0x800881F8, 0);
    if (c.kind() == 0) {
        switch (c.step()) {
        case 0: scene_set_up(c, 0, {0x800881E8, 0x800881EC, anim::walk, 1}, true); break;
        case 1:
            // Halfway there the first page may be turned.
            if (c.x() < target / 2) {
                c.set_x(c.x() + 1);
            } else {
                scene_pager_on(c);
            }
            break;
        case 2:
            if (c.x() < target) {
                c.set_x(c.x() + 1);
            } else {
                c.want(anim::stand);
            }
            scene_speak_on_cue(c, 2);
            break;
        default: break;
        }
    } else if (c.kind() == 1) {
        switch (c.step()) {
        case 0: scene_set_up(c, 1, {0x800881F0, 0x800881F4, anim::stand, 0}, false); break;
        case 1: scene_speak_on_cue(c, 1); break;
        default: break;
        }
    }
}

constexpr KindSlot pair_dialogue_slots[] = {{1, 0}, {2, 1}};

void pair_dialogue_step(const SceneCall& c) {
    if (c.kind() == 1) {
        switch (c.step()) {
        case 0: scene_set_up(c, 0, {0x80088304, 0x80088308, anim::stand, 1}, true); break;
        case 1: scene_pager_on(c); break;
        case 2: scene_speak_on_cue(c, 2); break;
        case 3: scene_speak_on_cue(c, 4); break;
        default: break;
        }
    } else if (c.kind() == 2) {
        switch (c.step()) {
        case 0: scene_set_up(c, 1, {0x8008830C, 0x80088310, anim::stand, 0}, false); break;
        case 1: scene_speak_on_cue(c, 1); break;
        case 2: scene_speak_on_cue(c, 3); break;
        default: break;
        }
    }
}

} // namespace

RECOMP_FUNC void scene_script_80035A88(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_80035A88"};
    four_walkers_step(c);
    scene_anim_step_listed(c, four_walkers_slots, turn_ends_in<5, anim::stand>);
}

RECOMP_FUNC void scene_script_800361B8(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_800361B8"};
    short_walk_step(c);
    scene_anim_step_listed(c, short_walk_slots);
}

RECOMP_FUNC void scene_script_80039004(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_80039004"};
    pair_dialogue_step(c);
    scene_anim_step_listed(c, pair_dialogue_slots);
}

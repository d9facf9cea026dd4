// A scene script of two four-character scenes that pass the turn through the
// signal as well as the cue; one character's turn animation ends at its
// first jump and starts the talk animation over.
#include "scripts/scene_script.h"

using namespace zbc::game;
using namespace zbc::game::scripts;

namespace {

constexpr KindSlot variant_12_slots[] = {{1, 0}, {0, 1}, {4, 2}, {5, 3}};
constexpr KindSlot variant_13_slots[] = {{1, 0}, {0, 1}, {6, 2}, {5, 3}};
constexpr int32_t drift_stops_below = -49;

void turn_ends_in_talk(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    if ((c.kind() == 0 || c.kind() == 5) && c.anim() == anim::turn) {
        c.want(anim::talk);
        MEM_H(c.object, SOBJ(frame)) = 0;
        c.flip(0);
    }
}

void variant_12(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 1:
        switch (step) {
        case 0: scene_set_up(c, 0, {0x80088380, 0x80088384, anim::talk, 0, -8}, true); break;
        case 1: scene_speak_on_cue(c, 1); break;
        case 2:
            c.set_signal(1);
            c.next_step();
            break;
        default: break;
        }
        break;
    case 0:
        if (step == 0) {
            scene_set_up(c, 1, {0x80088388, 0x8008838C, anim::talk, 0, -16}, false);
        }
        scene_speak_turns(c, step, 1, {2, 3});
        break;
    case 4:
        if (step == 0) {
            scene_set_up(c, 2, {0x80088390, 0x80088394, anim::walk, 0, -8}, false);
        } else if (step == 1 && c.x() >= drift_stops_below) {
            c.set_x(c.x() - 2);
        }
        break;
    case 5:
        switch (step) {
        case 0: scene_set_up(c, 3, {0x80088398, 0x8008839C, anim::talk, 1, 4}, false); break;
        case 1: scene_pager_on(c); break;
        case 2:
            if (c.signal() != 0) {
                c.want(anim::walk);
                c.flip(0);
                c.next_step();
            }
            break;
        case 3:
            if (c.x() > MEM_W(0x800883A4, 0)) {
                c.set_x(c.x() - 2);
            } else {
                MEM_BU(c.object, SOBJ(step)) = 4;
            }
            break;
        default: break;
        }
        break;
    default: break;
    }
}

void variant_13(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 1:
        switch (step) {
        case 0: scene_set_up(c, 0, {0x800883A0, 0x80088394, anim::walk, 1, -8}, true); break;
        case 1:
            if (c.x() < MEM_W(0x80088398, 0)) {
                c.set_x(c.x() + 1);
            } else {
                c.want(anim::talk);
                c.set_signal(1);
                c.next_step();
            }
            break;
        case 2:
            if (c.signal() == 2) {
                scene_speak_on_cue(c, 2);
            }
            break;
        case 3:
            if (scene_page_finished(c)) {
                c.set_signal(3);
                c.next_step();
            }
            break;
        default: break;
        }
        break;
    case 0:
        if (step == 0) {
            scene_set_up(c, 1, {0x800883A4, 0x8008839C, anim::walk, 1}, false);
        } else if (step == 1) {
            scene_walk_right_then(c, 0x800883A8, anim::talk);
        }
        break;
    case 5:
        switch (step) {
        case 0: scene_set_up(c, 3, {0x80088388, 0x8008838C, anim::stand, 1}, false); break;
        case 1: scene_pager_on(c); break;
        case 2:
            if (c.signal() == 3) {
                c.want(anim::turn);
                c.next_step();
            }
            break;
        case 3: scene_speak_on_cue(c, 3); break;
        default: break;
        }
        break;
    case 6:
        switch (step) {
        case 0: scene_set_up(c, 2, {0x80088380, 0x80088384, anim::stand, 0}, false); break;
        case 1: scene_speak_on_cue(c, 1); break;
        case 2:
            if (scene_page_finished(c) && c.signal() != 0) {
                MEM_W(scene_timer, 0) = 2; // timer 0 and signal 2 in one store
                c.next_step();
            }
            break;
        default: scene_speak_turns(c, step, 3, {4, 5}); break;
        }
        break;
    default: break;
    }
}

} // namespace

RECOMP_FUNC void scene_script_8003A71C(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003A71C"};
    FrameRules rules;
    rules.after_jump = turn_ends_in_talk;
    if (c.variant() == 12) {
        variant_12(c);
        scene_anim_step_listed(c, variant_12_slots, rules);
    } else if (c.variant() == 13) {
        variant_13(c);
        scene_anim_step_listed(c, variant_13_slots, rules);
    }
}

// Two scene scripts of two scenes each: a seven-turn conversation, and a
// scene with a still picture in which the end of one character's turn
// animation passes the signal on.
#include "scripts/scene_script.h"

using namespace zbc::game;
using namespace zbc::game::scripts;

namespace {

constexpr KindSlot conversation_5_slots[] = {{3, 0}, {2, 1}};
constexpr KindSlot conversation_7_slots[] = {{3, 0}, {0, 1}};
// Variant 5 stands both characters 16 pixels higher.
constexpr int32_t raised = -16;

void conversation_5(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.kind() == 3) {
        if (step == 0) {
            scene_set_up(c, 0, {0x80088544, 0x80088548, anim::stand, 1, raised}, true);
        } else if (step == 1) {
            scene_pager_on(c);
        }
        scene_speak_turns(c, step, 2, {2, 3, 6, 7});
    } else if (c.kind() == 2) {
        if (step == 0) {
            scene_set_up(c, 1, {0x8008854C, 0x80088550, anim::stand, 0, raised}, false);
        }
        scene_speak_turns(c, step, 1, {1, 4, 5});
    }
}

void conversation_7(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.kind() == 3) {
        if (step == 0) {
            scene_set_up(c, 0, {0x80088544, 0x80088548, anim::stand, 1}, true);
        }
        scene_speak_turns(c, step, 1, {1, 4, 7});
    } else if (c.kind() == 0) {
        if (step == 0) {
            scene_set_up(c, 1, {0x8008854C, 0x80088550, anim::stand, 0}, false);
        } else if (step == 1) {
            scene_pager_on(c);
        }
        scene_speak_turns(c, step, 2, {2, 3, 5, 6});
    }
}

constexpr KindSlot signal_10_slots[] = {{3, 0}, {4, 1}, {5, 2}};
constexpr KindSlot signal_11_slots[] = {{3, 0}, {6, 1}, {5, 2}};
constexpr uint8_t still_picture_kind = 20;
constexpr int16_t still_picture_image = 12;

// At the jump of kind 5's turn animation the jump is not taken: the turn
// ends there, in variant 10 passing the signal on.
bool turn_ends_at_its_jump(const SceneCall& c) {
    if (c.anim() != anim::turn || c.kind() != 5) {
        return true;
    }
    if (c.variant() == 10) {
        c.want(anim::walk);
        c.flip(1);
        c.set_signal(2);
    } else if (c.variant() == 11) {
        c.want(anim::talk);
        c.flip(0);
    }
    return false;
}

void signal_10(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 3:
        switch (step) {
        case 0: scene_set_up(c, 0, {0x8008857C, 0x80088580, anim::talk, 1}, true); break;
        case 1: scene_speak_on_cue(c, 2); break;
        case 2:
            scene_speak_on_cue(c, 3);
            // Only while it is 0: the 2 of the turn's end stays.
            if (c.signal() == 0) {
                c.set_signal(1);
            }
            break;
        case 3: scene_speak_on_cue(c, 4); break;
        default: break;
        }
        break;
    case 4:
        if (step == 0) {
            scene_set_up(c, 1, {0x80088584, 0x80088590, anim::walk, 1}, false);
        } else if (step == 1 && c.x() < MEM_W(0x80088594, 0)) {
            c.set_x(c.x() + 3);
        }
        break;
    case 5:
        switch (step) {
        case 0: scene_set_up(c, 2, {0x8008858C, 0x80088588, anim::talk, 0}, false); break;
        case 1: scene_pager_on(c); break;
        case 2: scene_speak_on_cue(c, 1); break;
        case 3:
            if (c.signal() != 0) {
                c.want(anim::turn);
                c.next_step();
            }
            break;
        case 4:
            if (c.signal() == 2) {
                if (c.x() < MEM_W(0x80088594, 0)) {
                    c.set_x(c.x() + 2);
                } else {
                    c.next_step();
                }
            }
            break;
        default: break;
        }
        break;
    default: break;
    }
}

void signal_11(const SceneCall& c) {
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 3:
        switch (step) {
        case 0: scene_set_up(c, 0, {0x800885A4, 0x800885A8, anim::walk, 1}, true); break;
        case 1: scene_walk_right_then(c, 0x800885AC, anim::talk); break;
        case 2: scene_speak_on_cue(c, 2); break;
        case 3:
            c.set_signal(1);
            scene_speak_on_cue(c, 5);
            break;
        default: break;
        }
        break;
    case 6:
        switch (step) {
        case 0: scene_set_up(c, 1, {0x8008858C, 0x80088590, anim::stand, 0}, false); break;
        case 1: scene_speak_on_cue(c, 1); break;
        case 2:
            if (c.signal() != 0) {
                c.want(anim::talk);
                c.next_step();
            }
            // Whatever the signal: a loaded page adds a further step.
            scene_speak_on_cue(c, 4);
            break;
        case 3: scene_speak_on_cue(c, 4); break;
        default: break;
        }
        break;
    case 5:
        switch (step) {
        case 0: scene_set_up(c, 2, {0x8008859C, 0x800885A0, anim::stand, 1}, false); break;
        case 1: scene_pager_on(c); break;
        case 2:
            if (c.signal() != 0) {
                c.want(anim::turn);
                c.next_step();
            }
            break;
        case 3: scene_speak_on_cue(c, 3); break;
        default: break;
        }
        break;
    default: break;
    }
}

} // namespace

RECOMP_FUNC void scene_script_8003DFC4(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003DFC4"};
    if (c.variant() == 5) {
        conversation_5(c);
        scene_anim_step_listed(c, conversation_5_slots);
    } else if (c.variant() == 7) {
        conversation_7(c);
        scene_anim_step_listed(c, conversation_7_slots);
    }
}

RECOMP_FUNC void scene_script_8003EBB4(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003EBB4"};
    FrameRules rules;
    rules.at_jump = turn_ends_at_its_jump;
    if (c.variant() == 10) {
        if (c.kind() == still_picture_kind) {
            if (c.step() == 0) {
                scene_still_set_up(c, 0x800885B4, 0x800885B8, still_picture_image);
            }
            scene_still_draw(c);
            return;
        }
        signal_10(c);
        scene_anim_step_listed(c, signal_10_slots, rules);
    } else if (c.variant() == 11) {
        signal_11(c);
        scene_anim_step_listed(c, signal_11_slots, rules);
    }
}

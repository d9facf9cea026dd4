// Scene scripts of two dialogues each, chosen by the flag byte; in some one
// character walks to its mark or waits for a signal first, and one script
// steps animation 9 on every call.
#include "scripts/scene_script.h"

using namespace zbc::game;
using namespace zbc::game::scripts;

namespace {

constexpr KindSlot dialogue_4_slots[] = {{2, 0}, {3, 1}};
constexpr KindSlot dialogue_other_slots[] = {{2, 0}, {1, 1}};

void dialogue_4(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.kind() == 2) {
        if (step == 0) {
            scene_set_up(c, 0, {0x80088404, 0x80088408, anim::stand, 0}, true);
        }
        scene_speak_turns(c, step, 1, {1, 3, 5});
    } else if (c.kind() == 3) {
        if (step == 0) {
            scene_set_up(c, 1, {0x800883FC, 0x80088400, anim::stand, 1}, false);
        } else if (step == 1) {
            scene_pager_on(c);
        }
        scene_speak_turns(c, step, 2, {2, 4});
    }
}

void dialogue_other(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.kind() == 2) {
        if (step == 0) {
            scene_set_up(c, 0, {0x8008840C, 0x80088410, anim::stand, 1}, true);
        } else if (step == 1) {
            scene_pager_on(c);
        }
        scene_speak_turns(c, step, 2, {2});
    } else if (c.kind() == 1) {
        if (step == 0) {
            scene_set_up(c, 1, {0x80088414, 0x80088418, anim::stand, 0}, false);
        }
        scene_speak_turns(c, step, 1, {1});
    }
}

constexpr KindSlot walk_off_10_slots[] = {{2, 0}, {4, 1}, {5, 2}};
constexpr KindSlot walk_off_other_slots[] = {{2, 0}, {5, 2}, {6, 3}};
constexpr uint8_t turn_ends_variant = 11;

// Kind 5's turn ends in the talk animation under flag byte 11 only.
void turn_ends_for_11(const SceneCall& c) {
    if (c.anim() == anim::turn && c.kind() == 5 && c.variant() == turn_ends_variant) {
        c.want(anim::talk);
        c.flip(0);
    }
}

void walk_off_10(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 2:
        if (step == 0) {
            scene_set_up(c, 0, {0x80088494, 0x80088498, anim::talk, 0}, true);
        } else if (step == 1) {
            if (c.signal() != 0) {
                scene_speak_on_cue(c, 1);
            }
        } else if (step == 2) {
            scene_speak_on_cue(c, 2);
        }
        break;
    case 4:
        if (step == 0) {
            scene_set_up(c, 1, {0x8008849C, 0x800884A0, anim::walk, 0}, false);
        } else if (step == 1 && c.x() > MEM_W(0x800884B4, 0)) {
            c.set_x(c.x() - 3);
        }
        break;
    case 5:
        switch (step) {
        case 0: scene_set_up(c, 2, {0x800884AC, 0x800884B0, anim::stand, 1}, false); break;
        case 1: scene_pager_on(c); break;
        case 2:
            if (scene_page_finished(c)) {
                c.want(anim::walk);
                c.flip(0);
                c.set_timer(0);
                c.set_signal(1);
                c.next_step();
            }
            break;
        case 3:
            if (c.x() > MEM_W(0x800884B4, 0)) {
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

void walk_off_other(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 2:
        switch (step) {
        case 0: scene_set_up(c, 0, {0x800884B4, 0x800884B8, anim::walk, 1}, true); break;
        case 1:
            if (c.x() < MEM_W(0x800884CC, 0)) {
                c.set_x(c.x() + 1);
            } else {
                c.want(anim::talk);
                c.set_signal(1);
                c.next_step();
            }
            break;
        case 2: scene_pager_on(c); break;
        case 3: scene_speak_on_cue(c, 2); break;
        default: break;
        }
        break;
    case 5:
        if (step == 0) {
            scene_set_up(c, 2, {0x800884BC, 0x800884C0, anim::stand, 1}, false);
        } else if (step == 1 && c.signal() == 1) {
            c.want(anim::turn);
            c.next_step();
        }
        break;
    case 6:
        if (step == 0) {
            scene_set_up(c, 3, {0x800884C4, 0x800884C8, anim::stand, 0}, false);
        } else if (step == 1 && c.signal() == 1) {
            c.want(anim::talk);
            c.next_step();
        } else if (step == 2) {
            scene_speak_on_cue(c, 1);
        }
        break;
    default: break;
    }
}

constexpr KindSlot pair_3_slots[] = {{3, 0}, {1, 1}};
constexpr KindSlot pair_4_slots[] = {{3, 0}, {2, 1}};

void pair_3(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.kind() == 3) {
        if (step == 0) {
            scene_set_up(c, 0, {0x8008851C, 0x80088520, anim::stand, 1}, true);
        }
        scene_speak_turns(c, step, 1, {1});
    } else if (c.kind() == 1) {
        if (step == 0) {
            scene_set_up(c, 1, {0x80088524, 0x80088528, anim::stand, 0}, false);
        } else if (step == 1) {
            scene_pager_on(c);
        }
        scene_speak_turns(c, step, 2, {2});
    }
}

void pair_4(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.kind() == 3) {
        switch (step) {
        case 0: scene_set_up(c, 0, {0x8008852C, 0x80088530, anim::walk, 1}, true); break;
        case 1: scene_pager_on(c); break;
        case 2: scene_walk_right_then(c, 0x8008853C, anim::stand); break;
        case 3: scene_speak_on_cue(c, 1); break;
        case 4:
            if (scene_page_finished(c)) {
                c.set_signal(1);
                c.next_step();
            }
            break;
        default: scene_speak_turns(c, step, 5, {3, 4}); break;
        }
    } else if (c.kind() == 2) {
        if (step == 0) {
            scene_set_up(c, 1, {0x80088534, 0x80088538, anim::walk, 0}, false);
        } else if (step == 1) {
            if (c.signal() != 0) {
                scene_walk_left_then(c, 0x80088540, anim::stand);
            }
        } else if (step == 2) {
            scene_speak_on_cue(c, 2);
        }
    }
}

} // namespace

RECOMP_FUNC void scene_script_8003B8D0(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003B8D0"};
    if (c.variant() == 4) {
        dialogue_4(c);
        scene_anim_step_listed(c, dialogue_4_slots);
    } else {
        dialogue_other(c);
        scene_anim_step_listed(c, dialogue_other_slots);
    }
}

RECOMP_FUNC void scene_script_8003CA7C(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003CA7C"};
    FrameRules rules;
    rules.animation_9_every_call = true;
    rules.after_jump = turn_ends_for_11;
    if (c.variant() == 10) {
        walk_off_10(c);
        scene_anim_step_listed(c, walk_off_10_slots, rules);
    } else {
        walk_off_other(c);
        scene_anim_step_listed(c, walk_off_other_slots, rules);
    }
}

RECOMP_FUNC void scene_script_8003D9B8(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003D9B8"};
    if (c.variant() == 3) {
        pair_3(c);
        scene_anim_step_listed(c, pair_3_slots);
    } else if (c.variant() == 4) {
        pair_4(c);
        scene_anim_step_listed(c, pair_4_slots);
    }
}

// The closing scene scripts of their groups: the characters stand on their
// marks, one holds a pose of animation 9, and the closing speaker tells the
// mode scene when the last page shows.
#include "scripts/scene_script.h"

using namespace zbc::game;
using namespace zbc::game::scripts;

namespace {

constexpr int16_t pose_9 = 9;

constexpr KindSlot closing_b_slots[] = {{1, 0}, {0, 1}, {5, 2}, {6, 3}};

void closing_b(const SceneCall& c) {
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 1:
        if (step == 0) {
            scene_set_up(c, 0, {0x800883C4, 0x800883C8, anim::talk, 1}, true);
        }
        break;
    case 0:
        if (step == 0) {
            scene_set_up(c, 1, {0x800883BC, 0x800883C0, anim::talk, 1}, false);
        }
        break;
    case 5:
        if (step == 0) {
            scene_set_up(c, 2, {0x800883AC, 0x800883B0, anim::posed_9, 0}, false);
        }
        scene_fixed_pose(c, pose_9);
        break;
    case 6:
        if (step == 0) {
            scene_set_up(c, 3, {0x800883B4, 0x800883B8, anim::talk, 0}, false);
        } else if (step == 1) {
            scene_pager_on(c);
        } else if (step == 2) {
            scene_closing_speech(c, 1);
        }
        break;
    default: break;
    }
}

constexpr KindSlot closing_c_slots[] = {{2, 0}, {5, 1}, {6, 2}};

void closing_c(const SceneCall& c) {
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 2:
        if (step == 0) {
            scene_set_up(c, 0, {0x800884D4, 0x800884D8, anim::talk, 1}, true);
        } else if (step == 1) {
            scene_closing_speech(c, 2);
        }
        break;
    case 5:
        if (step == 0) {
            scene_set_up(c, 1, {0x800884DC, 0x800884E0, anim::posed_9, 1}, false);
        } else if (step == 1) {
            scene_pager_on(c);
        }
        scene_fixed_pose(c, pose_9);
        break;
    case 6:
        if (step == 0) {
            scene_set_up(c, 2, {0x800884E4, 0x800884E8, anim::talk, 0}, false);
        } else if (step == 1) {
            scene_speak_on_cue(c, 1);
        }
        break;
    default: break;
    }
}

constexpr KindSlot closing_d_slots[] = {{3, 0}, {5, 1}, {6, 2}};

void closing_d(const SceneCall& c) {
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 3:
        if (step == 0) {
            scene_set_up(c, 0, {0x800885BC, 0x800885C0, anim::talk, 1}, true);
        } else if (step == 1) {
            scene_closing_speech(c, 1);
        }
        break;
    case 5:
        if (step == 0) {
            scene_set_up(c, 1, {0x800885C4, 0x800885C8, anim::posed_9, 0}, false);
        }
        scene_fixed_pose(c, pose_9);
        break;
    case 6:
        if (step == 0) {
            scene_set_up(c, 2, {0x800885CC, 0x800885D0, anim::talk, 0}, false);
        } else if (step == 1) {
            scene_pager_on(c);
        }
        break;
    default: break;
    }
}

} // namespace

RECOMP_FUNC void scene_script_8003B120(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003B120"};
    closing_b(c);
    scene_anim_step_listed(c, closing_b_slots);
}

RECOMP_FUNC void scene_script_8003D208(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003D208"};
    closing_c(c);
    FrameRules rules;
    rules.animation_9_every_call = true;
    scene_anim_step_listed(c, closing_c_slots, rules);
}

RECOMP_FUNC void scene_script_8003F490(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003F490"};
    closing_d(c);
    scene_anim_step_listed(c, closing_d_slots);
}

// Short scene scripts in which two characters talk in turn, whatever the
// flag byte; in the first two one of them walks to its mark first.
#include "scripts/scene_script.h"

using namespace zbc::game;
using namespace zbc::game::scripts;

namespace {

constexpr KindSlot walk_left_pair_slots[] = {{2, 0}, {3, 1}};

void walk_left_pair(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.kind() == 2) {
        switch (step) {
        case 0: scene_set_up(c, 0, {0x800883EC, 0x800883F0, anim::walk, 0}, true); break;
        case 1: scene_walk_left_then(c, 0x800883F4, anim::stand); break;
        case 2: scene_pager_on(c); break;
        default: scene_speak_turns(c, step, 3, {2, 3}); break;
        }
    } else if (c.kind() == 3) {
        if (step == 0) {
            scene_set_up(c, 1, {0x800883E4, 0x800883E8, anim::stand, 1}, false);
        }
        scene_speak_turns(c, step, 1, {1});
    }
}

constexpr KindSlot walk_right_pair_slots[] = {{2, 0}, {0, 1}};

void walk_right_pair(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.kind() == 2) {
        switch (step) {
        case 0: scene_set_up(c, 0, {0x80088424, 0x80088428, anim::walk, 1}, true); break;
        case 1: scene_walk_right_then(c, 0x8008842C, anim::stand); break;
        case 2: scene_pager_on(c); break;
        default: scene_speak_turns(c, step, 3, {2, 4}); break;
        }
    } else if (c.kind() == 0) {
        if (step == 0) {
            scene_set_up(c, 1, {0x8008841C, 0x80088420, anim::stand, 0}, false);
        }
        scene_speak_turns(c, step, 1, {1, 3});
    }
}

constexpr KindSlot standing_pair_slots[] = {{3, 0}, {1, 1}};

void standing_pair(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.kind() == 3) {
        if (step == 0) {
            scene_set_up(c, 0, {0x8008850C, 0x80088510, anim::stand, 1}, true);
        } else if (step == 1) {
            scene_pager_on(c);
        }
        scene_speak_turns(c, step, 2, {2, 4});
    } else if (c.kind() == 1) {
        if (step == 0) {
            scene_set_up(c, 1, {0x80088514, 0x80088518, anim::stand, 0}, false);
        }
        scene_speak_turns(c, step, 1, {1, 3});
    }
}

} // namespace

RECOMP_FUNC void scene_script_8003B54C(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003B54C"};
    walk_left_pair(c);
    scene_anim_step_listed(c, walk_left_pair_slots);
}

RECOMP_FUNC void scene_script_8003BE08(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003BE08"};
    walk_right_pair(c);
    scene_anim_step_listed(c, walk_right_pair_slots);
}

RECOMP_FUNC void scene_script_8003D634(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003D634"};
    standing_pair(c);
    scene_anim_step_listed(c, standing_pair_slots);
}

// Scene scripts that change the music when a character moves on after the
// first page; the second also shows a still picture.
#include "scripts/scene_script.h"

using namespace zbc::game;
using namespace zbc::game::scripts;

namespace {

constexpr KindSlot variant_8_slots[] = {{2, 0}, {0, 1}};
constexpr KindSlot variant_9_slots[] = {{2, 0}, {4, 1}, {5, 2}};
constexpr uint8_t still_picture_kind = 20;
constexpr int16_t still_picture_image = 12;

// The turn of kind 2 ends in the walk, under either variant.
void turn_ends_walking(const SceneCall& c) {
    if (c.anim() == anim::turn && c.kind() == 2) {
        c.want(anim::walk);
    }
}

void variant_8(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.kind() == 2) {
        switch (step) {
        case 0: scene_set_up(c, 0, {0x80088444, 0x80088448, anim::stand, 1}, true); break;
        case 1: scene_speak_on_cue(c, 1); break;
        case 2:
            if (scene_page_finished(c)) {
                c.want(anim::turn);
                c.flip(0);
                c.next_step();
            }
            break;
        case 3:
            scene_speak_on_cue(c, 2);
            if (c.x() >= -99) {
                c.set_x(c.x() - 1);
            }
            break;
        default: break;
        }
    } else if (c.kind() == 0) {
        if (step == 0) {
            scene_set_up(c, 1, {0x80088434, 0x80088438, anim::stand, 0}, false);
        } else if (step == 1) {
            scene_pager_on(c);
        }
    }
}

void variant_9(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 2:
        switch (step) {
        case 0: scene_set_up(c, 0, {0x8008844C, 0x80088450, anim::walk, 0}, true); break;
        case 1: scene_pager_on(c); break;
        case 2:
            if (!scene_page_finished(c)) {
                break;
            }
            if (c.x() > MEM_W(0x80088454, 0)) {
                c.set_x(c.x() - 1);
            } else {
                scene_music_change(c, false);
                c.set_signal(1);
                c.next_step();
            }
            break;
        case 3:
            if (c.x() > MEM_W(0x80088458, 0)) {
                c.set_x(c.x() - 1);
            } else {
                c.want(anim::stand);
                c.set_signal(2);
                c.next_step();
            }
            break;
        case 4: scene_speak_on_cue(c, 3); break;
        case 5: c.want(anim::talk); break;
        default: break;
        }
        break;
    case 4:
        switch (step) {
        case 0: scene_set_up(c, 1, {0x8008845C, 0x80088460, anim::walk, 1}, false); break;
        case 1:
            if (c.signal() != 0) {
                scene_walk_right_then(c, 0x80088464, anim::arrived);
            }
            break;
        case 2: scene_speak_on_cue(c, 2); break;
        case 3: scene_speak_on_cue(c, 4); break;
        case 4:
            scene_speak_on_cue(c, 5);
            // Whatever the result holds, this call's or another's.
            if (c.step() == 4 && c.page_result() == page_last_finished) {
                if (c.x() < MEM_W(0x8008848C, 0)) {
                    c.set_x(c.x() + 2);
                    c.want(anim::walk);
                } else {
                    c.want(anim::arrived);
                }
            }
            break;
        default: break;
        }
        break;
    case 5:
        switch (step) {
        case 0: scene_set_up(c, 2, {0x8008846C, 0x80088470, anim::walk, 1}, false); break;
        case 1:
            if (c.signal() != 0) {
                scene_walk_right_then(c, 0x80088474, anim::talk);
            }
            break;
        case 2:
            if (c.signal() == 2) {
                scene_speak_on_cue(c, 1);
            }
            break;
        default: break;
        }
        break;
    default: break;
    }
}

constexpr KindSlot picture_scene_slots[] = {{3, 0}, {4, 1}, {5, 2}};

void picture_scene(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 3:
        switch (step) {
        case 0:
            scene_set_up(c, 0, {0x80088554, 0x80088558, anim::stand, 0}, true);
            MEM_BU(scene_music_pending, 0) = 1;
            break;
        case 1: scene_pager_on(c); break;
        case 2:
            if (scene_page_finished(c)) {
                c.set_signal(1);
                c.want(anim::talk);
                c.next_step();
            }
            break;
        default: scene_speak_turns(c, step, 3, {2, 4}); break;
        }
        break;
    case 4:
        switch (step) {
        case 0: scene_set_up(c, 1, {0x80088564, 0x80088568, anim::walk, 1}, false); break;
        case 1:
            if (c.signal() != 0) {
                scene_music_change(c, true);
                scene_walk_right_then(c, 0x8008856C, anim::arrived);
            }
            break;
        case 2: scene_speak_on_cue(c, 3); break;
        default: break;
        }
        break;
    case 5:
        switch (step) {
        case 0: scene_set_up(c, 2, {0x8008855C, 0x80088560, anim::walk, 1}, false); break;
        case 1:
            if (c.signal() != 0) {
                scene_walk_right_then(c, 0x80088570, anim::talk);
            }
            break;
        case 2: scene_speak_on_cue(c, 1); break;
        default: break;
        }
        break;
    default: break;
    }
}

} // namespace

RECOMP_FUNC void scene_script_8003C1DC(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003C1DC"};
    FrameRules rules;
    rules.after_jump = turn_ends_walking;
    if (c.variant() == 8) {
        variant_8(c);
        scene_anim_step_listed(c, variant_8_slots, rules);
    } else if (c.variant() == 9) {
        variant_9(c);
        scene_anim_step_listed(c, variant_9_slots, rules);
    }
}

RECOMP_FUNC void scene_script_8003E5DC(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_8003E5DC"};
    if (c.variant() != 9) {
        return;
    }
    if (c.kind() == still_picture_kind) {
        if (c.step() == 0) {
            scene_still_set_up(c, 0x80088574, 0x80088578, still_picture_image);
        }
        scene_still_draw(c);
        return;
    }
    picture_scene(c);
    scene_anim_step_listed(c, picture_scene_slots);
}

// Scene scripts in which some characters hold a fixed pose and one takes its
// palette from the posed palette set; the last one ends with the white flash
// while a still image rises up the screen with a repeating sound.
#include "scripts/scene_script.h"

using namespace zbc::game;
using namespace zbc::game::scripts;

namespace {

constexpr int16_t pose_21 = 21, pose_9 = 9, pose_15 = 15;

// Variant 14: the turn of kind 4 ends facing left and signals the others.
void turn_ends_walking_off(const SceneCall& c) {
    if (c.anim() == anim::turn && c.kind() == 4) {
        c.want(anim::walk);
        c.flip(0);
        c.set_signal(1);
    }
}

constexpr KindSlot variant_14_slots[] = {{0, 0}, {4, 1}};
constexpr KindSlot variant_17_slots[] = {{0, 0}, {1, 1}, {5, 2}, {6, 3}};

void variant_14(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.kind() == 0) {
        switch (step) {
        case 0: scene_set_up(c, 0, {0x8008827C, 0x80088280, anim::talk, 0}, true); break;
        case 1:
            if (c.signal() != 0) {
                scene_speak_on_cue(c, 1);
            }
            break;
        case 2: scene_speak_on_cue(c, 2); break;
        default: break;
        }
    } else if (c.kind() == 4) {
        switch (step) {
        case 0: scene_set_up(c, 1, {0x80088274, 0x80088278, anim::arrived, 1}, false); break;
        case 1: scene_pager_on(c); break;
        case 2:
            if (scene_page_finished(c)) {
                c.set_timer(0);
                c.want(anim::turn);
                c.next_step();
            }
            break;
        case 3:
            // Twice as fast as the other exits.
            if (c.signal() != 0) {
                scene_exit_left(c, 2);
            }
            break;
        default: break;
        }
    }
}

void variant_17(const SceneCall& c) {
    if (c.step() == 0) {
        switch (c.kind()) {
        case 1: scene_posed_set_up(c, 1, 0x8008829C, 0x800882A0); break;
        case 0: scene_set_up(c, 0, {0x8008828C, 0x80088290, anim::talk, 1}, true); break;
        case 5: scene_set_up(c, 2, {0x8008827C, 0x80088280, anim::talk, 0}, false); break;
        case 6: scene_set_up(c, 3, {0x80088294, 0x80088298, anim::talk, 0}, false); break;
        default: break;
        }
    } else if (c.kind() == 5) {
        if (c.step() == 1) {
            scene_pager_on(c);
        } else if (c.step() == 2) {
            scene_speak_on_cue(c, 1);
        }
    }
    if (c.kind() == 1) {
        scene_fixed_pose(c, pose_21);
    }
}

constexpr KindSlot last_page_slots[] = {{0, 0}, {1, 1}, {5, 2}, {6, 3}};

void last_page_scene(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 0:
        if (step == 0) {
            scene_set_up(c, 0, {0x800882A4, 0x800882A8, anim::talk, 1}, true);
        } else if (step == 1) {
            scene_speak_on_cue(c, 2);
        }
        break;
    case 1:
        if (step == 0) {
            scene_posed_set_up(c, 1, 0x800882AC, 0x800882B0);
        }
        scene_fixed_pose(c, pose_21);
        break;
    case 5:
        if (step == 0) {
            scene_set_up(c, 2, {0x800882B4, 0x800882B8, anim::posed_9, 0}, false);
        } else if (step == 1) {
            scene_pager_on(c);
        }
        scene_fixed_pose(c, pose_9);
        break;
    case 6:
        switch (step) {
        case 0: scene_set_up(c, 3, {0x800882BC, 0x800882C0, anim::talk, 0}, false); break;
        case 1: scene_speak_on_cue(c, 1); break;
        case 2:
            c.set_timer(0);
            c.want(anim::walk);
            c.next_step();
            break;
        case 3: scene_walk_left_then(c, 0x800882C4, anim::talk); break;
        case 4: scene_speak_on_cue(c, 3); break;
        case 5:
            scene_speak_on_cue(c, 4);
            if (c.page_result() == page_last_finished) {
                MEM_BU(story_last_page_seen, 0) = 1;
            }
            break;
        default: break;
        }
        break;
    default: break;
    }
}

constexpr KindSlot rising_image_slots[] = {{0, 0}, {1, 1}, {6, 2}};
constexpr uint32_t rising_sound_counter = 0x800C49E0;
constexpr int8_t rising_sound_every = 19;
constexpr uint32_t rising_sound = 18;
constexpr int16_t flash_delay = 60;
constexpr uint8_t rising_image_kind = 21;

void rising_image(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    uint32_t object = c.object;
    if (c.step() == 0) {
        MEM_BU(rising_sound_counter, 0) = 0;
        scene_still_set_up(c, 0x800882E0, 0x800882E4, 8);
    }
    // Nothing is drawn before the flash begins.
    if (c.signal() == 0) {
        return;
    }
    if (MEM_B(rising_sound_counter, 0) > rising_sound_every) {
        MEM_BU(rising_sound_counter, 0) = 0;
        call_routine(sound_play, rdram, c.ctx, rising_sound);
    } else {
        MEM_BU(rising_sound_counter, 0) = (uint8_t)(MEM_BU(rising_sound_counter, 0) + 1);
    }
    if ((MEM_HU(draw_frame_count, 0) & 2) != 0 && MEM_W(object, SOBJ_ENTRY(y)) > MEM_W(0x800882E8, 0)) {
        MEM_W(object, SOBJ_ENTRY(y)) = MEM_W(object, SOBJ_ENTRY(y)) - 1;
    }
    scene_still_draw(c);
}

void flash_finale_scene(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 0:
        if (step == 0) {
            scene_set_up(c, 0, {0x800882C8, 0x800882CC, anim::talk, 1}, true);
        } else if (step == 1) {
            scene_speak_on_cue(c, 1);
        }
        break;
    case 1:
        if (step == 0) {
            scene_posed_set_up(c, 1, 0x800882D0, 0x800882D4);
        }
        scene_fixed_pose(c, pose_21);
        break;
    case 6:
        switch (step) {
        case 0: scene_set_up(c, 2, {0x800882D8, 0x800882DC, anim::posed_9, 0}, false); break;
        case 1: scene_pager_on(c); break;
        case 2: scene_speak_on_cue(c, 2); break;
        case 3:
            scene_speak_on_cue(c, 3);
            if (c.page_result() == page_last_finished) {
                if (c.timer() < flash_delay) {
                    c.set_timer(c.timer() + 1);
                    c.set_signal(1);
                } else {
                    call_routine(fade_white_step, rdram, c.ctx, (MEM_HU(draw_frame_count, 0) & 7) == 7 ? 2 : 3);
                }
            }
            if (c.text_done() == 1) {
                call_routine(fade_white_step, rdram, c.ctx, 3);
                c.next_step();
            }
            break;
        default: break;
        }
        scene_fixed_pose(c, pose_15);
        break;
    default: break;
    }
}

} // namespace

RECOMP_FUNC void scene_script_80037E34(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_80037E34"};
    if (c.variant() == 14) {
        variant_14(c);
        FrameRules rules;
        rules.after_jump = turn_ends_walking_off;
        scene_anim_step_listed(c, variant_14_slots, rules);
    } else if (c.variant() == 17) {
        variant_17(c);
        scene_anim_step_listed(c, variant_17_slots);
    }
}

RECOMP_FUNC void scene_script_80038474(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_80038474"};
    last_page_scene(c);
    scene_anim_step_listed(c, last_page_slots);
}

RECOMP_FUNC void scene_script_800389E8(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_800389E8"};
    if (c.kind() == rising_image_kind) {
        rising_image(c);
        return;
    }
    flash_finale_scene(c);
    scene_anim_step_listed(c, rising_image_slots);
}

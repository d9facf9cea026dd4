// A scene script that plays three scenes by the object's variant byte: a
// seven-turn scene in which two characters walk on and the music changes,
// a one-speaker scene and a five-turn dialogue. The first two end on the
// last page with the white flash.
#include "scripts/scene_script.h"

using namespace zbc::game;
using namespace zbc::game::scripts;

namespace {

// Variants 4 and 6 have the same four characters.
constexpr KindSlot four_speaker_slots[] = {{0, 0}, {1, 1}, {6, 2}, {4, 3}};
constexpr KindSlot variant_8_slots[] = {{0, 0}, {3, 1}};
constexpr int16_t signal_wait = 120;
constexpr int32_t signal_past_x = 40;

void variant_4(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    switch (c.kind()) {
    case 0:
        switch (c.step()) {
        case 0: scene_set_up(c, 0, {0x800881FC, 0x80088200, anim::stand, 1}, true); break;
        case 1: scene_pager_on(c); break;
        case 2:
            if (c.signal() >= 2) {
                c.want(anim::turn);
                c.next_step();
            }
            break;
        case 3: scene_speak_on_cue(c, 2); break;
        default: break;
        }
        break;
    case 1:
        switch (c.step()) {
        case 0: scene_set_up(c, 1, {0x80088204, 0x80088208, anim::stand, 0}, false); break;
        case 1: scene_speak_on_cue(c, 1); break;
        case 2:
            if (c.timer() < signal_wait) {
                c.set_timer(c.timer() + 1);
            } else {
                MEM_W(scene_timer, 0) = 1; // timer 0 and signal 1 in one store
                c.next_step();
            }
            break;
        case 3:
            if (c.signal() >= 2) {
                c.want(anim::talk);
                c.next_step();
            }
            break;
        case 4: scene_speak_on_cue(c, 4); break;
        default: break;
        }
        break;
    case 4:
        switch (c.step()) {
        case 0: scene_set_up(c, 3, {0x80088214, 0x80088218, anim::walk, 1}, false); break;
        case 1:
            if (c.signal() != 0) {
                if (c.x() >= MEM_W(0x80088220, 0)) {
                    c.want(anim::arrived);
                    c.next_step();
                } else {
                    c.set_x(c.x() + 1);
                }
            }
            break;
        default: break;
        }
        break;
    case 6:
        switch (c.step()) {
        case 0:
            scene_set_up(c, 2, {0x8008820C, 0x80088210, anim::walk, 1}, false);
            MEM_BU(scene_music_pending, 0) = 1;
            break;
        case 1:
            if (c.signal() != 0) {
                scene_music_change(c, true);
                if (c.x() >= MEM_W(0x8008821C, 0)) {
                    c.want(anim::talk);
                    c.next_step();
                } else {
                    c.set_x(c.x() + 1);
                    if (c.x() > signal_past_x) {
                        c.set_signal(2);
                    }
                }
            }
            break;
        case 2: scene_speak_on_cue(c, 3); break;
        case 3: scene_speak_on_cue(c, 5); break;
        case 4:
            c.set_signal(3);
            scene_speak_on_cue(c, 6);
            scene_white_flash_finale(c);
            break;
        default: break;
        }
        break;
    default: break;
    }
}

void variant_8(const SceneCall& c) {
    switch (c.kind()) {
    case 0:
        switch (c.step()) {
        case 0: scene_set_up(c, 0, {0x80088224, 0x80088228, anim::stand, 1}, true); break;
        case 1: scene_speak_on_cue(c, 1); break;
        case 2:
            c.want(anim::talk);
            scene_speak_on_cue(c, 3);
            break;
        default: break;
        }
        break;
    case 3:
        switch (c.step()) {
        case 0: scene_set_up(c, 1, {0x8008822C, 0x80088230, anim::stand, 0}, false); break;
        case 1: scene_pager_on(c); break;
        case 2: scene_speak_on_cue(c, 2); break;
        case 3: scene_speak_on_cue(c, 4); break;
        case 4:
            c.want(anim::talk);
            scene_speak_on_cue(c, 5);
            break;
        default: break;
        }
        break;
    default: break;
    }
}

void variant_6(const SceneCall& c) {
    if (c.step() == 0) {
        switch (c.kind()) {
        case 0: scene_set_up(c, 0, {0x80088204, 0x80088208, anim::talk, 0}, true); break;
        case 1: scene_set_up(c, 1, {0x80088234, 0x80088200, anim::stand, 1}, false); break;
        case 4: scene_set_up(c, 3, {0x80088220, 0x80088238, anim::arrived, 1}, false); break;
        case 6: scene_set_up(c, 2, {0x8008821C, 0x80088208, anim::talk, 1}, false); break;
        default: break;
        }
    } else if (c.kind() == 0) {
        if (c.step() == 1) {
            scene_pager_on(c);
        } else if (c.step() == 2) {
            scene_speak_on_cue(c, 1);
            scene_white_flash_finale(c);
        }
    }
    // The scene goes on into the five-turn dialogue's step of the kind.
    variant_8(c);
}

} // namespace

RECOMP_FUNC void scene_script_80036524(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_80036524"};
    switch (c.variant()) {
    case 4:
        variant_4(c);
        scene_anim_step_listed(c, four_speaker_slots, turn_ends_in<0, anim::talk>);
        break;
    case 6:
        // Only its own kinds go on into the five-turn dialogue's step.
        if (lists_kind(four_speaker_slots, c.kind())) {
            variant_6(c);
            scene_anim_step_listed(c, four_speaker_slots, turn_ends_in<0, anim::talk>);
        }
        break;
    case 8:
        variant_8(c);
        scene_anim_step_listed(c, variant_8_slots, turn_ends_in<0, anim::talk>);
        break;
    default: break;
    }
}

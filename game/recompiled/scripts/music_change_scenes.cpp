// Scene scripts that change the music once the first page has been read:
// they wait on the story window's finished page rather than on a cue, and
// pass the scene on through the signal.
#include "scripts/scene_script.h"

using namespace zbc::game;
using namespace zbc::game::scripts;

namespace {

constexpr KindSlot variant_11_slots[] = {{0, 0}, {2, 1}};
constexpr KindSlot variant_13_slots[] = {{0, 0}, {4, 1}};
constexpr int32_t entrance_signal_past_x = 10;

void variants_11_13(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const uint8_t step = c.step();
    if (c.variant() == 11) {
        if (c.kind() == 0) {
            switch (step) {
            case 0: scene_set_up(c, 0, {0x8008825C, 0x80088260, anim::stand, 1}, true); break;
            case 1: scene_speak_on_cue(c, 1); break;
            case 2: scene_speak_on_cue(c, 3); break;
            case 3: scene_speak_on_cue(c, 5); break;
            default: break;
            }
        } else if (c.kind() == 2) {
            switch (step) {
            case 0: scene_set_up(c, 1, {0x80088264, 0x80088268, anim::stand, 0}, false); break;
            case 1: scene_pager_on(c); break;
            case 2: scene_speak_on_cue(c, 2); break;
            case 3: scene_speak_on_cue(c, 4); break;
            default: break;
            }
        }
    } else if (c.variant() == 13) {
        if (c.kind() == 0) {
            switch (step) {
            case 0: scene_set_up(c, 0, {0x8008826C, 0x80088270, anim::walk, 1}, true); break;
            case 1: scene_pager_on(c); break;
            case 2:
                if (c.x() < MEM_W(0x80088264, 0)) {
                    c.set_x(c.x() + 1);
                } else {
                    c.want(anim::stand);
                    c.next_step();
                }
                break;
            case 3:
                if (scene_page_finished(c)) {
                    scene_music_change(c, false);
                    c.set_signal(1);
                    c.next_step();
                }
                break;
            case 4:
                if (c.signal() == 2) {
                    c.want(anim::turn);
                    c.next_step();
                }
                break;
            case 5: scene_speak_on_cue(c, 1); break;
            case 6: scene_speak_on_cue(c, 3); break;
            default: break;
            }
        } else if (c.kind() == 4) {
            switch (step) {
            case 0: scene_set_up(c, 1, {0x8008826C, 0x80088270, anim::walk, 1}, false); break;
            case 1:
                if (c.signal() != 0) {
                    if (c.x() >= MEM_W(0x8008825C, 0)) {
                        c.want(anim::arrived);
                        c.next_step();
                    } else {
                        c.set_x(c.x() + 1);
                        if (c.x() > entrance_signal_past_x) {
                            c.set_signal(2);
                        }
                    }
                }
                break;
            case 2: scene_speak_on_cue(c, 2); break;
            default: break;
            }
        }
    }
}

constexpr KindSlot four_kinds_slots[] = {{1, 0}, {0, 1}, {4, 2}, {5, 3}};
constexpr int16_t music_after = 60, signal_after = 120;
constexpr int32_t walker_signal_past_x = 30;

void four_kinds(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const uint8_t step = c.step();
    switch (c.kind()) {
    case 1:
        switch (step) {
        case 0:
            // The scene's four shared halfwords in one store.
            MEM_W(scene_timer, 0) = 0;
            MEM_W(scene_cue, 0) = 0;
            MEM_BU(scene_music_pending, 0) = 1;
            scene_set_up(c, 0, {0x80088354, 0x80088358, anim::stand, 0}, false);
            break;
        case 1: scene_pager_on(c); break;
        case 2:
            if (scene_page_finished(c)) {
                if (c.timer() >= music_after) {
                    scene_music_change(c, true);
                }
                if (c.timer() < signal_after) {
                    c.set_timer(c.timer() + 1);
                } else {
                    c.set_timer(0);
                    c.set_signal(1);
                    c.next_step();
                }
            }
            [[fallthrough]];
        case 3:
            if (c.signal() == 2) {
                c.want(anim::talk);
                c.next_step();
            }
            break;
        default: break;
        }
        break;
    case 0:
        switch (step) {
        case 0: scene_set_up(c, 1, {0x8008835C, 0x80088360, anim::stand, 1}, false); break;
        case 1:
            if (c.signal() == 2) {
                c.want(anim::turn);
                c.next_step();
            }
            break;
        case 2: scene_speak_on_cue(c, 3); break;
        default: break;
        }
        break;
    case 4:
        switch (step) {
        case 0: scene_set_up(c, 2, {0x80088364, 0x80088368, anim::walk, 1}, false); break;
        case 1:
            if (c.signal() != 0) {
                scene_walk_right_then(c, 0x80088374, anim::arrived);
            }
            break;
        case 2: scene_speak_on_cue(c, 2); break;
        case 3: scene_speak_on_cue(c, 4); break;
        case 4: scene_speak_on_cue(c, 6); break;
        case 5:
            if (c.signal() == 3) {
                if (c.x() < MEM_W(0x8008837C, 0)) {
                    c.want(anim::walk);
                    c.set_x(c.x() + 1);
                } else {
                    c.want(anim::arrived);
                    c.next_step();
                }
            }
            break;
        default: break;
        }
        break;
    case 5:
        switch (step) {
        case 0: scene_set_up(c, 3, {0x8008836C, 0x80088370, anim::walk, 1}, false); break;
        case 1:
            if (c.signal() != 0) {
                if (c.x() >= MEM_W(0x80088378, 0)) {
                    c.want(anim::talk);
                    c.next_step();
                } else {
                    c.set_x(c.x() + 1);
                    if (c.x() > walker_signal_past_x) {
                        c.set_signal(2);
                    }
                }
            }
            break;
        case 2: scene_speak_on_cue(c, 1); break;
        case 3: scene_speak_on_cue(c, 5); break;
        case 4:
            scene_speak_on_cue(c, 7);
            if (c.page_result() == page_last_finished) {
                c.set_signal(3);
            }
            break;
        default: break;
        }
        break;
    default: break;
    }
}

} // namespace

RECOMP_FUNC void scene_script_80037744(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_80037744"};
    variants_11_13(c);
    if (c.variant() == 11) {
        scene_anim_step_listed(c, variant_11_slots, turn_ends_in<0, anim::talk>);
    } else if (c.variant() == 13) {
        scene_anim_step_listed(c, variant_13_slots, turn_ends_in<0, anim::talk>);
    }
}

RECOMP_FUNC void scene_script_80039F9C(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_80039F9C"};
    if (c.variant() != 11) {
        return;
    }
    four_kinds(c);
    scene_anim_step_listed(c, four_kinds_slots, turn_ends_in<0, anim::talk>);
}

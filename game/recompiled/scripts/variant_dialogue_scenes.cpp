// Scene scripts that play two dialogues each, chosen by the object's variant
// byte; in the last one two characters walk on and a sound follows the last
// page.
#include "scripts/scene_script.h"

using namespace zbc::game;
using namespace zbc::game::scripts;

namespace {

constexpr KindSlot variant_9_slots[] = {{0, 0}, {3, 1}};
constexpr KindSlot variant_10_slots[] = {{0, 0}, {2, 1}};

void variants_9_10(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.variant() == 9) {
        if (c.kind() == 0) {
            if (step == 0) {
                scene_set_up(c, 0, {0x8008823C, 0x80088240, anim::stand, 1}, true);
            }
            scene_speak_turns(c, step, 1, {1, 3, 5, 6});
        } else if (c.kind() == 3) {
            if (step == 0) {
                scene_set_up(c, 1, {0x80088244, 0x80088248, anim::stand, 0}, false);
            } else if (step == 1) {
                scene_pager_on(c);
            }
            scene_speak_turns(c, step, 2, {2, 4});
        }
    } else if (c.variant() == 10) {
        if (c.kind() == 0) {
            if (step == 0) {
                scene_set_up(c, 0, {0x8008824C, 0x80088250, anim::stand, 1}, true);
            } else if (step == 1) {
                scene_pager_on(c);
            } else if (step == 4) {
                c.want(anim::talk);
                c.next_step();
            }
            scene_speak_turns(c, step, 2, {2, 4});
        } else if (c.kind() == 2) {
            if (step == 0) {
                scene_set_up(c, 1, {0x80088254, 0x80088258, anim::stand, 0}, false);
            } else if (step == 3) {
                // Read by the mode scene, not by this scene's characters.
                c.want(anim::talk);
                c.set_signal(1);
                c.next_step();
            }
            scene_speak_turns(c, step, 1, {1, 3});
            scene_speak_turns(c, step, 4, {5, 6});
        }
    }
}

constexpr KindSlot variant_4_slots[] = {{1, 0}, {2, 1}};
constexpr KindSlot variant_5_slots[] = {{1, 0}, {0, 1}};

void variants_4_5(const SceneCall& c) {
    const uint8_t step = c.step();
    if (c.variant() == 4) {
        if (c.kind() == 1) {
            if (step == 0) {
                scene_set_up(c, 0, {0x80088314, 0x80088318, anim::stand, 1}, true);
            }
            scene_speak_turns(c, step, 1, {1, 2});
        } else if (c.kind() == 2) {
            if (step == 0) {
                scene_set_up(c, 1, {0x8008831C, 0x80088320, anim::stand, 0}, false);
            } else if (step == 1) {
                scene_pager_on(c);
            }
        }
    } else if (c.variant() == 5) {
        if (c.kind() == 1) {
            if (step == 0) {
                scene_set_up(c, 0, {0x80088314, 0x80088318, anim::stand, 1}, true);
            } else if (step == 1) {
                scene_pager_on(c);
            }
            scene_speak_turns(c, step, 2, {2, 4, 6});
        } else if (c.kind() == 0) {
            if (step == 0) {
                scene_set_up(c, 1, {0x8008831C, 0x80088320, anim::stand, 0}, false);
            }
            scene_speak_turns(c, step, 1, {1, 3, 5});
        }
    }
}

constexpr KindSlot variant_6_slots[] = {{1, 0}, {0, 1}};
constexpr KindSlot variant_8_slots[] = {{1, 0}, {0, 1}, {3, 2}};
constexpr int16_t last_page_sound = 60;

void variants_6_8(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    const uint8_t step = c.step();
    if (c.variant() == 6) {
        if (c.kind() == 1 && step == 0) {
            scene_set_up(c, 0, {0x80088324, 0x80088328, anim::stand, 1}, true);
        } else if (c.kind() == 0) {
            if (step == 0) {
                scene_set_up(c, 1, {0x8008832C, 0x80088330, anim::stand, 0}, false);
            } else if (step == 1) {
                scene_pager_on(c);
            }
            scene_speak_turns(c, step, 2, {1});
        }
    } else if (c.variant() == 8) {
        if (c.kind() == 1) {
            switch (step) {
            case 0: scene_set_up(c, 0, {0x80088334, 0x80088338, anim::walk, 0}, true); break;
            case 1: scene_walk_left_then(c, 0x8008834C, anim::stand); break;
            case 2: scene_pager_on(c); break;
            case 6:
                scene_speak_on_cue(c, 7);
                if (c.page_result() == page_last_finished && c.signal() == 0) {
                    c.set_signal(1);
                    call_routine(sound_play, rdram, c.ctx, last_page_sound);
                }
                break;
            default: scene_speak_turns(c, step, 3, {2, 4, 6}); break;
            }
        } else if (c.kind() == 3) {
            if (step == 0) {
                scene_set_up(c, 2, {0x80088344, 0x80088348, anim::stand, 1}, false);
            }
            scene_speak_turns(c, step, 1, {1, 3, 5});
        } else if (c.kind() == 0) {
            if (step == 0) {
                scene_set_up(c, 1, {0x8008833C, 0x80088340, anim::walk, 0}, false);
            } else if (step == 1) {
                scene_walk_left_then(c, 0x80088350, anim::stand);
            }
        }
    }
}

} // namespace

RECOMP_FUNC void scene_script_80037144(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_80037144"};
    variants_9_10(c);
    if (c.variant() == 9) {
        scene_anim_step_listed(c, variant_9_slots);
    } else if (c.variant() == 10) {
        scene_anim_step_listed(c, variant_10_slots);
    }
}

RECOMP_FUNC void scene_script_80039384(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_80039384"};
    variants_4_5(c);
    if (c.variant() == 4) {
        scene_anim_step_listed(c, variant_4_slots);
    } else if (c.variant() == 5) {
        scene_anim_step_listed(c, variant_5_slots);
    }
}

RECOMP_FUNC void scene_script_800398DC(uint8_t* rdram, recomp_context* ctx) {
    const SceneCall c{rdram, ctx, arg0(ctx), "scene_script_800398DC"};
    variants_6_8(c);
    if (c.variant() == 6) {
        scene_anim_step_listed(c, variant_6_slots);
    } else if (c.variant() == 8) {
        scene_anim_step_listed(c, variant_8_slots);
    }
}

// The scripted scene framework: the story pager, the white flash, the four
// dispatchers that pick the scene script of the stage, and the actions and
// frame step the scripts share.
#include "scripts/scene_script.h"

using namespace zbc::game;
using namespace zbc::game::scripts;

namespace {

constexpr uint32_t player1_takes_part = 0x801D25A0;
constexpr uint32_t screen_id = 0x801D7B70;
constexpr uint16_t confirm_buttons = 0xC000; // A or B
constexpr int16_t last_page_patience = 119;

constexpr uint32_t dispatch_a_table = 0x80088198, dispatch_a_last = 0x800881B4;
constexpr uint32_t dispatch_b_table = 0x800882E8;
constexpr uint32_t dispatch_c_table = 0x800883C8;
constexpr uint32_t dispatch_d_table = 0x800884F0;

constexpr uint32_t fade_set_full = 2, fade_set_clear = 3;
constexpr int16_t flash_delay = 60;

uint16_t pad_pressed(uint8_t* rdram, uint32_t port) {
    return MEM_HU(0x800CCC38 + 6 * port, 0);
}

// One frame in eight, when the frame counter's low three bits are all set.
uint32_t flash_mode(uint8_t* rdram) {
    return (MEM_HU(draw_frame_count, 0) & 7) == 7 ? fade_set_full : fade_set_clear;
}

// The script of the stage, with the object still in a0.
void run_stage_script(uint8_t* rdram, recomp_context* ctx, uint32_t table_word) {
    LOOKUP_FUNC(MEM_WU(table_word, 0))(rdram, ctx);
}

uint32_t stage_entry(uint8_t* rdram, uint32_t table) {
    return table + 4 * (uint32_t)MEM_BU(match_stage, 0);
}

} // namespace

namespace zbc::game::scripts {

void scene_set_up(const SceneCall& c, uint32_t slot, const SetUp& s, bool reset) {
    uint8_t* rdram = c.rdram;
    if (reset) {
        MEM_W(scene_timer, 0) = 0; // the timer and the signal
        set_shared(rdram, scene_cue, 0);
        set_shared(rdram, scene_page_result, 0);
    }
    MEM_W(c.object, SOBJ_ENTRY(x)) = MEM_W(s.x_word, 0);
    MEM_W(c.object, SOBJ_ENTRY(y)) = MEM_W(s.y_word, 0) + s.y_offset;
    c.want(s.animation);
    c.flip(s.flip_x);
    call_routine(rom_dma_read, rdram, c.ctx, MEM_WU(scene_char_rom, 4 * (uint32_t)c.kind()), scene_slot_buffer(slot),
                 anim_block_size);
    c.next_step();
}

void scene_posed_set_up(const SceneCall& c, uint32_t slot, uint32_t x_word, uint32_t y_word) {
    uint8_t* rdram = c.rdram;
    MEM_W(c.object, SOBJ_ENTRY(x)) = MEM_W(x_word, 0);
    MEM_W(c.object, SOBJ_ENTRY(y)) = MEM_W(y_word, 0);
    MEM_BU(c.object, SOBJ(sub)) = posed_bank_choice;
    c.want(anim::posed);
    c.flip(0);
    const uint32_t kind = c.kind();
    call_routine(palette_copy, rdram, c.ctx, MEM_WU(sprite_palette_sets, 4 * posed_bank_choice) + palette_bytes * kind,
                 palette_slot_address((int32_t)kind), 1);
    call_routine(rom_dma_read, rdram, c.ctx, MEM_WU(scene_char_rom, 4 * kind), scene_slot_buffer(slot),
                 anim_block_size);
    c.next_step();
}

void scene_still_set_up(const SceneCall& c, uint32_t x_word, uint32_t y_word, int16_t image) {
    uint8_t* rdram = c.rdram;
    MEM_W(c.object, SOBJ_ENTRY(x)) = MEM_W(x_word, 0);
    MEM_W(c.object, SOBJ_ENTRY(y)) = MEM_W(y_word, 0);
    MEM_W(c.object, SOBJ_ENTRY(scale_x)) = (int32_t)unit_scale_bits;
    MEM_W(c.object, SOBJ_ENTRY(scale_y)) = (int32_t)unit_scale_bits;
    MEM_H(c.object, SOBJ(frame)) = image;
    c.next_step();
}

void scene_still_draw(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    int32_t bank = MEM_B(sprite_kind_banks, MEM_BU(c.object, SOBJ(sub)));
    sprite_object_queue(rdram, c.ctx, c.object, bank, MEM_H(c.object, SOBJ(frame)));
}

void scene_closing_speech(const SceneCall& c, int16_t cue) {
    uint8_t* rdram = c.rdram;
    if (shared(rdram, scene_cue) == cue) {
        story_page_step(rdram, c.ctx);
        if (shared(rdram, scene_page_result) == page_next_loaded) {
            c.next_step();
            set_shared(rdram, scene_page_result, page_nothing);
            set_shared(rdram, scene_cue, shared(rdram, scene_cue) + 1);
            return;
        }
    }
    // Whoever left the 2 there.
    if (shared(rdram, scene_page_result) == page_last_finished) {
        MEM_BU(story_last_page_seen, 0) = 1;
    }
}

void scene_pager_on(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    set_shared(rdram, story_pager_on, 1);
    set_shared(rdram, scene_cue, shared(rdram, scene_cue) + 1);
    c.next_step();
}

void scene_speak_on_cue(const SceneCall& c, int16_t cue) {
    uint8_t* rdram = c.rdram;
    if (shared(rdram, scene_cue) != cue) {
        return;
    }
    story_page_step(rdram, c.ctx);
    if (shared(rdram, scene_page_result) == page_next_loaded) {
        c.next_step();
        set_shared(rdram, scene_page_result, page_nothing);
        set_shared(rdram, scene_cue, shared(rdram, scene_cue) + 1);
    }
}

void scene_speak_turns(const SceneCall& c, uint8_t step, uint8_t first_step, std::initializer_list<int16_t> cues) {
    uint32_t index = (uint32_t)(step - first_step);
    if (step >= first_step && index < cues.size()) {
        scene_speak_on_cue(c, cues.begin()[index]);
    }
}

void scene_walk_right_then(const SceneCall& c, uint32_t target_word, uint8_t animation) {
    uint8_t* rdram = c.rdram;
    if (c.x() < MEM_W(target_word, 0)) {
        c.set_x(c.x() + 1);
    } else {
        c.want(animation);
        c.next_step();
    }
}

void scene_walk_left_then(const SceneCall& c, uint32_t target_word, uint8_t animation) {
    uint8_t* rdram = c.rdram;
    if (c.x() > MEM_W(target_word, 0)) {
        c.set_x(c.x() - 1);
    } else {
        c.want(animation);
        c.next_step();
    }
}

void scene_exit_left(const SceneCall& c, int32_t pixels) {
    if (c.x() < -99) {
        c.next_step();
    } else {
        c.set_x(c.x() - pixels);
    }
}

void scene_music_change(const SceneCall& c, bool guarded) {
    uint8_t* rdram = c.rdram;
    if (guarded) {
        if (MEM_BU(scene_music_pending, 0) == 0) {
            return;
        }
        MEM_BU(scene_music_pending, 0) = 0;
    }
    call_routine(music_stop, rdram, c.ctx);
    call_routine(sound_stop_effects, rdram, c.ctx);
    call_routine(music_play, rdram, c.ctx, scene_music);
    MEM_BU(scene_music_no, 0) = scene_music_no_after_change;
}

void scene_white_flash_finale(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    if (c.page_result() == page_last_finished) {
        if (c.timer() < flash_delay) {
            c.set_timer(c.timer() + 1);
        } else {
            call_routine(fade_white_step, rdram, c.ctx, flash_mode(rdram));
        }
    }
    if (c.text_done() == 1) {
        call_routine(fade_white_step, rdram, c.ctx, fade_set_clear);
        c.next_step();
    }
}

bool scene_page_finished(const SceneCall& c) {
    uint8_t* rdram = c.rdram;
    uint32_t window = story_window_record(rdram, c.routine, __FILE__, __LINE__);
    return MEM_W(window, story_msg::page_finished) != 0;
}

void scene_anim_step(const SceneCall& c, uint32_t slot, const FrameRules& rules) {
    uint8_t* rdram = c.rdram;
    uint32_t object = c.object;
    uint32_t list = block_frame_list(rdram, scene_slot_buffer(slot), c.anim(), c.kind());
    const bool moves_on = rules.animation_9_every_call && c.anim() == anim::posed_9;
    bool onto_jump = false;
    if (moves_on) {
        MEM_BU(object, SOBJ(frame_timer)) = 0;
        int16_t frame = (int16_t)(MEM_H(object, SOBJ(frame)) + 1);
        MEM_H(object, SOBJ(frame)) = frame;
        onto_jump = MEM_B(list + anim_frame_size * (uint32_t)frame, anim_frame_control) != 0;
    } else {
        onto_jump = anim_frame_step(rdram, object, list);
    }
    if (onto_jump) {
        // The entry a jump reaches is used without looking at its own marker.
        if (rules.at_jump == nullptr || rules.at_jump(c)) {
            anim_frame_jump(rdram, object, list);
            if (rules.after_jump != nullptr) {
                rules.after_jump(c);
            }
        }
    }
    if (MEM_BU(object, SOBJ(wanted_anim)) != c.anim()) {
        MEM_BU(object, SOBJ(anim)) = MEM_BU(object, SOBJ(wanted_anim));
        restart_anim(rdram, object);
    }
    MEM_W(object, SOBJ_ENTRY(scale_x)) = (int32_t)unit_scale_bits;
    MEM_W(object, SOBJ_ENTRY(scale_y)) = (int32_t)unit_scale_bits;
    // The list found before a switch: its frame index is 0 by now.
    sprite_object_queue(rdram, c.ctx, object, character_bank(rdram, object),
                        frame_image(rdram, list, MEM_H(object, SOBJ(frame))));
}

} // namespace zbc::game::scripts

RECOMP_FUNC void story_page_step(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    set_shared(rdram, story_text_done, 0);
    set_shared(rdram, scene_page_result, page_nothing);
    uint32_t window = STORY_WINDOW("story_page_step");
    if (MEM_W(window, story_msg::page_finished) == 0 || shared(rdram, story_pager_on) == 0) {
        return;
    }
    if (shared(rdram, story_pages_left) > 1) {
        set_shared(rdram, story_pages_left, shared(rdram, story_pages_left) - 1);
        set_shared(rdram, story_page_index, shared(rdram, story_page_index) + 1);
        set_shared(rdram, story_page_wait, 0);
        MEM_W(window, story_msg::page_finished) = 0;
        MEM_W(window, story_msg::hurry) = 0;
        uint32_t pages = MEM_WU(story_page_lists, 4 * (uint32_t)MEM_BU(story_text_set, 0));
        MEM_W(window, story_msg::text) = MEM_W(pages, 4 * (uint32_t)(int32_t)shared(rdram, story_page_index));
        MEM_BU(window, story_msg::state_6) = 0;
        MEM_BU(window, story_msg::state_5) = 0;
        MEM_BU(window, story_msg::state_4) = 0;
        set_shared(rdram, scene_page_result, page_next_loaded);
        return;
    }
    uint32_t port = MEM_BU(player1_takes_part, 0) != 0 ? 0 : 1;
    if ((pad_pressed(rdram, port) & confirm_buttons) != 0 || shared(rdram, story_page_wait) > last_page_patience) {
        set_shared(rdram, story_page_wait, 0);
        set_shared(rdram, story_text_done, 1);
    } else {
        set_shared(rdram, story_page_wait, shared(rdram, story_page_wait) + 1);
    }
    set_shared(rdram, scene_page_result, page_last_finished);
}

// a0 object, a1 cue.
RECOMP_FUNC void story_page_step_on_cue(uint8_t* rdram, recomp_context* ctx) {
    uint32_t object = arg0(ctx);
    int16_t cue = (int16_t)arg1(ctx);
    if (shared(rdram, scene_cue) != cue) {
        return;
    }
    story_page_step(rdram, ctx);
    if (shared(rdram, scene_page_result) == page_next_loaded) {
        MEM_BU(object, SOBJ(step)) = (uint8_t)(MEM_BU(object, SOBJ(step)) + 1);
        set_shared(rdram, scene_cue, shared(rdram, scene_cue) + 1);
        set_shared(rdram, scene_page_result, page_nothing);
    }
}

// a0 flag: nonzero flashes one frame in eight, zero clears the white.
RECOMP_FUNC void scene_white_flash(uint8_t* rdram, recomp_context* ctx) {
    uint32_t mode = (uint8_t)arg0(ctx) != 0 ? flash_mode(rdram) : fade_set_clear;
    call_routine(fade_white_step, rdram, ctx, mode);
}

// a0 object. Screen 8 plays the first scene of the table, screens above it
// the last, whatever the stage.
RECOMP_FUNC void scene_script_dispatch_a(uint8_t* rdram, recomp_context* ctx) {
    uint8_t screen = MEM_BU(screen_id, 0);
    uint32_t word = screen <= 7 ? stage_entry(rdram, dispatch_a_table) : screen == 8 ? dispatch_a_table : dispatch_a_last;
    run_stage_script(rdram, ctx, word);
}

RECOMP_FUNC void scene_script_dispatch_b(uint8_t* rdram, recomp_context* ctx) {
    run_stage_script(rdram, ctx, stage_entry(rdram, dispatch_b_table));
}

RECOMP_FUNC void scene_script_dispatch_c(uint8_t* rdram, recomp_context* ctx) {
    run_stage_script(rdram, ctx, stage_entry(rdram, dispatch_c_table));
}

RECOMP_FUNC void scene_script_dispatch_d(uint8_t* rdram, recomp_context* ctx) {
    run_stage_script(rdram, ctx, stage_entry(rdram, dispatch_d_table));
}

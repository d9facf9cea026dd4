// The scripted story scenes: the story pager's and the scene's shared state
// at their guest addresses, the four slot buffers of the scene characters'
// animation blocks, and the actions every scene script is made of (set-up,
// walks, the pager and the spoken turns, the music change, the white flash
// finale) with the frame step that ends each of its calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "match/match_state.h"
#include "match/sprite_objects.h"
#include "sdk/translated.h"
#include "zbc/game/functions.h"

namespace zbc::game::scripts {

using namespace zbc::game::sprites;

constexpr uint32_t scene_slot_buffers = 0x8014E240;
inline uint32_t scene_slot_buffer(uint32_t slot) {
    return scene_slot_buffers + anim_block_size * slot;
}

// Shared by one scene's characters.
constexpr uint32_t scene_timer = 0x800DBC4C;
constexpr uint32_t scene_signal = 0x800DBC4E;
constexpr uint32_t scene_cue = 0x800DBC50;
constexpr uint32_t scene_page_result = 0x800DBC52;

// The story pager.
constexpr uint32_t story_window = 0x800D5030;
constexpr uint32_t story_pages_left = 0x800D2FA2;
constexpr uint32_t story_page_index = 0x800D2FA8;
constexpr uint32_t story_page_wait = 0x800D2FAA;
constexpr uint32_t story_text_done = 0x800D2FAC;
constexpr uint32_t story_pager_on = 0x800D2FAE;
constexpr uint32_t story_text_set = 0x801D6AC9;
constexpr uint32_t story_page_lists = 0x8008F244;

constexpr uint32_t scene_music_pending = 0x80088184;
constexpr uint32_t scene_music_no = 0x8008B8B0;
constexpr uint32_t story_last_page_seen = 0x8008B970;

constexpr uint32_t match_stage = 0x801D7B85;
constexpr uint32_t draw_frame_count = 0x801D7BC0;

// The message window fields the pager and the scripts use.
namespace story_msg {
constexpr uint32_t state_4 = 0x04, state_5 = 0x05, state_6 = 0x06, text = 0x14, page_finished = 0x68, hurry = 0x6C;
constexpr uint32_t bytes = 0x70;
} // namespace story_msg

// What story_page_step leaves in scene_page_result.
constexpr int16_t page_nothing = 0, page_next_loaded = 1, page_last_finished = 2;

// Animations the scripts ask for.
namespace anim {
constexpr uint8_t posed_9 = 9, posed = 10, walk = 13, stand = 14, talk = 15, turn = 16, arrived = 18;
} // namespace anim

constexpr uint8_t posed_bank_choice = 4;

constexpr uint32_t scene_music = 5;
constexpr uint8_t scene_music_no_after_change = 6;

// The story window, which the mode scene may have left unset: a window that
// lies outside guest memory ends the program in the name of the routine.
inline uint32_t story_window_record(uint8_t* rdram, const char* routine, const char* file, int line) {
    return match::checked_pointer(rdram, story_window, story_msg::bytes, routine, file, line);
}
#define STORY_WINDOW(routine) zbc::game::scripts::story_window_record(rdram, (routine), __FILE__, __LINE__)

inline int16_t shared(uint8_t* rdram, uint32_t address) {
    return MEM_H(address, 0);
}
inline void set_shared(uint8_t* rdram, uint32_t address, int32_t value) {
    MEM_H(address, 0) = (int16_t)value;
}

// One call of a scene script for one character.
struct SceneCall {
    uint8_t* rdram;
    recomp_context* ctx;
    uint32_t object;
    const char* routine;

    uint8_t kind() const { return MEM_BU(object, SOBJ(kind)); }
    uint8_t variant() const { return MEM_BU(object, SOBJ(side)); }
    uint8_t step() const { return MEM_BU(object, SOBJ(step)); }
    uint8_t anim() const { return MEM_BU(object, SOBJ(anim)); }
    void next_step() const { MEM_BU(object, SOBJ(step)) = (uint8_t)(step() + 1); }
    void want(uint8_t animation) const { MEM_BU(object, SOBJ(wanted_anim)) = animation; }
    void flip(int16_t flip_x) const { MEM_H(object, SOBJ_ENTRY(flip_x)) = flip_x; }
    int32_t x() const { return MEM_W(object, SOBJ_ENTRY(x)); }
    void set_x(int32_t value) const { MEM_W(object, SOBJ_ENTRY(x)) = value; }
    int16_t signal() const { return shared(rdram, scene_signal); }
    void set_signal(int32_t value) const { set_shared(rdram, scene_signal, value); }
    int16_t timer() const { return shared(rdram, scene_timer); }
    void set_timer(int32_t value) const { set_shared(rdram, scene_timer, value); }
    int16_t page_result() const { return shared(rdram, scene_page_result); }
    int16_t text_done() const { return shared(rdram, story_text_done); }
};

struct SetUp {
    uint32_t x_word;
    uint32_t y_word;
    uint8_t animation;
    int16_t flip_x;
    int32_t y_offset = 0;
};

// Places the character, loads its kind's animation block into the slot and
// moves on; the reset also starts the scene's shared state (the timer and
// the signal in one word).
void scene_set_up(const SceneCall& c, uint32_t slot, const SetUp& s, bool reset);

// A character that holds a fixed pose: bank choice 4 with its palette from
// that palette set, placed, its block loaded into the slot.
void scene_posed_set_up(const SceneCall& c, uint32_t slot, uint32_t x_word, uint32_t y_word);

// A still picture: placed and unscaled, showing image `image`; it has no
// animation block.
void scene_still_set_up(const SceneCall& c, uint32_t x_word, uint32_t y_word, int16_t image);
// Drawn every call in place of the frame step: its frame index is the image
// of the bank its bank choice picks.
void scene_still_draw(const SceneCall& c);

// The pager turns pages from now on and the first turn may be spoken.
void scene_pager_on(const SceneCall& c);

// While it is cue n's turn the pager runs; a newly loaded page hands the turn
// on and moves the speaker to its next step.
void scene_speak_on_cue(const SceneCall& c, int16_t cue);

// The last speech of a closing scene: cue n's turn, and, in every call of
// the step that loads no page, the last page seen once a 2 is reported.
void scene_closing_speech(const SceneCall& c, int16_t cue);

// The spoken turns of a character, one cue per step from `first_step` on;
// `step` is the one the call began with, so one call runs one step.
void scene_speak_turns(const SceneCall& c, uint8_t step, uint8_t first_step, std::initializer_list<int16_t> cues);

// A walk to the mark in the word, a pixel a call; in the call that finds the
// character there, the animation and the next step.
void scene_walk_right_then(const SceneCall& c, uint32_t target_word, uint8_t animation);
void scene_walk_left_then(const SceneCall& c, uint32_t target_word, uint8_t animation);

// Off to the left: gone once below x -99.
void scene_exit_left(const SceneCall& c, int32_t pixels = 1);

// The story music; guarded, it plays only while the scene still owes it.
void scene_music_change(const SceneCall& c, bool guarded);

// On the last page: after 60 finished calls the screen flashes white one
// frame in eight; the confirmed text clears the flash and ends the step.
void scene_white_flash_finale(const SceneCall& c);

// True when the story window's page has been typed and its wait is over.
bool scene_page_finished(const SceneCall& c);

// What some scripts change in the frame step.
struct FrameRules {
    // Runs where the frame index moved onto a jump entry, before the jump:
    // false keeps the index on the jump entry.
    bool (*at_jump)(const SceneCall&) = nullptr;
    // Runs after a jump was added.
    void (*after_jump)(const SceneCall&) = nullptr;
    // Animation 9 moves on in every call, whatever its hold counts.
    bool animation_9_every_call = false;
};

// The frame step every script call ends with, with the rules the script
// adds to it.
void scene_anim_step(const SceneCall& c, uint32_t slot, const FrameRules& rules);

// The common rule: animation 16 of this kind ends in `wanted`, facing left.
template <uint8_t Kind, uint8_t Wanted>
void turn_ends_in(const SceneCall& c) {
    if (c.anim() == anim::turn && c.kind() == Kind) {
        c.want(Wanted);
        c.flip(0);
    }
}

// The slot of a kind in a script's own assignment.
struct KindSlot {
    uint8_t kind;
    uint8_t slot;
};
template <size_t N>
bool lists_kind(const KindSlot (&slots)[N], uint8_t kind) {
    for (const KindSlot& k : slots) {
        if (k.kind == kind) {
            return true;
        }
    }
    return false;
}

// The frame step of a listed kind. A kind the script does not list has no
// slot of its own (the game would step it on whatever buffer address its
// registers held), so it gets no frame step at all.
inline void scene_anim_step_listed(const SceneCall& c, const KindSlot* slots, size_t count,
                                   const FrameRules& rules = {}) {
    for (size_t i = 0; i < count; i++) {
        if (slots[i].kind == c.kind()) {
            scene_anim_step(c, slots[i].slot, rules);
            return;
        }
    }
}
template <size_t N>
void scene_anim_step_listed(const SceneCall& c, const KindSlot (&slots)[N], const FrameRules& rules = {}) {
    scene_anim_step_listed(c, slots, N, rules);
}
template <size_t N>
void scene_anim_step_listed(const SceneCall& c, const KindSlot (&slots)[N], void (*after_jump)(const SceneCall&)) {
    FrameRules rules;
    rules.after_jump = after_jump;
    scene_anim_step_listed(c, slots, N, rules);
}

// Every call: the frame index set back to a fixed entry before the step.
inline void scene_fixed_pose(const SceneCall& c, int16_t entry) {
    uint8_t* rdram = c.rdram;
    MEM_H(c.object, SOBJ(frame)) = entry;
}

} // namespace zbc::game::scripts

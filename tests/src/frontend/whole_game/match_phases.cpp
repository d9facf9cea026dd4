#include "whole_game/match_phases.h"

#include <string>

#include "whole_game/game_state.h"
#include "whole_game/match_areas.h"
#include "whole_game/match_sprites.h"

namespace zbc::test::whole_game {

// A side's character and its three effect sprites at rest: all idle, the
// effects faded in, the side's field unmoved.
bool side_at_rest(const GuestMemoryReader& m, uint32_t side) {
    if (byte_of(m, character_object(side) + guest::object_anim) != 0 ||
        byte_of(m, guest::players[side] + guest::field_offset) != 0) {
        return false;
    }
    for (uint32_t slot = 0; slot < 3; slot++) {
        const uint32_t effect = effect_object(side, slot);
        if (byte_of(m, effect + guest::object_anim) != 0 ||
            m.u32(effect + guest::object_translucent) != guest::faded_in) {
            return false;
        }
    }
    return true;
}

// A sprite object on the given record of its anim.
bool on_record(const GuestMemoryReader& m, uint32_t object, int16_t record) {
    return int16_t(m.u16(object + guest::object_frame).value_or(0xFFFF)) == record;
}

// The phase a side is compared at: at rest, its character on the first
// picture of its idle loop and the effect at its feet on the first of its
// own, which the character restarts with the loop.
bool side_at_first_idle_picture(const GuestMemoryReader& m, uint32_t side) {
    return side_at_rest(m, side) && on_record(m, character_object(side), 0) &&
           on_record(m, effect_object(side, 2), 0);
}

bool both_sides_at_rest(const GuestMemoryReader& m) {
    return side_at_rest(m, 0) && side_at_rest(m, 1);
}

// A text that blinks with the draw task's frame counter shows in a frame
// when one of the bits is set.
bool blinking_text_shown(const GuestMemoryReader& m, uint16_t bits) {
    return (m.u16(guest::draw_frame_count).value_or(0) & bits) != 0;
}

// In a match, besides the pieces, each side's character (with the effect
// sprites beside it) runs its idle loop, and the side nobody plays blinks
// "PUSH START" in its status line (64 of every 128 frames): each is compared
// at a phase of its own. A character's area reaches over the lower part of
// its side's field and the breathing stage character there: what of the
// pieces and of that character lies under it in every shot at its phase is
// not compared.
const std::string pieces_under_the_character =
    "the part over its field where pieces lay in every shot at its phase";
// The characters stand at (40, 150) and (280, 150), their 64x64 pictures
// drawn from their origin (32, 32); an area starts at the picture's top and
// takes in the effects beside the character and at its feet.
constexpr int character_y = 150, character_origin = 32, character_top = character_y - character_origin;
const std::vector<PhasedArea> match_phased = {
    {{"the left character at its first idle picture", 8, character_top, 80, 220},
     [](const GuestMemoryReader& m) { return side_at_first_idle_picture(m, 0); }, pieces_under_the_character,
     pieces::drawn_by_pieces},
    {{"the right character at its first idle picture", 240, character_top, 312, 220},
     [](const GuestMemoryReader& m) { return side_at_first_idle_picture(m, 1); }, pieces_under_the_character,
     pieces::drawn_by_pieces},
    {{"the free side's status line showing PUSH START", 190, 12, 288, 28},
     [](const GuestMemoryReader& m) { return blinking_text_shown(m, 0x40); }, "", {}},
};

// The attract demo is a match between two computers: its characters as in
// a match, and its text ("PUSH START", "DEMO PLAY"), shown for 48 of every
// 64 frames, compared while it shows.
const std::vector<PhasedArea> attract_phased = {
    match_phased[0],
    match_phased[1],
    {{"the demo's blinking text, shown", 112, 132, 200, 164},
     [](const GuestMemoryReader& m) { return blinking_text_shown(m, 0x30); }, "", {}},
};

// The popup a demo script opens, as the game holds it: the first active
// actor of the popups' kind in either list, 0 when there is none.
uint32_t demo_popup(const GuestMemoryReader& m) {
    for (uint32_t list : guest::actor_lists) {
        for (uint32_t i = guest::first_free_actor; i < guest::actors_per_list; i++) {
            const uint32_t actor = list + guest::actor_size * i;
            if (byte_of(m, actor + guest::actor_active) == 1 && byte_of(m, actor + guest::actor_kind) == guest::popup_kind) {
                return actor;
            }
        }
    }
    return 0;
}

bool popup_sprung_open(const GuestMemoryReader& m) {
    const uint32_t popup = demo_popup(m);
    return popup != 0 && byte_of(m, popup + guest::actor_state) == guest::popup_open;
}

// The scripted demo's popup: the message popup of the attract cycle's later
// demos (the demo machine's, on the demo stage, without characters) shows
// its picture, 160x32 centred at (160, 88), translucent over the fields. It
// opens from a sliver, wider and taller than its picture before it settles,
// and is compared at the frames it has sprung open; the demo's blinking
// text is compared while it shows, as in the first demo.
const std::vector<PhasedArea> popup_phased = {
    {{"the demo's popup, open", 80, 72, 240, 104}, popup_sprung_open, "", {}},
    attract_phased[2],
};

} // namespace zbc::test::whole_game

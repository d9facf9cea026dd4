// The match's sprite objects as the game's memory holds them: the two
// characters and their effect sprites, and the boxes the effects cover.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game_session.h"
#include "guest_memory_reader.h"
#include "whole_game/game_state.h"
#include "whole_game/match_areas.h"

namespace zbc::test::whole_game {

// A side's character sprite object, and its effect sprite in a slot (0
// above the character, 1 beside it, 2 at its feet).
uint32_t character_object(uint32_t side);
uint32_t effect_object(uint32_t side, uint32_t slot);

// The rectangle a sprite's tiles cover when drawn at scale 1 with its
// origin at (x, y); a mirrored sprite lays its columns leftwards from
// x + origin_x. (The effect sprites are never mirrored in y.)
IgnoredArea sprite_box(std::string name, int x, int y, bool flip_x, int origin_x, int origin_y, int columns,
                       int rows);

// The boxes of the match effect sprites that have faded in, from their draw
// entries and the tile grids of the frames they show; they are drawn at
// scale 1.
template <typename Memory>
std::vector<IgnoredArea> faded_in_effects(const Memory& m) {
    std::vector<IgnoredArea> boxes;
    for (uint32_t side = 0; side < 2; side++) {
        for (uint32_t slot = 0; slot < 3; slot++) {
            const uint32_t effect = effect_object(side, slot);
            if (byte_of(m, effect + guest::object_active) != 1 ||
                m.u32(effect + guest::object_translucent) != guest::faded_in) {
                continue;
            }
            const uint32_t image = m.u32(effect + guest::object_image).value_or(0);
            const uint32_t bank = m.u32(image + guest::image_bank).value_or(0);
            const uint32_t infos =
                m.u32(guest::sprite_banks + guest::bank_size * bank + guest::bank_frame_infos).value_or(0);
            const uint32_t info = infos + guest::frame_info_size * byte_of(m, image + guest::image_frame);
            const auto signed_half = [&](uint32_t vram) { return int(int16_t(m.u16(vram).value_or(0))); };
            boxes.push_back(sprite_box("effect sprite " + std::to_string(slot) + " of side " + std::to_string(side),
                                       int32_t(m.u32(effect + guest::object_x).value_or(0)),
                                       int32_t(m.u32(effect + guest::object_y).value_or(0)),
                                       signed_half(effect + guest::object_flip_x) != 0,
                                       signed_half(info + guest::info_origin_x), signed_half(info + guest::info_origin_y),
                                       m.u8(info + guest::info_columns).value_or(0),
                                       m.u8(info + guest::info_rows).value_or(0)));
        }
    }
    return boxes;
}

// The breathing stage characters, each with what the game draws in front
// of it: the fields' wells (their cells, lines and pieces) and the boxes of
// the faded-in effects.
std::vector<pieces::BreathingFrame> breathing_characters(const GuestMemoryReader& m);

// Where an effect's bleed can move a pixel: under its box where what lies
// beneath changes from shot to shot, and what changes there is the pieces
// in the fields' wells. The boxes are cut to the wells.
std::vector<IgnoredArea> faded_in_effects_over_the_wells(const GuestMemoryReader& m);

} // namespace zbc::test::whole_game

// The match's sprite objects as the game's memory holds them: the two
// characters and their effect sprites, and the boxes the effects cover.
#pragma once

#include <cstdint>
#include <optional>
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

// A match effect sprite that has faded in: its box, and the tile it should
// show where its frame is one tile.
struct FadedInEffect {
    IgnoredArea box;
    std::optional<pieces::SpriteInFront> tile;
};

// The match's sprite objects read at once: the two characters' and the
// six effect sprites', each `sprite_object_size` bytes.
template <typename Memory>
GuestBlock character_objects(const Memory& m) {
    return GuestBlock::read(m, guest::characters, 2 * guest::sprite_object_size);
}
template <typename Memory>
GuestBlock effect_objects(const Memory& m) {
    return GuestBlock::read(m, guest::effects, 6 * guest::sprite_object_size);
}

// A sprite object (as read) as its draw entry places it at scale 1: its box
// from the tile grid of the frame it shows, and that tile where the frame
// is one tile, mirrored as given.
template <typename Memory>
FadedInEffect sprite_object_drawn(const Memory& m, const GuestBlock& object, std::string name, bool mirrored) {
    const GuestBlock image = GuestBlock::read(m, object.u32(guest::object_image), 8);
    const uint32_t bank = image.u32(guest::image_bank);
    const uint8_t frame = image.u8(guest::image_frame);
    const uint32_t infos = m.u32(guest::sprite_banks + guest::bank_size * bank + guest::bank_frame_infos).value_or(0);
    const GuestBlock info = GuestBlock::read(m, infos + guest::frame_info_size * frame, guest::frame_info_size);
    const int columns = info.u8(guest::info_columns), rows = info.u8(guest::info_rows);
    FadedInEffect found{sprite_box(std::move(name), int32_t(object.u32(guest::object_x)),
                                   int32_t(object.u32(guest::object_y)), int16_t(object.u16(guest::object_flip_x)) != 0,
                                   int16_t(info.u16(guest::info_origin_x)), int16_t(info.u16(guest::info_origin_y)),
                                   columns, rows),
                        {}};
    if (columns == 1 && rows == 1) {
        found.tile = pieces::SpriteInFront{found.box.left, found.box.top, mirrored, bank, frame};
    }
    return found;
}

// Whether an effect sprite (as read) is drawn and has faded in.
inline bool faded_in(const GuestBlock& effect) {
    return effect.u8(guest::object_active) == 1 && effect.u32(guest::object_translucent) == guest::faded_in;
}

// The match effect sprites that have faded in, their boxes from their draw
// entries and the tile grids of the frames they show; they are drawn at
// scale 1.
template <typename Memory>
std::vector<FadedInEffect> faded_in_effect_sprites(const Memory& m) {
    std::vector<FadedInEffect> effects;
    const GuestBlock objects = effect_objects(m);
    for (uint32_t side = 0; side < 2; side++) {
        for (uint32_t slot = 0; slot < 3; slot++) {
            const GuestBlock effect = objects.part((3 * side + slot) * guest::sprite_object_size, guest::sprite_object_size);
            if (!faded_in(effect)) {
                continue;
            }
            // Mirrored on the right side, where the game mirrors every
            // effect, whatever the entry says.
            effects.push_back(sprite_object_drawn(
                m, effect, "effect sprite " + std::to_string(slot) + " of side " + std::to_string(side), side != 0));
        }
    }
    return effects;
}

// The boxes of the match effect sprites that have faded in.
template <typename Memory>
std::vector<IgnoredArea> faded_in_effects(const Memory& m) {
    std::vector<IgnoredArea> boxes;
    for (const FadedInEffect& effect : faded_in_effect_sprites(m)) {
        boxes.push_back(effect.box);
    }
    return boxes;
}

// The breathing stage characters, each with what the game draws in front
// of it: the fields' wells (their cells, lines and pieces) and the
// faded-in effects, traced where the cartridge gives their colours in a
// match (the frames of the effects' own bank), else left out by their
// boxes.
std::vector<pieces::BreathingFrame> breathing_characters(const GuestMemoryReader& m);

// Where an effect's bleed can move a pixel: under its box where what lies
// beneath changes from shot to shot, and what changes there is the pieces
// in the fields' wells. The boxes are cut to the wells.
std::vector<IgnoredArea> faded_in_effects_over_the_wells(const GuestMemoryReader& m);

// What the match draws in front of the pieces' pictures: the actors and
// background objects queued after the fields, the characters (their boxes)
// and their effect sprites, those faded in traced through their tiles, the
// others left out where their boxes lie.
struct InFrontOfThePieces {
    std::vector<IgnoredArea> covered;
    std::vector<pieces::SpriteInFront> sprites;
};

InFrontOfThePieces in_front_of_the_pieces(const GuestMemoryReader& m);

// A colour channel of five bits, widened to eight as the screen shows it.
uint8_t widened(uint16_t colour, int shift);

// A faded-in effect's opaque texel keeps 252/255 of its colour twice over
// (the combiner scales the texel by the level, the blend by its alpha) and
// adds up to 3/255 of what lies beneath (under_effect_tolerance).
inline constexpr int effect_level = 252;

// What the effect sprites in front of a picture show at a point of the
// screen: nothing, a clear texel (what lies beneath shows), an opaque texel
// of a known colour, or what a check cannot be sure of: a texel beside one
// of another index (the filter and the sampling blend them), or the point
// under two sprites.
struct InFront {
    enum class Shows { nothing, clear, colour, unsure };
    Shows shows = Shows::nothing;
    uint16_t colour = 0;
    uint32_t frame = 0;
    int u = 0, v = 0;
    uint8_t index = 0;
};

// A sprite in front with its texels and palette, as the cartridge gives its
// frame.
struct SpriteTexels {
    const pieces::SpriteInFront* sprite;
    std::vector<uint8_t> indices;
    uint32_t palette;
};

std::vector<SpriteTexels> sprite_texels(const std::vector<pieces::SpriteInFront>& sprites);

InFront in_front_at(const std::vector<SpriteTexels>& sprites, double game_x, double game_y);

// How far a screen pixel lies from what an effect's opaque texel gives at
// its level over whatever lies beneath, and that in words.
int effect_difference(const InFront& front, const uint8_t* seen);
std::string effect_mismatch(const InFront& front, int x, int y, const uint8_t* seen);

} // namespace zbc::test::whole_game

#include "whole_game/match_sprites.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "cartridge.h"
#include "whole_game/fixtures.h"

namespace zbc::test::whole_game {

uint32_t character_object(uint32_t side) {
    return guest::characters + guest::sprite_object_size * side;
}

uint32_t effect_object(uint32_t side, uint32_t slot) {
    return guest::effects + guest::sprite_object_size * (3 * side + slot);
}

IgnoredArea sprite_box(std::string name, int x, int y, bool flip_x, int origin_x, int origin_y, int columns,
                       int rows) {
    constexpr int tile = 64;
    const int left = flip_x ? x + origin_x - tile * columns : x - origin_x;
    return {std::move(name), left, y - origin_y, left + tile * columns, y - origin_y + tile * rows};
}

std::vector<pieces::BreathingFrame> breathing_characters(const GuestMemoryReader& m) {
    std::vector<pieces::BreathingFrame> frames = pieces::breathing_frames(m);
    const std::vector<FadedInEffect> effects = faded_in_effect_sprites(m);
    const auto over = [](const pieces::BreathingFrame& frame, const IgnoredArea& box) {
        return box.left < frame.x() + frame.width() && box.right > frame.x() && box.top < frame.y() + frame.height() &&
               box.bottom > frame.y();
    };
    for (pieces::BreathingFrame& frame : frames) {
        for (const IgnoredArea& well : {pieces::well(0), pieces::well(1)}) {
            if (over(frame, well)) {
                frame.covered.push_back(well);
            }
        }
        for (const FadedInEffect& effect : effects) {
            if (!over(frame, effect.box)) {
                continue;
            }
            if (effect.tile && effect.tile->bank == cartridge::effect_sprite_bank) {
                frame.sprites.push_back(*effect.tile);
            } else {
                frame.covered.push_back(effect.box);
            }
        }
    }
    return frames;
}

std::vector<IgnoredArea> faded_in_effects_over_the_wells(const GuestMemoryReader& m) {
    std::vector<IgnoredArea> parts;
    for (const IgnoredArea& box : faded_in_effects(m)) {
        for (uint32_t side = 0; side < 2; side++) {
            const IgnoredArea well = pieces::well(side);
            const IgnoredArea part{box.name + " over " + well.name, std::max(box.left, well.left),
                                   std::max(box.top, well.top), std::min(box.right, well.right),
                                   std::min(box.bottom, well.bottom)};
            if (part.left < part.right && part.top < part.bottom) {
                parts.push_back(part);
            }
        }
    }
    return parts;
}

InFrontOfThePieces in_front_of_the_pieces(const GuestMemoryReader& m) {
    InFrontOfThePieces in_front{pieces::drawn_after_the_fields(m), {}};
    const GuestBlock characters = character_objects(m), effects = effect_objects(m);
    for (uint32_t side = 0; side < 2; side++) {
        const GuestBlock character = characters.part(side * guest::sprite_object_size, guest::sprite_object_size);
        if (character.u8(guest::object_active) == 1) {
            in_front.covered.push_back(
                sprite_object_drawn(m, character, pieces::side_name(side) + " character", side != 0).box);
        }
        for (uint32_t slot = 0; slot < 3; slot++) {
            const GuestBlock effect = effects.part((3 * side + slot) * guest::sprite_object_size, guest::sprite_object_size);
            if (effect.u8(guest::object_active) != 1) {
                continue;
            }
            const FadedInEffect drawn = sprite_object_drawn(
                m, effect, "effect sprite " + std::to_string(slot) + " of side " + std::to_string(side), side != 0);
            if (faded_in(effect) && drawn.tile && drawn.tile->bank == cartridge::effect_sprite_bank) {
                in_front.sprites.push_back(*drawn.tile);
            } else {
                in_front.covered.push_back(drawn.box);
            }
        }
    }
    return in_front;
}

uint8_t widened(uint16_t colour, int shift) {
    const int five = (colour >> shift) & 0x1F;
    return uint8_t(five << 3 | five >> 2);
}

std::vector<SpriteTexels> sprite_texels(const std::vector<pieces::SpriteInFront>& sprites) {
    std::vector<SpriteTexels> texels;
    for (const pieces::SpriteInFront& sprite : sprites) {
        texels.push_back({&sprite, cartridge::sprite_tile_indices(sprite.bank, sprite.frame),
                          cartridge::sprite_frame_palette(sprite.bank, sprite.frame)});
    }
    return texels;
}

InFront in_front_at(const std::vector<SpriteTexels>& sprites, double game_x, double game_y) {
    constexpr int edge = int(cartridge::sprite_tile_edge);
    InFront found;
    for (const SpriteTexels& each : sprites) {
        const double across = game_x - each.sprite->left, down = game_y - each.sprite->top;
        if (across < 0 || across >= edge || down < 0 || down >= edge) {
            continue;
        }
        if (found.shows != InFront::Shows::nothing) {
            return {InFront::Shows::unsure};
        }
        const int column = int(across), v = int(down);
        const int u = each.sprite->flip ? edge - 1 - column : column;
        found = {InFront::Shows::unsure, 0, each.sprite->frame, u, v, 0};
        if (u < 1 || u > edge - 2 || v < 1 || v > edge - 2) {
            continue;
        }
        const uint8_t index = each.indices[size_t(edge) * v + u];
        bool uniform = true;
        for (int tv = v - 1; tv <= v + 1 && uniform; tv++) {
            for (int tu = u - 1; tu <= u + 1 && uniform; tu++) {
                uniform = each.indices[size_t(edge) * tv + tu] == index;
            }
        }
        if (uniform) {
            found.index = index;
            found.colour = cartridge::match_fixed_palette_colour(each.palette, index);
            found.shows = (found.colour & 1) == 0 ? InFront::Shows::clear : InFront::Shows::colour;
        }
    }
    return found;
}

int effect_difference(const InFront& front, const uint8_t* seen) {
    int difference = 0;
    for (int c = 0; c < 3; c++) {
        const int kept = widened(front.colour, 11 - 5 * c) * effect_level * effect_level / (255 * 255);
        difference = std::max({difference, kept - seen[c], seen[c] - kept - under_effect_tolerance});
    }
    return difference;
}

std::string effect_mismatch(const InFront& front, int x, int y, const uint8_t* seen) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "screen pixel (%d, %d) is (%d, %d, %d) where the effect sprite in front, frame %u's texel (%d, %d), "
                  "index %u, gives (%d, %d, %d) at its level",
                  x, y, seen[0], seen[1], seen[2], front.frame, front.u, front.v, front.index,
                  widened(front.colour, 11), widened(front.colour, 6), widened(front.colour, 1));
    return text;
}

} // namespace zbc::test::whole_game

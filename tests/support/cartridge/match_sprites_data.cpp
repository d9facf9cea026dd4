// What the match characters' sprites read from the game's data besides their
// animations: which of their animations play once and which loop, where
// their three effect sprites stand beside them, and the three fixed
// palettes the match sprites share.
#include <utility>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t anim_ends = 0x80087F04, anim_count = 24, character_kinds = 7;

// The idle (0) and danger (8) animations loop; every other one plays once
// and returns the character to idle.
void plant_anim_ends(Cartridge& rom) {
    for (uint32_t anim = 0; anim < anim_count; anim++) {
        rom.code_u8(anim_ends + anim, anim == 0 || anim == 8 ? 0 : 1);
    }
}

// The effect sprites around a character standing at (40, 150) or
// (280, 150): slot 0 above it, slot 1 beside it towards the middle and
// slot 2 at its feet, slots 1 and 2 a little further for each kind.
void plant_effect_places(Cartridge& rom) {
    put_words(rom, 0x80087164, {40, 96, 280, 96});
    for (uint32_t kind = 0; kind < character_kinds; kind++) {
        put_words(rom, 0x800871E4 + 16 * kind, {72 + 2 * kind, 130, 248 - 2 * kind, 130});
        put_words(rom, 0x80087174 + 16 * kind, {40, 184 + kind, 280, 184 + kind});
    }
}

// Palettes copied to sprite slots 7, 9 and 8 (the effect sprites' own).
void plant_fixed_palettes(Cartridge& rom) {
    const std::pair<uint32_t, uint32_t> palettes[] = {{0x8008B314, 7}, {0x8008B334, 9}, {0x80089C38, 8}};
    for (const auto& [at, slot] : palettes) {
        for (uint32_t i = 0; i < 16; i++) {
            rom.code_u16(at + 2 * i, match_fixed_palette_colour(slot, i));
        }
    }
}

} // namespace

uint16_t match_fixed_palette_colour(uint32_t slot, uint32_t index) {
    return index == 0 ? 0 : palette_colour(slot + index - 1);
}

void plant_match_sprites(Cartridge& rom) {
    plant_anim_ends(rom);
    plant_effect_places(rom);
    plant_fixed_palettes(rom);
}

} // namespace zbc::cartridge

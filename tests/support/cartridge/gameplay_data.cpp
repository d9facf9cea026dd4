// What a lock that completes rows sets off (the sounds of each clear, the
// characters' reactions, the strength of the attack it sends, the effects of
// big clears and the streak panels) and how the computer opponent's level
// follows the person's play.
#include <cmath>
#include <iterator>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

// The three attack strength tables hold eleven speed sets of 20 bytes, one
// per clock level (0..3) and row count (1..5).
constexpr uint32_t strength_sets = 11;

// By row count: for one row the strength is the attack's special value
// less one, for more the count that the attack first offsets against the
// sender's own queue and then delivers.
void plant_strengths(Cartridge& rom, uint32_t table, const uint8_t (&by_rows)[5]) {
    for (uint32_t set = 0; set < strength_sets; set++) {
        for (uint32_t level = 0; level < 4; level++) {
            for (uint32_t rows = 1; rows <= 5; rows++) {
                // Later in the match and at higher speeds a single row
                // brings another special and four or five rows send more.
                const uint32_t extra = rows == 1 ? level % 2 : rows >= 4 ? level / 2 + set / 4 : 0;
                rom.code_u8(table + set * 20 + level * 5 + rows - 1, (uint8_t)(by_rows[rows - 1] + extra));
            }
        }
    }
}

// How the computer opponent's level follows the person's play.
void plant_computer_levels(Cartridge& rom) {
    // Per level 0..8 the sum of the person's counters that raises it and the
    // one that lowers it. Level 8's lower half begins with mode 0's cap
    // byte (8), so it reads 0x0800: the top level is held only by strong
    // play; it is never raised.
    constexpr uint32_t thresholds = 0x8007C064;
    for (uint32_t level = 0; level < 8; level++) {
        rom.code_u16(thresholds + 4 * level, (uint16_t)(300 + 100 * level));
        rom.code_u16(thresholds + 4 * level + 2, (uint16_t)-(int32_t)(100 + 50 * level));
    }
    rom.code_u16(thresholds + 32, 0x7FFF);
    // Per play mode 0..6 (every second byte): the highest level and the one
    // a boost takes the computer to.
    constexpr uint32_t caps = 0x8007C086;
    const uint8_t cap_bytes[] = {8, 2, 5, 6, 7, 8, 8};
    for (uint32_t mode = 0; mode < std::size(cap_bytes); mode++) {
        rom.code_u8(caps + 2 * mode, cap_bytes[mode]);
    }
    // Per play mode 0..7 and match minute 0..4 the lowest level (mode 7's
    // cap byte is mode 0's at minute 1).
    constexpr uint32_t floors = 0x8007C093;
    const uint8_t floor_bytes[8][5] = {{0, 1, 1, 2, 2}, {0, 0, 1, 1, 1}, {0, 1, 2, 2, 3}, {1, 2, 3, 4, 4},
                                       {2, 3, 4, 5, 5}, {2, 3, 4, 5, 6}, {3, 4, 5, 6, 6}, {3, 4, 5, 6, 7}};
    for (uint32_t mode = 0; mode < 8; mode++) {
        for (uint32_t minute = 0; minute < 5; minute++) {
            rom.code_u8(floors + 5 * mode + minute, floor_bytes[mode][minute]);
        }
    }
    // Bonus steps 0..10: the levels added, then the seconds to the next.
    constexpr uint32_t bonuses = 0x8007C0BC;
    for (uint32_t step = 0; step <= 10; step++) {
        rom.code_u8(bonuses + 2 * step, (uint8_t)(1 + step / 4));
        rom.code_u8(bonuses + 2 * step + 1, (uint8_t)(30 - 2 * step));
    }
    // Per level: a computer whose pieces fall a row in this many frames or
    // fewer goes up a level.
    constexpr uint32_t fast_falls = 0x8007C1F4;
    const uint8_t fast_fall_bytes[] = {3, 4, 5, 6, 8, 10, 12, 14, 16};
    for (uint32_t level = 0; level < std::size(fast_fall_bytes); level++) {
        rom.code_u8(fast_falls + level, fast_fall_bytes[level]);
    }
}

// The effects of four- and five-row clears and the streak panels.
void plant_match_effects(Cartridge& rom) {
    // Centred over each side's field.
    put_words(rom, 0x80086FA0, {74, 246});
    // Spark offsets: the four-row burst a ring of 14 at 40 pixels, the
    // five-row one a ring of 22 at 4 (scaled by the fly-out's radius).
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < 14; i++) {
        put_floats(rom, 0x80086E80 + 8 * i, (float)(40.0 * std::cos(2 * pi * i / 14)),
                   (float)(40.0 * std::sin(2 * pi * i / 14)));
    }
    for (uint32_t i = 0; i < 22; i++) {
        put_floats(rom, 0x80086EF0 + 8 * i, (float)(4.0 * std::cos(2 * pi * i / 22)),
                   (float)(4.0 * std::sin(2 * pi * i / 22)));
    }
    // Each spark a quarter (1024 bytes, one 32x32 block) of its template's
    // picture in turn.
    for (uint32_t i = 0; i < 14; i++) {
        rom.code_u32(0x80086FA8 + 4 * i, gfx_set_ram(obj_template_set(7)) + 1024 * (i % 4));
    }
    for (uint32_t i = 0; i < 22; i++) {
        rom.code_u32(0x80086FE0 + 4 * i, gfx_set_ram(obj_template_set(9)) + 1024 * (i % 4));
    }
    // The bursts turn a degree per unit, the big one the other way.
    put_floats(rom, 0x80087038, (float)(pi / 180), (float)(-pi / 180));
    // The five-row effect centres 20 below the top cleared row's line
    // (index 1, then 0); the four-row sprite shrinks from 4.0 by 0.1 to 1.0,
    // the five-row one by 0.1 and grows again by 0.05; the fly-out starts 2
    // units out.
    put_double(rom, 0x800AD7A0, 20.0);
    put_double(rom, 0x800AD7A8, 20.0);
    put_double(rom, 0x800AD7B0, 1.0);
    put_double(rom, 0x800AD7B8, 0.1);
    put_double(rom, 0x800AD7C0, 1.0);
    put_double(rom, 0x800AD7C8, 0.1);
    put_double(rom, 0x800AD7D0, 0.05);
    put_double(rom, 0x800AD7D8, 2.0);
    // Streak panels: the label "RUN" over the count; both centred on the
    // panel's place (a 16-pixel glyph each).
    rom.code_bytes(0x800AD774, as_bytes_with_nul("RUN"));
    rom.code_bytes(0x800AD778, as_bytes_with_nul("%d"));
    for (uint32_t side = 0; side < 2; side++) {
        put_double(rom, 0x800AD780 + 16 * side, 24.0);
        put_double(rom, 0x800AD788 + 16 * side, 8.0);
    }
    // Banners by streak 3..20 (20-byte texts).
    const char* banners[] = {"NICE", "GREAT", "SUPER", "AMAZING", "FANTASTIC", "LEGENDARY"};
    for (uint32_t b = 0; b < std::size(banners); b++) {
        rom.code_bytes(0x80086DF0 + 20 * b, as_bytes_with_nul(banners[b]));
    }
    for (uint32_t count = 0; count <= 20; count++) {
        const uint8_t banner = count < 5 ? 0 : count < 7 ? 1 : count < 10 ? 2 : count < 14 ? 3 : count < 20 ? 4 : 5;
        rom.code_u8(0x800AD75D + count, banner);
    }
}

} // namespace

void plant_gameplay(Cartridge& rom) {
    constexpr uint32_t clear_sounds = 0x800815C8, big_clear_sounds = 0x800815CC, reactions = 0x800815D0;
    // One to three rows play 10, 11, 12 in turn; four rows 13, 14, 15.
    for (uint32_t step = 0; step < 3; step++) {
        rom.code_u8(clear_sounds + step, (uint8_t)(10 + step));
        rom.code_u8(big_clear_sounds + step, (uint8_t)(13 + step));
    }
    // Per category (one to three rows, four, five): the clearer's
    // animation, the opponent's animation and the event the clearer's
    // characters are told.
    const uint8_t reaction_bytes[] = {2, 3, 1, 4, 5, 3, 6, 7, 4};
    for (uint32_t i = 0; i < std::size(reaction_bytes); i++) {
        rom.code_u8(reactions + i, reaction_bytes[i]);
    }
    // Senders of type 0 (who receive attacks as special pieces, as both
    // sides of an ordinary match do). Counts for two and three rows offset so
    // much of what the other side sent that two computers played on for more
    // than 20,000 frames; with counts for four and five rows only, the
    // attacks' items still reach the stacks.
    plant_strengths(rom, 0x8007C2A4, {0, 0, 0, 1, 2});
    plant_strengths(rom, 0x8007C380, {1, 1, 2, 3, 5}); // against a person
    plant_strengths(rom, 0x8007C45C, {2, 2, 3, 4, 6}); // against the computer
    plant_computer_levels(rom);
    plant_match_effects(rom);
}

} // namespace zbc::cartridge

// What a lock that completes rows sets off: the sounds of each clear, the
// characters' reactions and the strength of the attack it sends.
#include <iterator>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

// The three attack strength tables hold eleven speed sets of 20 bytes, one
// per clock level (0..3) and row count (1..5).
constexpr uint32_t strength_sets = 11;

// By row count: for one row the strength is the attack's special value
// less one, for more the number of rows sent.
void plant_strengths(Cartridge& rom, uint32_t table, const uint8_t (&by_rows)[5]) {
    for (uint32_t set = 0; set < strength_sets; set++) {
        for (uint32_t level = 0; level < 4; level++) {
            for (uint32_t rows = 1; rows <= 5; rows++) {
                // Later in the match and at higher speeds a clear sends more.
                const uint32_t extra = rows == 1 ? level % 2 : level / 2 + set / 4;
                rom.code_u8(table + set * 20 + level * 5 + rows - 1, (uint8_t)(by_rows[rows - 1] + extra));
            }
        }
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
    plant_strengths(rom, 0x8007C2A4, {0, 1, 2, 4, 6}); // a sender of type 0
    plant_strengths(rom, 0x8007C380, {1, 1, 2, 3, 5}); // against a person
    plant_strengths(rom, 0x8007C45C, {2, 2, 3, 4, 6}); // against the computer
}

} // namespace zbc::cartridge

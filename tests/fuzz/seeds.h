// The seed corpus of every fuzz target, and the set-up the targets share with
// their seeds: the game records and the print formatter's tables.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "guest_memory_fixture.h"
#include "recomp/game.h"

namespace zbc::test {

// The game the ROM import target imports for; its expected hash is that of the
// first ROM seed, so the import can succeed.
recomp::GameRecord rom_seed_game_record();
// The game whose save file the save target loads.
recomp::GameRecord save_seed_game_record();

struct GuestRange {
    uint32_t start;
    uint32_t size;
};

// The print formatter's tables in the game's data (planted by
// plant_print_tables): flag characters and values, size modifiers, pads,
// digits, powers of ten, the texts for a non-number and infinity, and the
// bounds of the digit loop.
inline constexpr std::array<GuestRange, 10> print_table_regions = {{
    {0x800AF3F8, 6}, {0x800AF400, 20}, {0x800AF418, 4}, {0x800A8210, 33}, {0x800A8234, 33},
    {0x800A8270, 32}, {0x800AF590, 72}, {0x800AF5D8, 8}, {0x800AF5E0, 16}, {0x800AF5F0, 2},
}};
// Argument words after sprintf's destination and format.
inline constexpr size_t print_argument_words = 16;

// Writes the seeds of every target into corpus/<target>/.
void write_all_seeds(const std::filesystem::path& corpus);

} // namespace zbc::test

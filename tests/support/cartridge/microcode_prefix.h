// The graphics microcode of the synthetic cartridge. The renderer tells the
// microcode build apart only by XXH3-64 hashes of fixed-length prefixes of
// its text and data, so the cartridge carries blocks whose prefixes hash to
// the values the renderer knows for the build the game's display lists are
// written for. Their bytes are otherwise meaningless: the renderer
// interprets the display lists on the host and never runs the microcode.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "cartridge.h"

namespace zbc::cartridge {

// length bytes (more than 240) whose XXH3-64 (seed 0) is hash: a pattern, with
// two 64-byte stripes near the end chosen to steer the hash's accumulators.
std::vector<uint8_t> bytes_with_xxh3(size_t length, uint64_t hash);

// The text and data blocks of a microcode build of the renderer's database,
// in the order the bytes lie in guest memory (every 32-bit word in host byte
// order), each as long as the prefix the renderer hashes.
struct IdentifiedMicrocode {
    std::vector<uint8_t> text;
    std::vector<uint8_t> data;
};
IdentifiedMicrocode identified_microcode(std::string_view build_name);

// Plants both blocks at their guest addresses in the boot copy.
void plant_identified_microcode(Cartridge& rom, uint32_t text_vram, uint32_t data_vram, std::string_view build_name);

} // namespace zbc::cartridge

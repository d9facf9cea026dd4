// ROM patches in the BPS format: the patcher that turns the stored ROM image
// into the image a mod's "patch.bps" describes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace recomp::mods {

// The largest image a patch may produce: a cartridge holds at most 64 MiB.
constexpr uint64_t max_patched_rom_size = 64ull * 1024 * 1024;

// 0: target holds the patched image. 1: the patch is malformed, runs out of
// data, copies outside its ranges, produces more or less than it declares
// (or more than a cartridge holds) or fails a checksum. 2: the patch is for a source
// of another size. On 1 and 2 target is left as it was.
uint32_t patch_rom_bps(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& target);

} // namespace recomp::mods

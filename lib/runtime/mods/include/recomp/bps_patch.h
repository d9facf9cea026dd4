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

// Why a patch was refused; none when it was applied.
enum class BpsRejection : uint8_t {
    none,
    not_bps,
    damaged_header,
    other_source_size,
    target_too_large,
    copy_outside_range,
    more_than_declared,
    less_than_declared,
    actions_past_checksums,
    source_checksum,
    target_checksum,
    patch_checksum,
};
// The same, saying why the patch was refused.
uint32_t patch_rom_bps(std::span<const uint8_t> source, std::span<const uint8_t> patch, std::vector<uint8_t>& target,
                       BpsRejection& rejection);
// The reason in words, for the user's message.
const char* bps_rejection_reason(BpsRejection rejection);

} // namespace recomp::mods

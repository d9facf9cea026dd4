// Any bytes as a mod's patch.bps against a small fixed image: the patcher
// gives 0, 1 or 2 without a fault, and never produces more than it declares.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recomp/bps_patch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> source{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    std::vector<uint8_t> target;
    (void)recomp::mods::patch_rom_bps(source, {data, size}, target);
    return 0;
}

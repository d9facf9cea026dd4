// The cartridge's graphics microcode is told apart by the renderer as the
// build the game's display lists are written for.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "hle/gbi.h"
#include "microcode_prefix.h"

namespace zbc::cartridge {
namespace {

class SteeredPrefix : public ::testing::TestWithParam<size_t> {};

// Lengths inside the first block, at its end, in later blocks and at the
// largest prefix the renderer hashes.
TEST_P(SteeredPrefix, HashesToTheValueAsked) {
    const size_t length = GetParam();
    for (uint64_t hash : {0x0000000000000000ull, 0xFFFFFFFFFFFFFFFEull, 0x874A5915C0C4C8A8ull ^ length}) {
        const std::vector<uint8_t> bytes = bytes_with_xxh3(length, hash);
        ASSERT_EQ(bytes.size(), length);
        EXPECT_EQ(XXH3_64bits(bytes.data(), bytes.size()), hash) << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SteeredPrefix, ::testing::Values(369, 0x3C0, 1024, 1300, 2300, 0x17E0, 0x1A30));

TEST(SteeredPrefixLimits, ShortInputsAndLastBlocksWithoutRoomAreRefused) {
    EXPECT_THROW(bytes_with_xxh3(368, 1), std::invalid_argument);
    EXPECT_THROW(bytes_with_xxh3(240, 1), std::invalid_argument);
    // One byte into a new block: the last block has no stripe of its own.
    EXPECT_THROW(bytes_with_xxh3(1025, 1), std::invalid_argument);
    EXPECT_THROW(bytes_with_xxh3(2049 + 128, 1), std::invalid_argument);
}

TEST(IdentifiedMicrocode, TheRendererTellsTheBuildsFamily) {
    constexpr uint32_t text = 0x1000, data = 0x3000;
    for (const char* build : {"S2DEX 1.07", "S2DEX 1.03", "S2DEX2.xbus 2.08", "L3DEX2.fifo 2.08"}) {
        const IdentifiedMicrocode microcode = identified_microcode(build);
        std::vector<uint8_t> rdram(0x8000, 0xA5);
        std::memcpy(rdram.data() + text, microcode.text.data(), microcode.text.size());
        std::memcpy(rdram.data() + data, microcode.data.data(), microcode.data.size());
        Prism::GBIManager manager;
        Prism::GBI* gbi = manager.getGBIForUCode(rdram.data(), rdram.size(), text, data);
        ASSERT_NE(gbi, nullptr) << build;
        const Prism::MicrocodeDescriptor* descriptor = nullptr;
        for (const Prism::MicrocodeDescriptor& candidate : Prism::microcodeDescriptors) {
            if (std::strcmp(candidate.name, build) == 0) {
                descriptor = &candidate;
            }
        }
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(gbi->family, descriptor->family) << build;
    }
}

TEST(IdentifiedMicrocode, AnUnknownBuildIsRefused) {
    EXPECT_THROW(identified_microcode("S2DEX 9.99"), std::invalid_argument);
}

} // namespace
} // namespace zbc::cartridge

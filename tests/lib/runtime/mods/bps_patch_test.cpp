// The BPS patcher: each action, the checks of sizes, ranges and checksums,
// and hostile patches that must fail without a large allocation.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "bps_builder.h"
#include "recomp/bps_patch.h"

namespace {

using recomp::mods::patch_rom_bps;
using zbc::test::BpsBuilder;

// The source image lies inside known bytes, so that a patch reading just
// outside it would read these and match checksums made from them: the range
// checks, not the checksum, are what refuse such a patch.
const std::vector<uint8_t> bps_memory{'<', '>', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'X', 'Y', 'Z', 'W'};
const std::span<const uint8_t> bps_source(bps_memory.data() + 2, 8);

struct BpsCase {
    const char* name;
    std::vector<uint8_t> patch;
    uint32_t result;
    std::vector<uint8_t> target;
};

std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

std::vector<uint8_t> with_byte(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

std::vector<BpsCase> bps_cases() {
    const std::vector<uint8_t> s(bps_source.begin(), bps_source.end());
    const std::vector<uint8_t> mixed{'a', 'b', 'X', 'Y', 'g', 'h', 'X', 'Y'};
    const std::vector<uint8_t> repeated(8, 'X');
    const std::vector<uint8_t> empty;
    return {
        {"AllFourActions",
         BpsBuilder(8, 8).source_read(2).target_read({'X', 'Y'}).source_copy(2, 6).target_copy(2, 2).bytes(s, mixed),
         0, mixed},
        {"NoActionsGivesAnEmptyImage", BpsBuilder(8, 0).bytes(s, empty), 0, empty},
        {"TargetCopyRepeatsItsOwnOutput", BpsBuilder(8, 8).target_read({'X'}).target_copy(7, 0).bytes(s, repeated),
         0, repeated},
        {"MagicOnly", {'B', 'P', 'S', '1'}, 1, {}},
        {"ThreeBytes", {'B', 'P', 'S'}, 1, {}},
        {"WrongMagic", with_byte(BpsBuilder(8, 0).bytes(s, empty), 3, '2'), 1, {}},
        {"SourceOfAnotherSize", BpsBuilder(9, 8).source_read(8).bytes(s, s), 2, {}},
        {"NegativeSourceOffset", BpsBuilder(8, 2).source_copy(2, -1).bytes(s, {'>', 'a'}), 1, {}},
        {"SourceCopyPastTheSource", BpsBuilder(8, 4).source_copy(4, 6).bytes(s, {'g', 'h', 'X', 'Y'}), 1, {}},
        {"SourceReadPastTheSource",
         BpsBuilder(8, 9).source_read(8).source_read(1).bytes(s, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'X'}), 1, {}},
        {"TargetCopyBeforeAnyOutput", BpsBuilder(8, 2).target_copy(2, 0).bytes(s, {0, 0}), 1, {}},
        {"TargetCopyPastTheDeclaredSize", BpsBuilder(8, 4).target_read({'X'}).target_copy(1u << 20, 0).bytes(s, s), 1,
         {}},
        {"HugeDeclaredTarget", BpsBuilder(8, 1ull << 60).source_read(8).bytes(s, s), 1, {}},
        {"TargetReadPastThePatch", truncated(BpsBuilder(8, 4).target_read({'X', 'Y', 'Z', 'W'}).bytes(s, s), 14), 1,
         {}},
        {"LastByteCutOff", truncated(BpsBuilder(8, 8).source_read(8).bytes(s, s), 1), 1, {}},
        {"ShorterThanItsFooter", truncated(BpsBuilder(8, 0).bytes(s, empty), 6), 1, {}},
        {"MetadataPastTheEnd", {'B', 'P', 'S', '1', 0x88, 0x80, 0x80 | 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1,
         {}},
        {"MetadataSkipped", BpsBuilder(8, 8, 40).source_read(8).bytes(s, s), 0, s},
        {"ActionsStopShortOfTheDeclaredSize", BpsBuilder(8, 8).source_read(4).bytes(s, {'a', 'b', 'c', 'd'}), 1, {}},
        {"FlippedTargetChecksum", BpsBuilder(8, 8).source_read(8).bytes(s, s, 0x10), 1, {}},
    };
}

TEST(BpsPatch, EachCaseGivesItsResultAndImage) {
    for (const BpsCase& c : bps_cases()) {
        std::vector<uint8_t> target{'o', 'l', 'd'};
        EXPECT_EQ(patch_rom_bps(bps_source, c.patch, target), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(target, c.target) << c.name;
        } else {
            EXPECT_EQ(target, (std::vector<uint8_t>{'o', 'l', 'd'})) << c.name;
        }
    }
}

TEST(BpsPatch, NumbersThatOverflowSixtyFourBitsFail) {
    std::vector<uint8_t> patch{'B', 'P', 'S', '1'};
    patch.insert(patch.end(), 12, 0x7F);
    patch.insert(patch.end(), 14, 0x00);
    std::vector<uint8_t> target;
    EXPECT_EQ(patch_rom_bps(bps_source, patch, target), 1u);
}

} // namespace

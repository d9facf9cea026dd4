// Microcode identification over guest bytes: a graphics task names where its
// microcode text and data lie, and identification hashes prefixes of both
// and, when that fails, scans the data for the build's name. Any addresses
// and any bytes must be refused or identified without a read outside RDRAM.
//
// Input: a flag byte (bit 0: add a row that matches the planted segments),
// the text and data addresses (big-endian words), a row size (big-endian
// half-word), then the RDRAM bytes.
#include <xxhash.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hle/gbi.h"

namespace {

constexpr size_t RDRAMSize = 0x4000;
constexpr size_t HeaderSize = 11;

uint32_t bigEndianWord(const uint8_t* at) {
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
}

const Prism::MicrocodeDescriptor fuzzBuild{"Fuzz build", Prism::GBIFamily::F3DEX2, 0x100, false};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HeaderSize) {
        return 0;
    }
    const bool plantRow = (data[0] & 1) != 0;
    const uint32_t text = bigEndianWord(data + 1);
    const uint32_t dataAddress = bigEndianWord(data + 5);
    const uint32_t rowSize = (uint32_t(data[9]) << 8) | data[10];
    // Exactly RDRAMSize bytes, so that reading past it is seen by the sanitizers.
    std::vector<uint8_t> rdram(RDRAMSize);
    memcpy(rdram.data(), data + HeaderSize, std::min(size - HeaderSize, RDRAMSize));

    const std::vector<Prism::MicrocodeHashRow> savedText = Prism::textHashTable;
    const std::vector<Prism::MicrocodeHashRow> savedData = Prism::dataHashTable;
    if (plantRow) {
        const auto prefixHash = [&rdram, rowSize](uint32_t address) {
            const bool inside = address <= RDRAMSize && rowSize <= RDRAMSize - address;
            return inside ? XXH3_64bits(rdram.data() + address, rowSize) : Prism::PlaceholderMicrocodeHash;
        };
        Prism::textHashTable.push_back({rowSize, prefixHash(text), {&fuzzBuild}});
        Prism::dataHashTable.push_back({rowSize, prefixHash(dataAddress), {&fuzzBuild}});
        Prism::microcodeHashTablesSorted = false;
    }
    {
        Prism::GBIManager manager;
        Prism::GBI* gbi = manager.getGBIForUCode(rdram.data(), rdram.size(), text, dataAddress);
        if (gbi != nullptr && gbi->family != fuzzBuild.family) {
            abort();
        }
        manager.reportUCodeName(rdram.data(), rdram.size(), dataAddress);
    }
    Prism::textHashTable = savedText;
    Prism::dataHashTable = savedData;
    return 0;
}

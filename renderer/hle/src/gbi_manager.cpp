#include "hle/gbi.h"

#include "command_words.h"
#include "hle/commands.h"
#include "recomp/log_text.h"

// The streaming state on the stack needs its definition.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace Prism {

namespace {

// The command table of each family; null where the family has no commands of
// its own beyond the RDP's.
constexpr void (*familySetups[GBIFamilyCount])(GBI& gbi) = {
    nullptr,    nullptr,     setupF3D,     setupF3DTitleG, setupF3DTitleP, setupF3DTitleW,
    setupF3DEX, setupF3DEX2, setupF3DZEX2, setupS2DEX,     setupS2DEX2,    setupL3DEX2,
};

bool regionInRDRAM(uint64_t rdramSize, uint64_t address, uint64_t size) {
    return address <= rdramSize && size <= rdramSize - address;
}

// The row of the longest prefix of the segment that the table knows, or null.
// Rows are walked in ascending size, so each byte is fed to the stream once;
// rows longer than what lies in RDRAM cannot match.
const MicrocodeHashRow* matchLongestPrefix(const std::vector<MicrocodeHashRow>& table, const uint8_t* segment,
                                           uint64_t available) {
    XXH3_state_t stream;
    XXH3_64bits_reset(&stream);
    uint64_t hashedLength = 0;
    uint64_t digest = 0;
    const MicrocodeHashRow* match = nullptr;
    for (const MicrocodeHashRow& row : table) {
        if (row.size > hashedLength) {
            if (row.size > available) {
                break;
            }
            XXH3_64bits_update(&stream, segment + hashedLength, row.size - hashedLength);
            digest = XXH3_64bits_digest(&stream);
            hashedLength = row.size;
        }
        if (row.hash == PlaceholderMicrocodeHash) {
            printf("HASH: 0x%016lXULL SIZE: 0x%X\n", (unsigned long)digest, (unsigned)hashedLength);
        }
        if (digest == row.hash) {
            match = &row;
        }
    }
    return match;
}

} // namespace

std::array<CommandHandler, ExtendedCommandCount> extendedCommandTable = {};
std::array<CommandHandler, 64> rdpCommandTable = {};

uint32_t GBI::constant(GBIConstant key) const {
    auto it = constants.find(uint32_t(key));
    return it == constants.end() ? 0 : it->second;
}

void dispatchExtendedCommand(State* state, uint8_t*& cursor) {
    uint32_t w0;
    memcpy(&w0, cursor, sizeof(w0));
    const uint32_t command = w0 & 0xFFFFFF;
    // Unknown extended commands are ignored.
    if (command < ExtendedCommandCount && extendedCommandTable[command] != nullptr) {
        extendedCommandTable[command](state, cursor);
    }
}

// The shared tables are filled once per process, before the first table
// that takes their handlers.
static void fillSharedTables() {
    if (rdpCommandTable[0x29] == nullptr) {
        setupRDPCommandTable();
    }
    if (extendedCommandTable[2] == nullptr) {
        setupExtendedCommandTable();
    }
}

void installRDPHandlers(GBI& gbi, RDPLayout layout) {
    fillSharedTables();
    // Family setups that use command 0x00 overwrite it afterwards.
    gbi.handlers[0x00] = noOp;
    const uint32_t base = layout == RDPLayout::Microcode ? 0xC0 : 0x00;
    for (uint32_t command = 0; command < rdpCommandTable.size(); command++) {
        if (rdpCommandTable[command] != nullptr) {
            gbi.handlers[base + command] = rdpCommandTable[command];
        }
    }
}

GBIManager::GBIManager() {
    fillSharedTables();
    if (!microcodeHashTablesSorted) {
        sortMicrocodeHashTables();
    }
}

GBIManager::~GBIManager() = default;

GBI* GBIManager::getGBIForUCode(const uint8_t* rdram, uint64_t rdramSize, uint32_t textAddress,
                                uint32_t dataAddress) {
    const uint64_t textAvailable = textAddress <= rdramSize ? rdramSize - textAddress : 0;
    const uint64_t dataAvailable = dataAddress <= rdramSize ? rdramSize - dataAddress : 0;
    const MicrocodeHashRow* textMatch =
        matchLongestPrefix(textHashTable, textAvailable > 0 ? rdram + textAddress : nullptr, textAvailable);
    const MicrocodeHashRow* dataMatch =
        matchLongestPrefix(dataHashTable, dataAvailable > 0 ? rdram + dataAddress : nullptr, dataAvailable);
    if (textMatch == nullptr || dataMatch == nullptr) {
        fprintf(stderr,
                "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
        reportUCodeName(rdram, rdramSize, dataAddress);
        return nullptr;
    }

    const MicrocodeDescriptor* descriptor = nullptr;
    for (const MicrocodeDescriptor* candidate : textMatch->candidates) {
        for (const MicrocodeDescriptor* dataCandidate : dataMatch->candidates) {
            if (candidate == dataCandidate) {
                descriptor = candidate;
            }
        }
    }
    if (descriptor == nullptr) {
        fprintf(stderr, "Unable to find a GBI that is shared between the text and data segment. Is the GBI "
                        "database configured incorrectly?\n");
        return nullptr;
    }

    GBI& gbi = gbis[uint32_t(descriptor->family)];
    // The Unsupported table is never marked set up, so its RDP commands are
    // placed again on every identification; nothing else changes it.
    if (gbi.family == GBIFamily::Unsupported) {
        gbi.family = descriptor->family;
        installRDPHandlers(gbi, RDPLayout::Microcode);
        if (familySetups[uint32_t(descriptor->family)] != nullptr) {
            familySetups[uint32_t(descriptor->family)](gbi);
        }
    }
    // All builds of a family share one table: it carries the flags of the
    // build identified last.
    gbi.flags = descriptor->flags;
    gbi.pointLighting = descriptor->pointLighting;
    return &gbi;
}

GBI* GBIManager::getGBIForRDP() {
    GBI& gbi = gbis[uint32_t(GBIFamily::RDP)];
    if (gbi.family == GBIFamily::Unsupported) {
        gbi.family = GBIFamily::RDP;
        installRDPHandlers(gbi, RDPLayout::RDPOnly);
        setupRDPOnlyTable(gbi);
    }
    return &gbi;
}

void GBIManager::reportUCodeName(const uint8_t* rdram, uint64_t rdramSize, uint32_t dataAddress) const {
    constexpr uint32_t ScanSize = 2048;
    // Whole words around the scanned bytes, since bytes are read at their
    // address XOR 3.
    const uint64_t wordStart = dataAddress & ~3u;
    if (!regionInRDRAM(rdramSize, wordStart, ScanSize + 4)) {
        return;
    }
    char buffer[ScanSize];
    for (uint32_t i = 0; i < ScanSize; i++) {
        buffer[i] = char(rdram[(uint64_t(dataAddress) + i) ^ 3]);
    }
    const std::string_view scanned(buffer, ScanSize);
    const size_t start = scanned.find("RSP");
    if (start == std::string_view::npos) {
        return;
    }
    size_t end = start;
    while (end < ScanSize && uint8_t(buffer[end]) > 10) {
        end++;
    }
    const std::string_view name = scanned.substr(start, end - start);
    fprintf(stderr, "Detected name in data: %s\n", recomp::log_text(name).c_str());

    const auto word = [rdram, dataAddress](uint32_t offset) {
        uint32_t value;
        memcpy(&value, rdram + uint64_t(dataAddress) + offset, sizeof(value));
        return value;
    };
    const auto halfWord = [rdram, dataAddress](uint32_t offset) {
        uint16_t value;
        memcpy(&value, rdram + ((uint64_t(dataAddress) + offset) ^ 2), sizeof(value));
        return value;
    };
    const bool version2 = name.find("2.") != std::string_view::npos;
    if (version2 && name.find("F3DEX") != std::string_view::npos) {
        fprintf(stderr, "Detected text size is 0x%X\n", word(0x410) + halfWord(0x414) + 1);
        fprintf(stderr, "Estimated data size is 0x%X\n", unsigned(halfWord(0x380)));
    }
    if (version2 && name.find("S2DEX") != std::string_view::npos) {
        fprintf(stderr, "Detected text size is 0x%X\n", word(0x31C) + halfWord(0x320) + 1);
    }
}

} // namespace Prism

// Microcode identification over synthetic segments, with rows injected into
// the process-wide hash tables (restored after each test).
#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hle/gbi.h"

namespace {

using Prism::GBIFamily;
using Prism::MicrocodeDescriptor;
using Prism::MicrocodeHashRow;

constexpr uint64_t RDRAMSize = 0x4000;
constexpr uint32_t TextAddress = 0x1000;
constexpr uint32_t DataAddress = 0x2000;

// Told apart by their flags, which the identified table takes over.
const MicrocodeDescriptor syntheticBuilds[] = {
    {"Build A", GBIFamily::F3DEX, 0x1, false},
    {"Build B", GBIFamily::F3DEX, 0x10000, true},
    {"Build C", GBIFamily::F3DEX, 0x1000000, false},
    {"Build D", GBIFamily::F3DEX2, 0x100, false},
};
const MicrocodeDescriptor* const A = &syntheticBuilds[0];
const MicrocodeDescriptor* const B = &syntheticBuilds[1];
const MicrocodeDescriptor* const C = &syntheticBuilds[2];
const MicrocodeDescriptor* const D = &syntheticBuilds[3];

const char* const NoMatchMessage =
    "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n";
const char* const NotSharedMessage =
    "Unable to find a GBI that is shared between the text and data segment. Is the GBI database configured "
    "incorrectly?\n";

class MicrocodeTablesTest : public ::testing::Test {
protected:
    MicrocodeTablesTest()
        : savedText(Prism::textHashTable), savedData(Prism::dataHashTable),
          savedSorted(Prism::microcodeHashTablesSorted), rdram(RDRAMSize) {
        for (uint32_t i = 0; i < rdram.size(); i++) {
            rdram[i] = uint8_t(i * 31 + (i >> 9));
        }
    }
    ~MicrocodeTablesTest() override {
        Prism::textHashTable = savedText;
        Prism::dataHashTable = savedData;
        Prism::microcodeHashTablesSorted = savedSorted;
    }

    uint64_t prefixHash(uint32_t address, uint32_t size) const { return XXH3_64bits(rdram.data() + address, size); }
    // A row whose hash is that of the segment's first `size` bytes, or of
    // other bytes when it must not match.
    MicrocodeHashRow row(uint32_t address, uint32_t size, bool matches,
                         std::vector<const MicrocodeDescriptor*> candidates) const {
        return {size, prefixHash(address, size) ^ (matches ? 0 : 1), std::move(candidates)};
    }
    // Injected rows take part in the sort of the next manager.
    void injectAndResort(std::vector<MicrocodeHashRow> text, std::vector<MicrocodeHashRow> data) {
        Prism::textHashTable.insert(Prism::textHashTable.end(), text.begin(), text.end());
        Prism::dataHashTable.insert(Prism::dataHashTable.end(), data.begin(), data.end());
        Prism::microcodeHashTablesSorted = false;
    }
    Prism::GBI* identify(Prism::GBIManager& manager, uint32_t text = TextAddress, uint32_t data = DataAddress) {
        return manager.getGBIForUCode(rdram.data(), rdram.size(), text, data);
    }

    std::vector<MicrocodeHashRow> savedText;
    std::vector<MicrocodeHashRow> savedData;
    bool savedSorted;
    std::vector<uint8_t> rdram;
};

bool ascending(const std::vector<MicrocodeHashRow>& table) {
    return std::is_sorted(table.begin(), table.end(),
                          [](const MicrocodeHashRow& a, const MicrocodeHashRow& b) { return a.size < b.size; });
}

TEST_F(MicrocodeTablesTest, ShippedDatabaseHasEveryRowAndNoPlaceholder) {
    EXPECT_EQ(Prism::textHashTable.size(), 94u);
    EXPECT_EQ(Prism::dataHashTable.size(), 105u);
    for (const auto* table : {&Prism::textHashTable, &Prism::dataHashTable}) {
        for (const MicrocodeHashRow& r : *table) {
            EXPECT_NE(r.hash, Prism::PlaceholderMicrocodeHash);
            EXPECT_GE(r.candidates.size(), 1u);
            EXPECT_LE(r.candidates.size(), 3u);
        }
    }
}

TEST_F(MicrocodeTablesTest, TablesAreSortedOnceByAscendingSize) {
    Prism::microcodeHashTablesSorted = false;
    Prism::GBIManager first;
    EXPECT_TRUE(Prism::microcodeHashTablesSorted);
    EXPECT_TRUE(ascending(Prism::textHashTable));
    EXPECT_TRUE(ascending(Prism::dataHashTable));

    std::reverse(Prism::textHashTable.begin(), Prism::textHashTable.end());
    const std::vector<MicrocodeHashRow> reversed = Prism::textHashTable;
    Prism::GBIManager second;
    ASSERT_EQ(Prism::textHashTable.size(), reversed.size());
    for (size_t i = 0; i < reversed.size(); i++) {
        EXPECT_EQ(Prism::textHashTable[i].hash, reversed[i].hash);
    }
}

struct RowSpec {
    uint32_t size;
    bool matches;
    std::vector<const MicrocodeDescriptor*> candidates;
};

struct IdentificationCase {
    const char* name;
    std::vector<RowSpec> textRows;
    std::vector<RowSpec> dataRows;
    // Null: no table, and the message below on standard error.
    const MicrocodeDescriptor* expected;
    const char* message;
};

void PrintTo(const IdentificationCase& c, std::ostream* os) {
    *os << c.name;
}

class IdentificationCases : public MicrocodeTablesTest,
                            public ::testing::WithParamInterface<IdentificationCase> {};

TEST_P(IdentificationCases, PicksTheBuild) {
    const IdentificationCase& c = GetParam();
    std::vector<MicrocodeHashRow> text;
    std::vector<MicrocodeHashRow> data;
    for (const RowSpec& r : c.textRows) {
        text.push_back(row(TextAddress, r.size, r.matches, r.candidates));
    }
    for (const RowSpec& r : c.dataRows) {
        data.push_back(row(DataAddress, r.size, r.matches, r.candidates));
    }
    injectAndResort(text, data);
    Prism::GBIManager manager;

    ::testing::internal::CaptureStderr();
    Prism::GBI* gbi = identify(manager);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    if (c.expected == nullptr) {
        EXPECT_EQ(gbi, nullptr);
        EXPECT_EQ(errors, c.message);
        return;
    }
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(gbi, &manager.gbis[uint32_t(c.expected->family)]);
    EXPECT_EQ(gbi->family, c.expected->family);
    EXPECT_EQ(gbi->flags, c.expected->flags);
    EXPECT_EQ(gbi->pointLighting, c.expected->pointLighting);
}

INSTANTIATE_TEST_SUITE_P(
    SyntheticSegments, IdentificationCases,
    ::testing::Values(
        IdentificationCase{"LongestMatchingPrefixWins", {{0x10, true, {A}}, {0x40, true, {B}}}, {{0x20, true, {A, B}}}, B, nullptr},
        // Injected long row first: only an ascending walk hashes the short
        // prefix before the long one.
        IdentificationCase{"ShortPrefixMatchesAfterTheSort", {{0x40, false, {B}}, {0x10, true, {A}}}, {{0x20, true, {A}}}, A, nullptr},
        IdentificationCase{"NonMatchingShorterRowIsIgnored", {{0x10, false, {B}}, {0x20, true, {C}}}, {{0x20, true, {C}}}, C, nullptr},
        IdentificationCase{"LastTextCandidateSharedWithData", {{0x10, true, {A, B, C}}}, {{0x20, true, {B}}}, B, nullptr},
        IdentificationCase{"TextOrderDecidesNotDataOrder", {{0x10, true, {A, B, C}}}, {{0x20, true, {C, A}}}, C, nullptr},
        IdentificationCase{"TwoCandidatesEachSideLastSharedWins", {{0x10, true, {B, A}}}, {{0x20, true, {A, B}}}, A, nullptr},
        IdentificationCase{"NoTextMatch", {{0x10, false, {A}}}, {{0x20, true, {A}}}, nullptr, NoMatchMessage},
        IdentificationCase{"NoDataMatch", {{0x10, true, {A}}}, {{0x20, false, {A}}}, nullptr, NoMatchMessage},
        IdentificationCase{"NoSharedCandidate", {{0x10, true, {A, B}}}, {{0x20, true, {C, D}}}, nullptr, NotSharedMessage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MicrocodeTablesTest, RowsPastTheEndOfRDRAMNeverMatch) {
    // The text starts 0x20 bytes before the end; a 0x40-byte row would read past it.
    const uint32_t text = RDRAMSize - 0x20;
    std::vector<uint8_t> padded = rdram;
    padded.resize(RDRAMSize + 0x20, 0);
    const uint64_t pastEnd = XXH3_64bits(padded.data() + text, 0x40);
    injectAndResort({{0x40, pastEnd, {A}}}, {row(DataAddress, 0x20, true, {A})});
    Prism::GBIManager manager;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(identify(manager, text), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), NoMatchMessage);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(identify(manager, 0xFFFFF8, 0xFFFFF8), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), NoMatchMessage);
}

TEST_F(MicrocodeTablesTest, PlaceholderRowPrintsTheDigestReached) {
    injectAndResort({{0x10, Prism::PlaceholderMicrocodeHash, {A}}}, {});
    Prism::GBIManager manager;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    identify(manager);
    ::testing::internal::GetCapturedStderr();
    char expected[64];
    snprintf(expected, sizeof(expected), "HASH: 0x%016lXULL SIZE: 0x10\n", (unsigned long)prefixHash(TextAddress, 0x10));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
}

TEST_F(MicrocodeTablesTest, UnsupportedBuildKeepsTableZeroUnsetWithOnlyRDPCommands) {
    const MicrocodeDescriptor unsupported{"ZSort", GBIFamily::Unsupported, 0, false};
    injectAndResort({row(TextAddress, 0x10, true, {&unsupported})}, {row(DataAddress, 0x10, true, {&unsupported})});
    Prism::GBIManager manager;
    for (int i = 0; i < 2; i++) {
        Prism::GBI* gbi = identify(manager);
        ASSERT_EQ(gbi, &manager.gbis[0]);
        EXPECT_EQ(gbi->family, GBIFamily::Unsupported);
        EXPECT_NE(gbi->handlers[0x00], nullptr);
        for (uint32_t command = 0x01; command < 0xC0; command++) {
            EXPECT_EQ(gbi->handlers[command], nullptr) << "command " << command;
        }
        EXPECT_TRUE(gbi->constants.empty());
    }
}

// Rows and builds of the shipped database, by hash: the candidates in their
// listed order, which decides between builds that share a prefix.
TEST(MicrocodeDatabase, RowsListTheirCandidatesInOrder) {
    const struct {
        const std::vector<MicrocodeHashRow>* table;
        uint32_t size;
        uint64_t hash;
        std::vector<std::string> names;
    } rows[] = {
        {&Prism::textHashTable, 0x1400, 0x34EAA6E921BCF1B2ULL,
         {"2.0D, 04-01-96 (F3D SDK 2.0F)", "2.0G, 09-30-96 (F3D SDK Unknown)", "2.0H, 02-12-97 (F3D SDK Unknown)"}},
        {&Prism::dataHashTable, 0x800, 0x1A736198F90E81C5ULL, {"2.0G, 09-30-96 (F3D SDK Unknown)"}},
        {&Prism::textHashTable, 0x1188, 0x462D273E7C98CAC7ULL, {"F3DEX2.fifo 2.05.Rej", "F3DEX2.fifo 2.06.Rej"}},
        {&Prism::dataHashTable, 0x410, 0xD3135F48A08C1982ULL, {"F3DEX2.fifo 2.06.Rej"}},
        {&Prism::dataHashTable, 0x410, 0x9AB5B5144A3BD300ULL, {"F3DEX2.fifo 2.05.Rej"}},
        {&Prism::textHashTable, 0x18C0, 0x7F6DEA6A33FF67BDULL, {"S2DEX2.fifo 2.05", "S2DEX2.fifo 2.06", "S2DEX2.fifo 2.07"}},
        {&Prism::dataHashTable, 0x400, 0x8F5D64011662220CULL, {"ZSortp 0.33"}},
    };
    for (const auto& expected : rows) {
        const auto found = std::find_if(expected.table->begin(), expected.table->end(),
                                        [&](const MicrocodeHashRow& r) { return r.hash == expected.hash; });
        ASSERT_NE(found, expected.table->end()) << std::hex << expected.hash;
        EXPECT_EQ(found->size, expected.size);
        std::vector<std::string> names;
        for (const MicrocodeDescriptor* candidate : found->candidates) {
            names.push_back(candidate->name);
        }
        EXPECT_EQ(names, expected.names);
    }
}

TEST(MicrocodeDatabase, BuildFlagsAndFamilies) {
    const struct {
        const char* name;
        GBIFamily family;
        uint32_t flags;
        bool pointLighting;
    } builds[] = {
        {"ZSortp 0.33", GBIFamily::Unsupported, 0, false},
        {"F3DZEX2.NoN.fifo 2.08J", GBIFamily::F3DZEX2, 0x100, true},
        {"F3DEX2.NoN.fifo 2.08H", GBIFamily::F3DEX2, 0x1000100, false},
        {"F3DLX2.xbus 2.08.Rej", GBIFamily::F3DEX2, 0x10001, false},
        {"F3DEX2.fifo 2.08 (POSLIGHT)", GBIFamily::F3DEX2, 0, true},
        {"F3DEX2.fifo 2.04H", GBIFamily::F3DEX2, 0x1000000, false},
        {"F3DLX.NoN 1.23", GBIFamily::F3DEX, 0x101, false},
        {"SW Version: 2.0D, 04-01-96 (Title W)", GBIFamily::F3DTitleW, 0, false},
        {"S2DEX 1.07", GBIFamily::S2DEX, 0, false},
        {"L3DEX2.fifo 2.08", GBIFamily::L3DEX2, 0, false},
        {"2.0D, 04-01-96 (F3D SDK 2.0E)", GBIFamily::F3D, 0, false},
    };
    for (const auto& expected : builds) {
        const auto* end = Prism::microcodeDescriptors + Prism::MicrocodeDescriptorCount;
        const auto* found = std::find_if(Prism::microcodeDescriptors, end, [&](const MicrocodeDescriptor& d) {
            return std::string(d.name) == expected.name;
        });
        ASSERT_NE(found, end) << expected.name;
        EXPECT_EQ(found->family, expected.family) << expected.name;
        EXPECT_EQ(found->flags, expected.flags) << expected.name;
        EXPECT_EQ(found->pointLighting, expected.pointLighting) << expected.name;
    }
}

TEST_F(MicrocodeTablesTest, SharedFamilyTableTakesTheFlagsOfTheLastBuild) {
    // Two builds of one family over two microcodes in different places.
    const uint32_t otherText = 0x3000;
    const uint32_t otherData = 0x3800;
    injectAndResort({row(TextAddress, 0x10, true, {C}), row(otherText, 0x18, true, {A})},
                    {row(DataAddress, 0x10, true, {C}), row(otherData, 0x18, true, {A})});
    Prism::GBIManager manager;
    Prism::GBI* first = identify(manager);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->flags, C->flags);
    Prism::GBI* second = identify(manager, otherText, otherData);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->flags, A->flags);
}

TEST(GBIManager, RDPTableIsSetUpOnceWithRawNumbers) {
    Prism::GBIManager manager;
    EXPECT_EQ(manager.gbis[1].family, GBIFamily::Unsupported);
    Prism::GBI* rdp = manager.getGBIForRDP();
    EXPECT_EQ(rdp, &manager.gbis[1]);
    EXPECT_EQ(rdp->family, GBIFamily::RDP);
    EXPECT_NE(rdp->handlers[0x00], nullptr);
    rdp->flags = 7;
    EXPECT_EQ(manager.getGBIForRDP()->flags, 7u);
}

TEST(GBIManager, MissingConstantReadsZero) {
    Prism::GBI gbi;
    EXPECT_EQ(gbi.constant(Prism::GBIConstant::CullBoth), 0u);
    gbi.constants[uint32_t(Prism::GBIConstant::CullBoth)] = 0x600;
    EXPECT_EQ(gbi.constant(Prism::GBIConstant::CullBoth), 0x600u);
}

// The name report reads the data segment in the console's byte order.
class NameReportTest : public ::testing::Test {
protected:
    NameReportTest() : rdram(RDRAMSize, 0xAA) {}
    void writeConsoleBytes(uint32_t address, const std::string& text) {
        for (size_t i = 0; i < text.size(); i++) {
            rdram[(address + i) ^ 3] = uint8_t(text[i]);
        }
    }
    void writeWord(uint32_t address, uint32_t value) { memcpy(&rdram[address], &value, 4); }
    void writeHalf(uint32_t address, uint16_t value) { memcpy(&rdram[address ^ 2], &value, 2); }
    std::string report() {
        Prism::GBIManager manager;
        ::testing::internal::CaptureStderr();
        manager.reportUCodeName(rdram.data(), rdram.size(), DataAddress);
        return ::testing::internal::GetCapturedStderr();
    }
    std::vector<uint8_t> rdram;
};

TEST_F(NameReportTest, F3DEX2NameWithSizes) {
    writeConsoleBytes(DataAddress + 0x100, "xxRSP Gfx ucode F3DEX       fifo 2.08  Yoshitaka Yasumoto 1999\nrest");
    writeWord(DataAddress + 0x410, 0x1000);
    writeHalf(DataAddress + 0x414, 0x0F);
    writeHalf(DataAddress + 0x380, 0x420);
    EXPECT_EQ(report(),
              "Detected name in data: RSP Gfx ucode F3DEX       fifo 2.08  Yoshitaka Yasumoto 1999\n"
              "Detected text size is 0x1010\n"
              "Estimated data size is 0x420\n");
}

TEST_F(NameReportTest, S2DEX2NameWithTextSize) {
    writeConsoleBytes(DataAddress + 0x40, "RSP Gfx ucode S2DEX  fifo 2.05\x01");
    writeWord(DataAddress + 0x31C, 0x1200);
    writeHalf(DataAddress + 0x320, 0x1F);
    EXPECT_EQ(report(), "Detected name in data: RSP Gfx ucode S2DEX  fifo 2.05\n"
                        "Detected text size is 0x1220\n");
}

TEST_F(NameReportTest, OlderBuildNameOnly) {
    writeConsoleBytes(DataAddress, "RSP SW Version: 2.0D, 04-01-96\n");
    EXPECT_EQ(report(), "Detected name in data: RSP SW Version: 2.0D, 04-01-96\n");
}

// The name is guest bytes up to the first line end; a terminal reading the
// log must not act on what else it holds.
TEST_F(NameReportTest, ControlBytesInTheNameAreEscaped) {
    writeConsoleBytes(DataAddress, "RSP SW Version: 2.0H\x1a\r\x1b[2J\x9b\n");
    EXPECT_EQ(report(), "Detected name in data: RSP SW Version: 2.0H\\x1a\\x0d\\x1b[2J\\x9b\n");
}

TEST_F(NameReportTest, NoNameWithoutRSPInTheFirst2048Bytes) {
    writeConsoleBytes(DataAddress + 2046, "RSP F3DEX 2.08\n");
    EXPECT_EQ(report(), "");
}

TEST_F(NameReportTest, DataNearTheEndOfRDRAMIsNotScanned) {
    writeConsoleBytes(RDRAMSize - 0x100, "RSP F3DEX 2.08\n");
    Prism::GBIManager manager;
    ::testing::internal::CaptureStderr();
    manager.reportUCodeName(rdram.data(), rdram.size(), RDRAMSize - 0x100);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(MicrocodeTablesTest, FailedIdentificationWithoutRSPNamePrintsOnlyTheFirstMessage) {
    Prism::GBIManager manager;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(identify(manager), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), NoMatchMessage);
}

TEST_F(MicrocodeTablesTest, FailedIdentificationReportsTheName) {
    const char name[] = "RSP Gfx ucode L3DEX 1.23\n";
    for (size_t i = 0; i < sizeof(name) - 1; i++) {
        rdram[(DataAddress + i) ^ 3] = uint8_t(name[i]);
    }
    Prism::GBIManager manager;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(identify(manager), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(NoMatchMessage) + "Detected name in data: RSP Gfx ucode L3DEX 1.23\n");
}

} // namespace

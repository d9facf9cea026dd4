// Texture dumps: which files a texture leaves, what the RDRAM files hold, and
// that a texture is dumped once.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "file_size_limit.h"
#include "recomp/crash_safe_file.h"
#include "taken_names.h"
#include "temp_dir.h"
#include "textures/texture_manager.h"

namespace {

using Prism::LoadOperation;
using Prism::LoadOperationKind;
using Prism::TileDescriptor;
using json = nlohmann::json;
using zbc::test::TakenBy;

constexpr uint64_t DumpRDRAMSize = 0x10000;

class TextureDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = scratch.path();
        for (size_t i = 0; i < rdram.size(); i++) {
            rdram[i] = uint8_t(i * 7 + (i >> 8));
        }
        for (size_t i = 0; i < tmem.size(); i++) {
            tmem[i] = uint8_t(i ^ 0x5A);
        }
        loads.resize(512);
        manager.dumpSource = {&folder, rdram.data(), rdram.size(), &loads};
        tile.siz = 2;
        tile.line = 16;
        tile.tmem = 40;
    }

    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    std::vector<uint8_t> bytesOf(const std::string& name) const {
        std::ifstream file(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    json jsonOf(const std::string& name) const {
        std::ifstream file(folder / name);
        return json::parse(file);
    }
    std::vector<uint8_t> rdramBytes(size_t start, size_t size) const {
        return {rdram.begin() + long(start), rdram.begin() + long(start + size)};
    }

    zbc::test::TempDir scratch;
    std::filesystem::path folder;
    std::vector<uint8_t> rdram = std::vector<uint8_t>(DumpRDRAMSize);
    std::array<uint8_t, 4096> tmem{};
    std::vector<LoadOperation> loads;
    TileDescriptor tile;
    Prism::TextureManager manager;
};

std::string dumpBaseName(uint64_t hash) {
    char name[32];
    std::snprintf(name, sizeof(name), "%016llx.v5", static_cast<unsigned long long>(hash));
    return name;
}

LoadOperation loadOf(LoadOperationKind kind, uint32_t address, uint8_t imageSiz, uint16_t imageWidth) {
    LoadOperation load;
    load.kind = kind;
    load.texture.address = address;
    load.texture.siz = imageSiz;
    load.texture.width = imageWidth;
    return load;
}

TEST_F(TextureDumpTest, ATileLoadLeavesItsRDRAMRowsAndTheTile) {
    LoadOperation load = loadOf(LoadOperationKind::Tile, 0x1000, 2, 64); // 128 bytes a row
    load.tile.siz = 2;
    load.tile.uls = 2 << 2;
    load.tile.ult = 4 << 2;
    load.tile.lrt = 11 << 2;
    loads[40] = load;
    manager.dumpTexture(0x1234, tmem.data(), tile, 16, 10, 0);

    EXPECT_EQ(files(), (std::set<std::string>{"0000000000001234.v5.tmem", "0000000000001234.v5.rice.rdram",
                                              "0000000000001234.v5.rice.json", "0000000000001234.v5.tile.json"}));
    EXPECT_EQ(bytesOf("0000000000001234.v5.tmem"), std::vector<uint8_t>(tmem.begin(), tmem.end()));
    // From the load's first row and column; ten rows of the wider of image and texture.
    EXPECT_EQ(bytesOf("0000000000001234.v5.rice.rdram"), rdramBytes(0x1000 + 4 + 128 * 4, 128 * 10));
    const json rice = jsonOf("0000000000001234.v5.rice.json");
    EXPECT_EQ(rice["type"], "Tile");
    EXPECT_EQ(rice["texture"]["address"], 0x1000);
    EXPECT_EQ(rice["tile"]["lrt"], 44);
    const json tileJson = jsonOf("0000000000001234.v5.tile.json");
    EXPECT_EQ(tileJson["width"], 16);
    EXPECT_EQ(tileJson["height"], 10);
    EXPECT_EQ(tileJson["tile"]["tmem"], 40);
    EXPECT_EQ(tileJson["tlut"], "None");
}

TEST_F(TextureDumpTest, ABlockLoadCoversItsWordsAndTheTileLineStride) {
    LoadOperation load = loadOf(LoadOperationKind::Block, 0x3000, 2, 32); // 64 bytes a row
    load.tile.siz = 2;
    load.tile.lrs = 255;
    load.tile.ult = 3;
    loads[40] = load;
    manager.dumpTexture(0xB10C, tmem.data(), tile, 16, 2, 0);
    // 256 texels of 16 bits; the row stride is the tile's 16 words.
    EXPECT_EQ(bytesOf("000000000000b10c.v5.rice.rdram"), rdramBytes(0x3000 + 64 * 3, 512));
    EXPECT_EQ(jsonOf("000000000000b10c.v5.rice.json")["type"], "Block");

    manager.dumpTexture(0xB10D, tmem.data(), tile, 16, 40, 0);
    EXPECT_EQ(bytesOf("000000000000b10d.v5.rice.rdram").size(), 128u * 40);
}

TEST_F(TextureDumpTest, FileSetsPerCase) {
    struct Case {
        const char* name;
        LoadOperation load;
        uint16_t height;
        std::set<std::string> suffixes;
    };
    LoadOperation backwards = loadOf(LoadOperationKind::Block, 0x1000, 2, 32);
    backwards.tile.uls = 8;
    backwards.tile.lrs = 4;
    LoadOperation pastRDRAM = loadOf(LoadOperationKind::Tile, uint32_t(DumpRDRAMSize - 16), 2, 64);
    LoadOperation rowsBackwards = loadOf(LoadOperationKind::Tile, 0x1000, 2, 64);
    rowsBackwards.tile.ult = 20 << 2;
    rowsBackwards.tile.lrt = 2 << 2;
    const Case cases[] = {
        {"a TLUT load with height 0", loadOf(LoadOperationKind::TLUT, 0x1000, 2, 16), 0, {".tmem", ".tile.json"}},
        {"a TLUT load with height 4",
         loadOf(LoadOperationKind::TLUT, 0x1000, 2, 16),
         4,
         {".tmem", ".rice.rdram", ".rice.json", ".tile.json"}},
        {"a block load running backwards", backwards, 4, {".tmem", ".tile.json"}},
        {"rows running backwards", rowsBackwards, 4, {".tmem", ".tile.json"}},
        {"an image past the end of RDRAM", pastRDRAM, 4, {".tmem", ".tile.json"}},
    };
    uint64_t hash = 0x100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        loads[40] = c.load;
        manager.dumpTexture(++hash, tmem.data(), tile, 16, c.height, 0);
        std::set<std::string> expected;
        for (const std::string& suffix : c.suffixes) {
            expected.insert(dumpBaseName(hash) + suffix);
        }
        EXPECT_EQ(files(), expected);
    }
}

TEST_F(TextureDumpTest, PalettesComeFromTheirOwnLoadRecord) {
    LoadOperation palette = loadOf(LoadOperationKind::TLUT, 0x2000, 2, 256); // 512 bytes a row
    palette.tile.lrs = 255 << 2;
    loads[256] = palette;
    LoadOperation small = loadOf(LoadOperationKind::TLUT, 0x2400, 2, 16);
    small.tile.uls = 4 << 2;
    small.tile.lrs = 19 << 2;
    small.tile.ult = 1 << 2;
    small.tile.lrt = 2 << 2;
    loads[256 + 16 * 3] = small;

    tile.siz = 1; // 8-bit: the palette at word 256
    manager.dumpTexture(0xA, tmem.data(), tile, 8, 8, 0x8000);
    EXPECT_EQ(bytesOf("000000000000000a.v5.rice.palette.rdram"), rdramBytes(0x2000, 255 * 8 + 8));
    EXPECT_EQ(jsonOf("000000000000000a.v5.rice.palette.json")["type"], "TLUT");
    EXPECT_EQ(jsonOf("000000000000000a.v5.tile.json")["tlut"], "RGBA16");

    tile.siz = 0; // 4-bit: palette 3 at word 304
    tile.palette = 3;
    manager.dumpTexture(0xB, tmem.data(), tile, 8, 8, 0xC000);
    EXPECT_EQ(bytesOf("000000000000000b.v5.rice.palette.rdram"), rdramBytes(0x2400 + 8 + 1 * 32, 15 * 8 + 32 * 1 + 8));
    EXPECT_EQ(jsonOf("000000000000000b.v5.tile.json")["tlut"], "IA16");

    manager.dumpTexture(0xC, tmem.data(), tile, 8, 8, 0x4000);
    EXPECT_EQ(jsonOf("000000000000000c.v5.tile.json")["tlut"], "None");
    EXPECT_TRUE(files().contains("000000000000000c.v5.rice.palette.json"));
}

TEST_F(TextureDumpTest, ATextureIsDumpedOnceWhateverTheFolder) {
    manager.dumpTexture(0x77, tmem.data(), tile, 4, 4, 0);
    const std::filesystem::path first = folder;
    folder = first / "second";
    std::filesystem::create_directories(folder);
    manager.dumpTexture(0x77, tmem.data(), tile, 4, 4, 0);
    EXPECT_TRUE(files().empty());
    folder = first;
    EXPECT_TRUE(files().contains("0000000000000077.v5.tmem"));
}

// A dump cut short (here by a file size limit, as by a full disk or a
// crash) never leaves a short file under the texture's name: what was there
// stays whole, and no temporary file is left behind.
TEST_F(TextureDumpTest, ADumpCutShortLeavesNoShortFile) {
    const std::string previous(2000, 'p');
    std::ofstream(folder / "0000000000001234.v5.tmem", std::ios::binary) << previous;
    testing::internal::CaptureStderr();
    {
        zbc::test::FileSizeLimit limit(1000);
        manager.dumpTexture(0x1234, tmem.data(), tile, 16, 10, 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[gfx] Could not write the texture dump " + (folder / "0000000000001234.v5.tmem").string() +
                  ": File too large\n");
    EXPECT_EQ(bytesOf("0000000000001234.v5.tmem"), std::vector<uint8_t>(previous.begin(), previous.end()));
    // The smaller files fit under the limit and are written whole.
    EXPECT_EQ(files(), (std::set<std::string>{"0000000000001234.v5.tmem", "0000000000001234.v5.rice.rdram",
                                              "0000000000001234.v5.rice.json", "0000000000001234.v5.tile.json"}));
    EXPECT_EQ(jsonOf("0000000000001234.v5.tile.json")["width"], 16);
}

// Whatever another program put at a dump file's temporary name is refused at
// once and left as it is, with the file it names; the line says why, once for
// the folder and that reason, however many textures fail the same way.
TEST_F(TextureDumpTest, ATakenTemporaryNameIsToldOnceAndLeftAlone) {
    const std::string reason = std::error_code{recomp::OutputRefused::temporary_name_taken}.message();
    zbc::test::TempDir elsewhere;
    const std::filesystem::path outside = elsewhere / "outside.txt";
    zbc::test::write_file(outside, zbc::test::outside_text);
    for (TakenBy kind : {TakenBy::link_outside, TakenBy::hard_link_outside, TakenBy::pipe_with_reader}) {
        SCOPED_TRACE(testing::PrintToString(kind));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / std::to_string(int(kind)));
        folder /= std::to_string(int(kind));
        const std::string tmemFile = "0000000000001234.v5.tmem";
        zbc::test::write_file(folder / tmemFile, "previous");
        std::vector<std::shared_ptr<void>> inForce;
        for (const char* taken : {"0000000000001234.v5.tmem.temp", "0000000000005678.v5.tmem.temp"}) {
            inForce.push_back(zbc::test::take_name(kind, folder / taken, outside));
        }
        manager.dumpedHashSet.clear();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(zbc::test::returns_within_hang_guard(
            [&] {
                manager.dumpTexture(0x1234, tmem.data(), tile, 16, 10, 0);
                manager.dumpTexture(0x5678, tmem.data(), tile, 16, 10, 0);
            },
            folder / "0000000000001234.v5.tmem.temp"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[gfx] Could not write the texture dump " + (folder / tmemFile).string() + ": " + reason + "\n");
        EXPECT_EQ(bytesOf(tmemFile), std::vector<uint8_t>({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's'}));
        EXPECT_TRUE(zbc::test::still_taken(kind, folder / "0000000000001234.v5.tmem.temp"));
        EXPECT_TRUE(zbc::test::outside_untouched(outside, folder / tmemFile));
        // The texture's other files are written.
        EXPECT_TRUE(files().contains("0000000000001234.v5.tile.json"));
        folder = folder.parent_path();
    }
}

TEST(TextureDumpJson, ReadersTakeMissingKeysAsZero) {
    TileDescriptor tile;
    tile.fmt = 2;
    tile.siz = 1;
    tile.line = 3;
    tile.tmem = 4;
    tile.palette = 5;
    tile.cms = 6;
    tile.cmt = 7;
    tile.masks = 8;
    tile.maskt = 9;
    tile.shifts = 10;
    tile.shiftt = 11;
    tile.uls = 12;
    tile.ult = 13;
    tile.lrs = 14;
    tile.lrt = 15;
    // Every field has its own value, so a key read into the wrong field shows.
    const json written = Prism::loadTileToJson(tile);
    EXPECT_EQ(written.size(), 15u);
    EXPECT_EQ(Prism::loadTileToJson(Prism::loadTileFromJson(written)), written);
    EXPECT_EQ(Prism::loadTileFromJson(json{{"lrt", 9}}).lrt, 9);
    EXPECT_EQ(Prism::loadTileFromJson(json{{"lrt", 9}}).uls, 0);

    const Prism::TextureImage image{0x80001234, 3, 2, 320};
    EXPECT_EQ(Prism::textureImageFromJson(Prism::textureImageToJson(image)), image);
    EXPECT_EQ(Prism::textureImageFromJson(json::object()), Prism::TextureImage());
}

} // namespace

#include <gtest/gtest.h>

#include "recording_device.h"
#include "replacement_images.h"
#include "textures/low_mip_cache.h"
#include "textures/texture_cache.h"

namespace {

using Prism::RenderFormat;
using Prism::TextureCache;
using zbc::test::appendRecord;
using zbc::test::LowMipSpec;
using zbc::test::RecordingLog;

class LowMipCacheTest : public ::testing::Test {
protected:
    void SetUp() override { device.capabilities.maxTextureSize = 4096; }
    void TearDown() override {
        for (auto& [path, lowMip] : textures) {
            delete lowMip.texture;
        }
    }

    bool load(const std::string& file) {
        list.commands.clear();
        return TextureCache::loadLowMipCache(&device, &list, reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                                             staging, textures, total);
    }

    std::vector<RecordingLog::Command> copies() const {
        std::vector<RecordingLog::Command> found;
        for (const auto& command : list.commands) {
            if (command.what == "copyTextureRegion") {
                found.push_back(command);
            }
        }
        return found;
    }

    RecordingLog log;
    zbc::test::RecordingDevice device{&log};
    zbc::test::RecordingCommandList list;
    std::unique_ptr<Prism::RenderBuffer> staging;
    std::unordered_map<std::string, Prism::LowMipTexture> textures;
    uint64_t total = 0;
};

TEST_F(LowMipCacheTest, LevelsStartOn512ByteBoundariesOfTheFile) {
    LowMipSpec spec;
    spec.width = 640;
    spec.height = 480;
    spec.format = 28; // R8G8B8A8_UNORM
    spec.sizes = {640 * 480 * 4, 320 * 240 * 4, 160 * 120 * 4};
    spec.pitches = {640 * 4, 320 * 4, 160 * 4};
    std::string file;
    appendRecord(file, spec);
    ASSERT_TRUE(load(file));

    ASSERT_EQ(textures.size(), 1u);
    const Prism::LowMipTexture& lowMip = textures.at("tex/a.dds");
    EXPECT_FALSE(lowMip.transitioned);
    EXPECT_EQ(lowMip.texture->format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(lowMip.texture->mipmaps, 3u);
    EXPECT_EQ(lowMip.texture->memorySize, (640u * 480 + 320 * 240 + 160 * 120) * 4);
    EXPECT_EQ(total, lowMip.texture->memorySize);
    EXPECT_EQ(log.textures[0].desc.mipLevels, 3u);
    EXPECT_EQ(static_cast<zbc::test::RecordingBuffer*>(staging.get())->bytes.size(), file.size());

    const auto copied = copies();
    ASSERT_EQ(copied.size(), 3u);
    const uint32_t widths[] = {640, 320, 160};
    const uint32_t heights[] = {480, 240, 120};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copied[i].footprint.width, widths[i]);
        EXPECT_EQ(copied[i].footprint.height, heights[i]);
        EXPECT_EQ(copied[i].footprint.rowWidth, widths[i]);
        EXPECT_EQ(copied[i].footprint.offset % 512, 0u);
        EXPECT_EQ(uint8_t(file[copied[i].footprint.offset]), i + 1);
    }
    EXPECT_EQ(copied[0].footprint.offset, 512u);
    // All barriers come first, in one call.
    EXPECT_EQ(list.commands[0].what, "barriers");
}

TEST_F(LowMipCacheTest, BlockCompressedRowLengthIsInTexels) {
    LowMipSpec spec;
    spec.sizes = {8, 8, 8};
    spec.pitches = {8, 8, 8};
    std::string file;
    appendRecord(file, spec);
    ASSERT_TRUE(load(file));
    const auto copied = copies();
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_EQ(copied[2].footprint.width, 1u);
    EXPECT_EQ(copied[2].footprint.rowWidth, 4u);
}

TEST_F(LowMipCacheTest, EmptyFileAddsNothing) {
    EXPECT_TRUE(load(""));
    EXPECT_TRUE(textures.empty());
    EXPECT_EQ(total, 0u);
}

TEST_F(LowMipCacheTest, ASecondRecordWithoutItsMagicKeepsNothing) {
    std::string file;
    appendRecord(file, LowMipSpec());
    LowMipSpec second;
    second.magic = "LOMX";
    second.path = "tex/b.dds";
    appendRecord(file, second);
    EXPECT_FALSE(load(file));
    EXPECT_TRUE(textures.empty());
    EXPECT_EQ(total, 0u);
    EXPECT_TRUE(log.textures.empty());
}

TEST_F(LowMipCacheTest, VersionsAboveThreeAreNotValid) {
    for (uint32_t version : {0u, 3u, 4u}) {
        SCOPED_TRACE(version);
        LowMipSpec spec;
        spec.version = version;
        spec.path = "v" + std::to_string(version);
        std::string file;
        appendRecord(file, spec);
        EXPECT_EQ(load(file), version <= 3);
    }
}

TEST_F(LowMipCacheTest, APathAlreadyLoadedIsSkipped) {
    std::string later;
    LowMipSpec spec;
    spec.width = 8;
    spec.height = 8;
    spec.sizes = {32};
    spec.pitches = {16};
    appendRecord(later, spec);
    ASSERT_TRUE(load(later));
    Prism::Texture* first = textures.at("tex/a.dds").texture;

    std::string earlier;
    appendRecord(earlier, LowMipSpec());
    ASSERT_TRUE(load(earlier));
    EXPECT_EQ(textures.at("tex/a.dds").texture, first);
    EXPECT_EQ(textures.at("tex/a.dds").texture->width, 8u);
    EXPECT_EQ(total, 32u);
    EXPECT_TRUE(copies().empty());
}

TEST_F(LowMipCacheTest, BackslashesReadAsSlashes) {
    LowMipSpec spec;
    spec.path = "tex\\sub\\a.dds";
    std::string file;
    appendRecord(file, spec);
    ASSERT_TRUE(load(file));
    EXPECT_TRUE(textures.contains("tex/sub/a.dds"));
}

TEST_F(LowMipCacheTest, TwoRecordsOfOnePathKeepTheLaterAndReleaseTheEarlier) {
    std::string file;
    appendRecord(file, LowMipSpec());
    LowMipSpec later;
    later.width = 8;
    later.height = 8;
    later.sizes = {32};
    later.pitches = {16};
    appendRecord(file, later);
    ASSERT_TRUE(load(file));
    ASSERT_EQ(log.textures.size(), 2u);
    EXPECT_TRUE(log.textures[0].destroyed);
    EXPECT_FALSE(log.textures[1].destroyed);
    EXPECT_EQ(textures.at("tex/a.dds").texture->width, 8u);
    EXPECT_EQ(total, 32u);
    EXPECT_EQ(copies().size(), 1u);
}

TEST_F(LowMipCacheTest, UnusableRecordsArePassedOver) {
    LowMipSpec noLevels;
    noLevels.path = "none.dds";
    noLevels.sizes = {};
    noLevels.pitches = {};
    LowMipSpec noFormat;
    noFormat.path = "format.dds";
    noFormat.format = 85; // B5G6R5_UNORM
    LowMipSpec outOfRange;
    outOfRange.path = "range.dds";
    outOfRange.format = 120;
    LowMipSpec tooWide;
    tooWide.path = "wide.dds";
    tooWide.width = 8192;
    LowMipSpec good;
    std::string file;
    for (const LowMipSpec* spec : {&noLevels, &noFormat, &outOfRange, &tooWide, &good}) {
        appendRecord(file, *spec);
    }
    ASSERT_TRUE(load(file));
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_TRUE(textures.contains("tex/a.dds"));
    EXPECT_EQ(log.textures.size(), 1u);
}

TEST_F(LowMipCacheTest, RecordsReachingPastTheFileAreNotValid) {
    std::string whole;
    appendRecord(whole, LowMipSpec());
    LowMipSpec shortPitch;
    shortPitch.width = 8;
    shortPitch.height = 4;
    shortPitch.sizes = {16};
    shortPitch.pitches = {8};
    LowMipSpec rowsPastLevel;
    rowsPastLevel.width = 4;
    rowsPastLevel.height = 8;
    rowsPastLevel.sizes = {8};
    rowsPastLevel.pitches = {8};
    std::string shortPitchFile;
    appendRecord(shortPitchFile, shortPitch);
    std::string rowsPastFile;
    appendRecord(rowsPastFile, rowsPastLevel);
    // Without levels nothing after the path is read to refuse it.
    LowMipSpec noLevels;
    noLevels.sizes = {};
    noLevels.pitches = {};
    std::string noLevelsFile;
    appendRecord(noLevelsFile, noLevels);
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"InTheHeader", whole.substr(0, 20)},
        {"InTheArrays", whole.substr(0, 30)},
        {"InThePath", whole.substr(0, 40)},
        {"InTheLevel", whole.substr(0, whole.size() - 1)},
        {"PitchShorterThanARow", shortPitchFile},
        {"RowsPastTheFile", rowsPastFile},
        {"PathOfARecordWithoutLevels", noLevelsFile.substr(0, noLevelsFile.size() - 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(load(c.file));
    }
    EXPECT_TRUE(textures.empty());
}

} // namespace

#include <gtest/gtest.h>

#include <bit>

#include "recording_device.h"
#include "replacement_images.h"
#include "textures/dds.h"
#include "textures/texture_cache.h"

namespace {

using Prism::RenderFormat;
using Prism::Texture;
using Prism::TextureCache;
using zbc::test::DDSFileSpec;
using zbc::test::ddsFile;
using zbc::test::RecordingBuffer;
using zbc::test::RecordingLog;
using zbc::test::toBytes;

class ReplacementImageTest : public ::testing::Test {
protected:
    void SetUp() override { device.capabilities.maxTextureSize = 4096; }

    // The texture, or null; the staging buffer stays in `staging`.
    std::unique_ptr<Texture> load(const std::string& file) {
        list.commands.clear();
        return std::unique_ptr<Texture>(TextureCache::loadTextureFromBytes(&device, &list, toBytes(file), staging));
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

    const std::vector<uint8_t>& stagingBytes() const { return static_cast<RecordingBuffer*>(staging.get())->bytes; }

    RecordingLog log;
    zbc::test::RecordingDevice device{&log};
    zbc::test::RecordingCommandList list;
    std::unique_ptr<Prism::RenderBuffer> staging;
};

TEST_F(ReplacementImageTest, PNGRowsArePaddedTo256Bytes) {
    auto texture = load(zbc::test::pngFile(100, 60, [](uint32_t x, uint32_t y) { return 0xFF000000u | (y << 8) | x; }));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(texture->width, 100u);
    EXPECT_EQ(texture->height, 60u);
    EXPECT_EQ(texture->mipmaps, 1u);
    EXPECT_EQ(texture->memorySize, 30720u);
    ASSERT_EQ(stagingBytes().size(), 60u * 512u);
    // Row 7 starts at 7 x 512; texel 5 of it is (5, 7, 0, 255).
    const uint8_t* texel = stagingBytes().data() + 7 * 512 + 5 * 4;
    EXPECT_EQ(texel[0], 5);
    EXPECT_EQ(texel[1], 7);
    EXPECT_EQ(texel[3], 255);
    const auto copied = copies();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].footprint.rowWidth, 128u);
    EXPECT_EQ(copied[0].footprint.width, 100u);
    EXPECT_EQ(copied[0].footprint.height, 60u);
    ASSERT_EQ(list.commands[0].what, "barriers");
    EXPECT_EQ(list.commands[0].barriers[0].layout, Prism::RenderTextureLayout::COPY_DEST);
}

TEST_F(ReplacementImageTest, BC1MipsLieOn512ByteBoundariesWithRowsOf256) {
    DDSFileSpec spec;
    spec.width = 256;
    spec.height = 256;
    spec.mipCount = 9;
    // Every mip as the file lays it out: 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8.
    spec.dataBytes = 43704;
    auto texture = load(ddsFile(spec));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(texture->mipmaps, 9u);
    ASSERT_EQ(log.textures.size(), 1u);
    EXPECT_EQ(log.textures[0].desc.mipLevels, 9u);
    const auto copied = copies();
    ASSERT_EQ(copied.size(), 9u);
    EXPECT_EQ(copied[0].footprint.offset, 0u);
    EXPECT_EQ(copied[0].footprint.rowWidth, 512u / 8u * 4u);
    EXPECT_EQ(copied[1].footprint.offset, 32768u);
    EXPECT_EQ(copied[8].footprint.width, 1u);
    EXPECT_EQ(copied[8].footprint.rowWidth, 256u / 8u * 4u);
    EXPECT_EQ(copied[8].footprint.offset % 512, 0u);
    EXPECT_EQ(stagingBytes().size(), copied[8].footprint.offset + 256u);
    EXPECT_EQ(texture->memorySize, stagingBytes().size());
    // Mip 2 starts at 40960; its 128-byte block rows come from the file
    // after mips 0 and 1 and are padded to 256 bytes.
    EXPECT_EQ(copied[2].footprint.offset, 40960u);
    EXPECT_EQ(stagingBytes()[40960 + 256], uint8_t((32768 + 8192 + 128) % 256));
    EXPECT_EQ(stagingBytes()[40960 + 128], 0);
}

TEST_F(ReplacementImageTest, BlockCompressedWidthIsRoundedUpToWholeBlocks) {
    DDSFileSpec spec;
    spec.width = 30;
    spec.height = 8;
    spec.dataBytes = 8 * 2 * 8;
    auto texture = load(ddsFile(spec));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(log.textures[0].desc.width, 32u);
    EXPECT_EQ(texture->width, 32u);
}

TEST_F(ReplacementImageTest, ThreeBytesAreNoImage) { EXPECT_EQ(load("DDS"), nullptr); }

TEST_F(ReplacementImageTest, DXT5WithoutExtensionHeaderIsBC3) {
    DDSFileSpec spec;
    spec.fourCC = "DXT5";
    spec.dataBytes = 16;
    auto texture = load(ddsFile(spec));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, RenderFormat::BC3_UNORM);
}

TEST_F(ReplacementImageTest, ExtensionHeaderNamesTheFormat) {
    DDSFileSpec spec;
    spec.fourCC = "DX10";
    spec.dxgiFormat = 28; // R8G8B8A8_UNORM
    spec.width = 3;
    spec.height = 2;
    spec.dataBytes = 3 * 2 * 4;
    auto texture = load(ddsFile(spec));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(texture->width, 3u);
    // Row 1 starts at the padded pitch and holds the file's bytes 12 to 23.
    EXPECT_EQ(stagingBytes()[256], 12);
    EXPECT_EQ(copies()[0].footprint.rowWidth, 64u);
}

struct HeaderCase {
    const char* name;
    DDSFileSpec spec;
    uint32_t dxgi;
};

DDSFileSpec fourCCSpec(const char* code) {
    DDSFileSpec spec;
    spec.fourCC = code;
    return spec;
}

DDSFileSpec numericSpec(uint32_t code) {
    DDSFileSpec spec;
    spec.numericFourCC = code;
    return spec;
}

DDSFileSpec maskSpec(uint32_t flag, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    DDSFileSpec spec;
    spec.pixelFlags = flag;
    spec.fourCC.clear();
    spec.bitCount = bits;
    spec.masks[0] = r;
    spec.masks[1] = g;
    spec.masks[2] = b;
    spec.masks[3] = a;
    return spec;
}

TEST(DDSHeader, FormatTables) {
    const HeaderCase cases[] = {
        {"DXT1", fourCCSpec("DXT1"), 71},
        {"DXT2", fourCCSpec("DXT2"), 74},
        {"DXT3", fourCCSpec("DXT3"), 74},
        {"DXT4", fourCCSpec("DXT4"), 77},
        {"ATI1", fourCCSpec("ATI1"), 80},
        {"BC4S", fourCCSpec("BC4S"), 81},
        {"ATI2", fourCCSpec("ATI2"), 83},
        {"BC5S", fourCCSpec("BC5S"), 84},
        {"GRGB", fourCCSpec("GRGB"), 69},
        {"YUY2", fourCCSpec("YUY2"), 107},
        {"Unknown", fourCCSpec("ABCD"), 0},
        {"Numeric36", numericSpec(36), 11},
        {"Numeric113", numericSpec(113), 10},
        {"Numeric116", numericSpec(116), 2},
        {"RGB24", maskSpec(0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0x1234), 88},
        {"RGBA32", maskSpec(0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 28},
        {"BGRA32", maskSpec(0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 87},
        {"BGRX32", maskSpec(0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0), 88},
        {"RG16x2", maskSpec(0x40, 32, 0xFFFF, 0xFFFF0000, 0, 0), 35},
        {"R5G6B5", maskSpec(0x40, 16, 0xF800, 0x7E0, 0x1F, 0), 85},
        {"Luminance8", maskSpec(0x20000, 8, 0xFF, 0, 0, 0), 61},
        {"LuminanceAlpha16", maskSpec(0x20000, 16, 0xFF, 0, 0, 0xFF00), 49},
        {"Luminance16", maskSpec(0x20000, 16, 0xFFFF, 0, 0, 0), 56},
        {"Alpha8", maskSpec(0x2, 8, 0, 0, 0, 0xFF), 65},
        {"Bump16", maskSpec(0x80000, 16, 0xFF, 0xFF00, 0, 0), 51},
        {"OtherMasks", maskSpec(0x40, 32, 0xFF, 0, 0, 0), 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = ddsFile(c.spec);
        Prism::DDSDescription description;
        ASSERT_TRUE(Prism::readDDSHeader(reinterpret_cast<const uint8_t*>(file.data()), file.size(), description));
        EXPECT_EQ(description.format, c.dxgi);
        EXPECT_EQ(description.headerSize, 128u);
    }
}

TEST(DDSHeader, TypesAndCubeFaces) {
    DDSFileSpec volume;
    volume.flags |= 0x800000;
    volume.depth = 4;
    DDSFileSpec cube;
    cube.caps2 = 0x200 | 0xFE00;
    DDSFileSpec partialCube;
    partialCube.caps2 = 0x200 | 0x400;
    Prism::DDSDescription description;
    std::string file = ddsFile(volume);
    ASSERT_TRUE(Prism::readDDSHeader(reinterpret_cast<const uint8_t*>(file.data()), file.size(), description));
    EXPECT_EQ(description.type, Prism::DDSType::Texture3D);
    EXPECT_EQ(description.depth, 4u);
    file = ddsFile(cube);
    ASSERT_TRUE(Prism::readDDSHeader(reinterpret_cast<const uint8_t*>(file.data()), file.size(), description));
    EXPECT_EQ(description.type, Prism::DDSType::Cube);
    file = ddsFile(partialCube);
    EXPECT_FALSE(Prism::readDDSHeader(reinterpret_cast<const uint8_t*>(file.data()), file.size(), description));
}

struct RejectedCase {
    const char* name;
    DDSFileSpec spec;
    // Bytes cut off the end of the file.
    size_t cut;
};

DDSFileSpec bc1(uint32_t width, uint32_t height, uint32_t mips, size_t data) {
    DDSFileSpec spec;
    spec.width = width;
    spec.height = height;
    spec.mipCount = mips;
    spec.dataBytes = data;
    return spec;
}

DDSFileSpec dx10(uint32_t format, uint32_t dimension, uint32_t misc, size_t data) {
    DDSFileSpec spec;
    spec.fourCC = "DX10";
    spec.dxgiFormat = format;
    spec.resourceDimension = dimension;
    spec.miscFlags = misc;
    spec.dataBytes = data;
    return spec;
}

TEST_F(ReplacementImageTest, FilesThatCannotBeUploadedSafelyAreRefused) {
    DDSFileSpec volume = bc1(4, 4, 1, 64);
    volume.caps2 = 0x200000;
    DDSFileSpec cube = bc1(4, 4, 1, 64);
    cube.caps2 = 0xFE00 | 0x200;
    DDSFileSpec noRenderFormat = maskSpec(0x40, 16, 0xF800, 0x7E0, 0x1F, 0);
    noRenderFormat.dataBytes = 64;
    const RejectedCase cases[] = {
        {"ShorterThanItsHeader", bc1(4, 4, 1, 8), 100},
        {"ShorterThanItsExtensionHeader", dx10(28, 3, 0, 64), 72},
        {"ShorterThanItsFirstMip", bc1(8, 8, 1, 32), 1},
        {"ShorterThanItsLastMip", bc1(8, 8, 3, 32 + 8 + 8), 1},
        {"WiderThanTheDevice", bc1(8192, 4, 1, 8192 * 2), 0},
        {"MoreMipsThanTheChain", bc1(4, 4, 4, 64), 0},
        {"NoRenderFormat", noRenderFormat, 0},
        {"CubeMap", cube, 0},
        {"ExtensionCubeMap", dx10(28, 3, 0x4, 64), 0},
        {"Volume", volume, 0},
        {"ExtensionVolume", dx10(28, 4, 0, 64), 0},
        {"TypelessBC5", dx10(82, 3, 0, 64), 0},
        {"TypelessBC6H", dx10(94, 3, 0, 64), 0},
        {"TypelessBC7", dx10(97, 3, 0, 64), 0},
        {"UnknownDimension", dx10(28, 7, 0, 64), 0},
    };
    for (const RejectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = ddsFile(c.spec);
        file.resize(file.size() - c.cut);
        EXPECT_EQ(load(file), nullptr);
    }
    // Nothing was created for any of them.
    EXPECT_TRUE(log.textures.empty());
}

// The cap of replacement files is exactly the largest DDS the device can
// take: a square of the largest size in the widest format (four 32-bit
// floats), every mip, and the extension header.
TEST(DDSFileSize, TheLargestAcceptedFileIsTheCap) {
    struct Case {
        uint64_t maxTextureSize;
        uint64_t largest;
    };
    const Case cases[] = {
        {1, 148 + 16},
        {4, 148 + (16 + 4 + 1) * 16},
        {4096, 357914084},
        {16384, 5726623204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxTextureSize);
        EXPECT_EQ(Prism::largestDDSFileSize(c.maxTextureSize), c.largest);
        DDSFileSpec widest = dx10(2, 3, 0, 0);
        widest.width = widest.height = uint32_t(c.maxTextureSize);
        widest.mipCount = uint32_t(std::bit_width(c.maxTextureSize));
        const std::string header = ddsFile(widest);
        Prism::DDSDescription description;
        ASSERT_TRUE(Prism::readDDSHeader(reinterpret_cast<const uint8_t*>(header.data()), header.size(), description));
        Prism::DDSUploadPlan plan;
        EXPECT_TRUE(Prism::planDDSUpload(description, c.largest, c.maxTextureSize, plan));
        EXPECT_FALSE(Prism::planDDSUpload(description, c.largest - 1, c.maxTextureSize, plan));
    }
}

TEST_F(ReplacementImageTest, RoundedRowsPastTheFileStayZero) {
    // Height 9 rounds to 12, so mip 1 is copied as 2 block rows although the
    // file holds 1; the file holds exactly what the header announces.
    auto texture = load(ddsFile(bc1(4, 9, 2, 3 * 8 + 8)));
    ASSERT_NE(texture, nullptr);
    const auto copied = copies();
    ASSERT_EQ(copied.size(), 2u);
    const uint64_t mip1 = copied[1].footprint.offset;
    EXPECT_EQ(stagingBytes()[mip1], uint8_t(24));
    EXPECT_EQ(stagingBytes()[mip1 + 256], 0);
}

TEST_F(ReplacementImageTest, PNGBeyondTheDeviceIsRefusedBeforeDecoding) {
    device.capabilities.maxTextureSize = 64;
    EXPECT_EQ(load(zbc::test::solidPNG(65, 2, 0xFF00FF00)), nullptr);
    EXPECT_NE(load(zbc::test::solidPNG(64, 2, 0xFF00FF00)), nullptr);
}

TEST_F(ReplacementImageTest, BrokenPNGIsNoImage) {
    std::string png = zbc::test::solidPNG(8, 8, 0xFF00FF00);
    png.resize(png.size() / 2);
    EXPECT_EQ(load(png), nullptr);
}

} // namespace

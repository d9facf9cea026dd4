// Replacement images read by their header: how much of a file the header
// lets the decoder use, the reason a file is refused, and reads of a pack
// file far larger than its image.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack_fixture.h"
#include "recording_device.h"
#include "replacement_images.h"
#include "textures/replacement_image.h"
#include "textures/texture_cache.h"

namespace {

using Prism::PNGHeader;
using zbc::test::DDSFileSpec;
using zbc::test::PackFolder;
using zbc::test::ddsFile;
using zbc::test::solidPNG;

DDSFileSpec blockImage(uint32_t width, uint32_t height, uint32_t mips) {
    DDSFileSpec spec;
    spec.width = width;
    spec.height = height;
    spec.mipCount = mips;
    return spec;
}

// The PNG with its header's width (at offset 16) replaced.
std::string withPNGWidth(std::string png, uint32_t width) {
    for (int i = 0; i < 4; i++) {
        png[16 + i] = char(width >> (24 - 8 * i));
    }
    return png;
}

TEST(ReplacementImageRead, TheHeaderDecidesHowMuchIsRead) {
    constexpr uint64_t maxTextureSize = 4096;
    const std::string png = solidPNG(6, 5, 0xFF102030);
    // RGBA rows of 24 bytes and a filter byte each.
    const uint64_t pngLargest = 2 * 5 * (1 + 24) + Prism::PNGOtherChunksAllowance;
    DDSFileSpec unknownFormat;
    unknownFormat.fourCC = "DX10";
    unknownFormat.dxgiFormat = 0;
    unknownFormat.dataBytes = 64;

    struct Case {
        const char* name;
        std::string header;
        uint64_t fileSize;
        uint64_t readSize; // 0: refused
        std::string refusal;
    };
    const Case cases[] = {
        // 16 x 12 in BC1 with 3 mips: 96 + 32 + 8 bytes after the header;
        // what follows them is not read.
        {"DDSMipsAndNoMore", ddsFile(blockImage(16, 12, 3)), 128 + 136 + 5000, 128 + 136, ""},
        // Height 9 is copied as 12 rows: mip 1 takes 2 block rows of 8 bytes
        // where the header announces 1, and the copy may read them.
        {"DDSRowsOfTheRoundedHeight", ddsFile(blockImage(8, 9, 2)), 500, 128 + 48 + 16, ""},
        {"DDSRowsOfTheRoundedHeightInAShortFile", ddsFile(blockImage(8, 9, 2)), 128 + 48 + 8 + 3, 128 + 48 + 11, ""},
        {"DDSShorterThanAnnounced", ddsFile(blockImage(16, 12, 3)), 128 + 135, 0,
         "it is shorter than its header announces"},
        {"DDSHeaderIncomplete", ddsFile(blockImage(4, 4, 1)).substr(0, 100), 100, 0, "its DDS header is incomplete"},
        {"DDSExtendedHeaderIncomplete", ddsFile(unknownFormat).substr(0, 140), 140, 0, "its DDS header is incomplete"},
        {"DDSUnknownFormat", ddsFile(unknownFormat), 148 + 64, 0, "its pixel format has no texture format"},
        {"DDSBeyondTheDevice", ddsFile(blockImage(8192, 4, 1)), uint64_t(1) << 20, 0,
         "it is larger than the largest texture of the device"},
        {"DDSMoreMipsThanItsSize", ddsFile(blockImage(4, 4, 4)), 1000, 0, "it announces more mips than its size has"},
        {"PNGWhole", png, png.size(), png.size(), ""},
        {"PNGAsLargeAsItsSizeAllows", png, pngLargest, pngLargest, ""},
        {"PNGLargerThanItsSizeAllows", png, pngLargest + 1, 0, "it is larger than a PNG image of its size can be"},
        {"PNGBeyondTheDevice", withPNGWidth(png, 4097), png.size(), 0,
         "it is larger than the largest texture of the device"},
        {"PNGNoWidth", withPNGWidth(png, 0), png.size(), 0, "its PNG header is damaged"},
        {"PNGHeaderIncomplete", png.substr(0, 20), 20, 0, "its PNG header is incomplete"},
        {"Zeros", std::string(148, '\0'), uint64_t(2) << 30, 0, "it is neither a DDS nor a PNG image"},
        {"ThreeBytes", "DDS", 3, 0, "it is neither a DDS nor a PNG image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string header = c.header.substr(0, Prism::ReplacementImageHeaderSize);
        const char* refusal = nullptr;
        EXPECT_EQ(Prism::replacementImageReadSize(reinterpret_cast<const uint8_t*>(header.data()), header.size(),
                                                  c.fileSize, maxTextureSize, &refusal),
                  c.readSize);
        EXPECT_EQ(refusal == nullptr ? "" : std::string(refusal), c.refusal);
    }
}

// The bytes read for a DDS decode to exactly what the whole file gives.
TEST(ReplacementImageRead, TheReadPartDecodesLikeTheWholeFile) {
    DDSFileSpec spec = blockImage(8, 9, 2);
    spec.dataBytes = 200;
    const std::string file = ddsFile(spec);
    const char* refusal = nullptr;
    const uint64_t readSize = Prism::replacementImageReadSize(reinterpret_cast<const uint8_t*>(file.data()),
                                                              Prism::ReplacementImageHeaderSize, file.size(), 4096,
                                                              &refusal);
    ASSERT_LT(readSize, file.size());

    std::vector<std::vector<uint8_t>> staged;
    for (const std::string& bytes : {file, file.substr(0, size_t(readSize))}) {
        zbc::test::RecordingLog log;
        zbc::test::RecordingDevice device(&log);
        zbc::test::RecordingCommandList list;
        std::unique_ptr<Prism::RenderBuffer> staging;
        std::unique_ptr<Prism::Texture> texture(
            Prism::TextureCache::loadTextureFromBytes(&device, &list, zbc::test::toBytes(bytes), staging));
        ASSERT_NE(texture, nullptr);
        staged.push_back(static_cast<zbc::test::RecordingBuffer*>(staging.get())->bytes);
    }
    EXPECT_EQ(staged[0], staged[1]);
}

TEST(ReplacementImageRead, PNGImageDataCountsFilterBytesAndInterlacedPasses) {
    struct Case {
        const char* name;
        PNGHeader header;
        uint64_t size;
    };
    const Case cases[] = {
        {"RGBA", {8, 8, 8, 6, false}, 8 * (1 + 32)},
        // Passes of 1x1, 1x1, 2x1, 2x2, 4x2, 4x4 and 8x4 texels.
        {"RGBAInterlaced", {8, 8, 8, 6, true}, 5 + 5 + 9 + 18 + 34 + 68 + 132},
        {"OneBitGrey", {10, 3, 1, 0, false}, 3 * (1 + 2)},
        {"SixteenBitRGB", {3, 2, 16, 2, false}, 2 * (1 + 18)},
        {"InterlacedSingleTexel", {1, 1, 8, 6, true}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Prism::pngImageDataSize(c.header), c.size);
    }
}

// A folder pack seen through a log of every read asked of it.
class ReadLoggingPack : public Prism::PackFileSystem {
public:
    explicit ReadLoggingPack(const std::filesystem::path& root) : folder(root) {}
    Prism::FileSystemIterator begin() const override { return folder.begin(); }
    Prism::FileSystemIterator end() const override { return folder.end(); }
    bool load(const std::string& path, uint8_t* data, size_t size) const override {
        largestRead = std::max(largestRead, size);
        bytesRead += size;
        return folder.load(path, data, size);
    }
    size_t getSize(const std::string& path) const override { return folder.getSize(path); }
    bool exists(const std::string& path) const override { return folder.exists(path); }
    std::string makeCanonical(const std::string& path) const override { return folder.makeCanonical(path); }
    using PackFileSystem::load;

    mutable size_t largestRead = 0;
    mutable size_t bytesRead = 0;

private:
    Prism::FileSystemDirectory folder;
};

// A 2 GiB file (sparse: it costs no disk) with various first bytes, read
// for the device's largest texture of the CPU driver, under whose size cap
// it lies: its header is read, and no more than the header implies.
TEST(ReplacementImageRead, ASparseFileOfTwoGiBIsJudgedByItsHeader) {
    constexpr uint64_t twoGiB = uint64_t(2) << 30;
    constexpr uint64_t maxTextureSize = 16384;
    ASSERT_LT(twoGiB, Prism::largestDDSFileSize(maxTextureSize));
    DDSFileSpec hugeImage;
    hugeImage.fourCC = "DX10";
    hugeImage.dxgiFormat = 2; // R32G32B32A32_FLOAT: 4 GiB at 16384 x 16384
    hugeImage.width = 16384;
    hugeImage.height = 16384;

    struct Case {
        const char* name;
        std::string start;
        size_t read; // 0: refused
        std::string warning;
    };
    const Case cases[] = {
        {"NoHeader", "", 0,
         "[WARN] The texture pack file big.dds was skipped: it is neither a DDS nor a PNG image.\n"},
        {"SmallPNG", solidPNG(16, 16, 0xFF0000FF), 0,
         "[WARN] The texture pack file big.dds was skipped: it is larger than a PNG image of its size can be.\n"},
        {"HugeDDS", ddsFile(hugeImage), 0,
         "[WARN] The texture pack file big.dds was skipped: it is shorter than its header announces.\n"},
        // A 4 x 4 BC1 image: one block after the header.
        {"SmallDDS", ddsFile(blockImage(4, 4, 1)), 128 + 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackFolder folder("sparse");
        folder.write("big.dds", c.start);
        std::filesystem::resize_file(folder.root() / "big.dds", twoGiB);
        ReadLoggingPack pack(folder.root());
        std::vector<uint8_t> bytes;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Prism::readReplacementImage(pack, "big.dds", maxTextureSize, bytes), c.read != 0);
        // A file that fails is asked for again with each use of its texture.
        EXPECT_EQ(Prism::readReplacementImage(pack, "big.dds", maxTextureSize, bytes), c.read != 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        EXPECT_EQ(bytes.size(), c.read);
        EXPECT_LE(bytes.capacity(), c.read + Prism::ReplacementImageHeaderSize);
        EXPECT_EQ(pack.largestRead, std::max(c.read, Prism::ReplacementImageHeaderSize));
        EXPECT_EQ(pack.bytesRead, 2 * (Prism::ReplacementImageHeaderSize + c.read));
    }
}

} // namespace

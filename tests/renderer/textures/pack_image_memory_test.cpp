// What reading a huge pack file costs in memory, counted over every thread
// of the texture cache: a file is read no further than its header implies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "allocation_counter.h"
#include "pack_cache_fixture.h"
#include "zip_writer.h"

namespace {

using zbc::test::PackCacheTest;
using zbc::test::PackFolder;
using zbc::test::packDatabase;
using zbc::test::sortedLines;

// Files of 2 GiB (sparse: they cost no disk) without an image header, under
// the size cap of the CPU driver's largest texture, preloaded, stalled and
// streamed: each is refused with one line after its header is read, and
// no allocation comes near its size.
TEST_F(PackCacheTest, ASparseFileOfTwoGiBIsRefusedAfterItsHeaderWithBoundedMemory) {
    device.capabilities.maxTextureSize = 16384;
    constexpr uint64_t twoGiB = uint64_t(2) << 30;
    ASSERT_LT(twoGiB, Prism::TextureCache::replacementFileMaxSize(&device));
    PackFolder pack("sparse");
    pack.write("prism.json", packDatabase({{"preloaded", 0x31, "preload"},
                                           {"stalled", 0x32, "stall"},
                                           {"streamed", 0x33, "stream"}}));
    for (const char* name : {"preloaded.dds", "stalled.dds", "streamed.dds"}) {
        pack.write(name, "");
        std::filesystem::resize_file(pack.root() / name, twoGiB);
    }

    testing::internal::CaptureStderr();
    zbc::test::start_counting_allocations();
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    // Every use of a texture asks for its file again.
    for (int use = 0; use < 3; use++) {
        queue(0x32);
        queue(0x33);
        cache->waitForGPUUploads();
        cache->waitForStreamThreads(false);
    }
    const size_t largestAllocation = zbc::test::stop_counting_allocations();
    const std::string warnings = testing::internal::GetCapturedStderr();

    EXPECT_LT(largestAllocation, size_t(1) << 20);
    const std::string refused = " was skipped: it is neither a DDS nor a PNG image.";
    EXPECT_EQ(sortedLines(warnings), (std::vector<std::string>{"[WARN] The texture pack file preloaded.dds" + refused,
                                                         "[WARN] The texture pack file stalled.dds" + refused,
                                                         "[WARN] The texture pack file streamed.dds" + refused}));
    EXPECT_EQ(replacementOf(0x31), nullptr);
    EXPECT_EQ(replacementOf(0x32), nullptr);
    EXPECT_EQ(replacementOf(0x33), nullptr);
}

// In a zip pack an entry of 16 MiB that decompresses from little is judged
// by its first bytes too, decoding no more of it; the pack's image files
// still replace.
TEST_F(PackCacheTest, AZipEntryIsDecodedNoFurtherThanItsHeader) {
    device.capabilities.maxTextureSize = 16384;
    zbc::test::ZipWriter zip;
    zip.add("prism.json", packDatabase({{"zeros", 0x41, "preload"}, {"image", 0x42, "stall"}}));
    zip.add("zeros.dds", std::string(size_t(16) << 20, '\0'), zbc::test::zip_deflate);
    zip.add("image.png", zbc::test::solidPNG(24, 8, 0xFF00FF00), zbc::test::zip_deflate);
    const std::vector<uint8_t> archive = zip.bytes();
    PackFolder folder("zipped");
    folder.write("pack.ptz", std::string(archive.begin(), archive.end()));

    testing::internal::CaptureStderr();
    zbc::test::start_counting_allocations();
    ASSERT_TRUE(cache->loadReplacementDirectory({folder.root() / "pack.ptz", ""}));
    queue(0x42);
    cache->waitForGPUUploads();
    const size_t largestAllocation = zbc::test::stop_counting_allocations();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[WARN] The texture pack file zeros.dds was skipped: it is neither a DDS nor a PNG image.\n");
    EXPECT_LT(largestAllocation, size_t(1) << 20);
    EXPECT_EQ(replacementOf(0x41), nullptr);
    ASSERT_NE(replacementOf(0x42), nullptr);
    EXPECT_EQ(replacementOf(0x42)->width, 24u);
}

} // namespace

// Framebuffers on the machine's Vulkan driver: memory images converted into
// change records, render targets read back into synthetic RDRAM, and the byte
// order of what lands there.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/framebuffer.h"
#include "framebuffer_gpu_fixture.h"

namespace framebuffer_gpu_test {

using namespace Prism;

class FramebufferOnDevice : public zbc::test::FramebufferGPUTest {
protected:
    // Fills the framebuffer's image with console bytes from a counter, so
    // that no two neighbouring bytes are equal.
    void fillImage(const Framebuffer& framebuffer, uint32_t rows, uint8_t seed) {
        std::vector<uint8_t> bytes(framebuffer.imageRowBytes(framebuffer.width) * rows);
        for (size_t i = 0; i < bytes.size(); i++) {
            bytes[i] = uint8_t(seed + i * 37);
        }
        writeConsoleBytes(framebuffer.addressStart, bytes);
    }

    std::vector<uint8_t> maskOf(FramebufferChange& change, uint32_t width, uint32_t height) {
        RenderBufferDesc desc;
        desc.size = uint64_t(change.width) * change.height;
        desc.heapType = RenderHeapType::READBACK;
        auto readback = device->createBuffer(desc);
        RenderTextureBarrier toCopy{change.maskTexture.get(), RenderTextureLayout::COPY_SOURCE};
        worker->commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        RenderTextureFootprint footprint{RenderFormat::R8_UINT, change.width, change.height, 1, change.width, 0};
        worker->commandList->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                               RenderTextureCopyLocation::Subresource(change.maskTexture.get()));
        RenderBufferBarrier toHost{readback.get()};
        worker->commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        run();
        std::vector<uint8_t> all(desc.size);
        memcpy(all.data(), readback->map(), desc.size);
        readback->unmap();
        std::vector<uint8_t> mask;
        for (uint32_t y = 0; y < height; y++) {
            mask.insert(mask.end(), all.begin() + y * change.width, all.begin() + y * change.width + width);
        }
        return mask;
    }

    // Plants console-ordered bytes as the next readback of the framebuffer,
    // as if the GPU had written them.
    void plantReadback(Framebuffer& framebuffer, uint32_t rowBytes, uint32_t firstRow, const std::vector<uint8_t>& bytes) {
        FramebufferRAMConverter& converter = framebuffer.ramConverter;
        converter.readbackSlots.resize(1);
        FramebufferRAMConverter::ReadbackSlot& slot = converter.readbackSlots[0];
        const uint32_t size = firstRow * rowBytes + uint32_t(bytes.size());
        RenderBufferDesc desc;
        desc.size = size;
        desc.heapType = RenderHeapType::READBACK;
        slot.readbackBuffer = device->createBuffer(desc);
        slot.size = size;
        auto* mapped = static_cast<uint8_t*>(slot.readbackBuffer->map());
        memcpy(mapped + firstRow * rowBytes, bytes.data(), bytes.size());
        slot.readbackBuffer->unmap();
        converter.readbackIndex = 1;
        converter.copyIndex = 0;
    }
};

TEST_F(FramebufferOnDevice, TheFirstUploadCountsEveryPixelAndAnIdenticalCompareCountsNone) {
    constexpr uint32_t Width = 13;
    constexpr uint32_t Rows = 6;
    Framebuffer framebuffer;
    framebuffer.addressStart = 0x1000;
    framebuffer.siz = 2;
    framebuffer.width = Width;
    fillImage(framebuffer, Rows, 5);
    FramebufferStorageMap storage;
    FramebufferChange& first = storage.acquire(worker.get(), FramebufferChange::Color, Width, Rows, false);
    EXPECT_EQ(framebuffer.uploadRAM(worker.get(), first, &rdram[0x1000], 0, Rows, 0, true, library.get()), Width * Rows);
    EXPECT_EQ(framebuffer.ramConverter.uploadCount, 1u);
    EXPECT_EQ(maskOf(first, Width, Rows), std::vector<uint8_t>(Width * Rows, 1));

    FramebufferChange& same = storage.acquire(worker.get(), FramebufferChange::Color, Width, Rows, false);
    EXPECT_EQ(framebuffer.uploadRAM(worker.get(), same, &rdram[0x1000], 0, Rows, 0, true, library.get()), 0u);
    EXPECT_EQ(maskOf(same, Width, Rows), std::vector<uint8_t>(Width * Rows, 0));

    // One pixel of row 4 rewritten by the CPU.
    writeConsoleBytes(0x1000 + 4 * Width * 2 + 6, {0xAB, 0xCD});
    FramebufferChange& written = storage.acquire(worker.get(), FramebufferChange::Color, Width, Rows, false);
    EXPECT_EQ(framebuffer.uploadRAM(worker.get(), written, &rdram[0x1000], 0, Rows, 0, true, library.get()), 1u);
    std::vector<uint8_t> expected(Width * Rows, 0);
    expected[4 * Width + 3] = 1;
    EXPECT_EQ(maskOf(written, Width, Rows), expected);
    EXPECT_EQ(framebuffer.ramConverter.uploadCount, 3u);
}

TEST_F(FramebufferOnDevice, APreviousImageOfAnotherPixelSizeIsComparedThroughAViewOfTheNewSize) {
    Framebuffer framebuffer;
    framebuffer.addressStart = 0x1000;
    framebuffer.siz = 2;
    framebuffer.width = 16;
    fillImage(framebuffer, 4, 9);
    FramebufferStorageMap storage;
    FramebufferChange& first = storage.acquire(worker.get(), FramebufferChange::Color, 16, 4, false);
    framebuffer.uploadRAM(worker.get(), first, &rdram[0x1000], 0, 4, 0, true, library.get());
    // The same 128 bytes read as 8 x 4 pixels of 32 bits.
    framebuffer.siz = 3;
    framebuffer.width = 8;
    FramebufferChange& second = storage.acquire(worker.get(), FramebufferChange::Color, 8, 4, false);
    EXPECT_EQ(framebuffer.uploadRAM(worker.get(), second, &rdram[0x1000], 0, 4, 0, true, library.get()), 0u);
    const FramebufferRAMConverter::UploadEntry& previous = framebuffer.ramConverter.uploadEntries[0];
    EXPECT_EQ(previous.bufferViewSiz, 2u);
    EXPECT_NE(previous.compareView, nullptr);
    EXPECT_EQ(previous.compareViewSiz, 3u);
    EXPECT_EQ(framebuffer.ramConverter.uploadEntries[1].bufferViewSiz, 3u);
}

TEST_F(FramebufferOnDevice, FourBitImagesAreNotConverted) {
    Framebuffer framebuffer;
    framebuffer.addressStart = 0x1000;
    framebuffer.siz = 0;
    framebuffer.width = 32;
    FramebufferStorageMap storage;
    FramebufferChange& change = storage.acquire(worker.get(), FramebufferChange::Color, 32, 4, false);
    EXPECT_EQ(framebuffer.uploadRAM(worker.get(), change, &rdram[0x1000], 0, 4, 0, false, library.get()), 0u);
    EXPECT_EQ(framebuffer.ramConverter.uploadCount, 0u);
    EXPECT_EQ(framebuffer.copyRAMToTexture(worker.get(), storage, RenderTargetUsage::Color, 0, &rdram[0x1000], 4, library.get()),
              nullptr);
    RenderTarget* color = target(0x1000, RenderTargetUsage::Color, 32, 4);
    framebuffer.readbackTarget(worker.get(), color, 32, 0, 4, 0, 0, library.get());
    EXPECT_EQ(framebuffer.ramConverter.readbackIndex, 0u);
    EXPECT_TRUE(framebuffer.ramConverter.readbackSlots.empty());
}

TEST_F(FramebufferOnDevice, AReadbackOfRowsHundredToHundredTwentyLandsAtByte64000) {
    constexpr uint32_t Width = 320;
    Framebuffer framebuffer;
    framebuffer.addressStart = 0x2000;
    framebuffer.siz = 2;
    framebuffer.width = Width;
    framebuffer.ditherCounts[3] = 1;
    RenderTarget* color = target(0x2000, RenderTargetUsage::Color, Width, 120);
    color->clearColor(worker.get());

    // The latest image holds only 100 rows: a new entry is taken and the old
    // image copied into it first.
    FramebufferRAMConverter& converter = framebuffer.ramConverter;
    converter.uploadEntries.resize(1);
    converter.resizeEntry(worker.get(), converter.uploadEntries[0], 100 * 640);
    converter.uploadCount = 1;
    framebuffer.readbackTarget(worker.get(), color, Width, 100, 120, 0, 0, library.get());
    run();
    EXPECT_EQ(converter.uploadCount, 2u);
    EXPECT_EQ(converter.uploadEntries[1].size, 120u * 640);
    EXPECT_EQ(converter.readbackSlots[0].size, 120u * 640);

    // The cleared target is opaque black: 0x0001 in every 16-bit pixel, and
    // nothing before byte 64000 of the slot was written.
    const auto* slot = static_cast<const uint8_t*>(converter.readbackSlots[0].readbackBuffer->map());
    std::vector<uint8_t> written(slot + 64000, slot + 120 * 640);
    converter.readbackSlots[0].readbackBuffer->unmap();
    for (size_t i = 0; i < written.size(); i += 2) {
        ASSERT_EQ(written[i], 0x00) << i;
        ASSERT_EQ(written[i + 1], 0x01) << i;
    }
    framebuffer.writeReadbackToRAM(memory(), Width, 100, 120);
    EXPECT_EQ(consoleBytes(0x2000 + 64000 - 2, 4), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(consoleBytes(0x2000 + 120 * 640 - 2, 4), (std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00}));
    EXPECT_EQ(converter.copyIndex, 1u);
}

TEST_F(FramebufferOnDevice, TwoReadbacksBeforeOneExecutionLandInSlotsZeroAndOne) {
    Framebuffer framebuffer;
    framebuffer.addressStart = 0x2000;
    framebuffer.siz = 3;
    framebuffer.width = 8;
    RenderTarget* color = target(0x2000, RenderTargetUsage::Color, 8, 4);
    color->clearColor(worker.get());
    framebuffer.readbackTarget(worker.get(), color, 8, 0, 2, 0, 0, library.get());
    framebuffer.readbackTarget(worker.get(), color, 8, 2, 4, 0, 0, library.get());
    run();
    EXPECT_EQ(framebuffer.ramConverter.readbackIndex, 2u);
    framebuffer.writeReadbackToRAM(memory(), 8, 0, 2);
    EXPECT_EQ(framebuffer.ramConverter.copyIndex, 1u);
    EXPECT_EQ(consoleBytes(0x2000, 4), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xFF}));
    framebuffer.ramConverter.rotateReadbacks();
    EXPECT_EQ(framebuffer.ramConverter.readbackIndex, 0u);
    EXPECT_EQ(framebuffer.ramConverter.copyIndex, 0u);
}

TEST_F(FramebufferOnDevice, AWriteWithoutAReadbackLeavesTheGamesMemoryAlone) {
    Framebuffer framebuffer;
    framebuffer.addressStart = 0x2000;
    framebuffer.siz = 3;
    framebuffer.width = 8;
    RenderTarget* color = target(0x2000, RenderTargetUsage::Color, 8, 2);
    color->clearColor(worker.get());
    framebuffer.readbackTarget(worker.get(), color, 8, 0, 2, 0, 0, library.get());
    run();
    framebuffer.writeReadbackToRAM(memory(), 8, 0, 2);
    // The game writes the image again; the next frame records no readback,
    // and the pixels of the last one must not come back over the game's.
    writeConsoleBytes(0x2000, std::vector<uint8_t>(64, 0x5A));
    framebuffer.ramConverter.rotateReadbacks();
    framebuffer.writeReadbackToRAM(memory(), 8, 0, 2);
    EXPECT_EQ(consoleBytes(0x2000, 64), std::vector<uint8_t>(64, 0x5A));
}

TEST_F(FramebufferOnDevice, StorageIsPooledBySizesRoundedToThirtyTwo) {
    FramebufferStorageMap storage;
    FramebufferChange& first = storage.acquire(worker.get(), FramebufferChange::Color, 300, 200, false);
    EXPECT_EQ(first.width, 320u);
    EXPECT_EQ(first.height, 224u);
    FramebufferChange& second = storage.acquire(worker.get(), FramebufferChange::Color, 310, 210, false);
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(second.width, 320u);
    EXPECT_EQ(second.height, 224u);
    const uint64_t firstId = first.id;
    const uint64_t secondId = second.id;

    storage.resetUsage();
    EXPECT_EQ(storage.acquire(worker.get(), FramebufferChange::Color, 300, 200, false).id, firstId);
    EXPECT_EQ(storage.acquire(worker.get(), FramebufferChange::Color, 310, 210, false).id, secondId);
    EXPECT_EQ(storage.entries.size(), 2u);
    // Depth entries are pooled apart from colour ones.
    EXPECT_EQ(storage.acquire(worker.get(), FramebufferChange::Depth, 300, 200, false).id, 3u);

    storage.markUnused(secondId);
    storage.markUnused(99);
    EXPECT_EQ(storage.acquire(worker.get(), FramebufferChange::Color, 320, 224, false).id, secondId);
    EXPECT_EQ(storage.find(99), nullptr);
}

struct ReadbackBytesCase {
    const char* name;
    uint8_t siz;
    uint32_t width;
    uint32_t firstRow;
    uint32_t endRow;
    // Emulated address of the first byte written and how many are written.
    uint32_t writtenStart;
    uint32_t writtenCount;
};

class ReadbackBytes : public FramebufferOnDevice, public ::testing::WithParamInterface<ReadbackBytesCase> {};

// Every byte lands at its own emulated address, whatever the alignment of the
// region and its length; the bytes around it keep their values.
TEST_P(ReadbackBytes, EveryByteLandsAtItsEmulatedAddress) {
    const ReadbackBytesCase& c = GetParam();
    constexpr uint32_t Base = 0x3000;
    Framebuffer framebuffer;
    framebuffer.addressStart = Base;
    framebuffer.siz = c.siz;
    std::vector<uint8_t> sentinel(64);
    for (size_t i = 0; i < sentinel.size(); i++) {
        sentinel[i] = uint8_t(0xC0 + i);
    }
    writeConsoleBytes(Base - 16, sentinel);
    std::vector<uint8_t> bytes(c.writtenCount);
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = uint8_t(0x11 * (i + 1));
    }
    plantReadback(framebuffer, framebuffer.imageRowBytes(c.width), c.firstRow, bytes);
    framebuffer.writeReadbackToRAM(memory(), c.width, c.firstRow, c.endRow);

    std::vector<uint8_t> expected = sentinel;
    std::copy(bytes.begin(), bytes.end(), expected.begin() + (c.writtenStart - (Base - 16)));
    EXPECT_EQ(consoleBytes(Base - 16, sentinel.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Framebuffers, ReadbackBytes,
    ::testing::Values(ReadbackBytesCase{"OneWholeWord", 2, 2, 0, 1, 0x3000, 4},
                      ReadbackBytesCase{"TwoBytesKeepTheWordsOtherHalf", 2, 1, 0, 1, 0x3000, 2},
                      ReadbackBytesCase{"OneByte", 1, 1, 0, 1, 0x3000, 1},
                      ReadbackBytesCase{"ThreeBytes", 1, 3, 0, 1, 0x3000, 3},
                      ReadbackBytesCase{"TrailingBytesAfterWholeWords", 2, 3, 0, 1, 0x3000, 6},
                      ReadbackBytesCase{"AnUnalignedStart", 2, 1, 1, 2, 0x3002, 2},
                      ReadbackBytesCase{"AnUnalignedStartAcrossWords", 1, 5, 1, 3, 0x3005, 10},
                      ReadbackBytesCase{"ThirtyTwoBitRows", 3, 2, 1, 3, 0x3008, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FramebufferOnDevice, AReadbackIsClippedToRDRAMAndAWrappingOneIsRefused) {
    Framebuffer framebuffer;
    framebuffer.addressStart = uint32_t(RDRAMSize - 4);
    framebuffer.siz = 2;
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    plantReadback(framebuffer, 8, 0, bytes);
    framebuffer.writeReadbackToRAM(memory(), 4, 0, 1);
    EXPECT_EQ(consoleBytes(uint32_t(RDRAMSize - 4), 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(framebuffer.ramConverter.copyIndex, 1u);

    // Computed in 32 bits this region would wrap to address 0x1000.
    Framebuffer wrapping;
    wrapping.addressStart = 0xFFFFF000;
    wrapping.siz = 2;
    std::vector<uint8_t> rows(0x2000, 0x5A);
    plantReadback(wrapping, 0x2000, 0, rows);
    wrapping.writeReadbackToRAM(memory(), 0x1000, 0, 1);
    EXPECT_EQ(consoleBytes(0, 0x2000), std::vector<uint8_t>(0x2000, 0));
    EXPECT_EQ(wrapping.ramConverter.copyIndex, 1u);
}

struct ChangePlacementCase {
    const char* name;
    float scaleX;
    float scaleY;
    uint32_t row;
    uint32_t targetWidth;
    uint32_t targetHeight;
    // Where the 4 x 2 change lands in the target.
    uint32_t left;
    uint32_t top;
};

class ChangePlacement : public FramebufferOnDevice, public ::testing::WithParamInterface<ChangePlacementCase> {};

// A change is drawn at the smaller of the target's two scales, centred along
// the other axis, from its first row on.
TEST_P(ChangePlacement, ChangesLandAtTheSmallerScaleCentredOnTheOtherAxis) {
    const ChangePlacementCase& c = GetParam();
    Framebuffer framebuffer;
    framebuffer.addressStart = 0x1000;
    framebuffer.siz = 1;
    framebuffer.width = 4;
    const std::vector<uint8_t> image = {10, 20, 30, 40, 50, 60, 70, 80};
    writeConsoleBytes(0x1000, image);
    FramebufferStorageMap storage;
    FramebufferChange& change = storage.acquire(worker.get(), FramebufferChange::Color, 4, 2, false);
    ASSERT_EQ(framebuffer.uploadRAM(worker.get(), change, &rdram[0x1000], 0, 2, 4, false, library.get()), 8u);
    RenderTarget* drawn = target(0x1000, RenderTargetUsage::Color, c.targetWidth, c.targetHeight);
    drawn->resolutionScale = {c.scaleX, c.scaleY, 0.0f, 0.0f};
    drawn->clearColor(worker.get());
    drawn->copyFromChanges(worker.get(), change, 4, 2, c.row, library.get());
    EXPECT_TRUE(drawn->dirty);
    const std::vector<uint8_t> texels = readRGBA8(drawn->texture.get(), c.targetWidth, c.targetHeight, c.targetWidth, c.targetHeight);
    for (uint32_t y = 0; y < c.targetHeight; y++) {
        for (uint32_t x = 0; x < c.targetWidth; x++) {
            const bool inside = x >= c.left && x < c.left + 4 && y >= c.top && y < c.top + 2;
            const uint8_t expected = inside ? image[(y - c.top) * 4 + (x - c.left)] : 0;
            EXPECT_EQ(texels[(y * c.targetWidth + x) * 4], expected) << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Framebuffers, ChangePlacement,
                         ::testing::Values(ChangePlacementCase{"WiderThanTall", 2.0f, 1.0f, 0, 8, 2, 2, 0},
                                           ChangePlacementCase{"TallerThanWide", 1.0f, 2.0f, 0, 4, 4, 0, 1},
                                           ChangePlacementCase{"FromALaterRow", 1.0f, 1.0f, 1, 4, 3, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RoundTripCase {
    const char* name;
    uint8_t siz;
    uint8_t fmt;
    RenderTargetUsage usage;
    // Console words of 16 bits keep only what the format stores.
    uint32_t wordMask;
    // Emulated address of the image; off a word boundary, its rows start
    // within a word.
    uint32_t source;
    uint32_t width;
    // Rows from firstRow on go through a RAM store copy when set, the whole
    // image straight from memory otherwise.
    bool throughStore;
    uint32_t firstRow;
};

class RoundTrip : public FramebufferOnDevice, public ::testing::WithParamInterface<RoundTripCase> {};

// Guest framebuffer, converted on the GPU, drawn into a render target, read
// back and written to guest memory: the same bytes, for every pixel size the
// conversions support.
TEST_P(RoundTrip, GuestMemoryComesBackBitExact) {
    const RoundTripCase& c = GetParam();
    const uint32_t Width = c.width;
    constexpr uint32_t Rows = 5;
    const uint32_t Source = c.source;
    Framebuffer framebuffer;
    framebuffer.addressStart = Source;
    framebuffer.siz = c.siz;
    framebuffer.width = Width;
    framebuffer.height = Rows;
    framebuffer.ditherCounts[3] = 1;
    const uint32_t rowBytes = framebuffer.imageRowBytes(Width);
    std::vector<uint8_t> image(rowBytes * Rows);
    for (size_t i = 0; i < image.size(); i += 2) {
        const uint32_t word = (uint32_t(i) * 0x9E37u + 0x1234u) & c.wordMask;
        image[i] = uint8_t(word >> 8);
        if (i + 1 < image.size()) {
            image[i + 1] = uint8_t(word);
        }
    }
    if (c.siz == 1) {
        for (size_t i = 0; i < image.size(); i++) {
            image[i] = uint8_t(i * 29 + 3);
        }
    }
    writeConsoleBytes(Source, image);

    FramebufferStorageMap storage;
    const uint32_t changeUsage = c.usage == RenderTargetUsage::Depth ? FramebufferChange::Depth : FramebufferChange::Color;
    const uint32_t first = c.firstRow;
    const uint32_t firstAddress = Source + rowBytes * first;
    FramebufferRAMStore store;
    FramebufferChange* change = nullptr;
    if (c.throughStore) {
        store.add(0, firstAddress, &rdram[firstAddress], rowBytes * (Rows - first));
        std::fill(rdram.begin(), rdram.end(), 0);
        change = framebuffer.changesFromStore(worker.get(), store, storage, c.usage, c.fmt, 0, first, Rows - first, library.get());
        ASSERT_NE(change, nullptr);
    } else {
        change = &storage.acquire(worker.get(), changeUsage, Width, Rows, false);
        ASSERT_EQ(framebuffer.uploadRAM(worker.get(), *change, &rdram[Source], 0, Rows, c.fmt, false, library.get()), Width * Rows);
    }
    RenderTarget* drawn = target(Source, c.usage, Width, Rows);
    if (c.usage == RenderTargetUsage::Depth) {
        drawn->clearDepth(worker.get());
    } else {
        drawn->clearColor(worker.get());
    }
    drawn->copyFromChanges(worker.get(), *change, Width, Rows - first, first, library.get());
    framebuffer.readbackTarget(worker.get(), drawn, Width, first, Rows, c.fmt, 0, library.get());
    run();

    std::fill(rdram.begin(), rdram.end(), 0);
    framebuffer.writeReadbackToRAM(memory(), Width, first, Rows);
    EXPECT_EQ(consoleBytes(firstAddress, image.size() - rowBytes * first),
              std::vector<uint8_t>(image.begin() + rowBytes * first, image.end()));
}

INSTANTIATE_TEST_SUITE_P(Framebuffers, RoundTrip,
                         ::testing::Values(
                             RoundTripCase{"EightBit", 1, 4, RenderTargetUsage::Color, 0xFFFF, 0x4000, 12, false, 0},
                             RoundTripCase{"SixteenBitRGBA", 2, 0, RenderTargetUsage::Color, 0xFFFF, 0x4000, 12, false, 0},
                             RoundTripCase{"ThirtyTwoBitRGBA", 3, 0, RenderTargetUsage::Color, 0xFFFF, 0x4000, 12, false, 0},
                             RoundTripCase{"SixteenBitDepth", 2, 5, RenderTargetUsage::Depth, 0xFFFC, 0x4000, 12, false, 0},
                             RoundTripCase{"SixteenBitFromAHalfWord", 2, 0, RenderTargetUsage::Color, 0xFFFF, 0x4002, 12, false, 0},
                             RoundTripCase{"SixteenBitOddWidthFromAHalfWord", 2, 0, RenderTargetUsage::Color, 0xFFFF, 0x4002, 11,
                                           false, 0},
                             RoundTripCase{"EightBitOddWidthFromAnOddByte", 1, 4, RenderTargetUsage::Color, 0xFFFF, 0x4001, 13, false,
                                           0},
                             RoundTripCase{"StoredSixteenBitRowsFromAHalfWord", 2, 0, RenderTargetUsage::Color, 0xFFFF, 0x4000, 11,
                                           true, 1},
                             RoundTripCase{"StoredEightBitRowsFromTheLastByteOfAWord", 1, 4, RenderTargetUsage::Color, 0xFFFF, 0x4000,
                                           13, true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace framebuffer_gpu_test

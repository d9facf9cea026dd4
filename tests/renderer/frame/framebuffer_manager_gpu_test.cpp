// The framebuffer manager's operations on the machine's Vulkan driver: a tile
// copy of a framebuffer region at twice the console resolution, its
// reinterpretation in another format, and CPU writes found in RDRAM, drawn
// into the framebuffer's target or discarded from a quarter of its size on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "frame/framebuffer_manager.h"
#include "framebuffer_gpu_fixture.h"

namespace framebuffer_manager_gpu_test {

using namespace Prism;

class FramebufferManagerOnDevice : public zbc::test::FramebufferGPUTest {
protected:
    static constexpr uint32_t Address = 0x1000;
    static constexpr uint32_t Width = 32;
    static constexpr uint32_t Height = 16;

    // The 16-bit RGBA word of a console pixel of the test image.
    static uint16_t pixel(uint32_t x, uint32_t y) {
        return uint16_t((((x * 2 + 1) & 31) << 11) | (((y * 3) & 31) << 6) | (((x + y) & 31) << 1) | (x & 1));
    }

    // Console channel bits widened to 8 bits as the colour targets store them.
    static uint8_t widen5(uint32_t value) { return uint8_t(std::lround(double(value) * 255.0 / 31.0)); }

    void writeImage() {
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const uint16_t word = pixel(x, y);
                writeConsoleBytes(Address + (y * Width + x) * 2, {uint8_t(word >> 8), uint8_t(word)});
            }
        }
    }

    // An 8-bit framebuffer of 16 x 8 pixels the GPU drew, with its cleared target.
    Framebuffer& drawnEightBitFramebuffer(uint32_t address, RenderTarget*& target) {
        Framebuffer& framebuffer = *manager.getOrCreate(address, 1, 16, 8);
        framebuffer.fmt = 4;
        framebuffer.hashedSize = 128;
        framebuffer.lastWriterUsage = uint32_t(RenderTargetUsage::Color);
        target = targets.get(RenderTargetKey(address, 16, 1, RenderTargetUsage::Color));
        target->resize(worker.get(), 16, 8);
        target->clearColor(worker.get());
        return framebuffer;
    }

    // One check for CPU writes: the framebuffers whose memory changed are
    // turned into upload operations or discards (without the write check,
    // a frame's first image primes the comparison). Returns how many changed.
    size_t uploadCPUWrites(bool checkWrites, std::vector<FramebufferOperation>& operations,
                           std::vector<uint32_t>& discards) {
        std::vector<Framebuffer*> changed;
        manager.findChangedFramebuffers(memory(), changed, true);
        manager.uploadChangedFramebuffers(worker.get(), changed.data(), uint32_t(changed.size()), storage, memory(),
                                          checkWrites, operations, discards, library.get());
        return changed.size();
    }

    // Draws the operations and reads the 16 x 8 target back.
    std::vector<uint8_t> drawOperations(const std::vector<FramebufferOperation>& operations, RenderTarget* target) {
        manager.recordOperations(worker.get(), &storage, &ramStore, library.get(), nullptr, operations, &targets,
                                 {1.0f, 1.0f, 0.0f, 0.0f}, 0, 1);
        run();
        return readRGBA8(target->texture.get(), 16, 8, 16, 8);
    }

    // GPU objects go before the device does.
    void TearDown() override {
        storageMap.reset();
        owner.reset();
        targetManager.reset();
        FramebufferGPUTest::TearDown();
    }

    std::unique_ptr<FramebufferManager> owner = std::make_unique<FramebufferManager>();
    std::unique_ptr<RenderTargetManager> targetManager = std::make_unique<RenderTargetManager>();
    std::unique_ptr<FramebufferStorageMap> storageMap = std::make_unique<FramebufferStorageMap>();
    FramebufferManager& manager = *owner;
    RenderTargetManager& targets = *targetManager;
    FramebufferStorageMap& storage = *storageMap;
    FramebufferRAMStore ramStore;
};

TEST_F(FramebufferManagerOnDevice, ATileCopyAndItsReinterpretationReadBackAsTheFramebufferWas) {
    Framebuffer& framebuffer = *manager.getOrCreate(Address, 2, Width, Height);
    framebuffer.fmt = 0;
    framebuffer.ditherCounts[3] = 1;
    writeImage();
    ramStore.add(0, Address, &rdram[Address], Width * Height * 2);

    const TileRegion region{Address, 2, 0, 4, 2, 20, 10, 16, 3};
    const uint64_t copyId = manager.findOrCreateTileCopy(16, 8);
    const uint64_t reinterpretedId = manager.findOrCreateTileCopy(16, 8);
    const uint32_t shift[2] = {0, 0};
    const uint32_t mask[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    // The same bits read as 16-bit intensity-alpha.
    const std::vector<FramebufferOperation> operations = {
        makeTileCopyOperation(copyId, region),
        FramebufferManager::makeReinterpretOperation(copyId, 2, 0, reinterpretedId, 2, 3, true, true, shift, mask, 0, 0)};
    const std::array<float, 4> scale = {2.0f, 2.0f, 0.0f, 0.0f};
    FramebufferManager::RenderTargetSet resized;
    manager.prepareOperations(worker.get(), operations, scale, &targets, library.get(), resized);
    EXPECT_EQ(resized.size(), 1u);
    const TileCopy& copy = manager.tileCopies.at(copyId);
    EXPECT_EQ(copy.width, 32u);
    EXPECT_EQ(copy.height, 16u);
    EXPECT_EQ(copy.left, 8u);
    EXPECT_EQ(copy.top, 4u);
    EXPECT_TRUE(copy.colorResized);
    EXPECT_EQ(copy.textureWidth, 32u);
    EXPECT_EQ(copy.textureHeight, 32u);
    manager.recordOperations(worker.get(), &storage, &ramStore, library.get(), nullptr, operations, &targets, scale, 0, 1);
    run();

    const std::vector<uint8_t> copied = readRGBA8(copy.texture.get(), copy.textureWidth, copy.textureHeight, 32, 16);
    const TileCopy& reinterpreted = manager.tileCopies.at(reinterpretedId);
    EXPECT_EQ(reinterpreted.width, 32u);
    const std::vector<uint8_t> read =
        readRGBA8(reinterpreted.texture.get(), reinterpreted.textureWidth, reinterpreted.textureHeight, 32, 16);
    for (uint32_t y = 0; y < 16; y++) {
        for (uint32_t x = 0; x < 32; x++) {
            SCOPED_TRACE(::testing::Message() << "render pixel " << x << ", " << y);
            const uint16_t word = pixel(4 + x / 2, 2 + y / 2);
            const uint8_t* texel = &copied[(y * 32 + x) * 4];
            ASSERT_EQ(texel[0], widen5((word >> 11) & 31));
            ASSERT_EQ(texel[1], widen5((word >> 6) & 31));
            ASSERT_EQ(texel[2], widen5((word >> 1) & 31));
            ASSERT_EQ(texel[3], (word & 1) ? 255 : 0);
            const uint8_t* ia = &read[(y * 32 + x) * 4];
            ASSERT_EQ(ia[0], word >> 8);
            ASSERT_EQ(ia[1], word >> 8);
            ASSERT_EQ(ia[3], word & 0xFF);
        }
    }
}

TEST_F(FramebufferManagerOnDevice, AnOperationOnAForgottenFramebufferSkipsItsCopy) {
    const uint64_t copyId = manager.findOrCreateTileCopy(16, 8);
    const std::vector<FramebufferOperation> operations = {
        makeTileCopyOperation(copyId, TileRegion{Address, 2, 0, 0, 0, 16, 8, 16, 0})};
    FramebufferManager::RenderTargetSet resized;
    manager.performOperations(worker.get(), &storage, &ramStore, library.get(), nullptr, operations, &targets,
                              {1.0f, 1.0f, 0.0f, 0.0f}, 0, 1, resized);
    EXPECT_TRUE(manager.tileCopies.at(copyId).skip);
    EXPECT_EQ(manager.tileCopies.at(copyId).texture, nullptr);
    EXPECT_TRUE(resized.empty());
}

// An 8-bit framebuffer of 16 x 8 pixels: 128 bytes, a quarter of which is 32.
TEST_F(FramebufferManagerOnDevice, CPUWritesAreDrawnIntoTheTargetUntilTheyReachAQuarter) {
    RenderTarget* target = nullptr;
    Framebuffer& framebuffer = drawnEightBitFramebuffer(Address, target);

    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> discards;
    // The first image of the frame is all new and primes the comparison.
    uploadCPUWrites(false, operations, discards);
    ASSERT_EQ(operations.size(), 1u);
    framebuffer.ramChangedBytes = 0;
    storage.resetUsage();

    // 31 bytes rewritten: one byte short of a quarter.
    for (uint32_t i = 0; i < 31; i++) {
        rdram[(Address + 40 + i) ^ 3] = uint8_t(0x80 + i);
    }
    ASSERT_EQ(uploadCPUWrites(true, operations, discards), 1u);
    EXPECT_EQ(framebuffer.ramChangedBytes, 31u);
    EXPECT_TRUE(discards.empty());
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].type, FramebufferOperationType::WriteChanges);
    EXPECT_EQ(operations[0].writeChanges.address, Address);
    const std::vector<uint8_t> drawn = drawOperations(operations, target);
    for (uint32_t i = 0; i < 128; i++) {
        const bool written = i >= 40 && i < 71;
        ASSERT_EQ(drawn[i * 4], written ? uint8_t(0x80 + i - 40) : 0) << i;
    }

    // One more byte reaches exactly a quarter: the framebuffer is forgotten.
    rdram[(Address + 100) ^ 3] = 0x55;
    uploadCPUWrites(true, operations, discards);
    EXPECT_EQ(framebuffer.ramChangedBytes, 32u);
    EXPECT_TRUE(operations.empty());
    EXPECT_EQ(discards, std::vector<uint32_t>{Address});
}

// A framebuffer whose first pixel is the third byte of a word: every byte the
// CPU wrote reaches the target at its own pixel.
TEST_F(FramebufferManagerOnDevice, CPUWritesIntoAFramebufferStartingWithinAWordLandAtTheirPixels) {
    constexpr uint32_t Start = Address + 2;
    RenderTarget* target = nullptr;
    drawnEightBitFramebuffer(Start, target);
    std::vector<uint8_t> image(128);
    for (uint32_t i = 0; i < image.size(); i++) {
        image[i] = uint8_t(i * 29 + 3);
    }
    writeConsoleBytes(Start, image);

    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> discards;
    uploadCPUWrites(false, operations, discards);
    ASSERT_EQ(operations.size(), 1u);
    const std::vector<uint8_t> drawn = drawOperations(operations, target);
    for (uint32_t i = 0; i < image.size(); i++) {
        ASSERT_EQ(drawn[i * 4], image[i]) << i;
    }
}

TEST_F(FramebufferManagerOnDevice, AFramebufferReachingPastRDRAMIsNotConverted) {
    Framebuffer& framebuffer = *manager.getOrCreate(uint32_t(RDRAMSize - 64), 1, 16, 8);
    framebuffer.hashedSize = 128;
    framebuffer.lastWriterUsage = uint32_t(RenderTargetUsage::Color);
    std::vector<Framebuffer*> changed = {&framebuffer};
    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> discards;
    manager.uploadChangedFramebuffers(worker.get(), changed.data(), 1, storage, memory(), true, operations, discards,
                                      library.get());
    EXPECT_TRUE(operations.empty());
    EXPECT_TRUE(discards.empty());
    EXPECT_EQ(framebuffer.ramChangedBytes, 0u);
    EXPECT_TRUE(storage.entries.empty());
}

} // namespace framebuffer_manager_gpu_test

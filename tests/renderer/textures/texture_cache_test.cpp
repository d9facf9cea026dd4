#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <numeric>
#include <string>
#include <thread>

#include "recording_device.h"
#include "textures/texture_cache.h"

namespace {

using Prism::RenderCommandListType;
using Prism::RenderFormat;
using Prism::RenderTextureLayout;
using zbc::test::RecordingLog;

class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = std::make_unique<zbc::test::RecordingDevice>(&log);
        directWorker = std::make_unique<Prism::RenderWorker>(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
        copyWorker = std::make_unique<Prism::RenderWorker>(device.get(), "Texture Copy", RenderCommandListType::COPY);
        cache = std::make_unique<Prism::TextureCache>(directWorker.get(), copyWorker.get(), 1, &library);
        for (size_t i = 0; i < tmem.size(); i++) {
            tmem[i] = uint8_t(i * 7 + 3);
        }
    }

    void TearDown() override {
        release();
        cache.reset();
    }

    // Passes stop in their fence wait from now on, until released.
    void hold() {
        std::lock_guard<std::mutex> lock(log.mutex);
        log.holding = true;
    }

    // Waits until `count` passes have reached their fence wait.
    void waitForHeldPasses(uint32_t count) {
        std::unique_lock<std::mutex> lock(log.mutex);
        log.changed.wait(lock, [&] { return log.heldPasses >= count; });
    }

    void releaseOne() {
        std::lock_guard<std::mutex> lock(log.mutex);
        log.releasedPasses++;
        log.changed.notify_all();
    }

    void release() {
        std::lock_guard<std::mutex> lock(log.mutex);
        log.holding = false;
        log.changed.notify_all();
    }

    void queue(uint64_t hash, uint32_t width, uint32_t height, bool decode, bool withBytes = true) {
        Prism::TileDescriptor tile;
        tile.fmt = 2;
        tile.siz = 1;
        tile.tmem = 0x40;
        tile.line = 3;
        tile.palette = 5;
        cache->queueGPUUploadTMEM(hash, 17, withBytes ? tmem.data() : nullptr, withBytes ? 4096 : 0, width, height, 0x8000,
                                  tile, decode);
    }

    std::vector<RecordingLog::Submission> submissionsFrom(size_t first) {
        std::lock_guard<std::mutex> lock(log.mutex);
        return {log.submissions.begin() + ptrdiff_t(first), log.submissions.end()};
    }

    static size_t countCommands(const RecordingLog::Submission& submission, const std::string& what) {
        size_t count = 0;
        for (const auto& command : submission.commands) {
            count += command.what == what ? 1 : 0;
        }
        return count;
    }

    // A pass held after the first upload lets the next uploads gather in one batch.
    void queueBatchAfterOneHeldPass(const std::function<void()>& queueBatch) {
        hold();
        queue(0x1000, 8, 8, true);
        waitForHeldPasses(1);
        queueBatch();
        releaseOne();
        waitForHeldPasses(2);
        release();
        cache->waitForGPUUploads();
    }

    RecordingLog log;
    std::unique_ptr<zbc::test::RecordingDevice> device;
    std::unique_ptr<Prism::RenderWorker> directWorker;
    std::unique_ptr<Prism::RenderWorker> copyWorker;
    Prism::ShaderLibrary library{false, false};
    std::unique_ptr<Prism::TextureCache> cache;
    std::array<uint8_t, 4096> tmem{};
};

TEST_F(TextureCacheTest, ConstructorCreatesALinearUploadPool) {
    ASSERT_EQ(log.pools.size(), 1u);
    EXPECT_EQ(log.pools[0].heapType, Prism::RenderHeapType::UPLOAD);
    EXPECT_TRUE(log.pools[0].useLinearAlgorithm);
}

// The map hands out no more indices than the device binds, less the room a
// frame's framebuffer textures need.
TEST_F(TextureCacheTest, TheMapsIndexLimitComesFromTheDevice) {
    EXPECT_EQ(cache->textureMap.indexLimit, 8192u - 256u);
    device->capabilities.maxSampledTextures = 300;
    Prism::TextureCache small(directWorker.get(), copyWorker.get(), 1, &library);
    EXPECT_EQ(small.textureMap.indexLimit, 150u);
}

TEST_F(TextureCacheTest, OneCopyAndOneDirectSubmissionPerPass) {
    size_t firstOfBatch = 0;
    queueBatchAfterOneHeldPass([&] {
        firstOfBatch = 2;
        queue(0x2001, 8, 8, true);
        queue(0x2002, 16, 8, true);
        queue(0x2003, 4, 4, false);
    });

    const auto batch = submissionsFrom(firstOfBatch);
    ASSERT_EQ(batch.size(), 2u);
    const auto& copy = batch[0];
    const auto& direct = batch[1];
    EXPECT_EQ(copy.queueType, RenderCommandListType::COPY);
    EXPECT_EQ(copy.waitCount, 0u);
    EXPECT_EQ(copy.signalCount, 1u);
    EXPECT_FALSE(copy.fence);
    EXPECT_EQ(countCommands(copy, "copyTextureRegion"), 3u);
    ASSERT_EQ(copy.commands[0].what, "barriers");
    EXPECT_EQ(copy.commands[0].stages, uint32_t(Prism::RenderBarrierStage::COPY));
    EXPECT_EQ(copy.commands[0].barriers.size(), 3u);
    EXPECT_EQ(copy.commands[0].barriers[0].layout, RenderTextureLayout::COPY_DEST);

    EXPECT_EQ(direct.queueType, RenderCommandListType::DIRECT);
    EXPECT_EQ(direct.waitCount, 1u);
    EXPECT_EQ(direct.signalCount, 0u);
    EXPECT_TRUE(direct.fence);
    EXPECT_EQ(countCommands(direct, "dispatch"), 2u);
    // Before decode: three TMEM textures and two outputs; after: the two outputs.
    ASSERT_EQ(direct.commands.front().what, "barriers");
    EXPECT_EQ(direct.commands.front().barriers.size(), 5u);
    EXPECT_EQ(direct.commands.back().what, "barriers");
    EXPECT_EQ(direct.commands.back().stages, uint32_t(Prism::RenderBarrierStage::GRAPHICS | Prism::RenderBarrierStage::COMPUTE));
    ASSERT_EQ(direct.commands.back().barriers.size(), 2u);
    EXPECT_EQ(direct.commands.back().barriers[0].layout, RenderTextureLayout::SHADER_READ);

    // The staging buffers grew to the largest batch and no further.
    EXPECT_EQ(log.poolBuffers.size(), 3u);
    EXPECT_EQ(log.poolBuffers[0].size, 4096u);
    for (uint64_t hash : {0x1000, 0x2001, 0x2002, 0x2003}) {
        uint32_t index = 0;
        EXPECT_TRUE(cache->useTextureIndex(hash, 17, index)) << hash;
    }
}

TEST_F(TextureCacheTest, DecodeGetsThePushConstantsAndGroupsOfTheUpload) {
    queueBatchAfterOneHeldPass([&] { queue(0x3001, 17, 9, true); });
    const auto batch = submissionsFrom(2);
    ASSERT_EQ(batch.size(), 2u);
    const RecordingLog::Command* push = nullptr;
    const RecordingLog::Command* dispatch = nullptr;
    for (const auto& command : batch[1].commands) {
        push = command.what == "setComputePushConstants" ? &command : push;
        dispatch = command.what == "dispatch" ? &command : dispatch;
    }
    ASSERT_NE(push, nullptr);
    ASSERT_NE(dispatch, nullptr);
    // width, height, fmt, siz, tmem x 8, line x 8, tlut, palette.
    EXPECT_EQ(push->values, (std::vector<uint32_t>{17, 9, 2, 1, 0x200, 24, 0x8000, 5}));
    EXPECT_EQ(dispatch->values, (std::vector<uint32_t>{3, 2, 1}));
}

TEST_F(TextureCacheTest, TMEMNamesAreConsecutiveInUploadOrder) {
    queueBatchAfterOneHeldPass([&] {
        queue(0x4001, 8, 8, false);
        queue(0x4002, 8, 8, true);
        queue(0x4003, 8, 8, false);
    });
    std::vector<uint64_t> numbers;
    std::vector<uint64_t> rgbaNumbers;
    for (const auto& texture : log.textures) {
        const std::string tmemPrefix = "Texture Cache TMEM #";
        const std::string rgbaPrefix = "Texture Cache RGBA32 #";
        if (texture.name.rfind(tmemPrefix, 0) == 0) {
            numbers.push_back(std::stoull(texture.name.substr(tmemPrefix.size())));
        } else if (texture.name.rfind(rgbaPrefix, 0) == 0) {
            rgbaNumbers.push_back(std::stoull(texture.name.substr(rgbaPrefix.size())));
        } else {
            ADD_FAILURE() << "unnamed texture: " << texture.name;
        }
    }
    ASSERT_EQ(numbers.size(), 4u);
    for (size_t i = 1; i < numbers.size(); i++) {
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    }
    ASSERT_EQ(rgbaNumbers.size(), 2u);
    EXPECT_EQ(rgbaNumbers[1], rgbaNumbers[0] + 1);
}

TEST_F(TextureCacheTest, UploadWithoutBytesGetsOneTexelAndStillDecodes) {
    queueBatchAfterOneHeldPass([&] { queue(0x5001, 8, 8, true, false); });
    const auto batch = submissionsFrom(2);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(countCommands(batch[0], "copyTextureRegion"), 0u);
    EXPECT_EQ(countCommands(batch[1], "dispatch"), 1u);

    uint32_t index = 0;
    ASSERT_TRUE(cache->useTextureIndex(0x5001, 17, index));
    Prism::Texture* texture = cache->getTexture(index);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->bytesTMEM.empty());
    const auto& desc = log.textures[log.textureIndex(texture->tmem.get())].desc;
    EXPECT_EQ(desc.width, 1u);
    EXPECT_EQ(desc.dimension, Prism::RenderTextureDimension::TEXTURE_1D);
    EXPECT_EQ(desc.format, RenderFormat::R8_UINT);
}

TEST_F(TextureCacheTest, CopiedBytesReachTheTMEMTexture) {
    queueBatchAfterOneHeldPass([&] { queue(0x5101, 8, 8, false); });
    const auto batch = submissionsFrom(2);
    ASSERT_EQ(countCommands(batch[0], "copyTextureRegion"), 1u);
    const RecordingLog::Command* copy = nullptr;
    for (const auto& command : batch[0].commands) {
        copy = command.what == "copyTextureRegion" ? &command : copy;
    }
    EXPECT_EQ(copy->footprint.width, 4096u);
    EXPECT_EQ(copy->footprint.rowWidth, 4096u);
    EXPECT_EQ(copy->footprint.format, RenderFormat::R8_UINT);
    const auto* staging = static_cast<const zbc::test::RecordingBuffer*>(copy->buffer);
    EXPECT_TRUE(std::equal(tmem.begin(), tmem.end(), staging->bytes.begin()));
}

TEST_F(TextureCacheTest, WithoutDecodeThereIsNoRGBATexture) {
    queueBatchAfterOneHeldPass([&] { queue(0x6001, 8, 8, false); });
    uint32_t index = 0;
    ASSERT_TRUE(cache->useTextureIndex(0x6001, 17, index));
    Prism::Texture* texture = cache->getTexture(index);
    EXPECT_EQ(texture->texture, nullptr);
    EXPECT_EQ(texture->format, RenderFormat::R8_UINT);
    EXPECT_EQ(countCommands(submissionsFrom(3)[0], "dispatch"), 0u);

    ASSERT_TRUE(cache->useTextureIndex(0x1000, 17, index));
    Prism::Texture* decoded = cache->getTexture(index);
    ASSERT_NE(decoded->texture, nullptr);
    EXPECT_EQ(decoded->format, RenderFormat::R8G8B8A8_UNORM);
    const auto& desc = log.textures[log.textureIndex(decoded->texture.get())].desc;
    EXPECT_EQ(desc.flags, 12u);
    EXPECT_EQ(desc.dimension, Prism::RenderTextureDimension::TEXTURE_2D);
}

TEST_F(TextureCacheTest, WaitForGPUUploadsWaitsForTheNextPass) {
    hold();
    queue(0x7001, 8, 8, true);
    waitForHeldPasses(1);
    // Queued while the first pass runs: it belongs to the next pass.
    queue(0x7002, 8, 8, true);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        cache->waitForGPUUploads();
        returned = true;
    });
    releaseOne();
    waitForHeldPasses(2);
    EXPECT_FALSE(returned);
    releaseOne();
    waiter.join();
    uint32_t index = 0;
    EXPECT_TRUE(cache->useTextureIndex(0x7002, 17, index));
}

TEST_F(TextureCacheTest, WaitWithAnEmptyQueueReturnsAtOnce) {
    cache->waitForGPUUploads();
    EXPECT_TRUE(log.submissions.empty());
}

// Users of the lock, and the moment the texture is evicted, in the order a
// case runs them. Lock and unlock name a user by letter.
struct LockStep {
    enum Kind { Lock, Unlock, Evict, ExpectKept, ExpectDeleted } kind;
    char user = 0;
};

struct LockCase {
    const char* name;
    std::vector<LockStep> steps;
};

class TextureLockTest : public TextureCacheTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(TextureLockTest, EvictedTextureLivesUntilItsReadersLetGo) {
    queue(0x8001, 8, 8, true);
    cache->waitForGPUUploads();
    uint32_t index = 0;
    ASSERT_TRUE(cache->useTextureIndex(0x8001, 17, index));
    const size_t rgba = log.textureIndex(cache->getTexture(index)->texture.get());
    const size_t tmemTexture = log.textureIndex(cache->getTexture(index)->tmem.get());

    std::map<char, uint64_t> locks;
    size_t stepIndex = 0;
    for (const LockStep& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(stepIndex++));
        std::vector<uint64_t> evicted;
        switch (step.kind) {
        case LockStep::Lock:
            locks[step.user] = cache->incrementLock();
            break;
        case LockStep::Unlock:
            cache->decrementLock(locks.at(step.user));
            break;
        case LockStep::Evict:
            ASSERT_TRUE(cache->evict(1000, evicted));
            break;
        case LockStep::ExpectKept:
            EXPECT_FALSE(log.textures[rgba].destroyed);
            EXPECT_FALSE(log.textures[tmemTexture].destroyed);
            break;
        case LockStep::ExpectDeleted:
            EXPECT_TRUE(log.textures[rgba].destroyed);
            EXPECT_TRUE(log.textures[tmemTexture].destroyed);
            break;
        }
    }
}

using S = LockStep;
INSTANTIATE_TEST_SUITE_P(
    Users, TextureLockTest,
    ::testing::Values(
        LockCase{"BothHoldersLetGo",
                 {{S::Lock, 'a'}, {S::Lock, 'b'}, {S::Evict}, {S::Unlock, 'a'}, {S::ExpectKept}, {S::Unlock, 'b'},
                  {S::ExpectDeleted}}},
        // The frame state and the workload thread overlap in continuous
        // play: the lock is never free, yet the texture goes once the users
        // that held the lock when the eviction was seen have let go.
        LockCase{"OverlappingUsersNeverFreeTheLock",
                 {{S::Lock, 'a'}, {S::Evict}, {S::Lock, 'b'}, {S::Unlock, 'a'}, {S::ExpectKept}, {S::Lock, 'c'},
                  {S::Unlock, 'b'}, {S::ExpectDeleted}, {S::Unlock, 'c'}}},
        LockCase{"EvictedWithoutUsersWaitsForTheNext",
                 {{S::Evict}, {S::Lock, 'a'}, {S::ExpectKept}, {S::Unlock, 'a'}, {S::ExpectDeleted}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextureCacheTest, OversizedByteCountIsCutToOneStagingBuffer) {
    std::vector<uint8_t> bytes(6000, 0x5A);
    cache->queueGPUUploadTMEM(0x9001, 3, bytes.data(), int32_t(bytes.size()), 4, 4, 0, Prism::TileDescriptor(), false);
    cache->waitForGPUUploads();
    uint32_t index = 0;
    ASSERT_TRUE(cache->useTextureIndex(0x9001, 3, index));
    EXPECT_EQ(cache->getTexture(index)->bytesTMEM.size(), 4096u);
}

TEST_F(TextureCacheTest, StreamTimeAverage) {
    EXPECT_EQ(cache->getAverageStreamTime(), 0u);
    cache->addStreamTime(30);
    cache->addStreamTime(61);
    EXPECT_EQ(cache->getAverageStreamTime(), 45u);
    cache->resetStreamTimes();
    EXPECT_EQ(cache->getAverageStreamTime(), 0u);
}

} // namespace

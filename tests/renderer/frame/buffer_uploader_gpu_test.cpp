// The buffer uploader on the machine's Vulkan driver: arrays reach the
// device-local buffers through the staging buffers and read back equal.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "frame/buffer_uploader.h"
#include "frame/workload.h"
#include "render/render_worker.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;

class BufferUploaderOnDevice : public zbc::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        worker = std::make_unique<RenderWorker>(device.get(), "Workload Graphics", RenderCommandListType::DIRECT);
        uploader = std::make_unique<BufferUploader>(device.get());
    }

    void TearDown() override {
        uploader.reset();
        pairs.clear();
        worker.reset();
        VulkanTest::TearDown();
    }

    // One frame of uploads as the workload thread runs it.
    void uploadFrame(const std::vector<BufferUploader::Upload>& uploads) {
        uploader->submit(worker.get(), uploads);
        worker->commandList->begin();
        uploader->recordPreCopyBarriers(worker.get());
        uploader->recordCopies(worker.get());
        uploader->recordPostCopyBarriers(worker.get());
        worker->commandList->end();
        uploader->waitUntilIdle();
        worker->execute();
        worker->wait();
    }

    template <typename T>
    std::vector<T> readBack(const BufferPair& pair, size_t count) {
        RenderBufferDesc desc;
        desc.size = count * sizeof(T);
        desc.heapType = RenderHeapType::READBACK;
        auto readback = device->createBuffer(desc);
        {
            RenderWorkerExecution execution(worker.get());
            RenderBufferBarrier toCopy{pair.defaultBuffer.get()};
            worker->commandList->barriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
            worker->commandList->copyBufferRegion({readback.get(), 0}, {pair.defaultBuffer.get(), 0}, desc.size);
            RenderBufferBarrier toHost{readback.get()};
            worker->commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        }
        std::vector<T> values(count);
        memcpy(values.data(), readback->map(), desc.size);
        readback->unmap();
        return values;
    }

    template <typename T>
    BufferUploader::Upload upload(const std::vector<T>& source, uint64_t start, uint64_t end, BufferPair& pair,
                                  std::vector<RenderFormat> views = {}) {
        BufferUploader::Upload u;
        u.data = source.data();
        u.rangeStart = start;
        u.rangeEnd = end;
        u.stride = sizeof(T);
        u.usage = RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED;
        u.viewFormats = std::move(views);
        u.destination = &pair;
        return u;
    }

    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<BufferUploader> uploader;
    std::vector<std::unique_ptr<BufferPair>> pairs;
};

TEST_F(BufferUploaderOnDevice, ArraysReadBackEqualAfterTheRoundTrip) {
    std::vector<uint32_t> words(1000);
    std::iota(words.begin(), words.end(), 0xA0000000u);
    std::vector<int16_t> shorts(333);
    std::iota(shorts.begin(), shorts.end(), int16_t(-100));
    auto& wordPair = *pairs.emplace_back(std::make_unique<BufferPair>());
    auto& shortPair = *pairs.emplace_back(std::make_unique<BufferPair>());
    uploadFrame({upload(words, 0, words.size(), wordPair, {RenderFormat::R32_UINT}),
                 upload(shorts, 0, shorts.size(), shortPair, {RenderFormat::R16_SINT})});
    EXPECT_EQ(readBack<uint32_t>(wordPair, words.size()), words);
    EXPECT_EQ(readBack<int16_t>(shortPair, shorts.size()), shorts);
    EXPECT_EQ(wordPair.formattedViews.size(), 1u);

    // The next frame changes a range in the middle and appends.
    for (size_t i = 100; i < 200; ++i) {
        words[i] = uint32_t(i * 7);
    }
    uploadFrame({upload(words, 100, 200, wordPair)});
    EXPECT_EQ(readBack<uint32_t>(wordPair, words.size()), words);

    // Growing past the buffers recreates them and sends the whole array.
    RenderBuffer* before = wordPair.defaultBuffer.get();
    words.resize(5000, 0x5A5A5A5Au);
    uploadFrame({upload(words, 1000, 5000, wordPair)});
    EXPECT_NE(wordPair.defaultBuffer.get(), before);
    EXPECT_EQ(readBack<uint32_t>(wordPair, words.size()), words);
}

TEST_F(BufferUploaderOnDevice, AWorkloadsDrawDataReachesTheGPU) {
    auto workload = std::make_unique<Workload>();
    workload->reset();
    workload->drawData.faceIndices = {0, 1, 2, 2, 1, 3};
    workload->drawData.posShorts = {10, 20, 30, -40};
    workload->updateDrawDataRanges();
    uploadFrame({});
    workload->uploadDrawData(worker.get(), uploader.get());
    worker->commandList->begin();
    uploader->recordPreCopyBarriers(worker.get());
    uploader->recordCopies(worker.get());
    uploader->recordPostCopyBarriers(worker.get());
    worker->commandList->end();
    uploader->waitUntilIdle();
    worker->execute();
    worker->wait();
    EXPECT_EQ(readBack<uint32_t>(workload->drawBuffers.uploaded[10], 6), workload->drawData.faceIndices);
    EXPECT_EQ(readBack<int16_t>(workload->drawBuffers.uploaded[0], 4), workload->drawData.posShorts);
    uploader.reset();
    workload.reset();
}

} // namespace

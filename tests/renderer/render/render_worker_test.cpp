// Render workers on the machine's Vulkan driver: an execution scope returns
// after the GPU has done the work, and a worker runs one list after another.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "render/render_worker.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;

class RenderWorkerTest : public zbc::test::VulkanTest {
protected:
    std::unique_ptr<RenderBuffer> buffer(RenderHeapType heap, uint64_t size) {
        RenderBufferDesc desc;
        desc.size = size;
        desc.heapType = heap;
        return device->createBuffer(desc);
    }

    static void write(RenderBuffer& target, uint32_t value) {
        memcpy(target.map(), &value, sizeof(value));
        target.unmap();
    }

    static uint32_t read(RenderBuffer& source) {
        uint32_t value = 0;
        memcpy(&value, source.map(), sizeof(value));
        source.unmap();
        return value;
    }

    // Copies the first word of the source into the readback buffer.
    static void recordCopy(RenderWorker& worker, RenderBuffer& readback, RenderBuffer& source) {
        worker.commandList->copyBufferRegion({&readback, 0}, {&source, 0}, 4);
        RenderBufferBarrier toHost{&readback};
        worker.commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    }
};

TEST_F(RenderWorkerTest, LeavingAnExecutionScopeReturnsWithTheWorkDone) {
    RenderWorker worker(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
    EXPECT_EQ(worker.name, "Framebuffer Graphics");
    auto source = buffer(RenderHeapType::UPLOAD, 256);
    auto readback = buffer(RenderHeapType::READBACK, 256);
    write(*source, 0xC0FFEE01u);
    {
        RenderWorkerExecution execution(&worker);
        recordCopy(worker, *readback, *source);
    }
    EXPECT_EQ(read(*readback), 0xC0FFEE01u);
}

TEST_F(RenderWorkerTest, ExecutionsOfOneWorkerCompleteOneAfterAnother) {
    RenderWorker worker(device.get(), "Workload Graphics", RenderCommandListType::DIRECT);
    auto source = buffer(RenderHeapType::UPLOAD, 256);
    auto readback = buffer(RenderHeapType::READBACK, 256);
    for (uint32_t value : {0x11u, 0x22u, 0x33u}) {
        write(*source, value);
        worker.commandList->begin();
        recordCopy(worker, *readback, *source);
        worker.commandList->end();
        worker.execute();
        worker.wait();
        EXPECT_EQ(read(*readback), value);
    }
}

TEST_F(RenderWorkerTest, CopyWorkersAndWorkersOfOtherThreadsShareTheDevice) {
    RenderWorker copyWorker(device.get(), "Texture Copy", RenderCommandListType::COPY);
    auto source = buffer(RenderHeapType::UPLOAD, 256);
    auto firstReadback = buffer(RenderHeapType::READBACK, 256);
    auto secondReadback = buffer(RenderHeapType::READBACK, 256);
    write(*source, 0x5EEDu);
    std::thread other([&] {
        RenderWorker worker(device.get(), "Present Graphics", RenderCommandListType::DIRECT);
        for (int i = 0; i < 8; ++i) {
            RenderWorkerExecution execution(&worker);
            recordCopy(worker, *secondReadback, *source);
        }
    });
    for (int i = 0; i < 8; ++i) {
        RenderWorkerExecution execution(&copyWorker);
        recordCopy(copyWorker, *firstReadback, *source);
    }
    other.join();
    EXPECT_EQ(read(*firstReadback), 0x5EEDu);
    EXPECT_EQ(read(*secondReadback), 0x5EEDu);
}

} // namespace

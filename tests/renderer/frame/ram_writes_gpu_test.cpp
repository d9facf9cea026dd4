// The frame state's check for CPU writes on the machine's Vulkan driver:
// framebuffers whose RDRAM the CPU rewrote behind the GPU's back become
// pending operations that draw the written pixels, or are forgotten once the
// CPU rewrote a quarter of them.
#include <gtest/gtest.h>

#include <memory>

#include "frame/state.h"
#include "frame/workload_queue.h"
#include "framebuffer_gpu_fixture.h"

namespace ram_writes_gpu_test {

using namespace Prism;

class RAMWritesOnDevice : public zbc::test::FramebufferGPUTest {
protected:
    static constexpr uint32_t Address = 0x2000;

    void SetUp() override {
        FramebufferGPUTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The check runs its own execution on the worker.
        worker->commandList->end();
        workloadQueue = std::make_unique<WorkloadQueue>();
        state = std::make_unique<State>(rdram.data(), rdram.size(), &miInterrupt, nullptr);
        StateExternals externals;
        externals.workloadQueue = workloadQueue.get();
        externals.framebufferGraphicsWorker = worker.get();
        externals.shaderLibrary = library.get();
        state->setup(externals);
    }

    void TearDown() override {
        state.reset();
        workloadQueue.reset();
        if (worker != nullptr) {
            worker->commandList->begin();
        }
        FramebufferGPUTest::TearDown();
    }

    // An 8-bit framebuffer of 16 x 8 pixels the GPU drew and hashed.
    Framebuffer& drawnFramebuffer() {
        Framebuffer& framebuffer = *state->framebufferManager.getOrCreate(Address, 1, 16, 8);
        framebuffer.fmt = 4;
        framebuffer.hashedSize = 128;
        framebuffer.lastWriterUsage = uint32_t(RenderTargetUsage::Color);
        state->framebufferManager.hashFramebuffers(memory());
        return framebuffer;
    }

    uint32_t miInterrupt = 0;
    std::unique_ptr<WorkloadQueue> workloadQueue;
    std::unique_ptr<State> state;
};

TEST_F(RAMWritesOnDevice, UnchangedMemoryQueuesNothingAndTheCheckRunsOncePerFullSync) {
    drawnFramebuffer();
    state->checkRAMWrites();
    EXPECT_TRUE(state->pendingOperations.empty());
    EXPECT_TRUE(state->pendingDiscards.empty());
    EXPECT_FALSE(state->ramWritesCheckPending);
    // The memory went with the workload all the same.
    EXPECT_NE(workloadQueue->writeWorkload().ramStore.find(0, Address), nullptr);
    // Until the next full sync arms it again, a write is not looked for.
    rdram[Address ^ 3] = 0x44;
    state->checkRAMWrites();
    EXPECT_TRUE(state->pendingOperations.empty());
}

TEST_F(RAMWritesOnDevice, AFramebufferRewrittenByAQuarterIsForgotten) {
    drawnFramebuffer();
    for (uint32_t i = 0; i < 128; i++) {
        rdram[(Address + i) ^ 3] = uint8_t(i + 1);
    }
    state->checkRAMWrites();
    EXPECT_TRUE(state->pendingOperations.empty());
    EXPECT_EQ(state->pendingDiscards, std::vector<uint32_t>{Address});
    EXPECT_EQ(state->framebufferManager.find(Address), nullptr);
}

TEST_F(RAMWritesOnDevice, AFewWrittenPixelsBecomeAPendingCopyOfTheChanges) {
    Framebuffer& framebuffer = drawnFramebuffer();
    // The image the GPU left is the first of the frame: the check compares with it.
    FramebufferChange& first = workloadQueue->writeWorkload().framebufferStorage.acquire(worker.get(), FramebufferChange::Color,
                                                                                     16, 8, false);
    {
        RenderWorkerExecution execution(worker.get());
        framebuffer.uploadRAM(worker.get(), first, &rdram[Address], 0, 8, 4, false, library.get());
    }
    for (uint32_t i = 0; i < 5; i++) {
        rdram[(Address + 60 + i) ^ 3] = 0x90;
    }
    state->checkRAMWrites();
    ASSERT_EQ(state->pendingOperations.size(), 1u);
    EXPECT_EQ(state->pendingOperations[0].type, FramebufferOperationType::WriteChanges);
    EXPECT_EQ(state->pendingOperations[0].writeChanges.address, Address);
    EXPECT_NE(workloadQueue->writeWorkload().framebufferStorage.find(state->pendingOperations[0].writeChanges.storageId),
              nullptr);
    EXPECT_EQ(framebuffer.ramChangedBytes, 5u);
    EXPECT_TRUE(state->pendingDiscards.empty());
}

} // namespace ram_writes_gpu_test

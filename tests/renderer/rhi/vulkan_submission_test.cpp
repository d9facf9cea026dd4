// Submissions: fences waited for and reused, binary semaphores between command
// queues, and command queues that share one Vulkan queue and its lock.
#include <set>
#include <thread>

#include "command_spy.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;
using zbc::test::CommandSpy;
using zbc::test::VulkanCommandTest;

VulkanCommandQueue& asVulkan(const std::unique_ptr<RenderCommandQueue>& queue) {
    return *static_cast<VulkanCommandQueue*>(queue.get());
}

// Records a copy of the whole source into the destination.
void recordCopy(RenderCommandList& commands, RenderBuffer* destination, RenderBuffer* source) {
    commands.begin();
    commands.copyBuffer(destination, source);
    RenderBufferBarrier toHost{destination};
    commands.barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    commands.end();
}

TEST_F(VulkanCommandTest, FenceWaitsFollowEachSubmissionInTurn) {
    auto readback = createBuffer(4, RenderHeapType::READBACK);
    CommandSpy spy;
    for (uint32_t round = 1; round <= 3; ++round) {
        auto source = uploadBuffer(std::vector<uint32_t>{round * 11});
        recordCopy(*list, readback.get(), source.get());
        const RenderCommandList* lists[] = {list.get()};
        // The fence must be unsignalled again for every submission after the first.
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
        EXPECT_EQ(vkGetFenceStatus(vulkan->vk, static_cast<VulkanCommandFence*>(fence.get())->vk), VK_NOT_READY);
        EXPECT_EQ(read<uint32_t>(*readback, 1)[0], round * 11);
    }
    ASSERT_EQ(spy.submits.size(), 3u);
    EXPECT_EQ(spy.submits[0].waitSemaphoreCount, 0u);
    EXPECT_FALSE(spy.submits[0].hasWaitStages);
}

TEST_F(VulkanCommandTest, BinarySemaphoreOrdersSubmissionsOnTwoQueues) {
    auto computeQueue = device->createCommandQueue(RenderCommandListType::COMPUTE);
    auto computeList = computeQueue->createCommandList(RenderCommandListType::COMPUTE);
    auto semaphore = device->createCommandSemaphore();
    auto intermediate = createBuffer(4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto readback = createBuffer(4, RenderHeapType::READBACK);
    CommandSpy spy;
    // Twice: a binary semaphore is signalled and waited for again once its wait is done.
    for (uint32_t round = 1; round <= 2; ++round) {
        auto source = uploadBuffer(std::vector<uint32_t>{round * 0x100});
        recordCopy(*computeList, intermediate.get(), source.get());
        recordCopy(*list, readback.get(), intermediate.get());
        RenderCommandSemaphore* semaphores[] = {semaphore.get()};
        const RenderCommandList* first[] = {computeList.get()};
        computeQueue->executeCommandLists(first, 1, nullptr, 0, semaphores, 1, nullptr);
        const RenderCommandList* second[] = {list.get()};
        queue->executeCommandLists(second, 1, semaphores, 1, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
        EXPECT_EQ(read<uint32_t>(*readback, 1)[0], round * 0x100);
    }
    ASSERT_EQ(spy.submits.size(), 4u);
    EXPECT_EQ(spy.submits[0].signalSemaphoreCount, 1u);
    EXPECT_FALSE(spy.submits[0].hasWaitStages);
    EXPECT_EQ(spy.submits[1].waitSemaphoreCount, 1u);
    EXPECT_EQ(spy.submits[1].waitStages, std::vector<VkPipelineStageFlags>{VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT});
    // Nothing may be destroyed while the queue could still use it.
    vkDeviceWaitIdle(vulkan->vk);
}

TEST_F(VulkanCommandTest, CommandQueuesShareAVulkanQueueOnceTheyOutnumberIt) {
    uint32_t family = vulkan->queueFamilyIndices[0];
    size_t vulkanQueues = vulkan->queueFamilies[family].queues.size();
    std::vector<std::unique_ptr<RenderCommandQueue>> more;
    for (size_t i = 0; i < MaxQueuesPerFamily; ++i) {
        more.push_back(device->createCommandQueue(RenderCommandListType::DIRECT));
    }
    // The fixture's queue took the first Vulkan queue; the others fill the rest
    // in turn, and once every one has a command queue the next goes back to the first.
    std::set<VulkanQueue*> used = {asVulkan(queue).queue};
    for (const auto& commandQueue : more) {
        used.insert(asVulkan(commandQueue).queue);
        EXPECT_NE(asVulkan(commandQueue).queue->mutex, nullptr);
    }
    EXPECT_EQ(used.size(), vulkanQueues);
    VulkanQueue* first = &vulkan->queueFamilies[family].queues[0];
    EXPECT_EQ(asVulkan(more[vulkanQueues - 1]).queue, first);
    EXPECT_EQ(first->commandQueues.size(), 1 + MaxQueuesPerFamily / vulkanQueues);
    size_t before = first->commandQueues.size();
    more[vulkanQueues - 1].reset();
    EXPECT_EQ(first->commandQueues.size(), before - 1);
}

// On a device with a single queue (lavapipe) every command queue lands on it,
// and submissions from several threads must take turns: the validation layer
// reports a queue used by two threads at once.
TEST_F(VulkanCommandTest, SubmissionsFromManyThreadsTakeTurnsOnASharedQueue) {
    constexpr int threadCount = 4;
    constexpr uint32_t rounds = 40;
    struct Worker {
        std::unique_ptr<RenderCommandQueue> queue;
        std::unique_ptr<RenderCommandList> list;
        std::unique_ptr<RenderCommandFence> fence;
        std::unique_ptr<RenderBuffer> source;
        std::unique_ptr<RenderBuffer> readback;
        uint32_t mismatches = 0;
    };
    std::vector<Worker> workers(threadCount);
    const RenderCommandListType types[] = {RenderCommandListType::DIRECT, RenderCommandListType::COMPUTE, RenderCommandListType::COPY,
                                           RenderCommandListType::DIRECT};
    for (int t = 0; t < threadCount; ++t) {
        Worker& worker = workers[t];
        worker.queue = device->createCommandQueue(types[t]);
        worker.list = worker.queue->createCommandList(types[t]);
        worker.fence = device->createCommandFence();
        worker.source = createBuffer(4, RenderHeapType::UPLOAD);
        worker.readback = createBuffer(4, RenderHeapType::READBACK);
    }
    if (vulkan->queueFamilies[vulkan->queueFamilyIndices[0]].queues.size() == 1) {
        for (const Worker& worker : workers) {
            EXPECT_EQ(asVulkan(worker.queue).queue, asVulkan(queue).queue);
        }
    }

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&worker = workers[t], t] {
            for (uint32_t round = 0; round < rounds; ++round) {
                uint32_t value = uint32_t(t) << 16 | round;
                *static_cast<uint32_t*>(worker.source->map()) = value;
                worker.source->unmap();
                recordCopy(*worker.list, worker.readback.get(), worker.source.get());
                const RenderCommandList* lists[] = {worker.list.get()};
                worker.queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, worker.fence.get());
                worker.queue->waitForCommandFence(worker.fence.get());
                uint32_t copied = *static_cast<uint32_t*>(worker.readback->map());
                worker.readback->unmap();
                worker.mismatches += copied != value ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const Worker& worker : workers) {
        EXPECT_EQ(worker.mismatches, 0u);
    }
}

} // namespace

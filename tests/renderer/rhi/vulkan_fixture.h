// A window-less Vulkan interface and device on the machine's driver (lavapipe
// in CI) whose validation reports fail the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "rhi/vulkan_commands.h"
#include "rhi/vulkan_device.h"
#include "rhi/vulkan_objects.h"
#include "validation_log.h"

namespace zbc::test {

class VulkanTest : public ::testing::Test {
protected:
    void SetUp() override {
        validation = std::make_unique<ValidationLog>();
        renderInterface = Prism::createVulkanInterface(nullptr);
        ASSERT_NE(renderInterface, nullptr);
        if (ValidationLog::layerRequested()) {
            ASSERT_TRUE(validation->opened()) << "the validation layer was requested but did not load";
        }
        device = renderInterface->createDevice();
        ASSERT_NE(device, nullptr);
        vulkan = static_cast<Prism::VulkanDevice*>(device.get());
    }

    void TearDown() override {
        device.reset();
        renderInterface.reset();
        EXPECT_EQ(validation->reports(), "");
    }

    // Records commands into a one-time command buffer, submits it on the
    // direct family's first queue and waits for it.
    void runCommands(const std::function<void(VkCommandBuffer)>& record) {
        uint32_t family = vulkan->queueFamilyIndices[0];
        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.queueFamilyIndex = family;
        VkCommandPool pool = VK_NULL_HANDLE;
        ASSERT_EQ(vkCreateCommandPool(vulkan->vk, &poolInfo, nullptr, &pool), VK_SUCCESS);
        VkCommandBufferAllocateInfo allocateInfo{};
        allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocateInfo.commandPool = pool;
        allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocateInfo.commandBufferCount = 1;
        VkCommandBuffer commands = VK_NULL_HANDLE;
        ASSERT_EQ(vkAllocateCommandBuffers(vulkan->vk, &allocateInfo, &commands), VK_SUCCESS);
        VkCommandBufferBeginInfo beginInfo{};
        beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commands, &beginInfo);
        record(commands);
        vkEndCommandBuffer(commands);

        auto fence = device->createCommandFence();
        VkFence vkFence = static_cast<Prism::VulkanCommandFence*>(fence.get())->vk;
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands;
        EXPECT_EQ(vkQueueSubmit(vulkan->queueFamilies[family].queues[0].vk, 1, &submit, vkFence), VK_SUCCESS);
        EXPECT_EQ(vkWaitForFences(vulkan->vk, 1, &vkFence, VK_TRUE, UINT64_MAX), VK_SUCCESS);
        vkDestroyCommandPool(vulkan->vk, pool, nullptr);
    }

    std::unique_ptr<ValidationLog> validation;
    std::unique_ptr<Prism::RenderInterface> renderInterface;
    std::unique_ptr<Prism::RenderDevice> device;
    Prism::VulkanDevice* vulkan = nullptr;
};

// A direct command queue with one command list and a fence, and the small
// steps most recording tests share.
class VulkanCommandTest : public VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        queue = device->createCommandQueue(Prism::RenderCommandListType::DIRECT);
        list = queue->createCommandList(Prism::RenderCommandListType::DIRECT);
        fence = device->createCommandFence();
    }

    void TearDown() override {
        fence.reset();
        list.reset();
        queue.reset();
        VulkanTest::TearDown();
    }

    Prism::VulkanCommandList& vulkanList() { return *static_cast<Prism::VulkanCommandList*>(list.get()); }

    // Records into the list, submits it alone and waits for it.
    void submit(const std::function<void(Prism::RenderCommandList&)>& record) {
        list->begin();
        record(*list);
        list->end();
        const Prism::RenderCommandList* lists[] = {list.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
    }

    std::unique_ptr<Prism::RenderBuffer> createBuffer(uint64_t size, Prism::RenderHeapType heap, uint32_t flags = 0) {
        Prism::RenderBufferDesc desc;
        desc.size = size;
        desc.heapType = heap;
        desc.flags = flags;
        return device->createBuffer(desc);
    }

    // An UPLOAD buffer holding the bytes.
    std::unique_ptr<Prism::RenderBuffer> uploadBuffer(const void* data, uint64_t size, uint32_t flags = 0) {
        auto buffer = createBuffer(size, Prism::RenderHeapType::UPLOAD, flags);
        memcpy(buffer->map(), data, size);
        buffer->unmap();
        return buffer;
    }

    template <typename T>
    std::unique_ptr<Prism::RenderBuffer> uploadBuffer(const std::vector<T>& values, uint32_t flags = 0) {
        return uploadBuffer(values.data(), values.size() * sizeof(T), flags);
    }

    // The last step of a readback: the copies' writes become visible to host reads.
    static void barrierToHost(Prism::RenderCommandList& commands, Prism::RenderBuffer* readback) {
        Prism::RenderBufferBarrier toHost{readback};
        commands.barriers(Prism::RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    }

    template <typename T>
    std::vector<T> read(Prism::RenderBuffer& readback, size_t count) {
        std::vector<T> values(count);
        memcpy(values.data(), readback.map(), count * sizeof(T));
        readback.unmap();
        return values;
    }

    // A layout of at most one push-constant range and one descriptor set; either may be null.
    std::unique_ptr<Prism::RenderPipelineLayout> createPipelineLayout(const Prism::RenderPushConstantRange* pushConstants,
                                                                      const Prism::RenderDescriptorSetDesc* setDesc) {
        Prism::RenderPipelineLayoutDesc desc;
        desc.pushConstantRanges = pushConstants;
        desc.pushConstantRangesCount = pushConstants != nullptr ? 1 : 0;
        desc.descriptorSetDescs = setDesc;
        desc.descriptorSetDescsCount = setDesc != nullptr ? 1 : 0;
        return device->createPipelineLayout(desc);
    }

    std::unique_ptr<Prism::RenderShader> shader(std::span<const uint32_t> spirv) {
        return device->createShader(spirv.data(), spirv.size_bytes(), "main", Prism::RenderShaderFormat::SPIRV);
    }

    std::unique_ptr<Prism::RenderCommandQueue> queue;
    std::unique_ptr<Prism::RenderCommandList> list;
    std::unique_ptr<Prism::RenderCommandFence> fence;
};

} // namespace zbc::test

// A window-less Vulkan interface and device on the machine's driver (lavapipe
// in CI) whose validation reports fail the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

} // namespace zbc::test

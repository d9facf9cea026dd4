// Watches what a command list hands to Vulkan: while a CommandSpy lives, the
// loader's entry points for the commands below go through it first (volk
// keeps them as plain function pointers), so tests can count render passes and
// read barrier masks, clear rectangles, submissions and descriptor writes
// exactly as they reach Vulkan.
#pragma once

#include <volk.h>

#include <vector>

namespace zbc::test {

struct RecordedBarrier {
    VkPipelineStageFlags srcStages = 0;
    VkPipelineStageFlags dstStages = 0;
    std::vector<VkBufferMemoryBarrier> buffers;
    std::vector<VkImageMemoryBarrier> images;
};

struct RecordedSubmit {
    uint32_t waitSemaphoreCount = 0;
    bool hasWaitStages = false;
    std::vector<VkPipelineStageFlags> waitStages;
    uint32_t signalSemaphoreCount = 0;
};

class CommandSpy {
public:
    CommandSpy() {
        active = this;
        beginRenderPass = vkCmdBeginRenderPass;
        endRenderPass = vkCmdEndRenderPass;
        pipelineBarrier = vkCmdPipelineBarrier;
        clearAttachments = vkCmdClearAttachments;
        queueSubmit = vkQueueSubmit;
        updateDescriptorSets = vkUpdateDescriptorSets;
        vkUpdateDescriptorSets = [](VkDevice device, uint32_t writeCount, const VkWriteDescriptorSet* writes, uint32_t copyCount,
                                    const VkCopyDescriptorSet* copies) {
            active->descriptorWrites.insert(active->descriptorWrites.end(), writes, writes + writeCount);
            active->updateDescriptorSets(device, writeCount, writes, copyCount, copies);
        };
        vkCmdBeginRenderPass = [](VkCommandBuffer commands, const VkRenderPassBeginInfo* info, VkSubpassContents contents) {
            ++active->renderPassesBegun;
            active->beginRenderPass(commands, info, contents);
        };
        vkCmdEndRenderPass = [](VkCommandBuffer commands) {
            ++active->renderPassesEnded;
            active->endRenderPass(commands);
        };
        vkCmdPipelineBarrier = [](VkCommandBuffer commands, VkPipelineStageFlags src, VkPipelineStageFlags dst, VkDependencyFlags flags,
                                  uint32_t memoryCount, const VkMemoryBarrier* memory, uint32_t bufferCount,
                                  const VkBufferMemoryBarrier* buffers, uint32_t imageCount, const VkImageMemoryBarrier* images) {
            active->barriers.push_back({src, dst, {buffers, buffers + bufferCount}, {images, images + imageCount}});
            active->pipelineBarrier(commands, src, dst, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
        };
        vkCmdClearAttachments = [](VkCommandBuffer commands, uint32_t attachmentCount, const VkClearAttachment* attachments,
                                   uint32_t rectCount, const VkClearRect* rects) {
            active->clearRects.insert(active->clearRects.end(), rects, rects + rectCount);
            active->clearAttachments(commands, attachmentCount, attachments, rectCount, rects);
        };
        vkQueueSubmit = [](VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence) {
            for (uint32_t i = 0; i < count; ++i) {
                RecordedSubmit submit;
                submit.waitSemaphoreCount = submits[i].waitSemaphoreCount;
                submit.hasWaitStages = submits[i].pWaitDstStageMask != nullptr;
                if (submit.hasWaitStages) {
                    submit.waitStages.assign(submits[i].pWaitDstStageMask, submits[i].pWaitDstStageMask + submits[i].waitSemaphoreCount);
                }
                submit.signalSemaphoreCount = submits[i].signalSemaphoreCount;
                active->submits.push_back(submit);
            }
            return active->queueSubmit(queue, count, submits, fence);
        };
    }

    ~CommandSpy() {
        vkCmdBeginRenderPass = beginRenderPass;
        vkCmdEndRenderPass = endRenderPass;
        vkCmdPipelineBarrier = pipelineBarrier;
        vkCmdClearAttachments = clearAttachments;
        vkQueueSubmit = queueSubmit;
        vkUpdateDescriptorSets = updateDescriptorSets;
        active = nullptr;
    }

    CommandSpy(const CommandSpy&) = delete;
    CommandSpy& operator=(const CommandSpy&) = delete;

    int renderPassesBegun = 0;
    int renderPassesEnded = 0;
    std::vector<RecordedBarrier> barriers;
    std::vector<VkClearRect> clearRects;
    std::vector<RecordedSubmit> submits;
    // Only the fields that need no pointer: set, binding, element, count, type.
    std::vector<VkWriteDescriptorSet> descriptorWrites;

private:
    static inline CommandSpy* active = nullptr;
    PFN_vkCmdBeginRenderPass beginRenderPass = nullptr;
    PFN_vkCmdEndRenderPass endRenderPass = nullptr;
    PFN_vkCmdPipelineBarrier pipelineBarrier = nullptr;
    PFN_vkCmdClearAttachments clearAttachments = nullptr;
    PFN_vkQueueSubmit queueSubmit = nullptr;
    PFN_vkUpdateDescriptorSets updateDescriptorSets = nullptr;
};

} // namespace zbc::test

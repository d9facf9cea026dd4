// A command list without a GPU that keeps what is recorded into it, for tests
// of CPU code that records GPU work: every call's name in order (`calls`), the
// barriers with their stages, buffer copies, dispatches and draws. Install it
// in a worker with `worker.commandList = std::make_unique<RecordingCommandList>()`.
// Header-only: test support itself does not link the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rhi/render_interface.h"

namespace zbc::test {

struct RecordedListBarrier {
    uint32_t stages = 0;
    std::vector<Prism::RenderBufferBarrier> buffers;
    std::vector<Prism::RenderTextureBarrier> textures;
};

struct RecordedBufferCopy {
    const Prism::RenderBuffer* destination = nullptr;
    uint64_t destinationOffset = 0;
    const Prism::RenderBuffer* source = nullptr;
    uint64_t sourceOffset = 0;
    uint64_t size = 0;
};

class RecordingCommandList : public Prism::RenderCommandList {
public:
    void begin() override { calls.push_back("begin"); }
    void end() override { calls.push_back("end"); }
    void barriers(uint32_t stages, const Prism::RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const Prism::RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override {
        calls.push_back("barriers");
        RecordedListBarrier barrier;
        barrier.stages = stages;
        barrier.buffers.assign(bufferBarriers, bufferBarriers + bufferBarriersCount);
        barrier.textures.assign(textureBarriers, textureBarriers + textureBarriersCount);
        recordedBarriers.push_back(std::move(barrier));
    }
    void dispatch(uint32_t x, uint32_t y, uint32_t z) override {
        calls.push_back("dispatch");
        dispatches.push_back({x, y, z});
    }
    void traceRays(uint32_t, uint32_t, uint32_t, Prism::RenderBufferReference, const Prism::RenderShaderBindingGroupsInfo&) override {
        calls.push_back("traceRays");
    }
    void drawInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override { calls.push_back("drawInstanced"); }
    void drawIndexedInstanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override { calls.push_back("drawIndexedInstanced"); }
    void setPipeline(const Prism::RenderPipeline*) override { calls.push_back("setPipeline"); }
    void setComputePipelineLayout(const Prism::RenderPipelineLayout*) override { calls.push_back("setComputePipelineLayout"); }
    void setComputePushConstants(uint32_t, const void*) override { calls.push_back("setComputePushConstants"); }
    void setComputeDescriptorSet(Prism::RenderDescriptorSet*, uint32_t) override { calls.push_back("setComputeDescriptorSet"); }
    void setGraphicsPipelineLayout(const Prism::RenderPipelineLayout*) override { calls.push_back("setGraphicsPipelineLayout"); }
    void setGraphicsPushConstants(uint32_t, const void*) override { calls.push_back("setGraphicsPushConstants"); }
    void setGraphicsDescriptorSet(Prism::RenderDescriptorSet*, uint32_t) override { calls.push_back("setGraphicsDescriptorSet"); }
    void setRaytracingPipelineLayout(const Prism::RenderPipelineLayout*) override { calls.push_back("setRaytracingPipelineLayout"); }
    void setRaytracingPushConstants(uint32_t, const void*) override { calls.push_back("setRaytracingPushConstants"); }
    void setRaytracingDescriptorSet(Prism::RenderDescriptorSet*, uint32_t) override { calls.push_back("setRaytracingDescriptorSet"); }
    void setIndexBuffer(const Prism::RenderIndexBufferView*) override { calls.push_back("setIndexBuffer"); }
    void setVertexBuffers(uint32_t, const Prism::RenderVertexBufferView*, uint32_t) override { calls.push_back("setVertexBuffers"); }
    void setViewports(const Prism::RenderViewport*, uint32_t) override { calls.push_back("setViewports"); }
    void setScissors(const Prism::RenderRect*, uint32_t) override { calls.push_back("setScissors"); }
    void setFramebuffer(const Prism::RenderFramebuffer*) override { calls.push_back("setFramebuffer"); }
    void clearColor(uint32_t, Prism::RenderColor, const Prism::RenderRect*, uint32_t) override { calls.push_back("clearColor"); }
    void clearDepth(bool, float, const Prism::RenderRect*, uint32_t) override { calls.push_back("clearDepth"); }
    void copyBufferRegion(Prism::RenderBufferReference dstBuffer, Prism::RenderBufferReference srcBuffer, uint64_t size) override {
        calls.push_back("copyBufferRegion");
        copies.push_back({dstBuffer.ref, dstBuffer.offset, srcBuffer.ref, srcBuffer.offset, size});
    }
    void copyTextureRegion(const Prism::RenderTextureCopyLocation&, const Prism::RenderTextureCopyLocation&, uint32_t, uint32_t,
                           uint32_t, const Prism::RenderBox*) override {
        calls.push_back("copyTextureRegion");
    }
    void copyBuffer(const Prism::RenderBuffer*, const Prism::RenderBuffer*) override { calls.push_back("copyBuffer"); }
    void copyTexture(const Prism::RenderTexture*, const Prism::RenderTexture*) override { calls.push_back("copyTexture"); }
    void resolveTexture(const Prism::RenderTexture*, const Prism::RenderTexture*) override { calls.push_back("resolveTexture"); }
    void resolveTextureRegion(const Prism::RenderTexture*, uint32_t, uint32_t, const Prism::RenderTexture*,
                              const Prism::RenderRect*) override {
        calls.push_back("resolveTextureRegion");
    }
    void buildBottomLevelAS(const Prism::RenderAccelerationStructure*, Prism::RenderBufferReference,
                            const Prism::RenderBottomLevelASBuildInfo&) override {
        calls.push_back("buildBottomLevelAS");
    }
    void buildTopLevelAS(const Prism::RenderAccelerationStructure*, Prism::RenderBufferReference, Prism::RenderBufferReference,
                         const Prism::RenderTopLevelASBuildInfo&) override {
        calls.push_back("buildTopLevelAS");
    }

    struct Dispatch {
        uint32_t x = 0;
        uint32_t y = 0;
        uint32_t z = 0;
    };

    std::vector<std::string> calls;
    std::vector<RecordedListBarrier> recordedBarriers;
    std::vector<RecordedBufferCopy> copies;
    std::vector<Dispatch> dispatches;
};

} // namespace zbc::test

// A command list without a GPU that keeps what is recorded into it, for tests
// of CPU code that records GPU work: every call's name in order (`calls`), the
// barriers with their stages, buffer copies, dispatches, draws and the state
// set for them. Install it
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
    void drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t start, uint32_t) override {
        calls.push_back("drawInstanced");
        draws.push_back({vertexCount, instanceCount, start, false});
    }
    void drawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t start, int32_t, uint32_t) override {
        calls.push_back("drawIndexedInstanced");
        draws.push_back({indexCount, instanceCount, start, true});
    }
    void setPipeline(const Prism::RenderPipeline* pipeline) override {
        calls.push_back("setPipeline");
        pipelines.push_back(pipeline);
    }
    void setComputePipelineLayout(const Prism::RenderPipelineLayout*) override { calls.push_back("setComputePipelineLayout"); }
    void setComputePushConstants(uint32_t, const void* data) override {
        calls.push_back("setComputePushConstants");
        computePushConstants.push_back(data);
    }
    void setComputeDescriptorSet(Prism::RenderDescriptorSet* set, uint32_t index) override {
        calls.push_back("setComputeDescriptorSet");
        computeSets.push_back({set, index});
    }
    void setGraphicsPipelineLayout(const Prism::RenderPipelineLayout*) override { calls.push_back("setGraphicsPipelineLayout"); }
    // The bytes are copied: a push-constant block is often a local of the caller.
    void setGraphicsPushConstants(uint32_t, const void* data) override {
        calls.push_back("setGraphicsPushConstants");
        const auto* bytes = static_cast<const uint8_t*>(data);
        graphicsPushConstants.emplace_back(bytes, bytes + graphicsPushConstantSize);
    }
    void setGraphicsDescriptorSet(Prism::RenderDescriptorSet* set, uint32_t index) override {
        calls.push_back("setGraphicsDescriptorSet");
        graphicsSets.push_back({set, index});
    }
    void setRaytracingPipelineLayout(const Prism::RenderPipelineLayout*) override { calls.push_back("setRaytracingPipelineLayout"); }
    void setRaytracingPushConstants(uint32_t, const void*) override { calls.push_back("setRaytracingPushConstants"); }
    void setRaytracingDescriptorSet(Prism::RenderDescriptorSet*, uint32_t) override { calls.push_back("setRaytracingDescriptorSet"); }
    void setIndexBuffer(const Prism::RenderIndexBufferView* view) override {
        calls.push_back("setIndexBuffer");
        indexBuffers.push_back(view != nullptr ? view->buffer.ref : nullptr);
    }
    void setVertexBuffers(uint32_t, const Prism::RenderVertexBufferView* views, uint32_t viewCount) override {
        calls.push_back("setVertexBuffers");
        vertexBuffers.push_back(viewCount > 0 ? views[0].buffer.ref : nullptr);
    }
    void setViewports(const Prism::RenderViewport* viewports, uint32_t count) override {
        calls.push_back("setViewports");
        if (count > 0) {
            this->viewports.push_back(viewports[0]);
        }
    }
    void setScissors(const Prism::RenderRect* rects, uint32_t count) override {
        calls.push_back("setScissors");
        if (count > 0) {
            scissors.push_back(rects[0]);
        }
    }
    void setFramebuffer(const Prism::RenderFramebuffer* framebuffer) override {
        calls.push_back("setFramebuffer");
        framebuffers.push_back(framebuffer);
    }
    void clearColor(uint32_t, Prism::RenderColor color, const Prism::RenderRect* rects, uint32_t rectCount) override {
        calls.push_back("clearColor");
        clears.push_back({{color.r, color.g, color.b, color.a}, rectCount > 0, rectCount > 0 ? rects[0] : Prism::RenderRect{}});
    }
    void clearDepth(bool, float depth, const Prism::RenderRect* rects, uint32_t rectCount) override {
        calls.push_back("clearDepth");
        clears.push_back({{depth, 0.0f, 0.0f, 0.0f}, rectCount > 0, rectCount > 0 ? rects[0] : Prism::RenderRect{}});
    }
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

    struct Draw {
        uint32_t count = 0;
        uint32_t instanceCount = 0;
        uint32_t start = 0;
        bool indexed = false;
    };
    struct SetBinding {
        Prism::RenderDescriptorSet* set = nullptr;
        uint32_t index = 0;
    };
    struct Clear {
        // A colour, or the depth in the first value.
        float value[4] = {};
        bool hasRect = false;
        Prism::RenderRect rect;
    };

    // How many bytes of each graphics push-constant block to keep.
    uint32_t graphicsPushConstantSize = 12;

    std::vector<std::string> calls;
    std::vector<Draw> draws;
    std::vector<const Prism::RenderPipeline*> pipelines;
    std::vector<const void*> computePushConstants;
    std::vector<SetBinding> computeSets;
    std::vector<SetBinding> graphicsSets;
    std::vector<std::vector<uint8_t>> graphicsPushConstants;
    std::vector<const Prism::RenderBuffer*> indexBuffers;
    std::vector<const Prism::RenderBuffer*> vertexBuffers;
    std::vector<Prism::RenderViewport> viewports;
    std::vector<Prism::RenderRect> scissors;
    std::vector<const Prism::RenderFramebuffer*> framebuffers;
    std::vector<Clear> clears;
    std::vector<RecordedListBarrier> recordedBarriers;
    std::vector<RecordedBufferCopy> copies;
    std::vector<Dispatch> dispatches;
};

} // namespace zbc::test

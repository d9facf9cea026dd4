// A command list that records nothing: test doubles derive from it and
// override only the operations they watch.
#pragma once

#include "rhi/render_interface.h"

namespace zbc::test {

class NullCommandList : public Prism::RenderCommandList {
public:
    void begin() override {}
    void end() override {}
    void barriers(uint32_t, const Prism::RenderBufferBarrier*, uint32_t, const Prism::RenderTextureBarrier*,
                  uint32_t) override {}
    void dispatch(uint32_t, uint32_t, uint32_t) override {}
    void traceRays(uint32_t, uint32_t, uint32_t, Prism::RenderBufferReference,
                   const Prism::RenderShaderBindingGroupsInfo&) override {}
    void drawInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void drawIndexedInstanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override {}
    void setPipeline(const Prism::RenderPipeline*) override {}
    void setComputePipelineLayout(const Prism::RenderPipelineLayout*) override {}
    void setComputePushConstants(uint32_t, const void*) override {}
    void setComputeDescriptorSet(Prism::RenderDescriptorSet*, uint32_t) override {}
    void setGraphicsPipelineLayout(const Prism::RenderPipelineLayout*) override {}
    void setGraphicsPushConstants(uint32_t, const void*) override {}
    void setGraphicsDescriptorSet(Prism::RenderDescriptorSet*, uint32_t) override {}
    void setRaytracingPipelineLayout(const Prism::RenderPipelineLayout*) override {}
    void setRaytracingPushConstants(uint32_t, const void*) override {}
    void setRaytracingDescriptorSet(Prism::RenderDescriptorSet*, uint32_t) override {}
    void setIndexBuffer(const Prism::RenderIndexBufferView*) override {}
    void setVertexBuffers(uint32_t, const Prism::RenderVertexBufferView*, uint32_t) override {}
    void setViewports(const Prism::RenderViewport*, uint32_t) override {}
    void setScissors(const Prism::RenderRect*, uint32_t) override {}
    void setFramebuffer(const Prism::RenderFramebuffer*) override {}
    void clearColor(uint32_t, Prism::RenderColor, const Prism::RenderRect*, uint32_t) override {}
    void clearDepth(bool, float, const Prism::RenderRect*, uint32_t) override {}
    void copyBufferRegion(Prism::RenderBufferReference, Prism::RenderBufferReference, uint64_t) override {}
    void copyTextureRegion(const Prism::RenderTextureCopyLocation&, const Prism::RenderTextureCopyLocation&, uint32_t,
                           uint32_t, uint32_t, const Prism::RenderBox*) override {}
    void copyBuffer(const Prism::RenderBuffer*, const Prism::RenderBuffer*) override {}
    void copyTexture(const Prism::RenderTexture*, const Prism::RenderTexture*) override {}
    void resolveTexture(const Prism::RenderTexture*, const Prism::RenderTexture*) override {}
    void resolveTextureRegion(const Prism::RenderTexture*, uint32_t, uint32_t, const Prism::RenderTexture*,
                              const Prism::RenderRect*) override {}
    void buildBottomLevelAS(const Prism::RenderAccelerationStructure*, Prism::RenderBufferReference,
                            const Prism::RenderBottomLevelASBuildInfo&) override {}
    void buildTopLevelAS(const Prism::RenderAccelerationStructure*, Prism::RenderBufferReference,
                         Prism::RenderBufferReference, const Prism::RenderTopLevelASBuildInfo&) override {}
};

} // namespace zbc::test

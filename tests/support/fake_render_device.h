// A render device without a GPU, for tests of CPU code that creates GPU
// objects: it keeps the description of every buffer asked for and hands back
// a buffer object that only remembers it. Every other create returns null.
// Header-only: test support itself does not link the renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rhi/render_interface.h"

namespace zbc::test {

class FakeRenderBuffer : public Prism::RenderBuffer {
public:
    explicit FakeRenderBuffer(const Prism::RenderBufferDesc& desc) : desc(desc), bytes(desc.size) {}
    void* map(uint32_t, const void*) override { return bytes.data(); }
    void unmap(uint32_t, const void*) override {}
    std::unique_ptr<Prism::RenderBufferFormattedView> createBufferFormattedView(Prism::RenderFormat) override {
        return nullptr;
    }
    void setName(const std::string&) override {}

    Prism::RenderBufferDesc desc;
    // What map hands out: desc.size bytes of host memory.
    std::vector<uint8_t> bytes;
};

class FakeRenderDevice : public Prism::RenderDevice {
public:
    std::unique_ptr<Prism::RenderBuffer> createBuffer(const Prism::RenderBufferDesc& desc) override {
        createdBuffers.push_back(desc);
        return std::make_unique<FakeRenderBuffer>(desc);
    }

    std::unique_ptr<Prism::RenderDescriptorSet> createDescriptorSet(const Prism::RenderDescriptorSetDesc&) override { return nullptr; }
    std::unique_ptr<Prism::RenderShader> createShader(const void*, uint64_t, const char*, Prism::RenderShaderFormat) override {
        return nullptr;
    }
    std::unique_ptr<Prism::RenderSampler> createSampler(const Prism::RenderSamplerDesc&) override { return nullptr; }
    std::unique_ptr<Prism::RenderPipeline> createComputePipeline(const Prism::RenderComputePipelineDesc&) override { return nullptr; }
    std::unique_ptr<Prism::RenderPipeline> createGraphicsPipeline(const Prism::RenderGraphicsPipelineDesc&) override { return nullptr; }
    std::unique_ptr<Prism::RenderPipeline> createRaytracingPipeline(const Prism::RenderRaytracingPipelineDesc&,
                                                                    const Prism::RenderPipeline*) override {
        return nullptr;
    }
    std::unique_ptr<Prism::RenderCommandQueue> createCommandQueue(Prism::RenderCommandListType) override { return nullptr; }
    std::unique_ptr<Prism::RenderTexture> createTexture(const Prism::RenderTextureDesc&) override { return nullptr; }
    std::unique_ptr<Prism::RenderAccelerationStructure> createAccelerationStructure(
        const Prism::RenderAccelerationStructureDesc&) override {
        return nullptr;
    }
    std::unique_ptr<Prism::RenderPool> createPool(const Prism::RenderPoolDesc&) override { return nullptr; }
    std::unique_ptr<Prism::RenderPipelineLayout> createPipelineLayout(const Prism::RenderPipelineLayoutDesc&) override { return nullptr; }
    std::unique_ptr<Prism::RenderCommandFence> createCommandFence() override { return nullptr; }
    std::unique_ptr<Prism::RenderCommandSemaphore> createCommandSemaphore() override { return nullptr; }
    std::unique_ptr<Prism::RenderFramebuffer> createFramebuffer(const Prism::RenderFramebufferDesc&) override { return nullptr; }
    void fillBottomLevelASBuildInfo(Prism::RenderBottomLevelASBuildInfo&, const Prism::RenderBottomLevelASMesh*, uint32_t, bool,
                                    bool) override {}
    void fillTopLevelASBuildInfo(Prism::RenderTopLevelASBuildInfo&, const Prism::RenderTopLevelASInstance*, uint32_t, bool,
                                 bool) override {}
    void fillShaderBindingTableInfo(Prism::RenderShaderBindingTableInfo&, const Prism::RenderShaderBindingGroups&,
                                    const Prism::RenderPipeline*) override {}
    const Prism::RenderDeviceCapabilities* getCapabilities() const override { return &capabilities; }
    const Prism::RenderDeviceDescription* getDescription() const override { return &description; }
    uint32_t getSupportedSampleCounts(Prism::RenderFormat) const override { return 1; }

    Prism::RenderDeviceCapabilities capabilities;
    Prism::RenderDeviceDescription description;
    // Every buffer description, in the order asked for.
    std::vector<Prism::RenderBufferDesc> createdBuffers;
};

} // namespace zbc::test

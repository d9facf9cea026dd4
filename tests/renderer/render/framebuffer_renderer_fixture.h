// A framebuffer renderer on a device without a GPU: fake textures, views,
// descriptor sets that remember what was written into them, pipelines that
// are only identities, and a worker whose list records every call.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_render_device.h"
#include "frame/workload.h"
#include "recording_command_list.h"
#include "render/framebuffer_renderer.h"
#include "render/raster_shader_uber.h"
#include "render/render_target.h"
#include "render/render_worker.h"
#include "render/shader_library.h"

namespace zbc::test {

// A rectangle in whole console pixels, in 10.2 fixed point.
inline Prism::FixedRect pixels(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return Prism::FixedRect(left * 4, top * 4, right * 4, bottom * 4);
}

class FakeTextureView : public Prism::RenderTextureView {};

class FakeTexture : public Prism::RenderTexture {
public:
    explicit FakeTexture(const Prism::RenderTextureDesc& desc) : desc(desc) {}
    std::unique_ptr<Prism::RenderTextureView> createTextureView(const Prism::RenderTextureViewDesc&) override {
        return std::make_unique<FakeTextureView>();
    }
    void setName(const std::string& value) override { name = value; }

    Prism::RenderTextureDesc desc;
    std::string name;
};

class FakePipeline : public Prism::RenderPipeline {
public:
    uint32_t getProgram(const std::string&) const override { return 0; }
};

class FakePipelineLayout : public Prism::RenderPipelineLayout {};

class FakeFramebuffer : public Prism::RenderFramebuffer {
public:
    uint32_t getWidth() const override { return 0; }
    uint32_t getHeight() const override { return 0; }
};

struct DescriptorWrite {
    uint32_t index = 0;
    const Prism::RenderTexture* texture = nullptr;
    const Prism::RenderBuffer* buffer = nullptr;
    Prism::RenderTextureLayout layout = Prism::RenderTextureLayout::UNKNOWN;
};

class RecordingDescriptorSet : public Prism::RenderDescriptorSet {
public:
    void setBuffer(uint32_t index, const Prism::RenderBuffer* buffer, uint64_t, const Prism::RenderBufferStructuredView*,
                   const Prism::RenderBufferFormattedView*) override {
        writes.push_back({index, nullptr, buffer, Prism::RenderTextureLayout::UNKNOWN});
    }
    void setTexture(uint32_t index, const Prism::RenderTexture* texture, Prism::RenderTextureLayout layout,
                    const Prism::RenderTextureView*) override {
        writes.push_back({index, texture, nullptr, layout});
    }
    void setSampler(uint32_t, const Prism::RenderSampler*) override {}
    void setAccelerationStructure(uint32_t, const Prism::RenderAccelerationStructure*) override {}

    std::vector<DescriptorWrite> writes;
};

class TextureDevice : public FakeRenderDevice {
public:
    std::unique_ptr<Prism::RenderTexture> createTexture(const Prism::RenderTextureDesc& desc) override {
        return std::make_unique<FakeTexture>(desc);
    }
    std::unique_ptr<Prism::RenderDescriptorSet> createDescriptorSet(const Prism::RenderDescriptorSetDesc&) override {
        return std::make_unique<RecordingDescriptorSet>();
    }
};

// The raster shader cache as the renderer sees it: an uber shader whose
// pipelines are fakes, and specialised pipelines by RenderParams.
class FakeShaderCache : public Prism::RasterPipelineSource {
public:
    explicit FakeShaderCache(Prism::RenderDevice* device, const Prism::ShaderLibrary* library)
        : uber(device, Prism::RenderShaderFormat::UNKNOWN, Prism::RenderMultisampling(), library, 1) {
        for (auto& pipeline : uber.pipelines) {
            pipeline = std::make_unique<FakePipeline>();
        }
        uber.noiseAddPipeline = std::make_unique<FakePipeline>();
        uber.noiseSubtractPipeline = std::make_unique<FakePipeline>();
        uber.negativeNoisePipeline = std::make_unique<FakePipeline>();
        uber.pipelineLayout = std::make_unique<FakePipelineLayout>();
    }
    Prism::RasterShaderUber* getShaderUber() override { return &uber; }
    Prism::RenderPipeline* getSpecializedPipeline(const Prism::RenderParams& params) override {
        auto found = specialized.find(Prism::hashRenderParams(params));
        return found != specialized.end() ? found->second.get() : nullptr;
    }

    Prism::RasterShaderUber uber;
    std::map<uint64_t, std::unique_ptr<Prism::RenderPipeline>> specialized;
};

class FramebufferRendererFixture {
public:
    static constexpr uint32_t NativeWidth = 320;
    static constexpr uint32_t TargetWidth = 640;
    static constexpr uint32_t TargetHeight = 480;

    FramebufferRendererFixture() {
        worker.commandList = std::make_unique<RecordingCommandList>();
        setupTarget(colorTarget, Prism::RenderTextureFlag::RENDER_TARGET);
        setupTarget(depthTarget, Prism::RenderTextureFlag::DEPTH_TARGET);
        entry.colorTarget = &colorTarget;
        entry.depthTarget = &depthTarget;
        entry.framebuffer = std::make_unique<FakeFramebuffer>();
        entry.readOnlyDepthFramebuffer = std::make_unique<FakeFramebuffer>();
        Prism::RenderBufferDesc bufferDesc;
        bufferDesc.size = 256;
        workload.outputBuffers.testZIndices.buffer = device.createBuffer(bufferDesc);
        workload.outputBuffers.testZIndices.allocatedSize = 256;
        workload.drawBuffers.uploaded[10].defaultBuffer = device.createBuffer(bufferDesc);
        workload.resizeFramebufferPairs(1);
        workload.framebufferPairCount = 1;
        workload.framebufferPairs[0].scissorBounds = Prism::FixedRect(0, 0, NativeWidth * 4, 240 * 4);
        params.worker = &worker;
        params.entry = &entry;
        params.workload = &workload;
        params.nativeWidth = NativeWidth;
        params.targetWidth = TargetWidth;
        params.targetHeight = TargetHeight;
        params.rasterShaderCache = &shaderCache;
        params.resolutionScale[0] = 2.0f;
        params.resolutionScale[1] = 2.0f;
    }

    RecordingCommandList& list() { return static_cast<RecordingCommandList&>(*worker.commandList); }

    void setupTarget(Prism::RenderTarget& target, uint32_t flags) {
        Prism::RenderTextureDesc desc;
        desc.width = TargetWidth;
        desc.height = TargetHeight;
        desc.flags = flags;
        target.texture = std::make_unique<FakeTexture>(desc);
        target.textureView = std::make_unique<FakeTextureView>();
        target.width = TargetWidth;
        target.height = TargetHeight;
    }

    Prism::Projection& addProjection(Prism::ProjectionType type, uint32_t transformIndex = 0) {
        Prism::FramebufferPair& pair = workload.framebufferPairs[0];
        return pair.projections[pair.addProjection(transformIndex, type)];
    }

    // A draw covering the whole 320 x 240 frame in 10.2 fixed point.
    static Prism::DrawCall fullDraw(uint32_t triangles = 1) {
        Prism::DrawCall call;
        call.rect = Prism::FixedRect(0, 0, NativeWidth * 4, 240 * 4);
        call.scissor = call.rect;
        call.triangleCount = triangles;
        return call;
    }

    // The frame of one workload up to the recording of its records.
    void convert() {
        renderer.resetFramebuffers(&worker, false, Prism::RenderMultisampling(), 1.0f);
        renderer.addFramebuffer(params);
    }

    void record() {
        renderer.endFramebuffers(&worker, &workload.drawBuffers, &workload.outputBuffers);
        renderer.recordSetup(&worker, {}, nullptr, nullptr);
        list().calls.clear();
        list().recordedBarriers.clear();
        for (uint32_t i = 0; i < renderer.framebufferRecordCount; i++) {
            renderer.recordFramebuffer(&worker, i);
        }
        renderer.waitForUploaders();
    }

    const Prism::FramebufferRenderer::DrawInstance& instance(uint32_t index) const { return renderer.drawInstances.at(index); }

    TextureDevice device;
    Prism::RenderWorker worker{&device, "Framebuffer Test", Prism::RenderCommandListType::DIRECT};
    Prism::ShaderLibrary library{false, false};
    FakeShaderCache shaderCache{&device, &library};
    Prism::FramebufferRenderer renderer{&worker, &library};
    Prism::RenderTarget colorTarget{0x100000, 0, Prism::RenderMultisampling(), false};
    Prism::RenderTarget depthTarget{0x200000, 0, Prism::RenderMultisampling(), false};
    Prism::RenderFramebufferStorage entry;
    Prism::Workload workload;
    Prism::FramebufferRenderer::AddFramebufferParams params;
};

} // namespace zbc::test

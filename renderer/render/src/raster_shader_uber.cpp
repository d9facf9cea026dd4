#include "render/raster_shader_uber.h"

#include <algorithm>
#include <chrono>

#include "recomp/host_thread.h"
#include "render/descriptor_sets.h"
#include "render/render_target.h"
#include "render_shaders.h"

namespace Prism {

namespace {

std::atomic<bool (*)()> pipelineWaitAbandoned{nullptr};

const RenderInputSlot RasterInputSlots[] = {{0, 16, RenderInputSlotClassification::PER_VERTEX},
                                            {1, 8, RenderInputSlotClassification::PER_VERTEX},
                                            {2, 16, RenderInputSlotClassification::PER_VERTEX}};
const RenderInputElement RasterInputElements[] = {{"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
                                                  {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0},
                                                  {"COLOR", 0, 2, RenderFormat::R32G32B32A32_FLOAT, 2, 0}};

void rasterInput(RenderGraphicsPipelineDesc& desc) {
    desc.inputSlots = RasterInputSlots;
    desc.inputSlotsCount = 3;
    desc.inputElements = RasterInputElements;
    desc.inputElementsCount = 3;
}

std::unique_ptr<RenderShader> program(RenderDevice* device, std::span<const uint32_t> words, const char* entry) {
    return device->createShader(words.data(), words.size_bytes(), entry, RenderShaderFormat::SPIRV);
}

} // namespace

RenderGraphicsPipelineDesc rasterPipelineDesc(const RasterPipelineRequest& request) {
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = request.pipelineLayout;
    desc.vertexShader = request.vertexShader;
    desc.pixelShader = request.pixelShader;
    desc.depthFunction = request.depthCompare ? RenderComparisonFunction::LESS : RenderComparisonFunction::ALWAYS;
    desc.depthEnabled = request.depthCompare || request.depthUpdate;
    desc.depthWriteEnabled = request.depthUpdate;
    desc.depthClipEnabled = !request.noDepthClip;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = request.cullFront == 1 ? RenderCullMode::FRONT : RenderCullMode::NONE;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = RenderTarget::colorBufferFormat(request.usesHDR);
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    for (RenderBlendDesc& blend : desc.renderTargetBlend) {
        blend = RenderBlendDesc();
        blend.renderTargetWriteMask = 0xF;
    }
    RenderBlendDesc& target = desc.renderTargetBlend[0];
    if (request.dualSourceBlending) {
        target.blendEnabled = true;
        target.srcBlend = RenderBlend::SRC1_ALPHA;
        target.dstBlend = RenderBlend::INV_SRC1_ALPHA;
        target.blendOp = RenderBlendOperation::ADD;
    }
    if (request.coverageAccumulate) {
        target.blendEnabled = true;
        target.dstBlendAlpha = RenderBlend::ONE;
    }
    desc.logicOp = RenderLogicOperation::NOOP;
    desc.logicOpEnabled = false;
    desc.alphaToCoverageEnabled = false;
    rasterInput(desc);
    desc.specConstants = request.specConstants.empty() ? nullptr : request.specConstants.data();
    desc.specConstantsCount = uint32_t(request.specConstants.size());
    desc.multisampling = request.multisampling;
    return desc;
}

std::unique_ptr<RenderPipelineLayout> createRasterPipelineLayout(RenderDevice* device, const ShaderLibrary* shaderLibrary) {
    SharedRasterSet shared(shaderLibrary->linearSamplers, shaderLibrary->nearestSamplers, device->getCapabilities()->raytracing,
                           nullptr);
    TextureArraySet textures(nullptr, 0);
    FramebufferTargetSet target(nullptr);
    PipelineLayoutBuilder builder;
    builder.begin();
    builder.addPushConstant(0, RasterPushConstantSize, RenderShaderStage::VERTEX | RenderShaderStage::PIXEL);
    builder.addDescriptorSet(shared.descriptorSetDesc);
    builder.addDescriptorSet(textures.descriptorSetDesc);
    builder.addDescriptorSet(textures.descriptorSetDesc);
    builder.addDescriptorSet(target.descriptorSetDesc);
    builder.end();
    return builder.create(device);
}

void setPipelineWaitAbandoned(bool (*programEnds)()) {
    pipelineWaitAbandoned = programEnds;
}

std::unique_ptr<RenderPipeline> createRasterPipeline(const RasterPipelineRequest& request) {
    return request.device->createGraphicsPipeline(rasterPipelineDesc(request));
}

RasterShaderUber::RasterShaderUber(RenderDevice* device, RenderShaderFormat shaderFormat, const RenderMultisampling& multisampling,
                                   const ShaderLibrary* shaderLibrary, uint32_t threadCount) {
    if (shaderFormat != RenderShaderFormat::SPIRV) {
        pipelinesCreated = true;
        return;
    }
    vertexShader = program(device, shaders::RasterUberVS, "VSMain");
    pixelShader = program(device, multisampling.sampleCount <= 1 ? shaders::RasterUberPS : shaders::RasterUberMSPS, "PSMain");

    pipelineLayout = createRasterPipelineLayout(device, shaderLibrary);

    // A thread count of 0 has nothing to deal to; it counts as one thread.
    const uint32_t lists = std::min(std::max(threadCount, 1u), PipelineCount);
    pipelineLists.clear();
    pipelineLists.resize(lists);
    uint32_t list = 0;
    for (uint32_t i = 0; i < PipelineCount; ++i) {
        RasterPipelineRequest request;
        request.device = device;
        request.pipelineLayout = pipelineLayout.get();
        request.vertexShader = vertexShader.get();
        request.pixelShader = pixelShader.get();
        request.dualSourceBlending = true;
        request.cullFront = 0;
        request.noDepthClip = true;
        request.depthCompare = (i & 1) != 0;
        request.depthUpdate = (i & 2) != 0;
        request.coverageAccumulate = (i & 4) != 0;
        request.usesHDR = shaderLibrary->usesHDR;
        request.multisampling = multisampling;
        pipelineLists[list].push_back(request);
        list = (list + 1) % lists;
    }
    for (uint32_t k = 0; k < lists; ++k) {
        pipelineThreads.push_back(std::make_unique<recomp::HostThread>(
            recomp::start_host_thread("Prism Pipelines", &RasterShaderUber::buildPipelines, this, k)));
    }

    const std::span<const uint32_t> noisePrograms[] = {shaders::RasterNoiseAddPS, shaders::RasterNoiseSubtractPS,
                                                       shaders::RasterNegativeNoisePS};
    std::unique_ptr<RenderPipeline>* noisePipelines[] = {&noiseAddPipeline, &noiseSubtractPipeline, &negativeNoisePipeline};
    for (int n = 0; n < 3; ++n) {
        auto noise = program(device, noisePrograms[n], "PSMain");
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = pipelineLayout.get();
        desc.vertexShader = vertexShader.get();
        desc.pixelShader = noise.get();
        desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
        desc.cullMode = RenderCullMode::NONE;
        desc.depthFunction = RenderComparisonFunction::NEVER;
        desc.depthEnabled = false;
        desc.depthWriteEnabled = false;
        desc.depthClipEnabled = false;
        desc.logicOp = RenderLogicOperation::NOOP;
        desc.logicOpEnabled = false;
        rasterInput(desc);
        desc.multisampling = multisampling;
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = RenderTarget::colorBufferFormat(shaderLibrary->usesHDR);
        desc.depthTargetFormat = RenderFormat::D32_FLOAT;
        for (RenderBlendDesc& blend : desc.renderTargetBlend) {
            blend = RenderBlendDesc();
            blend.renderTargetWriteMask = 0xF;
        }
        RenderBlendDesc& target0 = desc.renderTargetBlend[0];
        target0.blendEnabled = true;
        target0.srcBlend = RenderBlend::ONE;
        target0.dstBlend = RenderBlend::ONE;
        target0.blendOp = n == 0 ? RenderBlendOperation::ADD : RenderBlendOperation::REV_SUBTRACT;
        target0.srcBlendAlpha = RenderBlend::ZERO;
        target0.dstBlendAlpha = RenderBlend::ONE;
        target0.blendOpAlpha = RenderBlendOperation::ADD;
        *noisePipelines[n] = device->createGraphicsPipeline(desc);
    }
}

RasterShaderUber::~RasterShaderUber() {
    stopBuilders();
    joinBuilders();
    pixelShader.reset();
    vertexShader.reset();
    pipelineThreads.clear();
    pipelineLists.clear();
    pipelineLayout.reset();
    negativeNoisePipeline.reset();
    noiseSubtractPipeline.reset();
    noiseAddPipeline.reset();
    for (uint32_t i = PipelineCount; i-- > 0;) {
        pipelines[i].reset();
    }
}

void RasterShaderUber::buildPipelines(uint32_t threadIndex) {
    struct Ended {
        RasterShaderUber* uber;
        ~Ended() {
            {
                std::lock_guard lock(uber->buildersEndedMutex);
                uber->buildersEnded++;
            }
            uber->buildersEndedCondition.notify_all();
        }
    } ended{this};
    if (threadIndex != 0) {
        std::unique_lock lock(firstPipelineMutex);
        firstPipelineCondition.wait(lock, [this] { return firstPipelineAttempted || abandoned; });
    }
    for (const RasterPipelineRequest& request : pipelineLists[threadIndex]) {
        if (abandoned) {
            return;
        }
        uint32_t index = pipelineIndex(request.depthCompare, request.depthUpdate, request.coverageAccumulate);
        if (index != 0) {
            pipelines[index] = createRasterPipeline(request);
            continue;
        }
        {
            std::lock_guard lock(firstPipelineMutex);
            pipelines[0] = createRasterPipeline(request);
            // Attempted even when the device failed, so that no builder waits for ever.
            firstPipelineAttempted = true;
        }
        firstPipelineCondition.notify_all();
    }
}

void RasterShaderUber::stopBuilders() {
    // Not under firstPipelineMutex: builder 0 holds it while it makes pipeline
    // 0. A builder that misses this notification is woken again once pipeline
    // 0 has been attempted, and then sees the flag.
    abandoned = true;
    firstPipelineCondition.notify_all();
}

void RasterShaderUber::waitForPipelineCreation() {
    if (pipelinesCreated) {
        return;
    }
    if (bool (*programEnds)() = pipelineWaitAbandoned.load(); programEnds != nullptr) {
        // The driver cannot be asked to stop a pipeline it is making: the
        // wait looks at the program's end between its own looks at the
        // builders.
        constexpr auto look = std::chrono::milliseconds(10);
        std::unique_lock lock(buildersEndedMutex);
        while (buildersEnded < pipelineThreads.size()) {
            if (programEnds()) {
                throw PipelineWaitAbandoned{};
            }
            buildersEndedCondition.wait_for(lock, look);
        }
    }
    joinBuilders();
}

void RasterShaderUber::joinBuilders() {
    if (pipelinesCreated) {
        return;
    }
    for (auto& thread : pipelineThreads) {
        thread->join();
    }
    pipelineThreads.clear();
    for (auto& list : pipelineLists) {
        list.clear();
    }
    pixelShader.reset();
    vertexShader.reset();
    pipelinesCreated = true;
}

} // namespace Prism

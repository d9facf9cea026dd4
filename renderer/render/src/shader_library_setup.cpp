// Building the library's pipelines from the embedded programs.
#include <span>

#include "render/descriptor_sets.h"
#include "render/render_target.h"
#include "render/shader_library.h"
#include "render_shaders.h"

namespace Prism {

namespace {

using Type = RenderDescriptorRangeType;

struct Programs {
    RenderDevice* device;
    RenderShaderFormat format;

    // Only SPIR-V is embedded; any other format gets an empty module.
    std::unique_ptr<RenderShader> create(std::span<const uint32_t> words, const char* entry) const {
        bool spirv = format == RenderShaderFormat::SPIRV;
        return device->createShader(spirv ? words.data() : nullptr, spirv ? words.size_bytes() : 0, entry, format);
    }
    std::unique_ptr<RenderShader> compute(std::span<const uint32_t> words) const { return create(words, "CSMain"); }
    std::unique_ptr<RenderShader> pixel(std::span<const uint32_t> words) const { return create(words, "PSMain"); }
};

// One descriptor set: ranges of one descriptor each, unless a count is given.
struct SetShape {
    struct Range {
        Type type;
        uint32_t binding;
        const RenderSampler* sampler = nullptr;
        uint32_t count = 1;
    };
    std::vector<Range> ranges;
    bool boundless = false;
};

void describeLayout(PipelineLayoutBuilder& builder, uint32_t pushSize, uint32_t pushStage, const std::vector<SetShape>& sets,
                    std::vector<std::unique_ptr<DescriptorSetDefinition>>& definitions) {
    builder.begin();
    if (pushSize > 0) {
        builder.addPushConstant(0, pushSize, pushStage);
    }
    for (const SetShape& shape : sets) {
        auto definition = std::make_unique<DescriptorSetDefinition>();
        for (const SetShape::Range& range : shape.ranges) {
            if (range.type == Type::SAMPLER && range.sampler != nullptr) {
                definition->addImmutableSampler(range.binding, range.sampler);
            } else {
                definition->addRange(range.type, range.count, range.binding);
            }
        }
        definition->finish(nullptr, shape.boundless, 0);
        builder.addDescriptorSet(definition->descriptorSetDesc);
        definitions.push_back(std::move(definition));
    }
    builder.end();
}

void buildCompute(LibraryPipeline& member, RenderDevice* device, const PipelineLayoutBuilder& builder, const RenderShader* shader) {
    member.pipelineLayout = builder.create(device);
    RenderComputePipelineDesc desc;
    desc.pipelineLayout = member.pipelineLayout.get();
    desc.computeShader = shader;
    member.pipeline = device->createComputePipeline(desc);
}

// The description every library graphics pipeline starts from.
RenderGraphicsPipelineDesc fullScreenDesc(const RenderShader* vertexShader, const RenderShader* pixelShader, RenderFormat target) {
    RenderGraphicsPipelineDesc desc;
    desc.vertexShader = vertexShader;
    desc.pixelShader = pixelShader;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = RenderCullMode::NONE;
    desc.depthFunction = RenderComparisonFunction::NEVER;
    desc.logicOp = RenderLogicOperation::NOOP;
    desc.logicOpEnabled = false;
    desc.depthClipEnabled = false;
    desc.depthEnabled = false;
    desc.depthWriteEnabled = false;
    desc.alphaToCoverageEnabled = false;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = target;
    for (RenderBlendDesc& blend : desc.renderTargetBlend) {
        blend = RenderBlendDesc();
        blend.renderTargetWriteMask = 0xF;
    }
    return desc;
}

void alphaBlending(RenderGraphicsPipelineDesc& desc) {
    RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.blendEnabled = true;
    blend.srcBlend = RenderBlend::SRC_ALPHA;
    blend.dstBlend = RenderBlend::INV_SRC_ALPHA;
    blend.blendOp = RenderBlendOperation::ADD;
    blend.srcBlendAlpha = RenderBlend::ONE;
    blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
    blend.blendOpAlpha = RenderBlendOperation::ADD;
}

void depthAlways(RenderGraphicsPipelineDesc& desc) {
    desc.depthEnabled = true;
    desc.depthWriteEnabled = true;
    desc.depthFunction = RenderComparisonFunction::ALWAYS;
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
}

void buildGraphics(LibraryPipeline& member, RenderDevice* device, const PipelineLayoutBuilder& builder,
                   RenderGraphicsPipelineDesc desc) {
    member.pipelineLayout = builder.create(device);
    desc.pipelineLayout = member.pipelineLayout.get();
    member.pipeline = device->createGraphicsPipeline(desc);
}

// The program of a sample count of 2, 4 or 8; empty otherwise.
std::span<const uint32_t> bySampleCount(uint32_t sampleCount, std::span<const uint32_t> two, std::span<const uint32_t> four,
                                        std::span<const uint32_t> eight) {
    switch (sampleCount) {
    case 2:
        return two;
    case 4:
        return four;
    case 8:
        return eight;
    default:
        return {};
    }
}

} // namespace

void ShaderLibrary::setupCommonShaders(RenderInterface* renderInterface, RenderDevice* device) {
    nearestSamplers.setup(device, RenderFilter::NEAREST, false);
    linearSamplers.setup(device, RenderFilter::LINEAR, true);

    const Programs programs{device, renderInterface->getCapabilities()->shaderFormat};
    auto fullScreen = programs.create(shaders::FullScreenVS, "VSMain");
    const RenderFormat colorFormat = RenderTarget::colorBufferFormat(usesHDR);
    const uint32_t compute = RenderShaderStage::COMPUTE;
    const uint32_t pixel = RenderShaderStage::PIXEL;
    std::vector<std::unique_ptr<DescriptorSetDefinition>> definitions;
    PipelineLayoutBuilder builder;

    auto computeMember = [&](LibraryPipeline& member, std::span<const uint32_t> words, uint32_t pushSize,
                             const std::vector<SetShape>& sets) {
        describeLayout(builder, pushSize, compute, sets, definitions);
        auto shader = programs.compute(words);
        buildCompute(member, device, builder, shader.get());
    };

    computeMember(bicubicScaling, shaders::BicubicScalingCS, 16,
                  {{{{Type::TEXTURE, 1}, {Type::READ_WRITE_TEXTURE, 2}, {Type::SAMPLER, 3, nearestSamplers.clampClamp.get()}}}});
    computeMember(boxFilter, shaders::BoxFilterCS, 24, {{{{Type::TEXTURE, 1}, {Type::READ_WRITE_TEXTURE, 2}}}});

    {
        SetShape composeSet;
        composeSet.ranges.push_back({Type::SAMPLER, 0, linearSamplers.clampClamp.get()});
        for (uint32_t b = 1; b <= 7; ++b) {
            composeSet.ranges.push_back({Type::TEXTURE, b});
        }
        describeLayout(builder, 0, 0, {composeSet}, definitions);
        auto shader = programs.pixel(shaders::ComposePS);
        RenderGraphicsPipelineDesc desc = fullScreenDesc(fullScreen.get(), shader.get(), RenderFormat::R32G32B32A32_FLOAT);
        alphaBlending(desc);
        buildGraphics(compose, device, builder, desc);
    }

    computeMember(fbChangesClear, shaders::FbChangesClearCS, 0, {{{{Type::READ_WRITE_STRUCTURED_BUFFER, 0}}}});
    {
        const std::vector<SetShape> changeSets = {
            {{{Type::FORMATTED_BUFFER, 1}, {Type::FORMATTED_BUFFER, 2}, {Type::READ_WRITE_STRUCTURED_BUFFER, 3}}},
            {{{Type::READ_WRITE_TEXTURE, 0}, {Type::READ_WRITE_TEXTURE, 1}, {Type::READ_WRITE_TEXTURE, 2}}}};
        describeLayout(builder, 36, compute, changeSets, definitions);
        auto compare = programs.compute(shaders::FbChangesCompareCS);
        buildCompute(fbChangesCompare, device, builder, compare.get());
        auto copy = programs.compute(shaders::FbChangesCopyCS);
        buildCompute(fbChangesCopy, device, builder, copy.get());
    }
    computeMember(fbReinterpret, shaders::FbReinterpretCS, 52,
                  {{{{Type::TEXTURE, 1}, {Type::TEXTURE, 2}, {Type::READ_WRITE_TEXTURE, 3}}}});
    {
        describeLayout(builder, 36, compute, {{{{Type::READ_WRITE_FORMATTED_BUFFER, 1}}}, {{{Type::TEXTURE, 0}}}}, definitions);
        auto color = programs.compute(shaders::FbWriteColorCS);
        buildCompute(fbWriteColor, device, builder, color.get());
        auto depth = programs.compute(shaders::FbWriteDepthCS);
        buildCompute(fbWriteDepth, device, builder, depth.get());
        auto depthMS = programs.compute(shaders::FbWriteDepthMSCS);
        buildCompute(fbWriteDepthMS, device, builder, depthMS.get());
    }
    computeMember(textureFilter, shaders::TextureFilterCS, 16,
                  {{{{Type::TEXTURE, 1}, {Type::READ_WRITE_TEXTURE, 2}, {Type::SAMPLER, 3, nearestSamplers.clampClamp.get()}}}});
    computeMember(histogramAverage, shaders::HistogramAverageCS, 20,
                  {{{{Type::BYTE_ADDRESS_BUFFER, 1}, {Type::READ_WRITE_TEXTURE, 2}}}});
    computeMember(histogramClear, shaders::HistogramClearCS, 0, {{{{Type::READ_WRITE_BYTE_ADDRESS_BUFFER, 0}}}});
    computeMember(histogramSet, shaders::HistogramSetCS, 4, {{{{Type::READ_WRITE_TEXTURE, 1}}}});
    computeMember(idle, shaders::IdleCS, 0, {});
    computeMember(luminanceHistogram, shaders::LuminanceHistogramCS, 16,
                  {{{{Type::TEXTURE, 1}, {Type::READ_WRITE_BYTE_ADDRESS_BUFFER, 2}}}});
    computeMember(rspModify, shaders::RSPModifyCS, 4, {{{{Type::FORMATTED_BUFFER, 1}, {Type::READ_WRITE_STRUCTURED_BUFFER, 2}}}});
    {
        SetShape processSet;
        for (uint32_t b = 1; b <= 11; ++b) {
            processSet.ranges.push_back({Type::FORMATTED_BUFFER, b});
        }
        for (uint32_t b = 12; b <= 17; ++b) {
            processSet.ranges.push_back({Type::STRUCTURED_BUFFER, b});
        }
        for (uint32_t b = 18; b <= 20; ++b) {
            processSet.ranges.push_back({Type::READ_WRITE_STRUCTURED_BUFFER, b});
        }
        computeMember(rspProcess, shaders::RSPProcessCS, 16, {processSet});
    }
    computeMember(rspSmoothNormal, shaders::RSPSmoothNormalCS, 8,
                  {{{{Type::STRUCTURED_BUFFER, 1},
                     {Type::STRUCTURED_BUFFER, 2},
                     {Type::STRUCTURED_BUFFER, 3},
                     {Type::READ_WRITE_STRUCTURED_BUFFER, 4}}}});
    {
        SetShape worldSet;
        for (uint32_t b = 1; b <= 4; ++b) {
            worldSet.ranges.push_back({Type::FORMATTED_BUFFER, b});
        }
        for (uint32_t b = 5; b <= 7; ++b) {
            worldSet.ranges.push_back({Type::STRUCTURED_BUFFER, b});
        }
        for (uint32_t b = 8; b <= 10; ++b) {
            worldSet.ranges.push_back({Type::READ_WRITE_STRUCTURED_BUFFER, b});
        }
        computeMember(rspWorld, shaders::RSPWorldCS, 16, {worldSet});
    }
    computeMember(textureDecode, shaders::TextureDecodeCS, 32, {{{{Type::TEXTURE, 1}, {Type::READ_WRITE_TEXTURE, 2}}}});
    {
        describeLayout(builder, 16, pixel, {{{{Type::TEXTURE, 1}}}}, definitions);
        auto shader = programs.pixel(shaders::TextureCopyPS);
        buildGraphics(textureCopy, device, builder, fullScreenDesc(fullScreen.get(), shader.get(), colorFormat));
    }
    {
        auto videoInterface = programs.pixel(shaders::VideoInterfacePS);
        auto pixelScaling = programs.pixel(shaders::VideoInterfacePixelScalingPS);
        describeLayout(builder, 20, pixel, {{{{Type::TEXTURE, 1}, {Type::SAMPLER, 2, linearSamplers.borderBorder.get()}}}},
                       definitions);
        buildGraphics(videoInterfaceLinear, device, builder,
                      fullScreenDesc(fullScreen.get(), videoInterface.get(), RenderFormat::B8G8R8A8_UNORM));
        buildGraphics(videoInterfacePixelScaling, device, builder,
                      fullScreenDesc(fullScreen.get(), pixelScaling.get(), RenderFormat::B8G8R8A8_UNORM));
        describeLayout(builder, 20, pixel, {{{{Type::TEXTURE, 1}, {Type::SAMPLER, 2, nearestSamplers.borderBorder.get()}}}},
                       definitions);
        buildGraphics(videoInterfaceNearest, device, builder,
                      fullScreenDesc(fullScreen.get(), videoInterface.get(), RenderFormat::B8G8R8A8_UNORM));
    }
}

void ShaderLibrary::setupMultisamplingShaders(RenderInterface* renderInterface, RenderDevice* device,
                                              const RenderMultisampling& multisampling) {
    const Programs programs{device, renderInterface->getCapabilities()->shaderFormat};
    auto fullScreen = programs.create(shaders::FullScreenVS, "VSMain");
    const RenderFormat colorFormat = RenderTarget::colorBufferFormat(usesHDR);
    const uint32_t pixel = RenderShaderStage::PIXEL;
    std::vector<std::unique_ptr<DescriptorSetDefinition>> definitions;
    PipelineLayoutBuilder builder;

    {
        // The shared raster set is only described, to shape the layout.
        SharedRasterSet shared(linearSamplers, nearestSamplers, device->getCapabilities()->raytracing, nullptr);
        builder.begin();
        builder.addDescriptorSet(shared.descriptorSetDesc);
        std::vector<std::unique_ptr<DescriptorSetDefinition>> textureArrays;
        for (int s = 0; s < 2; ++s) {
            textureArrays.push_back(std::make_unique<TextureArraySet>(nullptr, 0));
            builder.addDescriptorSet(textureArrays.back()->descriptorSetDesc);
        }
        FramebufferTargetSet target(nullptr);
        builder.addDescriptorSet(target.descriptorSetDesc);
        builder.end();
        auto shader = programs.pixel(shaders::RaytracingVisualizationPS);
        RenderGraphicsPipelineDesc desc = fullScreenDesc(fullScreen.get(), shader.get(), colorFormat);
        alphaBlending(desc);
        desc.multisampling = multisampling;
        buildGraphics(raytracingVisualization, device, builder, desc);
    }
    {
        describeLayout(builder, 8, pixel, {{{{Type::TEXTURE, 1}, {Type::TEXTURE, 2}, {Type::TEXTURE, 3}}}}, definitions);
        auto color = programs.pixel(shaders::FbChangesDrawColorPS);
        RenderGraphicsPipelineDesc colorDesc = fullScreenDesc(fullScreen.get(), color.get(), colorFormat);
        colorDesc.multisampling = multisampling;
        buildGraphics(fbChangesDrawColor, device, builder, colorDesc);
        auto depth = programs.pixel(shaders::FbChangesDrawDepthPS);
        RenderGraphicsPipelineDesc depthDesc = fullScreenDesc(fullScreen.get(), depth.get(), colorFormat);
        depthAlways(depthDesc);
        depthDesc.multisampling = multisampling;
        buildGraphics(fbChangesDrawDepth, device, builder, depthDesc);
    }
    {
        describeLayout(builder, 0, 0,
                       {{{{Type::CONSTANT_BUFFER, 0},
                          {Type::TEXTURE, 1},
                          {Type::TEXTURE, 2},
                          {Type::TEXTURE, 3},
                          {Type::SAMPLER, 4, linearSamplers.clampClamp.get()}}}},
                       definitions);
        auto shader = programs.pixel(shaders::PostProcessPS);
        RenderGraphicsPipelineDesc desc = fullScreenDesc(fullScreen.get(), shader.get(), colorFormat);
        alphaBlending(desc);
        desc.multisampling = multisampling;
        buildGraphics(postProcess, device, builder, desc);
    }
    {
        // Shaped as the vertex-test set and the framebuffer target set the
        // framebuffer renderer binds; the programs do not depend on the count.
        VertexTestZSet vertexTest(nullptr);
        FramebufferTargetSet target(nullptr);
        builder.begin();
        builder.addPushConstant(0, 24, RenderShaderStage::COMPUTE);
        builder.addDescriptorSet(vertexTest.descriptorSetDesc);
        builder.addDescriptorSet(target.descriptorSetDesc);
        builder.end();
        auto single = programs.compute(shaders::RSPVertexTestZCS);
        buildCompute(rspVertexTestZ, device, builder, single.get());
        auto multisampled = programs.compute(shaders::RSPVertexTestZMSCS);
        buildCompute(rspVertexTestZMS, device, builder, multisampled.get());
    }
    {
        describeLayout(builder, 4, pixel, {{{{Type::TEXTURE, 1}}}}, definitions);
        auto colorToDepthShader = programs.pixel(shaders::ColorToDepthPS);
        RenderGraphicsPipelineDesc toDepth = fullScreenDesc(fullScreen.get(), colorToDepthShader.get(), colorFormat);
        depthAlways(toDepth);
        buildGraphics(colorToDepth, device, builder, toDepth);
        auto depthToColorShader = programs.pixel(shaders::DepthToColorPS);
        buildGraphics(depthToColor, device, builder, fullScreenDesc(fullScreen.get(), depthToColorShader.get(), colorFormat));

        const uint32_t samples = multisampling.sampleCount;
        std::span<const uint32_t> toDepthMS =
            bySampleCount(samples, shaders::ColorToDepthMS2PS, shaders::ColorToDepthMS4PS, shaders::ColorToDepthMS8PS);
        if (!toDepthMS.empty()) {
            auto shader = programs.pixel(toDepthMS);
            RenderGraphicsPipelineDesc desc = fullScreenDesc(fullScreen.get(), shader.get(), colorFormat);
            depthAlways(desc);
            desc.multisampling = multisampling;
            buildGraphics(colorToDepthMS, device, builder, desc);
            auto colorShader = programs.pixel(
                bySampleCount(samples, shaders::DepthToColorMS2PS, shaders::DepthToColorMS4PS, shaders::DepthToColorMS8PS));
            RenderGraphicsPipelineDesc colorDesc = fullScreenDesc(fullScreen.get(), colorShader.get(), colorFormat);
            colorDesc.multisampling = multisampling;
            buildGraphics(depthToColorMS, device, builder, colorDesc);

            describeLayout(builder, 16, pixel, {{{{Type::TEXTURE, 1}}}}, definitions);
            auto resolveShader = programs.pixel(
                bySampleCount(samples, shaders::TextureResolveMS2PS, shaders::TextureResolveMS4PS, shaders::TextureResolveMS8PS));
            buildGraphics(textureResolve, device, builder, fullScreenDesc(fullScreen.get(), resolveShader.get(), colorFormat));
        }
    }
}

} // namespace Prism

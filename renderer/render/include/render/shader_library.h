// The renderer's built-in pipelines that are not raster shaders of the game's
// draw calls, and the two sampler sets that the raster programs and several of
// these pipelines use as immutable samplers. Users read the members directly
// and bind a member's pipeline with its layout.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "rhi/render_interface.h"

namespace Prism {

// Named by the address mode of U, then V.
struct SamplerSet {
    std::unique_ptr<RenderSampler> wrapWrap;
    std::unique_ptr<RenderSampler> wrapMirror;
    std::unique_ptr<RenderSampler> wrapClamp;
    std::unique_ptr<RenderSampler> mirrorWrap;
    std::unique_ptr<RenderSampler> mirrorMirror;
    std::unique_ptr<RenderSampler> mirrorClamp;
    std::unique_ptr<RenderSampler> clampWrap;
    std::unique_ptr<RenderSampler> clampMirror;
    std::unique_ptr<RenderSampler> clampClamp;
    std::unique_ptr<RenderSampler> borderBorder;

    void setup(RenderDevice* device, RenderFilter filter, bool anisotropy);
};

struct LibraryPipeline {
    std::unique_ptr<RenderPipeline> pipeline;
    std::unique_ptr<RenderPipelineLayout> pipelineLayout;

    ~LibraryPipeline() {
        pipelineLayout.reset();
        pipeline.reset();
    }
};

// Describes a pipeline layout while a library pipeline is built; create may be
// called more than once for identical, independent layouts.
class PipelineLayoutBuilder {
public:
    void begin();
    void addPushConstant(uint32_t offset, uint32_t size, uint32_t stageFlags);
    // The set index is the order of the calls.
    void addDescriptorSet(const RenderDescriptorSetDesc& desc);
    void end();
    std::unique_ptr<RenderPipelineLayout> create(RenderDevice* device) const;

    std::vector<RenderPushConstantRange> pushConstantRanges;
    std::vector<RenderDescriptorRange> descriptorRanges;
    std::vector<RenderDescriptorSetDesc> descriptorSetDescs;
    std::vector<uint32_t> descriptorRangeIndexPerSet;
    // A list, so that the arrays never move.
    std::list<std::vector<const RenderSampler*>> samplerArrays;
    RenderPipelineLayoutDesc layoutDesc;
    bool open = false;
};

class ShaderLibrary {
public:
    ShaderLibrary(bool usesHDR, bool usesHardwareResolve) : usesHDR(usesHDR), usesHardwareResolve(usesHardwareResolve) {}

    // Both sampler sets and every pipeline that does not depend on multisampling.
    void setupCommonShaders(RenderInterface* renderInterface, RenderDevice* device);
    // The pipelines that depend on multisampling or the colour format; may be
    // called again while no one uses the library, after setupCommonShaders.
    void setupMultisamplingShaders(RenderInterface* renderInterface, RenderDevice* device, const RenderMultisampling& multisampling);

    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    SamplerSet linearSamplers;
    SamplerSet nearestSamplers;
    bool usesHDR = false;
    bool usesHardwareResolve = false;
    LibraryPipeline bicubicScaling;
    LibraryPipeline boxFilter;
    LibraryPipeline compose;
    LibraryPipeline raytracingVisualization;
    LibraryPipeline fbChangesClear;
    LibraryPipeline fbChangesDrawColor;
    LibraryPipeline fbChangesDrawDepth;
    LibraryPipeline fbChangesCompare;
    LibraryPipeline fbChangesCopy;
    LibraryPipeline fbReinterpret;
    LibraryPipeline fbWriteColor;
    LibraryPipeline fbWriteDepth;
    LibraryPipeline fbWriteDepthMS;
    LibraryPipeline textureFilter;
    LibraryPipeline histogramAverage;
    LibraryPipeline histogramClear;
    LibraryPipeline histogramSet;
    LibraryPipeline idle;
    LibraryPipeline luminanceHistogram;
    LibraryPipeline postProcess;
    LibraryPipeline rspModify;
    LibraryPipeline rspProcess;
    LibraryPipeline rspSmoothNormal;
    LibraryPipeline rspVertexTestZ;
    LibraryPipeline rspVertexTestZMS;
    LibraryPipeline rspWorld;
    LibraryPipeline colorToDepth;
    LibraryPipeline depthToColor;
    LibraryPipeline colorToDepthMS;
    LibraryPipeline depthToColorMS;
    LibraryPipeline textureDecode;
    LibraryPipeline textureCopy;
    LibraryPipeline textureResolve;
    LibraryPipeline videoInterfaceLinear;
    LibraryPipeline videoInterfaceNearest;
    LibraryPipeline videoInterfacePixelScaling;
};

} // namespace Prism

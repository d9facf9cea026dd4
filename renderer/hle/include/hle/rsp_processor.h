// The emulated RSP's vertex transform, run on the GPU: a compute pass turns
// the vertices added since its previous run into screen positions, texture
// coordinates and shaded colours; a second pass applies the display list's
// screen-coordinate edits to the screen positions. The processor owns the
// descriptor sets of both passes, binds a workload's buffers to them and
// records the passes into a command list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rhi/render_interface.h"

namespace Prism {

struct DrawData;
struct DrawBuffers;
struct OutputBuffers;
class RenderWorker;
class ShaderLibrary;

// One descriptor set of a pass: its ranges, in binding order, each of one
// descriptor, and the set made from them.
class RSPDescriptorSet {
public:
    // Returns the flat descriptor index of the new range.
    uint32_t addRange(RenderDescriptorRangeType type, uint32_t binding);
    // Fills the description; with a device also creates the set.
    void finish(RenderDevice* device);

    std::vector<RenderDescriptorRange> descriptorRanges;
    RenderDescriptorSetDesc descriptorSetDesc;
    std::unique_ptr<RenderDescriptorSet> descriptorSet;
};

// Bindings 1 to 20 of the process pass.
class RSPProcessSet : public RSPDescriptorSet {
public:
    explicit RSPProcessSet(RenderDevice* device);

    uint32_t srcPos = 0;
    uint32_t srcVel = 0;
    uint32_t srcTc = 0;
    uint32_t srcCol = 0;
    uint32_t srcNorm = 0;
    uint32_t srcViewProjIndices = 0;
    uint32_t srcWorldIndices = 0;
    uint32_t srcFogIndices = 0;
    uint32_t srcLightIndices = 0;
    uint32_t srcLightCounts = 0;
    uint32_t srcLookAtIndices = 0;
    uint32_t rspViewportVector = 0;
    uint32_t rspFogVector = 0;
    uint32_t rspLightVector = 0;
    uint32_t rspLookAtVector = 0;
    uint32_t viewProjTransforms = 0;
    uint32_t worldTransforms = 0;
    uint32_t dstPos = 0;
    uint32_t dstTc = 0;
    uint32_t dstCol = 0;
};

// Bindings 1 and 2 of the modify pass.
class RSPModifySet : public RSPDescriptorSet {
public:
    explicit RSPModifySet(RenderDevice* device);

    uint32_t srcModifyPos = 0;
    uint32_t screenPos = 0;
};

class RSPProcessor {
public:
    // The process pass's push constants.
    struct ProcessCB {
        uint32_t vertexStart = 0;
        uint32_t vertexCount = 0;
        float prevFrameWeight = 0.0f;
        float curFrameWeight = 0.0f;
    };
    static_assert(sizeof(ProcessCB) == 16);

    // The modify pass's push constants.
    struct ModifyCB {
        uint32_t modifyCount = 0;
    };

    struct PrepareParams {
        const DrawData* drawData = nullptr;
        DrawBuffers* drawBuffers = nullptr;
        OutputBuffers* outputBuffers = nullptr;
        float prevFrameWeight = 0.0f;
        float curFrameWeight = 1.0f;
    };

    static constexpr uint32_t GroupSize = 64;
    static constexpr uint32_t ScreenPosStride = 16;
    static constexpr uint32_t ScreenTcStride = 8;
    static constexpr uint32_t ScreenColStride = 16;

    // Without a device the set definitions exist but hold no sets; such a
    // processor must be neither prepared nor recorded.
    explicit RSPProcessor(RenderDevice* device);
    ~RSPProcessor();

    // Processes only the vertices added since the last prepare on these
    // output buffers, and every screen modification.
    void prepare(const PrepareParams& params);
    // With the library's process and modify pipelines and their layouts.
    void recordCommandList(RenderWorker* worker, const ShaderLibrary* shaderLibrary, OutputBuffers* outputBuffers);

    ProcessCB processCB;
    ModifyCB modifyCB;
    std::unique_ptr<RSPProcessSet> processSet;
    std::unique_ptr<RSPModifySet> modifySet;
};

} // namespace Prism

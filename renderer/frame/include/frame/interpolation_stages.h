// What the workload thread rewrites of a workload before it draws one frame of
// it at an interpolation weight: the projection stage (aspect-ratio widening,
// the debugger's free camera, interpolated view and projection matrices), the
// world stage (interpolated world matrices, their inverse transposes and the
// matrices at the previous frame's weight), the tile stage (scrolling texture
// tiles), and the compute pass that re-transforms the vertices into world
// space with the interpolated world matrices. The stages work on the CPU and
// hand their results to the GPU through uploaders of their own; the compute
// pass is recorded by the framebuffer renderer after the RSP passes.
//
// Everything here runs on the workload thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "frame/buffer_uploader.h"
#include "frame/frame_matching.h"
#include "frame/matrix.h"
#include "frame/workload.h"
#include "render/descriptor_sets.h"

namespace Prism {

class RenderDevice;
class RenderWorker;
class ShaderLibrary;

// The element inverse transpose from cofactors, each minor over the determinant.
Mat4 inverseTranspose(const Mat4& m);

// What processWorkload hands every stage.
struct InterpolationStageArgs {
    RenderWorker* worker = nullptr;
    std::span<Workload> workloads;
    const FrameMatching* current = nullptr;
    // Null before the first matched frame.
    const FrameMatching* previous = nullptr;
    float frameWeight = 1.0f;
    float previousFrameWeight = 0.0f;
    // Projection stage only.
    float aspectRatioScale = 1.0f;
};

class InterpolationStage {
public:
    InterpolationStage() = default;
    InterpolationStage(const InterpolationStage&) = delete;
    InterpolationStage& operator=(const InterpolationStage&) = delete;

    // A new uploader on the device, in place of an older one.
    void setup(RenderDevice* device);

    std::unique_ptr<BufferUploader> uploader;
    std::vector<BufferUploader::Upload> uploads;
};

class ProjectionStage : public InterpolationStage {
public:
    void interpolate(const InterpolationStageArgs& args);
    void upload(const InterpolationStageArgs& args);
};

class WorldStage : public InterpolationStage {
public:
    void interpolate(const InterpolationStageArgs& args);
    void upload(const InterpolationStageArgs& args);
};

class TileStage : public InterpolationStage {
public:
    void interpolate(const InterpolationStageArgs& args);
    void upload(const InterpolationStageArgs& args);
};

// Where the workload thread keeps the matrices only it uploads.
namespace WorkloadPair {
constexpr uint32_t GPUTiles = 0;
constexpr uint32_t PrevWorldTransforms = 1;
constexpr uint32_t InvTWorldTransforms = 2;
} // namespace WorkloadPair

// The vertices in world space at the frame's weight: positions, normals and
// the motion since the previous frame's weight, one 16-byte record each.
class InterpolationProcessor {
public:
    // The push constants of the world pass.
    struct WorldCB {
        uint32_t vertexStart = 0;
        uint32_t vertexCount = 0;
        float prevFrameWeight = 0.0f;
        float curFrameWeight = 0.0f;
    };
    static_assert(sizeof(WorldCB) == 16);

    static constexpr uint32_t GroupSize = 64;
    static constexpr uint32_t OutputStride = 16;

    class WorldSet : public DescriptorSetDefinition {
    public:
        explicit WorldSet(RenderDevice* device);

        uint32_t srcPos = 0;
        uint32_t srcVel = 0;
        uint32_t srcNorm = 0;
        uint32_t srcIndices = 0;
        uint32_t worldMats = 0;
        uint32_t invTWorldMats = 0;
        uint32_t prevWorldMats = 0;
        uint32_t dstPos = 0;
        uint32_t dstNorm = 0;
        uint32_t dstVel = 0;
    };

    // Without a device the definition exists without a set.
    explicit InterpolationProcessor(RenderDevice* device);
    ~InterpolationProcessor();

    // Every vertex added since the world offsets were reset.
    void prepare(RenderWorker* worker, const DrawData& drawData, DrawBuffers& drawBuffers, OutputBuffers& outputBuffers,
                 float previousFrameWeight, float frameWeight);
    void recordCommandList(RenderWorker* worker, const ShaderLibrary* shaderLibrary, OutputBuffers* outputBuffers);

    WorldCB worldCB;
    std::unique_ptr<WorldSet> worldSet;
};

} // namespace Prism

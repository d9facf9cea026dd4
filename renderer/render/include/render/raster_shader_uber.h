// The raster pipelines that can draw any draw call: the uber programs read
// each draw's RenderParams from a GPU buffer and branch on it. Eight
// pipelines, one per combination of depth compare, depth update and coverage
// accumulation, are built on builder threads while the renderer starts; the
// first user waits for them. Also owns the raster pipeline layout every raster
// pipeline shares and the three post-blend noise pipelines.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "recomp/host_thread.h"
#include "render/shader_library.h"
#include "rhi/render_interface.h"

namespace Prism {

// The description of one raster pipeline.
struct RasterPipelineRequest {
    RenderDevice* device = nullptr;
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* vertexShader = nullptr;
    const RenderShader* pixelShader = nullptr;
    bool dualSourceBlending = false;
    uint8_t cullFront = 0;
    bool noDepthClip = false;
    bool depthCompare = false;
    bool depthUpdate = false;
    bool coverageAccumulate = false;
    bool usesHDR = false;
    std::vector<RenderSpecConstant> specConstants;
    RenderMultisampling multisampling;
};

// Thrown by a frame's wait for the uber pipelines once the program ends: the
// driver may take many seconds more to make them (a CPU driver on a busy
// machine), and no frame will be shown any more. The renderer is left as it
// is, mid-frame, for the process's end to take.
struct PipelineWaitAbandoned {};

// Asked while a frame waits for the uber pipelines; true once the program
// ends. Set once, before the renderer starts; null waits to the end.
void setPipelineWaitAbandoned(bool (*programEnds)());

// The description createRasterPipeline hands to the device.
RenderGraphicsPipelineDesc rasterPipelineDesc(const RasterPipelineRequest& request);
std::unique_ptr<RenderPipeline> createRasterPipeline(const RasterPipelineRequest& request);
// The layout every raster pipeline shares: the raster push constants, the
// shared raster set, two texture arrays and the framebuffer target set.
std::unique_ptr<RenderPipelineLayout> createRasterPipelineLayout(RenderDevice* device, const ShaderLibrary* shaderLibrary);

class RasterShaderUber {
public:
    static constexpr uint32_t PipelineCount = 8;

    // threadCount must be at least 1; 0 counts as 1.
    RasterShaderUber(RenderDevice* device, RenderShaderFormat shaderFormat, const RenderMultisampling& multisampling,
                     const ShaderLibrary* shaderLibrary, uint32_t threadCount);
    ~RasterShaderUber();

    RasterShaderUber(const RasterShaderUber&) = delete;
    RasterShaderUber& operator=(const RasterShaderUber&) = delete;

    static uint32_t pipelineIndex(bool depthCompare, bool depthUpdate, bool coverageAccumulate) {
        return uint32_t(depthCompare) | (uint32_t(depthUpdate) << 1) | (uint32_t(coverageAccumulate) << 2);
    }

    void buildPipelines(uint32_t threadIndex);
    // Waits until every builder has ended; throws PipelineWaitAbandoned
    // instead once the program ends (see setPipelineWaitAbandoned).
    void waitForPipelineCreation();
    // Builders stop before their next pipeline. Returns at once: the driver
    // cannot be interrupted in the pipeline each builder is making, and
    // nothing here waits for it (waitForPipelineCreation and the destructor
    // still do).
    void stopBuilders();
    RenderPipeline* getPipeline(bool depthCompare, bool depthUpdate, bool coverageAccumulate) const {
        return pipelines[pipelineIndex(depthCompare, depthUpdate, coverageAccumulate)].get();
    }

    std::array<std::unique_ptr<RenderPipeline>, PipelineCount> pipelines;
    std::unique_ptr<RenderPipeline> noiseAddPipeline;
    std::unique_ptr<RenderPipeline> noiseSubtractPipeline;
    std::unique_ptr<RenderPipeline> negativeNoisePipeline;
    std::mutex firstPipelineMutex;
    std::condition_variable firstPipelineCondition;
    std::unique_ptr<RenderPipelineLayout> pipelineLayout;
    std::vector<std::vector<RasterPipelineRequest>> pipelineLists;
    std::vector<std::unique_ptr<recomp::HostThread>> pipelineThreads;
    std::unique_ptr<RenderShader> vertexShader;
    std::unique_ptr<RenderShader> pixelShader;
    bool pipelinesCreated = false;

private:
    // Set once pipeline 0 has been attempted, whether or not it was created,
    // so that the other builders never wait for ever.
    bool firstPipelineAttempted = false;
    // Builders that have returned, each notifying buildersEndedCondition. A
    // mutex of its own: builder 0 holds firstPipelineMutex while the driver
    // makes pipeline 0.
    std::mutex buildersEndedMutex;
    std::condition_variable buildersEndedCondition;
    uint32_t buildersEnded = 0;
    void joinBuilders();
    // Set by stopBuilders: a builder stops before its next pipeline.
    std::atomic<bool> abandoned{false};
};

} // namespace Prism

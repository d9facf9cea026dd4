// Specialised raster shaders: for each distinct RenderParams, the raster
// programs with its five words folded in as constants by the SPIR-V
// specialiser, in a pipeline whose depth, blend and cull state come from the
// same record. The cache compiles the descriptions the frame state submits on
// "Prism Shader" threads and hands a draw its pipeline once it is ready; until
// then the draw uses the uber shader, which the cache owns too.
//
// The submitted set, the queue and the shader map each have their own mutex,
// and no two are ever held together.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "recomp/host_thread.h"
#include "render/raster_pipeline_source.h"
#include "render/raster_shader_uber.h"
#include "render/render_params.h"
#include "rhi/render_interface.h"
#include "spirv/spirv_shader.h"

namespace Prism {

class ShaderLibrary;

class RasterShader {
public:
    // Slots 0, 1, 2, 3, 8 and 9 hold the specialisable programs; 4 to 7 stay empty.
    static constexpr uint32_t SourceSlotCount = 10;
    using SourceSlots = std::array<SpirvShader, SourceSlotCount>;

    struct SourceChoice {
        uint32_t vertexSlot = 0;
        uint32_t pixelSlot = 0;
    };

    struct ShaderText {
        std::string vertex;
        std::string pixel;
    };

    // Specialises, compiles and builds the pipeline on the calling thread.
    RasterShader(RenderDevice* device, const RenderParams& params, const RenderPipelineLayout* pipelineLayout,
                 RenderShaderFormat shaderFormat, const RenderMultisampling& multisampling, const SourceSlots& sources);
    ~RasterShader();

    RasterShader(const RasterShader&) = delete;
    RasterShader& operator=(const RasterShader&) = delete;

    // Which specialisable programs a description is made from.
    static SourceChoice sourceSlots(uint32_t flags, uint32_t sampleCount);
    // The depth, blend and cull switches of a description's pipeline; the
    // device, layout, programs and multisampling are left for the caller.
    static RasterPipelineRequest pipelineSwitches(const RenderParams& params);
    // Whether the blender reads the framebuffer, so that the pipeline must blend.
    static bool blenderReadsFramebuffer(uint32_t omL, uint32_t omH);
    static RenderMultisampling multisamplingPattern(uint32_t sampleCount, bool sampleLocationsSupported);
    static std::string generateRenderParamsText(const RenderParams& params);
    // The entry functions of a specialised shader as source text, for display only.
    static ShaderText generateShaderText(const RenderParams& params);

    RenderParams params;
    RenderDevice* device = nullptr;
    // None when specialisation or creation failed: the draw keeps the uber pipeline.
    std::unique_ptr<RenderPipeline> pipeline;
};

class RasterShaderCache final : public RasterPipelineSource {
public:
    class CompilationThread {
    public:
        explicit CompilationThread(RasterShaderCache* cache);
        // Stops the thread and joins it once it has finished what it holds.
        ~CompilationThread();

        CompilationThread(const CompilationThread&) = delete;
        CompilationThread& operator=(const CompilationThread&) = delete;

        void loop();

        RasterShaderCache* cache = nullptr;
        std::unique_ptr<recomp::HostThread> thread;
        // Changed only under the cache's queue mutex, so that a stop cannot
        // fall between a thread's test of it and its wait.
        std::atomic<bool> running = false;
    };

    RasterShaderCache(uint32_t threadCount, uint32_t uberThreadCount);
    ~RasterShaderCache() override;

    RasterShaderCache(const RasterShaderCache&) = delete;
    RasterShaderCache& operator=(const RasterShaderCache&) = delete;

    // Must not run while a compilation thread works: discard and wait first.
    void setup(RenderDevice* device, RenderShaderFormat shaderFormat, const ShaderLibrary* shaderLibrary,
               const RenderMultisampling& multisampling);
    // Queues params unless it was submitted since the last destroyShaders.
    void submit(const RenderParams& params);
    // The compiled shader of params, or null; never waits for a compilation.
    RasterShader* getShader(const RenderParams& params);
    RasterShaderUber* getShaderUber() override;
    RenderPipeline* getSpecializedPipeline(const RenderParams& params) override;
    uint32_t shaderCount();
    void destroyShaders();
    // Drops every queued description and returns once no thread is compiling.
    void discardQueueAndWait();
    // For the end of the process: drops every queued description and stops
    // the uber builders before their next pipeline, waiting for nothing that
    // is being compiled. What a thread still at work uses (this cache, its
    // device and the shader library) must then outlive it.
    void stopCompiling();

    RenderDevice* device = nullptr;
    std::unique_ptr<RasterShaderUber> shaderUber;
    RasterShader::SourceSlots sources;
    std::mutex submissionMutex;
    std::deque<RenderParams> descriptionQueue;
    std::mutex descriptionQueueMutex;
    // Compilation threads not waiting for work, under the queue mutex.
    int32_t descriptionQueueActiveCount = 0;
    std::condition_variable descriptionQueueChanged;
    // Signalled under the queue mutex whenever a thread goes back to waiting.
    std::condition_variable descriptionQueueIdle;
    std::unordered_map<uint64_t, bool> shaderSubmitted;
    std::unordered_map<uint64_t, std::unique_ptr<RasterShader>> shaderMap;
    std::mutex shaderMapMutex;
    std::list<std::unique_ptr<CompilationThread>> compilationThreads;
    uint32_t threadCount = 0;
    uint32_t uberThreadCount = 0;
    RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
    RenderMultisampling multisampling;
    bool usesHDR = false;
};

} // namespace Prism

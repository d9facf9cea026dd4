#include "render/raster_shader_cache.h"

#include <string>
#include <vector>

#include "app/timing.h"
#include "recomp/host_thread.h"
#include "render/rdp_mode_bits.h"
#include "render/shader_library.h"
#include "render_shaders.h"
#include "spirv/spirv_optimizer.h"

namespace Prism {

namespace {

// The specialisable programs by source slot; the others stay empty.
struct SourceProgram {
    uint32_t slot;
    const std::span<const uint32_t>* words;
};
const SourceProgram SourcePrograms[] = {
    {0, &shaders::RasterSpecializedVS},     {1, &shaders::RasterSpecializedFlatVS},
    {2, &shaders::RasterSpecializedPS},     {3, &shaders::RasterSpecializedMSPS},
    {8, &shaders::RasterSpecializedFlatPS}, {9, &shaders::RasterSpecializedFlatMSPS},
};

// One thread's working set: each compilation thread specialises with its own.
struct SpecializationScratch {
    std::array<SpirvSpecConstant, 5> constants;
    std::vector<uint8_t> vertexBytes;
    std::vector<uint8_t> pixelBytes;

    SpecializationScratch() {
        for (uint32_t i = 0; i < constants.size(); i++) {
            constants[i].specId = i;
            constants[i].values.assign(1, 0);
        }
    }
};

// P, A, M and B of one blender cycle (1 or 2).
struct BlenderCycle {
    uint32_t p;
    uint32_t a;
    uint32_t m;
    uint32_t b;
};

BlenderCycle blenderCycle(uint32_t omL, int cycle) {
    const uint32_t shift = cycle == 1 ? 18 : 16;
    return {(omL >> (shift + 12)) & 3, (omL >> (shift + 8)) & 3, (omL >> (shift + 4)) & 3, (omL >> shift) & 3};
}

// The cycle reads the framebuffer colour through a blend it cannot skip.
bool strictlyBlends(const BlenderCycle& c) {
    return (c.a != 3 && c.p == 1) || (c.m == 1 && c.b != 3);
}

// Sample positions of the counts with a pattern, in the render interface's sample units.
const RenderMultisamplingLocation Pattern2[] = {{2, 2}, {6, 6}};
const RenderMultisamplingLocation Pattern4[] = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
const RenderMultisamplingLocation Pattern8[] = {{4, 2}, {3, 5}, {6, 4}, {2, 1}, {1, 6}, {0, 3}, {5, 7}, {7, 0}};

const char ShaderTextHead[] = "       \n       \n"
                              "uint select_uint(bool cond, uint val1, uint val2) {\n    return select(cond, val1, val2);\n}\n"
                              "int select_int(bool cond, int val1, int val2) {\n    return select(cond, val1, val2);\n}\n"
                              "    typedef uint RenderFlags;\n"
                              "    struct RenderParams {\n        uint ccL;\n        uint ccH;\n        uint omL;\n        uint omH;\n"
                              "        RenderFlags flags;\n    };\n";

} // namespace

RasterShader::RasterShader(RenderDevice* device, const RenderParams& params, const RenderPipelineLayout* pipelineLayout,
                           RenderShaderFormat shaderFormat, const RenderMultisampling& multisampling, const SourceSlots& sources)
    : params(params), device(device) {
    if (shaderFormat != RenderShaderFormat::SPIRV) {
        return;
    }
    const SourceChoice choice = sourceSlots(params.flags, multisampling.sampleCount);
    thread_local SpecializationScratch scratch;
    const uint32_t values[5] = {params.omL, params.omH, params.ccL, params.ccH, params.flags};
    for (uint32_t i = 0; i < 5; i++) {
        scratch.constants[i].values[0] = values[i];
    }
    const bool vertexSpecialized = SpirvOptimizer::run(sources[choice.vertexSlot], scratch.constants.data(),
                                                       uint32_t(scratch.constants.size()), scratch.vertexBytes, true);
    const bool pixelSpecialized = SpirvOptimizer::run(sources[choice.pixelSlot], scratch.constants.data(),
                                                      uint32_t(scratch.constants.size()), scratch.pixelBytes, true);
    // A half-written module would reach the driver; the uber pipeline keeps
    // drawing this description instead.
    if (!vertexSpecialized || !pixelSpecialized) {
        return;
    }
    std::unique_ptr<RenderShader> vertexShader =
        device->createShader(scratch.vertexBytes.data(), scratch.vertexBytes.size(), "VSMain", RenderShaderFormat::SPIRV);
    std::unique_ptr<RenderShader> pixelShader =
        device->createShader(scratch.pixelBytes.data(), scratch.pixelBytes.size(), "PSMain", RenderShaderFormat::SPIRV);

    RasterPipelineRequest request = pipelineSwitches(params);
    request.device = device;
    request.pipelineLayout = pipelineLayout;
    request.vertexShader = vertexShader.get();
    request.pixelShader = pixelShader.get();
    request.multisampling = multisampling;
    pipeline = createRasterPipeline(request);
}

RasterShader::~RasterShader() {
    pipeline.reset();
}

RasterShader::SourceChoice RasterShader::sourceSlots(uint32_t flags, uint32_t sampleCount) {
    const bool multisampled = sampleCount > 1;
    if ((flags & RenderFlags::SmoothShading) != 0) {
        return {0, multisampled ? 3u : 2u};
    }
    return {1, multisampled ? 9u : 8u};
}

RasterPipelineRequest RasterShader::pipelineSwitches(const RenderParams& params) {
    RasterPipelineRequest request;
    if (cycleTypeOf(params.omH) == CycleType::Copy) {
        request.dualSourceBlending = false;
        request.cullFront = 0;
        request.depthCompare = false;
        request.depthUpdate = false;
    } else {
        request.dualSourceBlending = blenderReadsFramebuffer(params.omL, params.omH);
        request.cullFront = (params.flags & RenderFlags::Culling) != 0 ? 1 : 0;
        request.depthCompare = (params.omL & OtherModeDepthCompare) != 0 && ((params.omL >> 10) & 3) != ZModeDecal;
        request.depthUpdate = (params.omL & OtherModeDepthUpdate) != 0;
    }
    request.noDepthClip = (params.flags & RenderFlags::NoDepthClip) != 0;
    request.coverageAccumulate = (params.omL & OtherModeCoverageAccumulate) != 0;
    request.usesHDR = (params.flags & RenderFlags::UsesHDR) != 0;
    return request;
}

bool RasterShader::blenderReadsFramebuffer(uint32_t omL, uint32_t omH) {
    const bool forceBlend = (omL & OtherModeForceBlend) != 0;
    const BlenderCycle first = blenderCycle(omL, 1);
    const BlenderCycle second = blenderCycle(omL, 2);
    switch (cycleTypeOf(omH)) {
    case CycleType::OneCycle:
        return forceBlend ? strictlyBlends(first) : first.p == 1;
    case CycleType::TwoCycle:
        return forceBlend ? (strictlyBlends(second) || strictlyBlends(first)) : (second.p == 1 || strictlyBlends(first));
    default:
        return false;
    }
}

RenderMultisampling RasterShader::multisamplingPattern(uint32_t sampleCount, bool sampleLocationsSupported) {
    RenderMultisampling multisampling;
    // Without programmable sample locations antialiasing is off altogether.
    if (!sampleLocationsSupported) {
        multisampling.sampleCount = 1;
        return multisampling;
    }
    multisampling.sampleCount = sampleCount;
    if (sampleCount <= 1) {
        return multisampling;
    }
    multisampling.sampleLocationsEnabled = true;
    std::span<const RenderMultisamplingLocation> pattern;
    switch (sampleCount) {
    case 2:
        pattern = Pattern2;
        break;
    case 4:
        pattern = Pattern4;
        break;
    case 8:
        pattern = Pattern8;
        break;
    default:
        break;
    }
    for (size_t i = 0; i < pattern.size(); i++) {
        multisampling.sampleLocations[i] = pattern[i];
    }
    return multisampling;
}

std::string RasterShader::generateRenderParamsText(const RenderParams& params) {
    return "RenderParams rp;rp.omL = " + std::to_string(params.omL) + "U;rp.omH = " + std::to_string(params.omH) +
           "U;rp.ccL = " + std::to_string(params.ccL) + "U;rp.ccH = " + std::to_string(params.ccH) +
           "U;rp.flags = " + std::to_string(params.flags) + ";";
}

RasterShader::ShaderText RasterShader::generateShaderText(const RenderParams& params) {
    const bool smoothShading = (params.flags & RenderFlags::SmoothShading) != 0;
    const std::string head =
        std::string(ShaderTextHead) + "RenderParams getRenderParams() {" + generateRenderParamsText(params) + "; return rp; }";
    ShaderText text;
    text.vertex = head +
                  "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out float4, "
                  "out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in float2 iUV : TEXCOORD,   "
                  "in float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out float2 oUV : TEXCOORD,   out float4 "
                  "oSmoothColor : COLOR0" +
                  (smoothShading ? ") { float4 oFlatColor;" : ", out float4 oFlatColor : COLOR1) {") +
                  "   RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);}";
    text.pixel = head +
                 "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out float4);"
                 "[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD, in "
                 "float4 vertexSmoothColor : COLOR0" +
                 (smoothShading ? "" : ", nointerpolation in float4 vertexFlatColor : COLOR1") +
                 ", out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {" +
                 (smoothShading ? "float4 vertexFlatColor = vertexSmoothColor;" : "") +
                 "   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, "
                 "vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   pixelColor = resultColor;   "
                 "pixelAlpha = resultAlpha;}";
    return text;
}

RasterShaderCache::CompilationThread::CompilationThread(RasterShaderCache* cache) : cache(cache) {
    // Set before the thread exists: a thread that set it itself could do so
    // after a stop had already cleared it, and then wait for ever.
    running = true;
    thread = std::make_unique<recomp::HostThread>(
        recomp::start_host_thread("Prism Shader", &CompilationThread::loop, this));
}

RasterShaderCache::CompilationThread::~CompilationThread() {
    {
        std::lock_guard lock(cache->descriptionQueueMutex);
        running = false;
    }
    cache->descriptionQueueChanged.notify_all();
    thread->join();
}

void RasterShaderCache::CompilationThread::loop() {
    setCurrentThreadName("Prism Shader");
    setCurrentThreadPriority(0);
    while (running) {
        RenderParams params;
        {
            std::unique_lock lock(cache->descriptionQueueMutex);
            cache->descriptionQueueActiveCount--;
            cache->descriptionQueueIdle.notify_all();
            cache->descriptionQueueChanged.wait(lock, [this] { return !running || !cache->descriptionQueue.empty(); });
            // A stopped thread still takes one description that is waiting.
            if (cache->descriptionQueue.empty()) {
                return;
            }
            cache->descriptionQueueActiveCount++;
            params = cache->descriptionQueue.front();
            cache->descriptionQueue.pop_front();
        }

        auto shader = std::make_unique<RasterShader>(cache->device, params, cache->shaderUber->pipelineLayout.get(),
                                                     cache->shaderFormat, cache->multisampling, cache->sources);
        std::lock_guard lock(cache->shaderMapMutex);
        cache->shaderMap[hashRenderParams(params)] = std::move(shader);
    }
    std::lock_guard lock(cache->descriptionQueueMutex);
    cache->descriptionQueueActiveCount--;
    cache->descriptionQueueIdle.notify_all();
}

RasterShaderCache::RasterShaderCache(uint32_t threadCount, uint32_t uberThreadCount)
    : threadCount(threadCount), uberThreadCount(uberThreadCount) {
    descriptionQueueActiveCount = int32_t(threadCount);
    for (uint32_t i = 0; i < threadCount; i++) {
        compilationThreads.push_back(std::make_unique<CompilationThread>(this));
    }
}

RasterShaderCache::~RasterShaderCache() {
    compilationThreads.clear();
    shaderMap.clear();
    shaderSubmitted.clear();
    descriptionQueue.clear();
    for (SpirvShader& source : sources) {
        source.clear();
    }
    shaderUber.reset();
}

void RasterShaderCache::setup(RenderDevice* device, RenderShaderFormat shaderFormat, const ShaderLibrary* shaderLibrary,
                              const RenderMultisampling& multisampling) {
    this->device = device;
    this->shaderFormat = shaderFormat;
    this->multisampling = multisampling;
    // The new uber shader exists before the old one goes.
    std::unique_ptr<RasterShaderUber> previous = std::move(shaderUber);
    shaderUber = std::make_unique<RasterShaderUber>(device, shaderFormat, multisampling, shaderLibrary, uberThreadCount);
    previous.reset();
    usesHDR = shaderLibrary->usesHDR;
    if (shaderFormat == RenderShaderFormat::SPIRV) {
        for (const SourceProgram& program : SourcePrograms) {
            // A failure prints its message; the slot stays unparsed and its
            // descriptions keep the uber pipeline.
            sources[program.slot].parse(program.words->data(), program.words->size_bytes());
        }
    }
}

void RasterShaderCache::submit(const RenderParams& params) {
    {
        std::lock_guard lock(submissionMutex);
        bool& submitted = shaderSubmitted[hashRenderParams(params)];
        if (submitted) {
            return;
        }
        submitted = true;
    }
    {
        std::lock_guard lock(descriptionQueueMutex);
        descriptionQueue.push_back(params);
    }
    descriptionQueueChanged.notify_all();
}

RasterShader* RasterShaderCache::getShader(const RenderParams& params) {
    const uint64_t hash = hashRenderParams(params);
    std::lock_guard lock(shaderMapMutex);
    auto found = shaderMap.find(hash);
    return found != shaderMap.end() ? found->second.get() : nullptr;
}

RasterShaderUber* RasterShaderCache::getShaderUber() {
    return shaderUber.get();
}

RenderPipeline* RasterShaderCache::getSpecializedPipeline(const RenderParams& params) {
    RasterShader* shader = getShader(params);
    return shader != nullptr ? shader->pipeline.get() : nullptr;
}

uint32_t RasterShaderCache::shaderCount() {
    std::lock_guard lock(shaderMapMutex);
    return uint32_t(shaderMap.size());
}

void RasterShaderCache::destroyShaders() {
    {
        std::lock_guard lock(shaderMapMutex);
        shaderMap.clear();
    }
    std::lock_guard lock(submissionMutex);
    shaderSubmitted.clear();
}

void RasterShaderCache::discardQueueAndWait() {
    std::unique_lock lock(descriptionQueueMutex);
    descriptionQueue.clear();
    descriptionQueueIdle.wait(lock, [this] { return descriptionQueueActiveCount <= 0; });
}

void RasterShaderCache::stopCompiling() {
    {
        std::lock_guard lock(descriptionQueueMutex);
        descriptionQueue.clear();
    }
    if (shaderUber != nullptr) {
        shaderUber->stopBuilders();
    }
}

} // namespace Prism

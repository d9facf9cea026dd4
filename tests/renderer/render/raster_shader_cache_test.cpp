// The raster shader cache on a device without a GPU that hands out empty
// programs and pipelines: deduplication, discarding, compilation on its
// threads from the real specialisable programs, stopping, and the pure parts
// of a specialised shader (pipeline switches, blend test, sample patterns,
// source slots and the debugger's text).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_render_device.h"
#include "render/raster_shader_cache.h"
#include "render/shader_library.h"
#include "render_shaders.h"

namespace raster_shader_cache_test {

using namespace Prism;

class EmptyProgram : public RenderShader {};
class EmptyPipeline : public RenderPipeline {
public:
    uint32_t getProgram(const std::string&) const override { return 0; }
};

// Hands out empty programs and pipelines and remembers what was asked for.
// While the gate is closed, program creation waits for it to open.
class ProgramRecordingDevice : public zbc::test::FakeRenderDevice {
public:
    std::unique_ptr<RenderShader> createShader(const void*, uint64_t size, const char* entry, RenderShaderFormat) override {
        std::unique_lock lock(mutex);
        programEntries.push_back(entry);
        programSizes.push_back(size);
        changed.notify_all();
        changed.wait(lock, [this] { return !gateClosed; });
        return std::make_unique<EmptyProgram>();
    }

    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override {
        std::lock_guard lock(mutex);
        pipelineDescs.push_back(desc);
        return std::make_unique<EmptyPipeline>();
    }

    void setGate(bool closed) {
        {
            std::lock_guard lock(mutex);
            gateClosed = closed;
        }
        changed.notify_all();
    }

    void waitForProgramRequests(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return programEntries.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool gateClosed = false;
    std::vector<std::string> programEntries;
    std::vector<uint64_t> programSizes;
    std::vector<RenderGraphicsPipelineDesc> pipelineDescs;
};

constexpr RenderParams DescriptionA{0x11, 0x22, 0x33, 0x00000000, RenderFlags::SmoothShading};
constexpr RenderParams DescriptionB{0x44, 0x55, 0x66, 0x00100000, 0};
constexpr RenderParams DescriptionC{0x77, 0x88, 0x99, 0x00200000, RenderFlags::Culling};

size_t queued(RasterShaderCache& cache) {
    std::lock_guard lock(cache.descriptionQueueMutex);
    return cache.descriptionQueue.size();
}

// Waits, without a time limit, until the cache holds count shaders.
void waitForShaderCount(RasterShaderCache& cache, uint32_t count) {
    while (cache.shaderCount() < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class RasterShaderCacheTest : public ::testing::Test {
protected:
    // The uber shader's eight pipelines and three noise pipelines go through
    // the device too; they are forgotten once built.
    void setUp(RasterShaderCache& cache) {
        cache.setup(&device, RenderShaderFormat::SPIRV, &library, RenderMultisampling());
        cache.getShaderUber()->waitForPipelineCreation();
        std::lock_guard lock(device.mutex);
        device.programEntries.clear();
        device.programSizes.clear();
        device.pipelineDescs.clear();
    }

    ProgramRecordingDevice device;
    ShaderLibrary library{true, false};
};

TEST_F(RasterShaderCacheTest, SubmittingTwiceQueuesOnceUntilShadersAreDestroyed) {
    RasterShaderCache cache(0, 1);
    cache.submit(DescriptionA);
    cache.submit(DescriptionA);
    cache.submit(DescriptionB);
    EXPECT_EQ(queued(cache), 2u);
    cache.destroyShaders();
    cache.submit(DescriptionA);
    cache.submit(DescriptionA);
    ASSERT_EQ(queued(cache), 3u);
    EXPECT_EQ(cache.descriptionQueue.back(), DescriptionA);
    EXPECT_EQ(cache.descriptionQueue.front(), DescriptionA);
}

TEST_F(RasterShaderCacheTest, ADiscardedDescriptionIsNotQueuedAgainUntilShadersAreDestroyed) {
    RasterShaderCache cache(0, 1);
    cache.submit(DescriptionA);
    cache.submit(DescriptionB);
    cache.discardQueueAndWait();
    EXPECT_EQ(queued(cache), 0u);
    cache.submit(DescriptionA);
    EXPECT_EQ(queued(cache), 0u);
    cache.destroyShaders();
    cache.submit(DescriptionA);
    EXPECT_EQ(queued(cache), 1u);
}

TEST_F(RasterShaderCacheTest, CompilationThreadsBuildEachDescriptionOnceFromTheSpecialisedPrograms) {
    RasterShaderCache cache(2, 1);
    setUp(cache);
    EXPECT_EQ(cache.usesHDR, true);
    for (const RenderParams& params : {DescriptionA, DescriptionB, DescriptionC, DescriptionA}) {
        cache.submit(params);
    }
    waitForShaderCount(cache, 3);
    cache.discardQueueAndWait();
    EXPECT_EQ(cache.shaderCount(), 3u);
    for (const RenderParams& params : {DescriptionA, DescriptionB, DescriptionC}) {
        RasterShader* shader = cache.getShader(params);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->params, params);
        EXPECT_EQ(shader->device, &device);
        ASSERT_NE(shader->pipeline, nullptr);
        EXPECT_EQ(cache.getSpecializedPipeline(params), shader->pipeline.get());
    }
    EXPECT_EQ(cache.getShader(RenderParams{1, 2, 3, 4, 5}), nullptr);
    EXPECT_EQ(cache.getSpecializedPipeline(RenderParams{1, 2, 3, 4, 5}), nullptr);
    {
        std::lock_guard lock(device.mutex);
        EXPECT_EQ(device.programEntries.size(), 6u);
        EXPECT_EQ(std::count(device.programEntries.begin(), device.programEntries.end(), "VSMain"), 3);
        EXPECT_EQ(std::count(device.programEntries.begin(), device.programEntries.end(), "PSMain"), 3);
        // Folding the constants prunes the pixel program well below its source.
        for (size_t i = 0; i < device.programEntries.size(); i++) {
            if (device.programEntries[i] == "PSMain") {
                EXPECT_LT(device.programSizes[i], shaders::RasterSpecializedPS.size_bytes());
            }
        }
        EXPECT_EQ(device.pipelineDescs.size(), 3u);
    }

    cache.destroyShaders();
    EXPECT_EQ(cache.shaderCount(), 0u);
    EXPECT_EQ(cache.getShader(DescriptionA), nullptr);
    cache.submit(DescriptionA);
    waitForShaderCount(cache, 1);
    EXPECT_NE(cache.getShader(DescriptionA), nullptr);
}

TEST_F(RasterShaderCacheTest, DiscardingWaitsForTheDescriptionBeingCompiled) {
    RasterShaderCache cache(1, 1);
    setUp(cache);
    device.setGate(true);
    cache.submit(DescriptionA);
    device.waitForProgramRequests(1);
    cache.submit(DescriptionB);
    cache.submit(DescriptionC);
    std::future<void> discarded = std::async(std::launch::async, [&] { cache.discardQueueAndWait(); });
    while (queued(cache) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(discarded.wait_for(std::chrono::milliseconds(20)), std::future_status::ready);
    device.setGate(false);
    discarded.wait();
    // A finished discard leaves nothing half built.
    EXPECT_EQ(cache.shaderCount(), 1u);
    EXPECT_NE(cache.getShader(DescriptionA), nullptr);
    EXPECT_EQ(cache.getShader(DescriptionB), nullptr);
    cache.submit(DescriptionB);
    EXPECT_EQ(queued(cache), 0u);
}

TEST_F(RasterShaderCacheTest, AStoppedThreadStillCompilesTheDescriptionWaitingForIt) {
    RasterShaderCache cache(1, 1);
    setUp(cache);
    RasterShaderCache::CompilationThread& thread = *cache.compilationThreads.front();
    std::unique_lock lock(cache.descriptionQueueMutex);
    // Once its count is down, the thread waits on the queue.
    while (cache.descriptionQueueActiveCount > 0) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
    }
    cache.descriptionQueue.push_back(DescriptionB);
    thread.running = false;
    lock.unlock();
    cache.descriptionQueueChanged.notify_all();
    thread.thread->join();
    thread.thread = std::make_unique<recomp::HostThread>(recomp::start_host_thread("Test Thread", [] {}));
    EXPECT_EQ(cache.shaderCount(), 1u);
    EXPECT_NE(cache.getShader(DescriptionB), nullptr);
}

TEST_F(RasterShaderCacheTest, StoppingReachesEveryThreadHoweverFarItGot) {
    // Caches stopped straight after they start, while they wait and while
    // they compile: every join returns.
    for (int round = 0; round < 50; round++) {
        RasterShaderCache fresh(4, 1);
    }
    for (int round = 0; round < 20; round++) {
        RasterShaderCache idle(4, 1);
        idle.discardQueueAndWait();
    }
    RasterShaderCache busy(3, 1);
    setUp(busy);
    for (uint32_t i = 0; i < 6; i++) {
        busy.submit(RenderParams{i, 0, 0, 0, 0});
    }
}

TEST_F(RasterShaderCacheTest, AFailedSpecialisationLeavesTheDescriptionToTheUberPipeline) {
    RasterShaderCache cache(1, 1);
    setUp(cache);
    cache.sources[RasterShader::sourceSlots(DescriptionA.flags, 1).pixelSlot].clear();
    ::testing::internal::CaptureStderr();
    cache.submit(DescriptionA);
    waitForShaderCount(cache, 1);
    cache.discardQueueAndWait();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Optimization error. The shader was not parsed successfully.\n");
    ASSERT_NE(cache.getShader(DescriptionA), nullptr);
    EXPECT_EQ(cache.getSpecializedPipeline(DescriptionA), nullptr);
    std::lock_guard lock(device.mutex);
    EXPECT_TRUE(device.programEntries.empty());
    EXPECT_TRUE(device.pipelineDescs.empty());
}

TEST_F(RasterShaderCacheTest, SetupParsesTheSixProgramsAndReplacesTheUberShader) {
    RasterShaderCache cache(0, 2);
    cache.setup(&device, RenderShaderFormat::SPIRV, &library, RenderMultisampling());
    RasterShaderUber* first = cache.getShaderUber();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pipelineLists.size(), 2u);
    for (uint32_t slot = 0; slot < RasterShader::SourceSlotCount; slot++) {
        const bool specialisable = slot <= 3 || slot >= 8;
        EXPECT_EQ(cache.sources[slot].isParsed(), specialisable) << slot;
    }
    RenderMultisampling four = RasterShader::multisamplingPattern(4, true);
    cache.setup(&device, RenderShaderFormat::SPIRV, &library, four);
    EXPECT_NE(cache.getShaderUber(), nullptr);
    EXPECT_EQ(cache.multisampling.sampleCount, 4u);

    RasterShaderCache other(0, 1);
    other.setup(&device, RenderShaderFormat::DXIL, &library, RenderMultisampling());
    for (const SpirvShader& source : other.sources) {
        EXPECT_FALSE(source.isParsed());
    }
}

struct SlotCase {
    uint32_t flags;
    uint32_t sampleCount;
    uint32_t vertexSlot;
    uint32_t pixelSlot;
};

TEST(RasterShaderSources, FollowSmoothShadingAndTheSampleCount) {
    const SlotCase cases[] = {
        {RenderFlags::SmoothShading, 1, 0, 2}, {RenderFlags::SmoothShading, 0, 0, 2}, {RenderFlags::SmoothShading, 2, 0, 3},
        {RenderFlags::SmoothShading | RenderFlags::Culling, 8, 0, 3},           {0, 1, 1, 8},
        {RenderFlags::Rectangle, 4, 1, 9},
    };
    for (const SlotCase& c : cases) {
        const RasterShader::SourceChoice choice = RasterShader::sourceSlots(c.flags, c.sampleCount);
        EXPECT_EQ(choice.vertexSlot, c.vertexSlot) << c.flags << " " << c.sampleCount;
        EXPECT_EQ(choice.pixelSlot, c.pixelSlot) << c.flags << " " << c.sampleCount;
    }
}

// Blender fields of omL: cycle 1 P 30-31, A 26-27, M 22-23, B 18-19; cycle 2
// P 28-29, A 24-25, M 20-21, B 16-17; force blend bit 14.
constexpr uint32_t cycle1(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return (p << 30) | (a << 26) | (m << 22) | (b << 18);
}
constexpr uint32_t cycle2(uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return (p << 28) | (a << 24) | (m << 20) | (b << 16);
}
constexpr uint32_t ForceBlend = 1u << 14;
constexpr uint32_t OneCycle = 0, TwoCycle = 1u << 20, CopyMode = 2u << 20, FillMode = 3u << 20;

struct BlendCase {
    const char* name;
    uint32_t omL;
    uint32_t omH;
    bool blends;
};

TEST(RasterShaderBlendTest, BlendsOnlyWhereTheBlenderReadsTheFramebuffer) {
    const BlendCase cases[] = {
        {"one cycle, P = 1", cycle1(1, 3, 0, 3), OneCycle, true},
        {"one cycle, P = 0 with M = 1", cycle1(0, 0, 1, 0), OneCycle, false},
        {"one cycle forced, A not 3 with P = 1", cycle1(1, 2, 0, 3) | ForceBlend, OneCycle, true},
        {"one cycle forced, P = 1 with A = 3", cycle1(1, 3, 0, 3) | ForceBlend, OneCycle, false},
        {"one cycle forced, M = 1 with B not 3", cycle1(0, 3, 1, 2) | ForceBlend, OneCycle, true},
        {"one cycle forced, M = 1 with B = 3", cycle1(0, 3, 1, 3) | ForceBlend, OneCycle, false},
        {"two cycles, cycle 2 P = 1", cycle2(1, 3, 0, 3), TwoCycle, true},
        {"two cycles, cycle 2 P = 0, cycle 1 P = 1 with A = 0", cycle1(1, 0, 0, 3) | cycle2(0, 3, 0, 3), TwoCycle, true},
        {"two cycles, cycle 1 P = 1 only in the wrong field", cycle1(0, 1, 0, 3), TwoCycle, false},
        {"two cycles forced, cycle 2 strict", cycle2(1, 0, 0, 3) | ForceBlend, TwoCycle, true},
        {"two cycles forced, cycle 2 P = 1 alone", cycle2(1, 3, 0, 3) | ForceBlend, TwoCycle, false},
        {"two cycles forced, cycle 1 strict", cycle1(0, 3, 1, 0) | ForceBlend, TwoCycle, true},
        {"fill", cycle1(1, 0, 1, 0) | cycle2(1, 0, 1, 0), FillMode, false},
        {"copy", cycle1(1, 0, 1, 0), CopyMode, false},
    };
    for (const BlendCase& c : cases) {
        EXPECT_EQ(RasterShader::blenderReadsFramebuffer(c.omL, c.omH), c.blends) << c.name;
        RenderGraphicsPipelineDesc desc = rasterPipelineDesc(RasterShader::pipelineSwitches({0, 0, c.omL, c.omH, 0}));
        EXPECT_EQ(desc.renderTargetBlend[0].blendEnabled, c.blends) << c.name;
    }
}

struct SwitchCase {
    const char* name;
    RenderParams params;
    bool cullFront;
    bool depthEnabled;
    bool depthWrite;
    RenderComparisonFunction depthFunction;
    bool depthClip;
    bool coverageAccumulate;
    bool usesHDR;
};

TEST(RasterShaderPipelineSwitches, ComeFromTheDescription) {
    constexpr uint32_t DepthCompare = 1u << 4, DepthUpdate = 1u << 5, CoverageAccumulate = 1u << 8, ZModeDecal = 3u << 10,
                       ZModeTranslucent = 2u << 10;
    const uint32_t everyFlag = RenderFlags::Culling | RenderFlags::NoDepthClip | RenderFlags::UsesHDR;
    const SwitchCase cases[] = {
        {"copy mode ignores culling and depth", {0, 0, DepthCompare | DepthUpdate | CoverageAccumulate | cycle1(1, 0, 0, 0), CopyMode, everyFlag},
         false, false, false, RenderComparisonFunction::ALWAYS, false, true, true},
        {"culling, compare and update", {0, 0, DepthCompare | DepthUpdate, OneCycle, RenderFlags::Culling},
         true, true, true, RenderComparisonFunction::LESS, true, false, false},
        {"decal compares nothing", {0, 0, DepthCompare | ZModeDecal, TwoCycle, RenderFlags::NoDepthClip},
         false, false, false, RenderComparisonFunction::ALWAYS, false, false, false},
        {"translucent still compares", {0, 0, DepthCompare | ZModeTranslucent, OneCycle, 0},
         false, true, false, RenderComparisonFunction::LESS, true, false, false},
        {"update only", {0, 0, DepthUpdate | CoverageAccumulate, FillMode, RenderFlags::UsesHDR},
         false, true, true, RenderComparisonFunction::ALWAYS, true, true, true},
    };
    for (const SwitchCase& c : cases) {
        const RasterPipelineRequest request = RasterShader::pipelineSwitches(c.params);
        EXPECT_TRUE(request.specConstants.empty()) << c.name;
        const RenderGraphicsPipelineDesc desc = rasterPipelineDesc(request);
        EXPECT_EQ(desc.cullMode, c.cullFront ? RenderCullMode::FRONT : RenderCullMode::NONE) << c.name;
        EXPECT_EQ(desc.depthEnabled, c.depthEnabled) << c.name;
        EXPECT_EQ(desc.depthWriteEnabled, c.depthWrite) << c.name;
        EXPECT_EQ(desc.depthFunction, c.depthFunction) << c.name;
        EXPECT_EQ(desc.depthClipEnabled, c.depthClip) << c.name;
        EXPECT_EQ(desc.renderTargetBlend[0].dstBlendAlpha == RenderBlend::ONE, c.coverageAccumulate) << c.name;
        EXPECT_EQ(desc.renderTargetFormat[0],
                  c.usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM) << c.name;
    }
    // Copy mode with a blender that reads the framebuffer still writes over it.
    const RenderParams copy{0, 0, cycle1(1, 0, 0, 0) | ForceBlend, CopyMode, 0};
    EXPECT_FALSE(RasterShader::pipelineSwitches(copy).dualSourceBlending);
}

struct PatternCase {
    uint32_t count;
    bool supported;
    uint32_t sampleCount;
    bool enabled;
    std::vector<std::pair<int, int>> positions;
};

TEST(RasterShaderMultisampling, PatternsByCountAndSupport) {
    const PatternCase cases[] = {
        {4, false, 1, false, {}},
        {8, false, 1, false, {}},
        {0, true, 0, false, {}},
        {1, true, 1, false, {}},
        {2, true, 2, true, {{2, 2}, {6, 6}}},
        {3, true, 3, true, {}},
        {4, true, 4, true, {{3, 1}, {7, 3}, {1, 5}, {5, 7}}},
        {6, true, 6, true, {}},
        {8, true, 8, true, {{4, 2}, {3, 5}, {6, 4}, {2, 1}, {1, 6}, {0, 3}, {5, 7}, {7, 0}}},
        {16, true, 16, true, {}},
    };
    for (const PatternCase& c : cases) {
        const RenderMultisampling m = RasterShader::multisamplingPattern(c.count, c.supported);
        EXPECT_EQ(m.sampleCount, c.sampleCount) << c.count << " " << c.supported;
        EXPECT_EQ(m.sampleLocationsEnabled, c.enabled) << c.count << " " << c.supported;
        for (size_t i = 0; i < 16; i++) {
            const std::pair<int, int> expected = i < c.positions.size() ? c.positions[i] : std::pair<int, int>{0, 0};
            EXPECT_EQ(std::make_pair(int(m.sampleLocations[i].x), int(m.sampleLocations[i].y)), expected)
                << c.count << " sample " << i;
        }
    }
}

const char ExpectedHead[] =
    "       \n       \nuint select_uint(bool cond, uint val1, uint val2) {\n    return select(cond, val1, val2);\n}\n"
    "int select_int(bool cond, int val1, int val2) {\n    return select(cond, val1, val2);\n}\n    typedef uint RenderFlags;\n"
    "    struct RenderParams {\n        uint ccL;\n        uint ccH;\n        uint omL;\n        uint omH;\n        RenderFlags "
    "flags;\n    };\n";

TEST(RasterShaderText, NamesTheDescriptionInUnsignedDecimal) {
    const RenderParams params{4294967295u, 7, 1234567, 0x00100000, 8};
    EXPECT_EQ(RasterShader::generateRenderParamsText(params),
              "RenderParams rp;rp.omL = 1234567U;rp.omH = 1048576U;rp.ccL = 4294967295U;rp.ccH = 7U;rp.flags = 8;");
}

TEST(RasterShaderText, SmoothShadingPassesOneColourThroughBothEntries) {
    const RenderParams params{1, 2, 3, 4, RenderFlags::SmoothShading | RenderFlags::Rectangle};
    const std::string getter =
        "RenderParams getRenderParams() {RenderParams rp;rp.omL = 3U;rp.omH = 4U;rp.ccL = 1U;rp.ccH = 2U;rp.flags = 9;; return rp; }";
    const RasterShader::ShaderText text = RasterShader::generateShaderText(params);
    EXPECT_EQ(text.vertex,
              std::string(ExpectedHead) + getter +
                  "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out float4, out "
                  "float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in float2 iUV : TEXCOORD,   in "
                  "float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out float2 oUV : TEXCOORD,   out float4 "
                  "oSmoothColor : COLOR0) { float4 oFlatColor;   RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, "
                  "oUV, oSmoothColor, oFlatColor);}");
    EXPECT_EQ(text.pixel,
              std::string(ExpectedHead) + getter +
                  "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out float4);[shader(\"pixel\")]"
                  "void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD, in float4 vertexSmoothColor : "
                  "COLOR0, out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {float4 vertexFlatColor = "
                  "vertexSmoothColor;   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), "
                  "vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   "
                  "pixelColor = resultColor;   pixelAlpha = resultAlpha;}");
}

TEST(RasterShaderText, FlatShadingPassesTheFlatColourUninterpolated) {
    const RenderParams params{10, 20, 30, 40, RenderFlags::Culling};
    const std::string getter =
        "RenderParams getRenderParams() {RenderParams rp;rp.omL = 30U;rp.omH = 40U;rp.ccL = 10U;rp.ccH = 20U;rp.flags = 4;; return rp; }";
    const RasterShader::ShaderText text = RasterShader::generateShaderText(params);
    EXPECT_EQ(text.vertex,
              std::string(ExpectedHead) + getter +
                  "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out float4, out "
                  "float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in float2 iUV : TEXCOORD,   in "
                  "float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out float2 oUV : TEXCOORD,   out float4 "
                  "oSmoothColor : COLOR0, out float4 oFlatColor : COLOR1) {   RasterVS(getRenderParams(), iPosition, iUV, iColor, "
                  "oPosition, oUV, oSmoothColor, oFlatColor);}");
    EXPECT_EQ(text.pixel,
              std::string(ExpectedHead) + getter +
                  "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out float4);[shader(\"pixel\")]"
                  "void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD, in float4 vertexSmoothColor : "
                  "COLOR0, nointerpolation in float4 vertexFlatColor : COLOR1, out float4 pixelColor : SV_TARGET0, out float4 "
                  "pixelAlpha : SV_TARGET1) {   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), "
                  "vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   "
                  "pixelColor = resultColor;   pixelAlpha = resultAlpha;}");
}

} // namespace raster_shader_cache_test

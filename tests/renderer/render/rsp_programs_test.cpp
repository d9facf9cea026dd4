// The RSP vertex programs on the machine's Vulkan driver: the vertex transform
// against the CPU vertex processing of a loaded vertex set, the shading, fog,
// texture generation and motion it adds, the world-space pass, the smoothed
// normals and the vertex depth test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "frame/workload.h"
#include "hle_fixture.h"
#include "render/descriptor_sets.h"
#include "render/render_target.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "vulkan_fixture.h"
#include "zbc_rhi_test_shaders_shaders.h"

namespace rsp_programs {

using namespace Prism;
using Type = RenderDescriptorRangeType;

constexpr float Sentinel = -12345.0f;

// The CPU side of a vertex load: the frame state's RSP, outside a test body.
class CpuVertices : public hle_test::HLETest {
public:
    void TestBody() override {}
    using HLETest::data;
    using HLETest::MatrixLoad;
    using HLETest::MatrixProjection;
    using HLETest::putMatrix;
    using HLETest::putVertex;
    using HLETest::putViewport;
    using HLETest::state;
};

struct ProcessConstants {
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 1.0f;
};
static_assert(sizeof(ProcessConstants) == 16);

struct SmoothNormalConstants {
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
};

struct VertexTestConstants {
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t vertexIndex = 0;
    uint32_t srcIndexStart = 0;
    uint32_t dstIndexStart = 0;
    uint32_t indexCount = 0;
};
static_assert(sizeof(VertexTestConstants) == 24);

Mat4 rows(const float (&values)[4][4]) {
    Mat4 m;
    memcpy(&m, values, sizeof(m));
    return m;
}

const float IdentityRows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// Draw data of hand-made vertices: identity transforms (clip = position,
// w 1) and a viewport of scale 1 and no translation, so the screen position
// is (x, -y, z).
DrawData handVertices(uint32_t count) {
    DrawData d;
    d.posShorts.assign(count * 3, 0);
    d.velShorts.assign(count * 3, 0);
    d.tcFloats.assign(count * 2, 0.0f);
    d.normColBytes.assign(count * 4, 0);
    d.viewProjIndices.assign(count, 0);
    d.worldIndices.assign(count, 0);
    d.fogIndices.assign(count, 0);
    d.lightIndices.assign(count, 0);
    d.lightCounts.assign(count, 0);
    d.lookAtIndices.assign(count, 0);
    d.viewProjTransforms = {rows(IdentityRows)};
    d.worldTransforms = {rows(IdentityRows)};
    d.rspViewports = {RSPViewport{}};
    return d;
}

class RspProgramsTest : public zbc::test::VulkanCommandTest {
protected:
    void SetUp() override {
        VulkanCommandTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        RenderMultisampling multisampling;
        multisampling.sampleCount = 4;
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    }

    void TearDown() override {
        views.clear();
        held.clear();
        library.reset();
        VulkanCommandTest::TearDown();
    }

    // A buffer kept alive until the test ends; never empty.
    template <typename T>
    RenderBuffer* keep(std::vector<T> values, uint32_t flags) {
        if (values.empty()) {
            values.resize(1);
        }
        held.push_back(uploadBuffer(values, flags));
        return held.back().get();
    }

    RenderBufferFormattedView* view(RenderBuffer* buffer, RenderFormat format) {
        views.push_back(buffer->createBufferFormattedView(format));
        return views.back().get();
    }

    std::unique_ptr<DescriptorSetDefinition> set(const std::vector<std::pair<Type, uint32_t>>& ranges) {
        auto definition = std::make_unique<DescriptorSetDefinition>();
        for (const auto& [type, binding] : ranges) {
            definition->addRange(type, 1, binding);
        }
        definition->finish(device.get());
        return definition;
    }

    void formatted(DescriptorSetDefinition& s, uint32_t index, RenderBuffer* buffer, RenderFormat format) {
        s.descriptorSet->setBuffer(index, buffer, 0, nullptr, view(buffer, format));
    }

    void structured(DescriptorSetDefinition& s, uint32_t index, RenderBuffer* buffer, uint32_t stride) {
        RenderBufferStructuredView structuredView{stride, 0};
        s.descriptorSet->setBuffer(index, buffer, 0, &structuredView);
    }

    template <typename Push>
    void run(const LibraryPipeline& member, const Push& push, DescriptorSetDefinition& set0,
             const std::vector<RenderBuffer*>& outputs, uint32_t groups, DescriptorSetDefinition* set1 = nullptr) {
        submit([&](RenderCommandList& commands) {
            std::vector<RenderBufferBarrier> barriers;
            for (RenderBuffer* output : outputs) {
                barriers.push_back(RenderBufferBarrier{output});
            }
            commands.barriers(RenderBarrierStage::COMPUTE, barriers.data(), uint32_t(barriers.size()), nullptr, 0);
            commands.setPipeline(member.pipeline.get());
            commands.setComputePipelineLayout(member.pipelineLayout.get());
            commands.setComputePushConstants(0, &push);
            commands.setComputeDescriptorSet(set0.descriptorSet.get(), 0);
            if (set1 != nullptr) {
                commands.setComputeDescriptorSet(set1->descriptorSet.get(), 1);
            }
            commands.dispatch(groups, 1, 1);
            commands.barriers(RenderBarrierStage::COPY, barriers.data(), uint32_t(barriers.size()), nullptr, 0);
        });
    }

    struct Outputs {
        std::vector<Vec4> pos;
        std::vector<float> tc;
        std::vector<Vec4> col;
    };

    // The process pass over the draw data as the workload uploads it (16-bit
    // positions, bytes read as colour and as normal, 16-bit indices), in
    // dispatches of the given vertex ranges, outputs sized for `outputCount`.
    Outputs process(const DrawData& d, const std::vector<ProcessConstants>& passes, uint32_t outputCount) {
        auto s = set({{Type::FORMATTED_BUFFER, 1},
                      {Type::FORMATTED_BUFFER, 2},
                      {Type::FORMATTED_BUFFER, 3},
                      {Type::FORMATTED_BUFFER, 4},
                      {Type::FORMATTED_BUFFER, 5},
                      {Type::FORMATTED_BUFFER, 6},
                      {Type::FORMATTED_BUFFER, 7},
                      {Type::FORMATTED_BUFFER, 8},
                      {Type::FORMATTED_BUFFER, 9},
                      {Type::FORMATTED_BUFFER, 10},
                      {Type::FORMATTED_BUFFER, 11},
                      {Type::STRUCTURED_BUFFER, 12},
                      {Type::STRUCTURED_BUFFER, 13},
                      {Type::STRUCTURED_BUFFER, 14},
                      {Type::STRUCTURED_BUFFER, 15},
                      {Type::STRUCTURED_BUFFER, 16},
                      {Type::STRUCTURED_BUFFER, 17},
                      {Type::READ_WRITE_STRUCTURED_BUFFER, 18},
                      {Type::READ_WRITE_STRUCTURED_BUFFER, 19},
                      {Type::READ_WRITE_STRUCTURED_BUFFER, 20}});
        const uint32_t f = RenderBufferFlag::FORMATTED;
        const uint32_t st = RenderBufferFlag::STORAGE;
        formatted(*s, 0, keep(d.posShorts, f), RenderFormat::R16_SINT);
        formatted(*s, 1, keep(d.velShorts, f), RenderFormat::R16_SINT);
        formatted(*s, 2, keep(d.tcFloats, f), RenderFormat::R32_FLOAT);
        RenderBuffer* bytes = keep(d.normColBytes, f);
        formatted(*s, 3, bytes, RenderFormat::R8_UINT);
        formatted(*s, 4, bytes, RenderFormat::R8_SINT);
        formatted(*s, 5, keep(d.viewProjIndices, f), RenderFormat::R16_UINT);
        formatted(*s, 6, keep(d.worldIndices, f), RenderFormat::R16_UINT);
        formatted(*s, 7, keep(d.fogIndices, f), RenderFormat::R16_UINT);
        formatted(*s, 8, keep(d.lightIndices, f), RenderFormat::R16_UINT);
        formatted(*s, 9, keep(d.lightCounts, f), RenderFormat::R8_UINT);
        formatted(*s, 10, keep(d.lookAtIndices, f), RenderFormat::R16_UINT);
        structured(*s, 11, keep(d.rspViewports, st), 24);
        structured(*s, 12, keep(d.rspFog, st), 8);
        structured(*s, 13, keep(d.rspLights, st), 48);
        structured(*s, 14, keep(d.rspLookAt, st), 24);
        structured(*s, 15, keep(d.viewProjTransforms, st), 64);
        structured(*s, 16, keep(d.worldTransforms, st), 64);
        RenderBuffer* pos = keep(std::vector<float>(outputCount * 4, Sentinel), st);
        RenderBuffer* tc = keep(std::vector<float>(outputCount * 2, Sentinel), st);
        RenderBuffer* col = keep(std::vector<float>(outputCount * 4, Sentinel), st);
        structured(*s, 17, pos, 16);
        structured(*s, 18, tc, 8);
        structured(*s, 19, col, 16);
        for (const ProcessConstants& pass : passes) {
            run(library->rspProcess, pass, *s, {pos, tc, col}, (pass.vertexCount + 63) / 64);
        }
        return {read<Vec4>(*pos, outputCount), read<float>(*tc, outputCount * 2), read<Vec4>(*col, outputCount)};
    }

    // Runs a vertex test of vertex 2 at the given screen position: three
    // face indices from index 2 into index 1. Whether they were copied (the
    // vertex is visible) rather than made degenerate.
    bool testVertex(const LibraryPipeline& member, FramebufferTargetSet& target, Vec4 position, float scale) {
        VertexTestZSet vertexTest(device.get());
        const uint32_t st = RenderBufferFlag::STORAGE;
        std::vector<Vec4> screen(3, Vec4{0, 0, 0, 1});
        screen[2] = position;
        RenderBuffer* dst = keep(std::vector<uint32_t>(6, 77), st);
        structured(vertexTest, vertexTest.screenPos, keep(screen, st), 16);
        structured(vertexTest, vertexTest.srcFaceIndices, keep(std::vector<uint32_t>{100, 101, 102, 103, 104, 105}, st),
                   4);
        structured(vertexTest, vertexTest.dstFaceIndices, dst, 4);
        VertexTestConstants push;
        push.resolutionScale[0] = scale;
        push.resolutionScale[1] = scale;
        push.vertexIndex = 2;
        push.srcIndexStart = 2;
        push.dstIndexStart = 1;
        push.indexCount = 3;
        run(member, push, vertexTest, {dst}, 1, &target);
        const std::vector<uint32_t> result = read<uint32_t>(*dst, 6);
        const std::vector<uint32_t> copied = {77, 102, 103, 104, 77, 77};
        const std::vector<uint32_t> degenerate = {77, 2, 2, 2, 77, 77};
        EXPECT_TRUE(result == copied || result == degenerate) << testing::PrintToString(result);
        return result == copied;
    }

    std::unique_ptr<ShaderLibrary> library;
    std::vector<std::unique_ptr<RenderBuffer>> held;
    std::vector<std::unique_ptr<RenderBufferFormattedView>> views;
};

void expectNearVec(const Vec4& actual, const Vec4& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

TEST_F(RspProgramsTest, LoadedVerticesLandWhereTheCpuVertexProcessingPutsThem) {
    // A perspective projection (w = -z), a 320x240 viewport, and two loads
    // under different modelviews (a scaled rotation, then a translation):
    // 72 vertices, more than one group of 64.
    CpuVertices cpu;
    RSP& rsp = *cpu.state->rsp;
    const float projection[4][4] = {{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0}, {0, 0, -1.01f, -1}, {0, 0, -20.2f, 0}};
    const float firstModelView[4][4] = {{1.2f, 1.6f, 0, 0}, {-1.6f, 1.2f, 0, 0}, {0, 0, 2, 0}, {5, -3, -400, 1}};
    const float secondModelView[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-30, 12, -250, 1}};
    cpu.putMatrix(0x1000, projection);
    cpu.putMatrix(0x1040, firstModelView);
    cpu.putMatrix(0x1080, secondModelView);
    cpu.putViewport(0x1100, 640, 480, 511, 640, 480, 511);
    rsp.setViewport(0x1100);
    rsp.matrix(0x1000, CpuVertices::MatrixProjection | CpuVertices::MatrixLoad);
    rsp.matrix(0x1040, CpuVertices::MatrixLoad);
    rsp.geometryMode = 0;
    rsp.textureScaleS = 0x8000;
    rsp.textureScaleT = 0x4000;
    constexpr uint32_t Count = 72;
    for (uint32_t i = 0; i < Count; i++) {
        cpu.putVertex(0x2000 + i * 16, int16_t(int32_t(i * 37 % 200) - 100), int16_t(int32_t(i * 53 % 160) - 80),
                      int16_t(int32_t(i * 29 % 120) - 60), int16_t(int32_t(i * 40) - 700),
                      int16_t(900 - int32_t(i * 24)), 0x10203040u + i * 0x01030507u);
    }
    rsp.setVertex(0x2000, 40, 0);
    rsp.matrix(0x1080, CpuVertices::MatrixLoad);
    rsp.setVertex(0x2000 + 40 * 16, 32, 100);
    const DrawData& d = cpu.data();
    ASSERT_EQ(d.posScreen.size(), Count);

    // Two runs, as successive preparations process only the vertices added
    // since the last; the outputs past the vertex count stay untouched.
    Outputs out = process(d, {{0, 40, 0.0f, 1.0f}, {40, Count - 40, 0.0f, 1.0f}}, Count + 8);
    for (uint32_t i = 0; i < Count; i++) {
        SCOPED_TRACE(i);
        const Vec4& screen = d.posScreen[i];
        const float w = d.posTransformed[i].w;
        expectNearVec(out.pos[i], Vec4{screen.x, screen.y, screen.z, w}, 2e-3f);
        EXPECT_EQ(out.tc[i * 2], d.tcFloats[i * 2]);
        EXPECT_EQ(out.tc[i * 2 + 1], d.tcFloats[i * 2 + 1]);
        const uint8_t* bytes = &d.normColBytes[i * 4];
        EXPECT_EQ(out.col[i], (Vec4{bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f}));
    }
    for (uint32_t i = Count; i < Count + 8; i++) {
        EXPECT_EQ(out.pos[i].x, Sentinel);
        EXPECT_EQ(out.col[i].x, Sentinel);
    }
    // Depth lies in the target's 0 to 1 range in front of the camera.
    EXPECT_GT(out.pos[0].z, 0.0f);
    EXPECT_LT(out.pos[0].z, 1.0f);
}

TEST_F(RspProgramsTest, TheFrameWeightMovesAVertexBackAlongItsMotion) {
    DrawData d = handVertices(1);
    d.posShorts = {10, 20, 30};
    d.velShorts = {4, -8, 2};
    const struct {
        float weight;
        Vec4 screen;
    } cases[] = {{1.0f, {10, -20, 30, 1}}, {0.5f, {8, -24, 29, 1}}, {0.0f, {6, -28, 28, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        Outputs out = process(d, {{0, 1, 0.25f, c.weight}}, 1);
        EXPECT_EQ(out.pos[0], c.screen);
    }
}

TEST_F(RspProgramsTest, LightsShadeTheNormalTurnedByTheWorldMatrix) {
    // The world turns x into y. Light sets: {directional along y, ambient},
    // {bright directional, bright ambient}, {point light at y 50, ambient}
    // with constant attenuation 8 (full) and 16 (half).
    const float turn[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    auto light = [](Vec3 posDir, Vec3 col, uint32_t kc = 0) {
        RSPLight l;
        l.posDir = posDir;
        l.col = col;
        l.colc = col;
        l.kc = kc;
        return l;
    };
    const Vec3 ambient{0.1f, 0.2f, 0.3f};
    const Vec3 dim{0.5f, 0.25f, 0.125f};
    const struct {
        const char* name;
        int8_t normal[3];
        uint16_t lights;
        uint8_t count;
        Vec3 expected;
    } cases[] = {
        {"facing the light", {127, 0, 0}, 0, 2, ambient + dim},
        {"facing away", {-127, 0, 0}, 0, 2, ambient},
        {"side-on", {0, 0, 127}, 0, 2, ambient},
        {"clamped to one", {127, 0, 0}, 2, 2, {1, 1, 1}},
        {"unlit keeps its colour", {127, 0, 0}, 0, 0, {127 / 255.0f, 0, 0}},
        {"point light, full", {127, 0, 0}, 4, 2, ambient + dim},
        {"point light, attenuated", {127, 0, 0}, 6, 2, ambient + dim * 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawData d = handVertices(1);
        d.worldTransforms = {rows(IdentityRows), rows(turn)};
        d.worldIndices = {1};
        d.normColBytes = {uint8_t(c.normal[0]), uint8_t(c.normal[1]), uint8_t(c.normal[2]), 0x99};
        d.rspLights = {light({0, 100, 0}, dim),
                       light({0, 0, 0}, ambient),
                       light({0, 100, 0}, {0.9f, 0.9f, 0.9f}),
                       light({0, 0, 0}, {0.5f, 0.6f, 0.7f}),
                       light({0, 50, 0}, dim, 8),
                       light({0, 0, 0}, ambient),
                       light({0, 50, 0}, dim, 16),
                       light({0, 0, 0}, ambient)};
        d.lightIndices = {c.lights};
        d.lightCounts = {c.count};
        Outputs out = process(d, {{0, 1, 0.0f, 1.0f}}, 1);
        expectNearVec(out.col[0], Vec4{c.expected.x, c.expected.y, c.expected.z, 0x99 / 255.0f}, 1e-5f);
    }
}

TEST_F(RspProgramsTest, FogReplacesTheAlphaByDepthClampedToTheByteRange) {
    // Fog record 1: multiplier 256, offset -128, so depth 0, 1 and 2 give
    // -128 (clamped to 0), 128 and 384 (clamped to 255).
    DrawData d = handVertices(4);
    d.posShorts = {0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 1};
    d.normColBytes = {1, 2, 3, 50, 1, 2, 3, 50, 1, 2, 3, 50, 1, 2, 3, 50};
    d.rspFog = {{0.0f, 0.0f}, {256.0f, -128.0f}};
    d.fogIndices = {2, 2, 2, 0};
    Outputs out = process(d, {{0, 4, 0.0f, 1.0f}}, 4);
    const float alphas[] = {0.0f, 128.0f / 255.0f, 1.0f, 50.0f / 255.0f};
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(out.col[i].w, alphas[i], 1e-6f);
        EXPECT_EQ(out.col[i].x, 1 / 255.0f);
    }
}

TEST_F(RspProgramsTest, TextureGenerationSpansTheScaledRangeByTheNormalsCosines) {
    // Scales 2048 and 1024 span 32 and 16 texels. A normal along look-at X
    // gives cosines (1, 0); one halfway between X and Y gives 0.7071 each,
    // which linear generation maps to 0.75 of the range.
    const struct {
        const char* name;
        int8_t normal[3];
        uint16_t word;
        float s, t;
    } cases[] = {
        {"along X", {127, 0, 0}, (1 << 2) | 1, 32.0f, 8.0f},
        {"halfway", {90, 90, 0}, (1 << 2) | 1, 32.0f * 0.853553f, 16.0f * 0.853553f},
        {"halfway, linear", {90, 90, 0}, (1 << 2) | 3, 24.0f, 12.0f},
        {"off", {90, 90, 0}, 0, 2048.0f, 1024.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawData d = handVertices(1);
        d.tcFloats = {2048.0f, 1024.0f};
        d.normColBytes = {uint8_t(c.normal[0]), uint8_t(c.normal[1]), uint8_t(c.normal[2]), 0};
        d.rspLookAt = {{{0, 0, 1}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}}};
        d.lookAtIndices = {c.word};
        Outputs out = process(d, {{0, 1, 0.0f, 1.0f}}, 1);
        EXPECT_NEAR(out.tc[0], c.s, 1e-3f);
        EXPECT_NEAR(out.tc[1], c.t, 1e-3f);
    }
}

TEST_F(RspProgramsTest, TheWorldPassGivesPositionNormalAndMotionBetweenTheTwoWeights) {
    // World matrix 1 stretches x by 2 and moves by (1, 2, 3); its inverse
    // transpose halves x; the previous world matrix only moves. Vertex 0 lies
    // outside the range and keeps its outputs.
    const float world[4][4] = {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    const float inverseTranspose[4][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float previous[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    const float decoy[4][4] = {{9, 0, 0, 0}, {0, 9, 0, 0}, {0, 0, 9, 0}, {9, 9, 9, 1}};
    auto s = set({{Type::FORMATTED_BUFFER, 1},
                  {Type::FORMATTED_BUFFER, 2},
                  {Type::FORMATTED_BUFFER, 3},
                  {Type::FORMATTED_BUFFER, 4},
                  {Type::STRUCTURED_BUFFER, 5},
                  {Type::STRUCTURED_BUFFER, 6},
                  {Type::STRUCTURED_BUFFER, 7},
                  {Type::READ_WRITE_STRUCTURED_BUFFER, 8},
                  {Type::READ_WRITE_STRUCTURED_BUFFER, 9},
                  {Type::READ_WRITE_STRUCTURED_BUFFER, 10}});
    const uint32_t f = RenderBufferFlag::FORMATTED;
    const uint32_t st = RenderBufferFlag::STORAGE;
    formatted(*s, 0, keep(std::vector<int16_t>{0, 0, 0, 10, 20, 30}, f), RenderFormat::R16_SINT);
    formatted(*s, 1, keep(std::vector<int16_t>{0, 0, 0, 4, -8, 2}, f), RenderFormat::R16_SINT);
    formatted(*s, 2, keep(std::vector<uint8_t>{0, 0, 0, 0, 100, 100, 0, 7}, f), RenderFormat::R8_SINT);
    formatted(*s, 3, keep(std::vector<uint16_t>{0, 1}, f), RenderFormat::R16_UINT);
    structured(*s, 4, keep(std::vector<Mat4>{rows(decoy), rows(world)}, st), 64);
    structured(*s, 5, keep(std::vector<Mat4>{rows(decoy), rows(inverseTranspose)}, st), 64);
    structured(*s, 6, keep(std::vector<Mat4>{rows(decoy), rows(previous)}, st), 64);
    RenderBuffer* pos = keep(std::vector<float>(8, Sentinel), st);
    RenderBuffer* norm = keep(std::vector<float>(8, Sentinel), st);
    RenderBuffer* vel = keep(std::vector<float>(8, Sentinel), st);
    structured(*s, 7, pos, 16);
    structured(*s, 8, norm, 16);
    structured(*s, 9, vel, 16);
    run(library->rspWorld, ProcessConstants{1, 1, 0.25f, 0.75f}, *s, {pos, norm, vel}, 1);
    // Now: (10, 20, 30) - (4, -8, 2) x 0.25 = (9, 22, 29.5) stretched and
    // moved; before: - (4, -8, 2) x 0.75 = (7, 26, 28.5) moved.
    std::vector<Vec4> positions = read<Vec4>(*pos, 2);
    EXPECT_EQ(positions[0].x, Sentinel);
    EXPECT_EQ(positions[1], (Vec4{19, 24, 32.5f, 1}));
    std::vector<Vec4> normals = read<Vec4>(*norm, 2);
    expectNearVec(normals[1], Vec4{0.447214f, 0.894427f, 0, 0}, 1e-5f);
    std::vector<Vec4> motion = read<Vec4>(*vel, 2);
    EXPECT_EQ(motion[1], (Vec4{11, -4, 1, 0}));
}

TEST_F(RspProgramsTest, SmoothNormalsAverageTheTrianglesMeetingAtOnePosition) {
    // Two triangles folded along the x axis, their shared corners repeated as
    // separate vertices (3 and 5); a third triangle before the index range
    // touches the origin too and must not count.
    const std::vector<Vec4> positions = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 1},
                                         {1, 0, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const std::vector<uint32_t> faces = {6, 7, 8, 0, 1, 2, 3, 4, 5};
    auto s = set({{Type::STRUCTURED_BUFFER, 1},
                  {Type::STRUCTURED_BUFFER, 2},
                  {Type::STRUCTURED_BUFFER, 3},
                  {Type::READ_WRITE_STRUCTURED_BUFFER, 4}});
    const uint32_t st = RenderBufferFlag::STORAGE;
    structured(*s, 0, keep(positions, st), 16);
    structured(*s, 1, keep(std::vector<uint32_t>(9, 0xFFFFFFFF), st), 4);
    structured(*s, 2, keep(faces, st), 4);
    RenderBuffer* normals = keep(std::vector<float>(9 * 4, Sentinel), st);
    structured(*s, 3, normals, 16);
    run(library->rspSmoothNormal, SmoothNormalConstants{3, 6}, *s, {normals}, 1);
    std::vector<Vec4> result = read<Vec4>(*normals, 9);
    const float h = 0.707107f;
    const Vec4 folded{0, h, h, 0};
    const Vec4 expected[] = {folded, folded, {0, 0, 1, 0}, folded, {0, 1, 0, 0}, folded};
    for (uint32_t i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        expectNearVec(result[i], expected[i], 1e-5f);
    }
    for (uint32_t i = 6; i < 9; i++) {
        EXPECT_EQ(result[i].x, Sentinel);
    }
}

TEST_F(RspProgramsTest, TheVertexTestCopiesTheFacesOnlyWhileTheVertexIsVisible) {
    // A 4x2 depth image at 0.5 with 0.1 at pixel (3, 1); screen positions map
    // to it at twice their size. Three indices are copied from index 2 to 1.
    constexpr uint32_t Width = 4;
    constexpr uint32_t Height = 2;
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = Width;
    desc.height = Height;
    desc.format = RenderFormat::R32_FLOAT;
    auto depth = device->createTexture(desc);
    std::vector<float> texels(Width * Height, 0.5f);
    texels[1 * Width + 3] = 0.1f;
    auto upload = uploadBuffer(texels);
    submit([&](RenderCommandList& commands) {
        RenderTextureBarrier toCopy{depth.get(), RenderTextureLayout::COPY_DEST};
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        RenderTextureFootprint footprint{RenderFormat::R32_FLOAT, Width, Height, 1, Width, 0};
        commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(depth.get()),
                                   RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint));
        RenderTextureBarrier toRead{depth.get(), RenderTextureLayout::SHADER_READ};
        commands.barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
    });
    FramebufferTargetSet target(device.get());
    target.descriptorSet->setTexture(target.depthTexture, depth.get(), RenderTextureLayout::SHADER_READ);

    const struct {
        const char* name;
        Vec4 screen;
        bool visible;
    } cases[] = {
        {"in front", {0.5f, 0.25f, 0.3f, 1}, true},
        {"at the same depth", {0.5f, 0.25f, 0.5f, 1}, true},
        {"behind", {0.5f, 0.25f, 0.7f, 1}, false},
        {"behind the near pixel, found through the scale", {1.6f, 0.6f, 0.3f, 1}, false},
        {"left of the target", {-0.5f, 0.25f, 0.9f, 1}, true},
        {"right of the target", {2.0f, 0.25f, 0.9f, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testVertex(library->rspVertexTestZ, target, c.screen, 2.0f), c.visible);
    }
}

TEST_F(RspProgramsTest, TheMultisampledVertexTestHidesOnlyBehindEverySample) {
    // Both pixels at 0.8, then two of pixel 0's four samples at 0.2 (those of
    // the standard positions below its diagonal, the first sample among
    // them): the farthest sample decides, not the average, the nearest or the
    // first.
    RenderMultisampling four;
    four.sampleCount = 4;
    RenderTarget color(0x1000, uint32_t(RenderTargetUsage::Color), four, false);
    RenderWorker worker(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
    color.resize(&worker, 2, 1);
    auto layoutPush = RenderPushConstantRange{0, 16, RenderShaderStage::PIXEL};
    auto layout = createPipelineLayout(&layoutPush, nullptr);
    auto vertexShader = shader(zbc::rhi_shaders::triangle_vert);
    auto pixelShader = shader(zbc::rhi_shaders::flat_color_frag);
    RenderInputSlot slot{0, 8, RenderInputSlotClassification::PER_VERTEX};
    RenderInputElement element{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0};
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vertexShader.get();
    desc.pixelShader = pixelShader.get();
    desc.renderTargetFormat[0] = RenderTarget::colorBufferFormat(false);
    desc.renderTargetCount = 1;
    desc.multisampling = four;
    desc.inputSlots = &slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = &element;
    desc.inputElementsCount = 1;
    auto pipeline = device->createGraphicsPipeline(desc);
    // In pixels: the whole image, then (0,0) (1,0) (0,1).
    auto vertices = uploadBuffer(std::vector<float>{-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1, -1, -1, 0, -1, -1, 1},
                                 RenderBufferFlag::VERTEX);
    {
        RenderWorkerExecution execution(&worker);
        RenderCommandList& commands = *worker.commandList;
        color.clearColor(&worker);
        commands.setPipeline(pipeline.get());
        commands.setGraphicsPipelineLayout(layout.get());
        RenderViewport viewport{0, 0, 2, 1, 0, 1};
        commands.setViewports(&viewport, 1);
        RenderRect scissor{0, 0, 2, 1};
        commands.setScissors(&scissor, 1);
        RenderVertexBufferView view{{vertices.get(), 0}, 18 * sizeof(float)};
        commands.setVertexBuffers(0, &view, 1);
        const float far[4] = {0.8f, 0.8f, 0.8f, 1.0f};
        commands.setGraphicsPushConstants(0, far);
        commands.drawInstanced(6, 1, 0, 0);
        const float near[4] = {0.2f, 0.2f, 0.2f, 1.0f};
        commands.setGraphicsPushConstants(0, near);
        commands.drawInstanced(3, 1, 6, 0);
        RenderTextureBarrier toRead{color.texture.get(), RenderTextureLayout::SHADER_READ};
        commands.barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
    }
    FramebufferTargetSet target(device.get());
    target.descriptorSet->setTexture(target.depthTexture, color.texture.get(), RenderTextureLayout::SHADER_READ);
    const struct {
        const char* name;
        Vec4 screen;
        bool visible;
    } cases[] = {
        {"in front of the farthest sample", {0.5f, 0.5f, 0.7f, 1}, true},
        {"behind every sample", {0.5f, 0.5f, 0.85f, 1}, false},
        {"in front of a uniform pixel", {1.5f, 0.5f, 0.75f, 1}, true},
        {"behind a uniform pixel", {1.5f, 0.5f, 0.85f, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testVertex(library->rspVertexTestZMS, target, c.screen, 1.0f), c.visible);
    }
}

} // namespace rsp_programs

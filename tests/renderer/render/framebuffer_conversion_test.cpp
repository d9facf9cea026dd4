// How the framebuffer renderer turns draw calls into draw instances: the
// scissor and viewport conversions with their origins, the aspect stretch,
// the lower-right fix, the kind rules, the vertex-test offsets and the
// pipeline choice.
#include <gtest/gtest.h>

#include <cstring>

#include "app/render_values.h"
#include "framebuffer_renderer_fixture.h"

namespace {

using namespace Prism;
using zbc::test::FakePipeline;
using zbc::test::FramebufferRendererFixture;
using zbc::test::pixels;
using Kind = FramebufferRenderer::Kind;

struct ScissorCase {
    const char* name;
    FixedRect rect;
    float scale[2];
    int32_t misalignment;
    float stretch;
    float originWeight;
    uint32_t leftOrigin;
    uint32_t rightOrigin;
    RenderRect expected;
};

class ScissorConversion : public ::testing::TestWithParam<ScissorCase> {};

TEST_P(ScissorConversion, GivesTargetPixels) {
    const ScissorCase& row = GetParam();
    RenderRect result = convertScissor(row.rect, row.scale, 320, row.misalignment, row.stretch, row.originWeight,
                                       row.leftOrigin, row.rightOrigin);
    EXPECT_EQ(result.left, row.expected.left);
    EXPECT_EQ(result.top, row.expected.top);
    EXPECT_EQ(result.right, row.expected.right);
    EXPECT_EQ(result.bottom, row.expected.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ScissorConversion,
    ::testing::Values(
        ScissorCase{"ScaledWithoutOrigins", pixels(10, 20, 100, 200), {2.0f, 2.0f}, 5, 1.0f, 1.0f, NoOrigin, NoOrigin,
                    {20, 40, 200, 400}},
        ScissorCase{"NullRectangleIsAllZero", FixedRect(), {2.0f, 2.0f}, 0, 1.0f, 0.0f, NoOrigin, NoOrigin, {0, 0, 0, 0}},
        ScissorCase{"PartialPixelsRoundUp", FixedRect(41, 81, 399, 799), {2.0f, 2.0f}, 0, 1.0f, 0.0f, NoOrigin, NoOrigin,
                    {22, 42, 200, 400}},
        // Left edge anchored at 0: stretched towards it, snapped to the grid of 2, moved by the misalignment.
        ScissorCase{"LeftOriginSnapsAndMisaligns", pixels(10, 20, 100, 200), {2.0f, 2.0f}, 3, 0.75f, 1.0f, 0, NoOrigin,
                    {11, 40, 230, 400}},
        ScissorCase{"RightOriginAnchorsAtRightEdge", pixels(10, 20, 100, 200), {2.0f, 2.0f}, 0, 0.75f, 1.0f, NoOrigin, 1024,
                    {95, 40, 310, 400}},
        ScissorCase{"OriginWeightHalfway", pixels(10, 20, 100, 200), {2.0f, 2.0f}, 0, 0.75f, 0.5f, NoOrigin, 1024,
                    {95, 40, 270, 400}},
        ScissorCase{"OddEdgeSnapsDown", pixels(10, 20, 101, 200), {2.0f, 2.0f}, 0, 1.0f, 0.0f, NoOrigin, 512,
                    {20, 40, 202, 400}},
        // A vertical scale that rounds to 0 has no grid: no division by it.
        ScissorCase{"VerticalScaleBelowHalfDoesNotSnap", pixels(10, 20, 100, 200), {2.0f, 0.4f}, 0, 1.0f, 1.0f, 0, NoOrigin,
                    {20, 8, 200, 80}}),
    [](const ::testing::TestParamInfo<ScissorCase>& info) { return info.param.name; });

struct ViewportCase {
    const char* name;
    FixedRect rect;
    uint32_t leftOrigin;
    uint32_t rightOrigin;
    float stretch;
    float originWeight;
    float misalignment;
    RenderViewport expected;
};

class ViewportConversion : public ::testing::TestWithParam<ViewportCase> {};

TEST_P(ViewportConversion, GivesTargetPixels) {
    const ViewportCase& row = GetParam();
    const float scale[2] = {2.0f, 2.0f};
    RenderViewport result =
        convertViewport(row.rect, scale, 320, row.leftOrigin, row.rightOrigin, row.stretch, row.originWeight, row.misalignment);
    EXPECT_FLOAT_EQ(result.x, row.expected.x);
    EXPECT_FLOAT_EQ(result.y, row.expected.y);
    EXPECT_FLOAT_EQ(result.width, row.expected.width);
    EXPECT_FLOAT_EQ(result.height, row.expected.height);
    EXPECT_EQ(result.minDepth, 0.0f);
    EXPECT_EQ(result.maxDepth, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ViewportConversion,
    ::testing::Values(
        // Misalignment moves only edges that have an origin.
        ViewportCase{"WithoutOrigins", pixels(10, 20, 100, 200), NoOrigin, NoOrigin, 1.0f, 1.0f, 3.5f, {20, 40, 180, 360}},
        ViewportCase{"StretchedAroundCentre", pixels(10, 20, 100, 200), NoOrigin, NoOrigin, 0.75f, 0.0f, 0.0f, {95, 40, 135, 360}},
        ViewportCase{"LeftOriginSnapsAndMisaligns", pixels(10, 20, 100, 200), 0, NoOrigin, 0.75f, 1.0f, 3.5f,
                     {10.5f, 40, 219.5f, 360}},
        ViewportCase{"RightOriginWeightZeroIsCentre", pixels(10, 20, 100, 200), NoOrigin, 1024, 0.75f, 0.0f, 0.0f,
                     {95, 40, 135, 360}}),
    [](const ::testing::TestParamInfo<ViewportCase>& info) { return info.param.name; });

struct StretchCase {
    const char* name;
    FixedRect bounds;
    float expected;
};

class AspectStretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(AspectStretch, WidensOnlyNearTheBaseAspect) {
    const StretchCase& row = GetParam();
    EXPECT_FLOAT_EQ(aspectStretch(row.bounds, 4.0f / 3.0f, 16.0f / 9.0f), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, AspectStretch,
                         ::testing::Values(StretchCase{"ExactBase", pixels(0, 0, 320, 240), 4.0f / 3.0f},
                                           StretchCase{"NineAndAHalfPercentWider", pixels(0, 0, 351, 240), 4.0f / 3.0f},
                                           StretchCase{"TenPercentWider", pixels(0, 0, 353, 240), 1.0f},
                                           StretchCase{"TenPercentNarrower", pixels(0, 0, 287, 240), 1.0f},
                                           StretchCase{"EdgesRoundOutward", FixedRect(1, 0, 1277, 957), 4.0f / 3.0f},
                                           // Bounds without height would divide by zero.
                                           StretchCase{"ZeroHeight", pixels(0, 100, 320, 100), 1.0f},
                                           StretchCase{"NullBounds", FixedRect(), 1.0f}),
                         [](const ::testing::TestParamInfo<StretchCase>& info) { return info.param.name; });

struct FixCase {
    const char* name;
    FixedRect rect;
    FixedRect expected;
};

class LowerRightFix : public ::testing::TestWithParam<FixCase> {};

TEST_P(LowerRightFix, ReachesBoundsWithinOnePixel) {
    const FixCase& row = GetParam();
    EXPECT_EQ(fixRectLowerRight(row.rect, FixedRect(0, 0, 1280, 960)), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, LowerRightFix,
                         ::testing::Values(FixCase{"TwoShortReachesRight", FixedRect(8, 8, 1278, 400), FixedRect(8, 8, 1280, 400)},
                                           FixCase{"FourShortReachesRight", FixedRect(8, 8, 1276, 400), FixedRect(8, 8, 1280, 400)},
                                           FixCase{"FiveShortStays", FixedRect(8, 8, 1275, 400), FixedRect(8, 8, 1275, 400)},
                                           FixCase{"TwoShortReachesBottom", FixedRect(8, 8, 400, 958), FixedRect(8, 8, 400, 960)},
                                           FixCase{"FiveShortBottomStays", FixedRect(8, 8, 400, 955), FixedRect(8, 8, 400, 955)},
                                           FixCase{"StartingAtTheEdgeStays", FixedRect(1280, 960, 1278, 958),
                                                   FixedRect(1280, 960, 1278, 958)}),
                         [](const ::testing::TestParamInfo<FixCase>& info) { return info.param.name; });

class FramebufferConversionTest : public ::testing::Test, public FramebufferRendererFixture {};

constexpr uint32_t FillCycle = 3u << 20;
constexpr uint32_t CopyCycle = 2u << 20;

// A target twice as wide as the base gives Q = 2 exactly, so narrowed
// edges land on whole pixels rather than a float's rounding away from them.
constexpr float DoubleWidth = 8.0f / 3.0f;

TEST_F(FramebufferConversionTest, KindsFollowCycleTypeTestModeAndProjection) {
    params.targetAspectRatio = DoubleWidth;
    params.horizontalMisalignment = 3.75f;
    Projection& rects = addProjection(ProjectionType::Rectangle);
    DrawCall fill = fullDraw();
    fill.renderParams.omH = FillCycle;
    fill.fillColor = 0xF801;
    fill.rectLeftOrigin = 0;
    rects.addDrawCall(fill);
    DrawCall highlighted = fill;
    highlighted.highlightColor = 0x11223344;
    highlighted.rect = pixels(10, 20, 100, 200);
    rects.addDrawCall(highlighted);
    DrawCall rectangle = fullDraw(2);
    rectangle.rect = pixels(10, 20, 100, 200);
    rectangle.scissor = rectangle.rect;
    rectangle.rawVertexStart = 36;
    rectangle.rectLeftOrigin = 0;
    rectangle.scissorLeftOrigin = 0;
    rects.addDrawCall(rectangle);
    Projection& triangles = addProjection(ProjectionType::Triangle);
    DrawCall triangle = fullDraw(3);
    triangle.rawVertexStart = 42;
    triangles.addDrawCall(triangle);
    Projection& perspective = addProjection(ProjectionType::Perspective);
    DrawCall indexed = fullDraw(4);
    indexed.faceIndexStart = 30;
    perspective.addDrawCall(indexed);
    convert();

    ASSERT_EQ(renderer.drawInstances.size(), 5u);
    EXPECT_EQ(instance(0).kind, Kind::Clear);
    const Color4 fillColor = rgba5551ToFloat4(0xF801);
    EXPECT_EQ(instance(0).clearValue[0], fillColor.r);
    EXPECT_EQ(instance(0).clearValue[3], fillColor.a);
    // Spanning the bounds: neither misaligned nor stretched.
    EXPECT_EQ(instance(0).clearRect.left, 0);
    EXPECT_EQ(instance(0).clearRect.right, 640);
    EXPECT_EQ(instance(0).clearRect.bottom, 480);

    EXPECT_EQ(instance(1).kind, Kind::Clear);
    const Color4 highlight = rgba32ToFloat4(0x11223344);
    EXPECT_EQ(instance(1).clearValue[0], highlight.r);
    EXPECT_EQ(instance(1).clearValue[2], highlight.b);
    // Narrower than the bounds: stretched by 1 / Q = 0.5 around the centre,
    // and its edge with an origin moved by the misalignment truncated to 3.
    EXPECT_EQ(instance(1).clearRect.left, 167);
    EXPECT_EQ(instance(1).clearRect.right, 260);

    EXPECT_EQ(instance(2).kind, Kind::Rectangle);
    EXPECT_EQ(instance(2).start, 36u);
    EXPECT_EQ(instance(2).triangleCount, 2u);
    // The viewport takes the misalignment whole, the scissor truncated.
    EXPECT_FLOAT_EQ(instance(2).viewport.x, 166.25f);
    EXPECT_FLOAT_EQ(instance(2).viewport.width, 93.75f);
    EXPECT_EQ(instance(2).scissor.left, 167);
    EXPECT_EQ(instance(2).scissor.right, 260);

    EXPECT_EQ(instance(3).kind, Kind::RawTriangles);
    EXPECT_EQ(instance(3).start, 42u);
    EXPECT_FLOAT_EQ(instance(3).viewport.width, 640.0f);
    // Triangles always narrow their scissor by 1 / Q.
    EXPECT_EQ(instance(3).scissor.left, 160);
    EXPECT_EQ(instance(3).scissor.right, 480);

    EXPECT_EQ(instance(4).kind, Kind::IndexedTriangles);
    EXPECT_EQ(instance(4).start, 30u);
    EXPECT_FLOAT_EQ(instance(4).viewport.width, 640.0f);
    EXPECT_EQ(instance(4).scissor.left, 0);
    EXPECT_EQ(instance(4).scissor.right, 640);

    ASSERT_EQ(renderer.renderIndices.size(), 5u);
    EXPECT_EQ(renderer.renderIndices[1].highlightColor, 0x11223344u);
    EXPECT_EQ(renderer.renderIndices[4].faceIndicesStart, 30u);
    ASSERT_EQ(renderer.framebufferRecords[0].orderedLists.size(), 1u);
    EXPECT_EQ(renderer.framebufferRecords[0].instanceLists[0].size(), 5u);
}

TEST_F(FramebufferConversionTest, FixSwitchPullsRectanglesTwoShortOntoTheEdge) {
    params.targetAspectRatio = DoubleWidth;
    params.fixRectLR = true;
    Projection& rects = addProjection(ProjectionType::Rectangle);
    DrawCall twoShort = fullDraw();
    twoShort.rect = FixedRect(0, 0, 1278, 955);
    rects.addDrawCall(twoShort);
    convert();
    EXPECT_FLOAT_EQ(instance(0).viewport.width, 640.0f);
    // Five short at the bottom stays where it is: 955 rounds up to 239 pixels.
    EXPECT_FLOAT_EQ(instance(0).viewport.height, 478.0f);

    // Without the fix it no longer spans the bounds and is narrowed by 1 / Q.
    params.fixRectLR = false;
    convert();
    EXPECT_FLOAT_EQ(instance(0).viewport.width, 320.0f);
}

TEST_F(FramebufferConversionTest, PerspectiveViewportsNarrowUnlessTheScissorStartsAtTheLeft) {
    params.resolutionScale[0] = 2.5f;
    params.targetWidth = 800;
    params.targetAspectRatio = 5.0f / 3.0f;
    params.extendedAspectFactor = 0.5f;
    workload.drawData.viewportOrigins = {int16_t(NoOrigin), 1024, -512};
    Projection& perspective = addProjection(ProjectionType::Perspective, 0);
    DrawCall leftHalf = fullDraw();
    leftHalf.scissor = pixels(0, 0, 160, 240);
    perspective.addDrawCall(leftHalf);
    DrawCall rightHalf = fullDraw();
    rightHalf.scissor = pixels(160, 0, 320, 240);
    perspective.addDrawCall(rightHalf);
    DrawCall pastTheRight = fullDraw();
    pastTheRight.scissor = pixels(0, 0, 330, 240);
    perspective.addDrawCall(pastTheRight);
    Projection& anchored = addProjection(ProjectionType::Perspective, 1);
    anchored.addDrawCall(fullDraw());
    Projection& orthographic = addProjection(ProjectionType::Orthographic, 0);
    DrawCall ortho = fullDraw();
    ortho.scissor = pixels(160, 0, 320, 240);
    orthographic.addDrawCall(ortho);
    addProjection(ProjectionType::Orthographic, 2).addDrawCall(fullDraw());
    convert();

    ASSERT_EQ(renderer.drawInstances.size(), 6u);
    // Full width 800, narrow width 640, centre offset 80.
    EXPECT_FLOAT_EQ(instance(0).viewport.x, 0.0f);
    EXPECT_FLOAT_EQ(instance(0).viewport.width, 800.0f);
    EXPECT_FLOAT_EQ(instance(1).viewport.x, 80.0f);
    EXPECT_FLOAT_EQ(instance(1).viewport.width, 640.0f);
    EXPECT_FLOAT_EQ(instance(2).viewport.x, 80.0f);
    // Origin 1024 with weight 0.5: 1024 x 80 / 512 x 0.5 + 0.5 x 80.
    EXPECT_FLOAT_EQ(instance(3).viewport.x, 120.0f);
    EXPECT_FLOAT_EQ(instance(3).viewport.width, 640.0f);
    EXPECT_FLOAT_EQ(instance(4).viewport.width, 800.0f);
    EXPECT_FLOAT_EQ(instance(4).viewport.height, 480.0f);
    // An origin left of the screen is an origin: -512 x 80 / 512 x 0.5 + 0.5 x 80.
    EXPECT_FLOAT_EQ(instance(5).viewport.x, 0.0f);
    EXPECT_FLOAT_EQ(instance(5).viewport.width, 640.0f);
}

TEST_F(FramebufferConversionTest, VertexTestOffsetsCountOnlyIndexedDrawsInsideTheTest) {
    Projection& first = addProjection(ProjectionType::Perspective);
    DrawCall before = fullDraw(1);
    before.faceIndexStart = 10;
    first.addDrawCall(before);
    DrawCall start = fullDraw(0);
    start.vertexTestMode = 1;
    start.vertexTestIndex = 7;
    start.faceIndexStart = 20;
    first.addDrawCall(start);
    DrawCall inside = fullDraw(2);
    inside.faceIndexStart = 50;
    first.addDrawCall(inside);
    Projection& rects = addProjection(ProjectionType::Rectangle);
    rects.addDrawCall(fullDraw(4));
    Projection& second = addProjection(ProjectionType::Perspective);
    second.addDrawCall(fullDraw(3));
    DrawCall end = fullDraw(0);
    end.vertexTestMode = 2;
    second.addDrawCall(end);
    DrawCall after = fullDraw(1);
    after.faceIndexStart = 90;
    second.addDrawCall(after);
    convert();

    ASSERT_EQ(renderer.drawInstances.size(), 7u);
    EXPECT_EQ(instance(0).start, 10u);
    EXPECT_EQ(instance(0).flags & FramebufferRenderer::FlagTestIndices, 0);
    EXPECT_EQ(instance(1).kind, Kind::VertexTestZ);
    EXPECT_EQ(instance(1).vertexTestZ.vertexIndex, 7u);
    EXPECT_EQ(instance(1).vertexTestZ.srcIndexStart, 23u);
    EXPECT_EQ(instance(1).vertexTestZ.dstIndexStart, 0u);
    EXPECT_FLOAT_EQ(instance(1).vertexTestZ.resolutionScale.x, 2.0f);
    EXPECT_EQ(instance(1).vertexTestZ.indexCount, 15u);
    EXPECT_EQ(instance(2).start, 0u);
    EXPECT_NE(instance(2).flags & FramebufferRenderer::FlagTestIndices, 0);
    EXPECT_EQ(instance(3).kind, Kind::Rectangle);
    EXPECT_NE(instance(3).flags & FramebufferRenderer::FlagTestIndices, 0);
    EXPECT_EQ(instance(4).start, 6u);
    EXPECT_EQ(instance(5).kind, Kind::None);
    EXPECT_EQ(instance(6).start, 90u);
    EXPECT_EQ(instance(6).flags & FramebufferRenderer::FlagTestIndices, 0);
    EXPECT_EQ(renderer.testIndexOffset, 15u);
}

struct PipelineCase {
    const char* name;
    uint32_t omL;
    uint32_t omH;
    bool ubershadersOnly;
    // -1: the specialised pipeline.
    int uberIndex;
};

class PipelineChoice : public ::testing::TestWithParam<PipelineCase>, public FramebufferRendererFixture {};

TEST_P(PipelineChoice, TakesTheCompiledShaderOrTheMatchingUberPipeline) {
    const PipelineCase& row = GetParam();
    DrawCall call = fullDraw();
    call.renderParams.omL = row.omL;
    call.renderParams.omH = row.omH;
    shaderCache.specialized[hashRenderParams(call.renderParams)] = std::make_unique<FakePipeline>();
    addProjection(ProjectionType::Perspective).addDrawCall(call);
    params.ubershadersOnly = row.ubershadersOnly;
    convert();
    const RenderPipeline* expected = row.uberIndex < 0 ? shaderCache.specialized.begin()->second.get()
                                                       : shaderCache.uber.pipelines[row.uberIndex].get();
    EXPECT_EQ(instance(0).pipeline, expected);
}

constexpr uint32_t Compare = 1u << 4;
constexpr uint32_t Update = 1u << 5;
constexpr uint32_t Coverage = 1u << 8;
constexpr uint32_t Decal = 3u << 10;

INSTANTIATE_TEST_SUITE_P(
    Rows, PipelineChoice,
    ::testing::Values(PipelineCase{"CompiledShader", Compare, 0, false, -1},
                      PipelineCase{"UbershadersOnly", Compare | Update, 0, true, 3},
                      PipelineCase{"CoverageAccumulate", Coverage, 0, true, 4},
                      PipelineCase{"DecalDoesNotCompare", Compare | Update | Decal, 0, true, 2},
                      PipelineCase{"CopyModeDropsDepth", Compare | Update, CopyCycle, true, 0}),
    [](const ::testing::TestParamInfo<PipelineCase>& info) { return info.param.name; });

TEST_F(FramebufferConversionTest, DrawCallLimitZeroLeavesNoLists) {
    addProjection(ProjectionType::Perspective).addDrawCall(fullDraw());
    params.drawCallLimit = 0;
    convert();
    EXPECT_TRUE(renderer.drawInstances.empty());
    EXPECT_TRUE(renderer.framebufferRecords[0].orderedLists.empty());

    params.drawCallLimit = 1;
    addProjection(ProjectionType::Perspective).addDrawCall(fullDraw());
    convert();
    EXPECT_EQ(renderer.drawInstances.size(), 1u);
}

TEST_F(FramebufferConversionTest, WithoutColourTargetFillsClearDepthAndTheDummyIsBound) {
    entry.colorTarget = nullptr;
    DrawCall fill = fullDraw();
    fill.renderParams.omH = FillCycle;
    fill.fillColor = 0xABCD1234;
    addProjection(ProjectionType::Rectangle).addDrawCall(fill);
    convert();
    EXPECT_EQ(instance(0).clearValue[0], decodeDepth16(0x1234));
    auto* set = static_cast<zbc::test::RecordingDescriptorSet*>(renderer.framebufferRecords[0].depthWriteSet->descriptorSet.get());
    bool dummyBound = false;
    for (const auto& write : set->writes) {
        dummyBound |= write.index == renderer.framebufferRecords[0].depthWriteSet->colorTexture &&
                      write.texture == renderer.colorDummy.get();
    }
    EXPECT_TRUE(dummyBound);
}

TEST_F(FramebufferConversionTest, FramebufferParamsHoldTheNativeResolution) {
    params.horizontalMisalignment = 1.5f;
    convert();
    auto& buffer = static_cast<zbc::test::FakeRenderBuffer&>(*renderer.framebufferRecords[0].paramsBuffer);
    FramebufferParams written;
    std::memcpy(&written, buffer.bytes.data(), sizeof(written));
    EXPECT_FLOAT_EQ(written.resolution.x, 320.0f);
    EXPECT_FLOAT_EQ(written.resolution.y, 240.0f);
    EXPECT_FLOAT_EQ(written.resolutionScale.x, 2.0f);
    EXPECT_FLOAT_EQ(written.horizontalMisalignment, 1.5f);
    EXPECT_EQ(buffer.desc.size, 256u);
}

} // namespace

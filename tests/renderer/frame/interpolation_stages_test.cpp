// The interpolation stages on the CPU: the projection stage's widening and
// interpolation of cameras, the world stage's three matrix lists and the tile
// stage's scrolling, on workloads and matching records built by hand.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "frame/interpolation_stages.h"
#include "frame/transform_math.h"
#include "matrix_expect.h"

namespace interpolation_stages {

using namespace Prism;

constexpr int16_t NoOrigin = 0x800;
// 16:9 over the console's 4:3.
constexpr float WideScale = (16.0f / 9.0f) / (4.0f / 3.0f);

Mat4 Numbered(float base) {
    Mat4 m;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            m[c][r] = base + float(c * 4 + r);
        }
    }
    return m;
}

// Workload 0 is this frame, workload 1 the previous one; the current record
// lists workload 0 and says it continues workload 1.
class StageTest : public ::testing::Test {
protected:
    StageTest() {
        for (Workload& w : workloads) {
            w.reset();
        }
        current.workloads.resize(FrameMatching::WorkloadSlotCount);
        previous.workloads.resize(FrameMatching::WorkloadSlotCount);
        current.workloadIndices = {0};
        current.workloads[0].valid = true;
        current.workloads[0].previousWorkloadIndex = 1;
        previous.valid = true;
        args.workloads = workloads;
        args.current = &current;
        args.previous = &previous;
        args.frameWeight = 0.75f;
        args.previousFrameWeight = 0.25f;
    }

    // A projection of the given kind on a pair spanning 320 x 240; returns
    // its transform index.
    uint32_t addProjection(ProjectionType type, FixedRect scissor, int16_t origin, const Mat4& projection) {
        Workload& w = workloads[0];
        if (w.framebufferPairCount == 0) {
            w.addFramebufferPair(0x100000, 0, 2, 320, 0);
            w.framebufferPairs[0].scissorBounds = FixedRect(0, 0, 320 * 4, 240 * 4);
        }
        DrawData& d = w.drawData;
        const uint32_t t = uint32_t(d.viewTransforms.size());
        d.viewTransforms.push_back(IdentityMatrix4);
        d.projTransforms.push_back(projection);
        d.viewProjTransforms.push_back(projection);
        if (d.viewportOrigins.size() <= t) {
            d.viewportOrigins.resize(t + 1, NoOrigin);
        }
        d.viewportOrigins[t] = origin;
        FramebufferPair& pair = w.framebufferPairs[0];
        const uint32_t p = pair.addProjection(t, type);
        pair.projections[p].scissorBounds = scissor;
        ProjectionGroup group = {ProjectionRef{0, 0, p}};
        (type == ProjectionType::Perspective ? current.perspectiveGroups : current.orthographicGroups).push_back(group);
        current.workloads[0].projectionInterpolations.resize(t + 1);
        return t;
    }

    std::array<Workload, 4> workloads;
    FrameMatching current;
    FrameMatching previous;
    InterpolationStageArgs args;
    ProjectionStage projectionStage;
    WorldStage worldStage;
    TileStage tileStage;
};

const FixedRect FullScreen(0, 0, 320 * 4, 240 * 4);

struct WideningRow {
    const char* name;
    ProjectionType type;
    FixedRect scissor;
    int16_t origin;
    bool widened;
};

TEST_F(StageTest, OnlyProjectionsAcrossTheWholeWideScreenAreWidened) {
    const WideningRow rows[] = {
        {"OrthographicWithoutOrigin", ProjectionType::Orthographic, FullScreen, NoOrigin, true},
        {"OrthographicWithAnOrigin", ProjectionType::Orthographic, FullScreen, 0, false},
        {"OrthographicOnPartOfTheScreen", ProjectionType::Orthographic, FixedRect(0, 0, 100 * 4, 240 * 4), NoOrigin, true},
        {"PerspectiveAcrossTheScreen", ProjectionType::Perspective, FullScreen, NoOrigin, true},
        {"PerspectiveWithAnOrigin", ProjectionType::Perspective, FullScreen, 0x10, false},
        {"PerspectiveOnTheLeftPart", ProjectionType::Perspective, FixedRect(0, 0, 319 * 4, 200 * 4), NoOrigin, false},
        {"PerspectiveOnTheRightPart", ProjectionType::Perspective, FixedRect(4, 0, 320 * 4, 200 * 4), NoOrigin, false},
        {"PerspectiveAsTallAsWide", ProjectionType::Perspective, FixedRect(0, 0, 320 * 4, 320 * 4), NoOrigin, false},
    };
    for (const WideningRow& row : rows) {
        SCOPED_TRACE(row.name);
        workloads[0].reset();
        current.perspectiveGroups.clear();
        current.orthographicGroups.clear();
        const Mat4 projection = Numbered(1.0f);
        const uint32_t t = addProjection(row.type, row.scissor, row.origin, projection);
        args.aspectRatioScale = WideScale;
        projectionStage.interpolate(args);
        const DrawData& d = workloads[0].drawData;
        Mat4 expected = projection;
        if (row.widened) {
            for (int c = 0; c < 4; c++) {
                expected[c].x *= 0.75f;
            }
        }
        // 1 over the single-precision 4/3 is 0.75 within a unit of the last place.
        EXPECT_TRUE(frame_test::MatricesNear(d.modProjTransforms[t], expected, 2e-6f));
        EXPECT_TRUE(frame_test::MatricesNear(d.interpProjTransforms[t], expected, 2e-6f));
        EXPECT_TRUE(frame_test::MatricesNear(d.modViewProjTransforms[t], expected, 2e-6f));
        EXPECT_EQ(d.modViewTransforms[t], IdentityMatrix4);
    }
}

TEST_F(StageTest, AProjectionWithoutScissorIsLeftAsLoaded) {
    const uint32_t t = addProjection(ProjectionType::Orthographic, FixedRect(), NoOrigin, Numbered(2.0f));
    args.aspectRatioScale = WideScale;
    projectionStage.interpolate(args);
    EXPECT_EQ(workloads[0].drawData.modProjTransforms[t], Numbered(2.0f));
}

TEST_F(StageTest, AMatchedCameraMovesBetweenThePreviousAndTheCurrentView) {
    const uint32_t t = addProjection(ProjectionType::Perspective, FullScreen, NoOrigin, Numbered(3.0f));
    workloads[0].drawData.viewTransforms[t] = translationMatrix({8.0f, 0.0f, -4.0f});
    DrawData& before = workloads[1].drawData;
    before.viewTransforms = {translationMatrix({0.0f, 0.0f, 4.0f})};
    before.projTransforms = {Numbered(7.0f)};
    InterpolatedTransform& record = current.workloads[0].projectionInterpolations[t];
    record.matched = true;
    record.previousIndex = 0;
    record.decompose = false;
    record.interpolatePosition = true;
    projectionStage.interpolate(args);
    const DrawData& d = workloads[0].drawData;
    EXPECT_EQ(d.modViewTransforms[t][3], (Vec4{6.0f, 0.0f, -2.0f, 1.0f}));
    EXPECT_EQ(d.interpViewTransforms[t][3], (Vec4{2.0f, 0.0f, 2.0f, 1.0f}));
    // A moving camera blends its projection too.
    EXPECT_EQ(d.modProjTransforms[t], lerpMatrix(Numbered(7.0f), Numbered(3.0f), 0.75f));
    EXPECT_EQ(d.interpProjTransforms[t], lerpMatrix(Numbered(7.0f), Numbered(3.0f), 0.25f));
    EXPECT_EQ(d.modViewProjTransforms[t], d.modProjTransforms[t] * d.modViewTransforms[t]);

    // Without a previous frame the camera stays where it is.
    args.previous = nullptr;
    projectionStage.interpolate(args);
    EXPECT_EQ(d.modViewTransforms[t], translationMatrix({8.0f, 0.0f, -4.0f}));
    EXPECT_EQ(d.modProjTransforms[t], Numbered(3.0f));
}

TEST_F(StageTest, TheFreeCameraReplacesThePerspective) {
    const uint32_t t = addProjection(ProjectionType::Perspective, FullScreen, NoOrigin, Numbered(3.0f));
    DebuggerCamera& camera = workloads[0].debuggerCamera;
    camera.enabled = true;
    camera.viewMatrix = translationMatrix({1.0f, 2.0f, 3.0f});
    camera.projMatrix = Numbered(9.0f);
    projectionStage.interpolate(args);
    EXPECT_EQ(workloads[0].drawData.modViewTransforms[t], camera.viewMatrix);
    EXPECT_EQ(workloads[0].drawData.modProjTransforms[t], Numbered(9.0f));
}

TEST_F(StageTest, MatchedWorldMatricesAreInterpolatedAtBothWeights) {
    DrawData& d = workloads[0].drawData;
    d.worldTransforms = {translationMatrix({10.0f, 20.0f, 30.0f}), scaleMatrix({2.0f, 4.0f, 8.0f})};
    workloads[1].drawData.worldTransforms = {translationMatrix({2.0f, 4.0f, 6.0f})};
    std::vector<InterpolatedTransform>& records = current.workloads[0].worldInterpolations;
    records.resize(2);
    records[0].matched = true;
    records[0].previousIndex = 0;
    records[0].decompose = false;
    records[0].interpolatePosition = true;
    worldStage.interpolate(args);
    ASSERT_EQ(d.interpWorldTransforms.size(), 2u);
    ASSERT_EQ(d.prevWorldTransforms.size(), 2u);
    ASSERT_EQ(d.interpInvTWorldTransforms.size(), 2u);
    EXPECT_EQ(d.interpWorldTransforms[0], translationMatrix({8.0f, 16.0f, 24.0f}));
    EXPECT_EQ(d.prevWorldTransforms[0], translationMatrix({4.0f, 8.0f, 12.0f}));
    // Without a match the matrix is drawn unchanged in both lists.
    EXPECT_EQ(d.interpWorldTransforms[1], d.worldTransforms[1]);
    EXPECT_EQ(d.prevWorldTransforms[1], d.worldTransforms[1]);
    EXPECT_EQ(d.interpInvTWorldTransforms[1], scaleMatrix({0.5f, 0.25f, 0.125f}));
}

TEST_F(StageTest, AnUnmatchedFrameAfterAMatchedOneFillsAllThreeLists) {
    // The previous record is valid, this frame's entry is not: every list the
    // uploads read holds one matrix per world transform.
    DrawData& d = workloads[0].drawData;
    d.worldTransforms = {translationMatrix({1.0f, 2.0f, 3.0f}), scaleMatrix({2.0f, 2.0f, 2.0f}),
                         translationMatrix({-5.0f, 0.0f, 9.0f})};
    current.workloads[0].valid = false;
    worldStage.interpolate(args);
    EXPECT_EQ(d.interpWorldTransforms, d.worldTransforms);
    EXPECT_EQ(d.prevWorldTransforms, d.worldTransforms);
    ASSERT_EQ(d.interpInvTWorldTransforms.size(), 3u);
    EXPECT_EQ(d.interpInvTWorldTransforms[1], scaleMatrix({0.5f, 0.5f, 0.5f}));
}

TEST(InverseTranspose, TimesTheTransposedMatrixGivesTheIdentity) {
    Mat4 m = translationMatrix({3.0f, -2.0f, 5.0f}) * scaleMatrix({2.0f, 0.5f, 4.0f});
    m[0].y = 0.75f;
    m[2].x = -1.25f;
    const Mat4 product = transpose(inverseTranspose(m)) * m;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            EXPECT_NEAR(product[c][r], c == r ? 1.0f : 0.0f, 1e-5f) << c << ", " << r;
        }
    }
    // A translation moves no normal: its inverse transpose has no translation column.
    const Mat4 moved = inverseTranspose(translationMatrix({7.0f, 8.0f, 9.0f}));
    EXPECT_EQ(moved[3], (Vec4{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(moved[0], (Vec4{1.0f, 0.0f, 0.0f, -7.0f}));
}

TEST_F(StageTest, MatchedTilesScrollFromTheirBaseByTheFrameWeight) {
    DrawData& d = workloads[0].drawData;
    d.rdpTiles.resize(2);
    d.rdpTiles[0].uls = 40.0f;
    d.rdpTiles[0].ult = 8.0f;
    d.rdpTiles[0].lrs = 100.0f;
    d.rdpTiles[0].lrt = 64.0f;
    d.rdpTiles[1] = d.rdpTiles[0];
    d.rdpTiles[0].palette = 3;
    std::vector<TileInterpolation>& tiles = current.workloads[0].tileInterpolations;
    tiles.resize(2);
    tiles[0].matched = true;
    tiles[0].scrollBase[0] = 20.0f;
    tiles[0].scrollBase[1] = 0.0f;
    tiles[0].scrollBase[2] = 80.0f;
    tiles[0].scrollBase[3] = 64.0f;
    tileStage.interpolate(args);
    ASSERT_EQ(d.modRdpTiles.size(), 2u);
    EXPECT_EQ(d.modRdpTiles[0].uls, 35.0f);
    EXPECT_EQ(d.modRdpTiles[0].ult, 6.0f);
    EXPECT_EQ(d.modRdpTiles[0].lrs, 95.0f);
    EXPECT_EQ(d.modRdpTiles[0].lrt, 64.0f);
    EXPECT_EQ(d.modRdpTiles[0].palette, 3);
    EXPECT_EQ(d.modRdpTiles[1].uls, 40.0f);
}

} // namespace interpolation_stages

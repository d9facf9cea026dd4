// Transform matching between frames: camera groups, the workload's global
// lights, pairing world transforms by id, pairing camera groups by distance,
// vertex velocities and the velocity upload.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <map>
#include <string>

#include "case_names.h"
#include "frame_matching_fixture.h"

namespace {

using namespace Prism;

using frame_test::PrintTo;

using frame_test::FrameBuilder;
using frame_test::FrameMatchingTest;
using frame_test::GroupWithId;

Mat4 viewAt(Vec3 eye) { return translationMatrix(-eye); }

PointLight lightAt(float x) {
    PointLight light;
    light.position = {x, 0, 0};
    light.attenuationRadius = 100.0f;
    return light;
}

// ---- Camera groups ----------------------------------------------------------

struct CameraCase {
    std::string name;
    float viewDifference;
    float projectionDifference;
    size_t groups;
};

class CameraGrouping : public FrameMatchingTest, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(CameraGrouping, SameCameraWithinOneMillionth) {
    const CameraCase& row = GetParam();
    FrameBuilder frame = begin(0);
    Mat4 otherView = IdentityMatrix4;
    otherView[3][0] = row.viewDifference;
    Mat4 otherProjection = frame_test::Perspective();
    otherProjection[0][0] += row.projectionDifference;
    const uint32_t first = frame.camera(IdentityMatrix4);
    const uint32_t second = frame.camera(otherView, otherProjection);
    frame.pair();
    frame.projection(first);
    frame.projection(second);
    take(0, false);
    EXPECT_EQ(current().perspectiveGroups.size(), row.groups);
}

INSTANTIATE_TEST_SUITE_P(
    FrameMatching, CameraGrouping,
    ::testing::Values(CameraCase{"Identical", 0.0f, 0.0f, 1}, CameraCase{"ViewOffByOneMillionth", 1e-6f, 0.0f, 1},
                      CameraCase{"ViewOffByTwoMillionths", 2e-6f, 0.0f, 2},
                      CameraCase{"ProjectionOffByTwoMillionths", 0.0f, 2e-6f, 2},
                      // A distance that is not a number does not exceed the limit.
                      CameraCase{"ViewNotANumber", std::numeric_limits<float>::quiet_NaN(), 0.0f, 1}),
    ::testing::PrintToStringParamName());

struct PairCase {
    std::string name;
    uint32_t otherColor;
    uint16_t otherWidth;
    bool firstUsesDepth;
    bool secondUsesDepth;
    bool compatible;
};

class PairCompatibility : public FrameMatchingTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PairCompatibility, DecidesWhetherCamerasShareAGroup) {
    const PairCase& row = GetParam();
    FrameBuilder frame = begin(0);
    const uint32_t camera = frame.camera(IdentityMatrix4);
    frame.pair(0x100000, 0x200000);
    frame.projection(camera);
    frame.draw(1, 0);
    frame.lastPair().depthRead = row.firstUsesDepth;
    frame.lastPair().depthWrite = 0;
    frame.pair(row.otherColor, 0x300000, row.otherWidth);
    frame.projection(camera);
    frame.draw(1, 0);
    frame.lastPair().depthRead = 0;
    frame.lastPair().depthWrite = row.secondUsesDepth;

    EXPECT_EQ(framebufferPairsCompatible(workloads, {0, 0, 0}, {0, 1, 0}), row.compatible);
    take(0, false);
    EXPECT_EQ(current().perspectiveGroups.size(), row.compatible ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    FrameMatching, PairCompatibility,
    ::testing::Values(PairCase{"DepthUnusedByEither", 0x100000, 320, false, false, true},
                      PairCase{"DepthUsedByOneOnly", 0x100000, 320, true, false, true},
                      PairCase{"DifferentDepthUsedByBoth", 0x100000, 320, true, true, false},
                      PairCase{"OtherColorImage", 0x180000, 320, false, false, false},
                      PairCase{"OtherColorWidth", 0x100000, 640, false, false, false}),
    ::testing::PrintToStringParamName());

TEST_F(FrameMatchingTest, ProjectionKindsAreGroupedApart) {
    FrameBuilder frame = begin(0);
    const uint32_t camera = frame.camera(IdentityMatrix4);
    frame.pair();
    frame.projection(camera, ProjectionType::Perspective);
    frame.projection(camera, ProjectionType::Orthographic);
    frame.projection(camera, ProjectionType::Rectangle);
    frame.projection(camera, ProjectionType::Perspective);
    take(0, false);
    ASSERT_EQ(current().perspectiveGroups.size(), 1u);
    EXPECT_EQ(current().perspectiveGroups[0], (ProjectionGroup{{0, 0, 0}, {0, 0, 3}}));
    ASSERT_EQ(current().orthographicGroups.size(), 1u);
    EXPECT_EQ(current().orthographicGroups[0], (ProjectionGroup{{0, 0, 1}}));
    EXPECT_FALSE(current().valid);
    EXPECT_EQ(current().workloads.size(), 4u);
}

TEST_F(FrameMatchingTest, ResetRestoresTheSceneDefaults) {
    begin(0);
    current().scene.tonemapExposure = 9.0f;
    previous().scene.tonemapExposure = 9.0f;
    take(0, false);
    EXPECT_EQ(current().scene, PresetScene());
}

// ---- Global lights ----------------------------------------------------------

class GlobalLights : public FrameMatchingTest {
protected:
    // A perspective and an orthographic projection; the perspective one holds
    // the dominant light the full sync estimated.
    void buildFrame(uint32_t slot, bool dominantLight = true) {
        FrameBuilder frame = begin(slot);
        const uint32_t camera = frame.camera(IdentityMatrix4);
        frame.pair();
        frame.projection(camera, ProjectionType::Perspective);
        frame.projection(camera, ProjectionType::Orthographic);
        if (dominantLight) {
            perspective(slot).addPointLight(lightAt(-1));
        }
        workloads[slot].pointLights = {lightAt(1), lightAt(2)};
    }

    Projection& perspective(uint32_t slot) { return workloads[slot].framebufferPairs[0].projections[0]; }
    Projection& orthographic(uint32_t slot) { return workloads[slot].framebufferPairs[0].projections[1]; }

    void expectLights(uint32_t slot) {
        const Projection& projection = perspective(slot);
        ASSERT_EQ(projection.pointLightCount, 3u);
        EXPECT_EQ(projection.pointLights[0].position.x, -1.0f);
        EXPECT_EQ(projection.pointLights[1].position.x, 1.0f);
        EXPECT_EQ(projection.pointLights[2].position.x, 2.0f);
        EXPECT_EQ(orthographic(slot).pointLightCount, 0u);
    }
};

TEST_F(GlobalLights, AreAddedToPerspectiveProjectionsAfterTheirOwn) {
    buildFrame(0);
    take(0);
    expectLights(0);
}

TEST_F(GlobalLights, RepeatedWorkloadKeepsTheSameLightCountEveryRepeat) {
    buildFrame(0);
    take(0);
    for (int repeats = 0; repeats < 3; repeats++) {
        repeat(0);
        expectLights(0);
    }
}

TEST_F(GlobalLights, RepeatAfterTheRecordsChangedTurnsStillAddsThemOnce) {
    buildFrame(0);
    take(0);
    buildFrame(1);
    take(1);
    // A repeat of an older workload swaps the records and resets the other one.
    take(0);
    expectLights(0);
}

TEST_F(GlobalLights, ANewFrameInTheSlotStartsFromItsOwnLights) {
    buildFrame(0);
    take(0);
    repeat(0);
    buildFrame(0, false);
    take(0);
    const Projection& projection = perspective(0);
    ASSERT_EQ(projection.pointLightCount, 2u);
    EXPECT_EQ(projection.pointLights[0].position.x, 1.0f);
    EXPECT_EQ(projection.pointLights[1].position.x, 2.0f);
}

// ---- World transforms paired by id -----------------------------------------

TEST_F(FrameMatchingTest, GroupMapHoldsOrderedIdsAndListsIdZero) {
    FrameBuilder frame = begin(0);
    const uint32_t never = frame.group(GroupWithId(0));
    const uint32_t none = frame.group(GroupWithId(0xFFFFFFFF));
    const uint32_t byDrawCall = frame.group(GroupWithId(5, 1));
    const uint32_t byId = frame.group(GroupWithId(6, 0));
    frame.worldAt({1, 0, 0}, byId);
    frame.worldAt({2, 0, 0}, never);
    frame.worldAt({3, 0, 0}, none);
    frame.worldAt({4, 0, 0}, byDrawCall);
    frame.worldAt({5, 0, 0}, byId);
    buildTransformGroupMap(workloads[0]);
    const std::multimap<uint32_t, uint32_t> expected{{6, 1}, {6, 5}};
    EXPECT_EQ(workloads[0].groupWorldTransforms, expected);
    EXPECT_EQ(workloads[0].ungroupedWorldTransforms, (std::vector<uint32_t>{2}));
}

// Ids in frame order; every group matched by id.
void worldsWithIds(FrameBuilder& frame, std::initializer_list<uint32_t> ids, float x) {
    for (uint32_t id : ids) {
        frame.worldAt({x, 0, 0}, frame.group(GroupWithId(id, 0)));
        x += 1.0f;
    }
}

TEST_F(FrameMatchingTest, TheKthTransformOfAnIdPairsWithTheKthOfThePreviousFrame) {
    startMatching();
    FrameBuilder before = begin(0);
    worldsWithIds(before, {7, 9, 9}, 0.0f);
    take(0);
    FrameBuilder now = begin(1);
    worldsWithIds(now, {7, 7, 9}, 0.5f);
    take(1);

    const std::vector<InterpolatedTransform>& records = entry(1).worldInterpolations;
    ASSERT_EQ(records.size(), 4u);
    EXPECT_FALSE(records[0].matched);
    EXPECT_TRUE(records[1].matched);
    EXPECT_EQ(records[1].previousIndex, 1u);
    EXPECT_FALSE(records[2].matched);
    EXPECT_TRUE(records[3].matched);
    EXPECT_EQ(records[3].previousIndex, 2u);
    EXPECT_EQ(entry(1).previousWorldMatched, (std::vector<bool>{false, true, true, false}));
    EXPECT_TRUE(entry(1).valid);
    EXPECT_EQ(entry(1).previousWorkloadIndex, 0u);
}

// A matrix that does not decompose (no extent along y) is still paired; only
// its decomposition slot stays invalid, so the component blend is used.
TEST_F(FrameMatchingTest, ASingularWorldTransformStillPairs) {
    startMatching();
    FrameBuilder before = begin(0);
    before.worldAt({1, 0, 0}, before.group(GroupWithId(7, 0)));
    take(0);
    FrameBuilder now = begin(1);
    now.world(Prism::scaleMatrix({1, 0, 1}), now.group(GroupWithId(7, 0)));
    take(1);
    const InterpolatedTransform& record = entry(1).worldInterpolations[1];
    EXPECT_TRUE(record.matched);
    EXPECT_EQ(record.previousIndex, 1u);
    EXPECT_FALSE(record.decomposed[record.currentSlot].valid);
    EXPECT_EQ(entry(1).previousWorldMatched, (std::vector<bool>{false, true}));
}

TEST_F(FrameMatchingTest, TheFrameAfterTheFirstFindsNoIds) {
    FrameBuilder before = begin(0);
    worldsWithIds(before, {7}, 0.0f);
    take(0);
    FrameBuilder now = begin(1);
    worldsWithIds(now, {7}, 0.5f);
    take(1);
    EXPECT_FALSE(entry(1).worldInterpolations[1].matched);
}

TEST_F(FrameMatchingTest, IdZeroAndNoIdAreNotPairedById) {
    startMatching();
    FrameBuilder before = begin(0);
    worldsWithIds(before, {0, 0xFFFFFFFF}, 0.0f);
    take(0);
    FrameBuilder now = begin(1);
    worldsWithIds(now, {0, 0xFFFFFFFF}, 0.0f);
    take(1);
    EXPECT_FALSE(entry(1).worldInterpolations[1].matched);
    EXPECT_FALSE(entry(1).worldInterpolations[2].matched);
}

TEST_F(FrameMatchingTest, ThePreviousRecordCarriesThePositionStep) {
    // Auto position: the first step of a record has no history and counts as
    // a jump; the same step again is interpolated.
    startMatching();
    for (uint32_t frameIndex = 0; frameIndex < 3; frameIndex++) {
        FrameBuilder frame = begin(frameIndex);
        worldsWithIds(frame, {7}, float(frameIndex));
        take(frameIndex);
    }
    const InterpolatedTransform& record = entry(2).worldInterpolations[1];
    EXPECT_TRUE(record.matched);
    EXPECT_TRUE(record.interpolatePosition);
    EXPECT_EQ(record.positionDelta, (Vec4{1, 0, 0, 0}));
    EXPECT_FALSE(previous().workloads[1].worldInterpolations[1].interpolatePosition);
}

TEST_F(FrameMatchingTest, TheFirstFrameHasNothingToMatch) {
    FrameBuilder frame = begin(0);
    worldsWithIds(frame, {7}, 0.0f);
    const uint32_t camera = frame.camera(IdentityMatrix4);
    frame.pair();
    frame.projection(camera);
    take(0);
    EXPECT_TRUE(current().valid);
    EXPECT_FALSE(entry(0).valid);
    EXPECT_TRUE(entry(0).worldInterpolations.empty());
    EXPECT_TRUE(entry(0).projectionInterpolations.empty());
    EXPECT_FALSE(velocitiesUploaded);
    EXPECT_FALSE(tilesChanged);
}

TEST_F(FrameMatchingTest, APreviousFrameThatWasNotMatchedPairsNothingById) {
    startMatching();
    FrameBuilder before = begin(0);
    worldsWithIds(before, {7}, 0.0f);
    take(0, false);
    FrameBuilder now = begin(1);
    worldsWithIds(now, {7}, 1.0f);
    take(1);
    // The previous workload's id map was never built: nothing pairs by id.
    EXPECT_FALSE(entry(1).worldInterpolations[1].matched);
}

// ---- Camera groups paired by distance --------------------------------------

struct GroupDistanceCase {
    std::string name;
    Vec3 currentEye;
    uint32_t expectedPreviousTransform;
};

class GroupDistance : public FrameMatchingTest, public ::testing::WithParamInterface<GroupDistanceCase> {};

TEST_P(GroupDistance, NearestPreviousCameraWinsTheEarlierOnATie) {
    const GroupDistanceCase& row = GetParam();
    FrameBuilder before = begin(0);
    const uint32_t left = before.camera(viewAt({-1, 0, 0}));
    const uint32_t right = before.camera(viewAt({1, 0, 0}));
    before.pair();
    before.projection(left);
    before.projection(right);
    take(0);
    ASSERT_EQ(current().perspectiveGroups.size(), 2u);

    FrameBuilder now = begin(1);
    const uint32_t camera = now.camera(viewAt(row.currentEye));
    now.pair();
    now.projection(camera);
    take(1);
    const InterpolatedTransform& record = entry(1).projectionInterpolations[camera];
    EXPECT_TRUE(record.matched);
    EXPECT_EQ(record.previousIndex, row.expectedPreviousTransform);
}

INSTANTIATE_TEST_SUITE_P(FrameMatching, GroupDistance,
                         ::testing::Values(GroupDistanceCase{"NearerToTheSecond", {0.75f, 0, 0}, 2},
                                           GroupDistanceCase{"NearerToTheFirst", {-0.5f, 0, 0}, 1},
                                           GroupDistanceCase{"EqualScores", {0, 0, 0}, 1},
                                           // No distance limit.
                                           GroupDistanceCase{"FarAway", {500, 0, 0}, 2}),
                         ::testing::PrintToStringParamName());

// ---- Vertex velocities ------------------------------------------------------

struct VelocityCase {
    std::string name;
    std::vector<int16_t> previousPositions;
    std::vector<int16_t> currentPositions;
    // Empty: the velocities stay as they were.
    std::vector<int16_t> velocities;
};

class VertexVelocities : public FrameMatchingTest, public ::testing::WithParamInterface<VelocityCase> {};

TEST_P(VertexVelocities, AreRewrittenOnlyWhenPositionsChanged) {
    const VelocityCase& row = GetParam();
    TransformGroup group = GroupWithId(7, 0);
    group.vertexMode = 1;
    startMatching();
    FrameBuilder before = begin(0);
    before.world(IdentityMatrix4, before.group(group), {1, 1, 1});
    before.world(IdentityMatrix4, before.group(group), row.previousPositions);
    take(0);
    FrameBuilder now = begin(1);
    now.world(IdentityMatrix4, now.group(group), {1, 1, 1});
    now.world(IdentityMatrix4, now.group(group), row.currentPositions);
    std::vector<int16_t>& velocities = workloads[1].drawData.velShorts;
    std::fill(velocities.begin(), velocities.end(), int16_t(5));
    uploader.waitUntilIdle();
    uploader.uploads.clear();
    take(1);

    ASSERT_TRUE(entry(1).worldInterpolations[2].matched);
    if (row.velocities.empty()) {
        EXPECT_FALSE(velocitiesUploaded);
        EXPECT_TRUE(uploader.uploads.empty());
        EXPECT_EQ(velocities, std::vector<int16_t>(velocities.size(), 5));
        return;
    }
    std::vector<int16_t> expected{5, 5, 5};
    expected.insert(expected.end(), row.velocities.begin(), row.velocities.end());
    EXPECT_EQ(velocities, expected);
    EXPECT_TRUE(velocitiesUploaded);
    ASSERT_EQ(uploader.uploads.size(), 1u);
    const BufferUploader::Upload& upload = uploader.uploads[0];
    EXPECT_EQ(upload.data, velocities.data());
    EXPECT_EQ(upload.rangeStart, 0u);
    EXPECT_EQ(upload.rangeEnd, velocities.size());
    EXPECT_EQ(upload.stride, 2u);
    EXPECT_EQ(upload.usage, uint32_t(RenderBufferFlag::FORMATTED));
    EXPECT_EQ(upload.viewFormats, (std::vector<RenderFormat>{RenderFormat::R16_SINT}));
    EXPECT_EQ(upload.destination, &workloads[1].drawBuffers.uploaded[1]);
}

INSTANTIATE_TEST_SUITE_P(
    FrameMatching, VertexVelocities,
    ::testing::Values(VelocityCase{"Unchanged", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {}},
                      VelocityCase{"OneValueChanged", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 9}, {0, 0, 0, 0, 0, 3}},
                      // 16-bit two's-complement differences.
                      VelocityCase{"DifferencesWrap", {-1, 0, 0}, {32767, 0, 0}, {-32768, 0, 0}},
                      VelocityCase{"OtherVertexCount", {1, 2, 3}, {1, 2, 3, 4, 5, 6}, {}}),
    ::testing::PrintToStringParamName());

TEST_F(FrameMatchingTest, VelocitiesNeedTheGroupsVertexMode) {
    startMatching();
    FrameBuilder before = begin(0);
    before.world(IdentityMatrix4, before.group(GroupWithId(7, 0)), {1, 2, 3});
    take(0);
    FrameBuilder now = begin(1);
    now.world(IdentityMatrix4, now.group(GroupWithId(7, 0)), {4, 5, 6});
    take(1);
    EXPECT_TRUE(entry(1).worldInterpolations[1].matched);
    EXPECT_FALSE(velocitiesUploaded);
    EXPECT_EQ(workloads[1].drawData.velShorts, (std::vector<int16_t>{0, 0, 0}));
}

// ---- Free camera ------------------------------------------------------------

TEST_F(FrameMatchingTest, FreeCameraIsReportedForListedWorkloadsOnly) {
    begin(0);
    begin(1);
    take(0, false);
    workloads[1].debuggerCamera.enabled = 1;
    EXPECT_FALSE(current().usesFreeCamera(workloads));
    workloads[0].debuggerCamera.enabled = 1;
    EXPECT_TRUE(current().usesFreeCamera(workloads));
}

} // namespace

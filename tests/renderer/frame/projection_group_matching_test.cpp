// Matching inside a pair of camera groups: cameras and the anchor they share,
// world transforms paired through draw calls that draw the same object, the
// distance that resolves them, and texture tiles with their scroll steps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <numbers>
#include <string>

#include "frame/projection_group_matching.h"
#include "frame_matching_fixture.h"
#include "matrix_expect.h"

namespace projection_group_matching_test {
namespace {

using namespace Prism;

// Table rows print as their names in failure messages.
template <typename Case>
    requires requires(const Case& row) { row.name; }
void PrintTo(const Case& row, std::ostream* out) {
    *out << row.name;
}

using frame_test::Embed;
using frame_test::FrameBuilder;
using frame_test::FrameMatchingTest;
using frame_test::GroupWithId;

constexpr float FarAway = std::numeric_limits<float>::max();

// ---- Draw-call keys ---------------------------------------------------------

struct KeyCase {
    std::string name;
    std::function<void(DrawCall&, uint32_t&)> change;
    bool keyChanges;
};

class DrawCallKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DrawCallKey, CoversRenderStateTrianglesAndGroupsOnly) {
    const KeyCase& row = GetParam();
    DrawCall call;
    call.combine[0] = 0x11;
    call.combine[1] = 0x22;
    call.otherMode[0] = 0x33;
    call.otherMode[1] = 0x44;
    call.geometryMode = 0x55;
    call.triangleCount = 6;
    uint32_t groupHash = 0x77;
    const uint64_t before = drawCallMatchKey(call, groupHash);
    row.change(call, groupHash);
    EXPECT_EQ(drawCallMatchKey(call, groupHash) != before, row.keyChanges);
}

INSTANTIATE_TEST_SUITE_P(
    ProjectionGroupMatching, DrawCallKey,
    ::testing::Values(KeyCase{"CombineLow", [](DrawCall& c, uint32_t&) { c.combine[0] ^= 1; }, true},
                      KeyCase{"CombineHigh", [](DrawCall& c, uint32_t&) { c.combine[1] ^= 1u << 31; }, true},
                      KeyCase{"OtherModeLow", [](DrawCall& c, uint32_t&) { c.otherMode[0] ^= 1; }, true},
                      KeyCase{"OtherModeHigh", [](DrawCall& c, uint32_t&) { c.otherMode[1] ^= 1; }, true},
                      KeyCase{"GeometryMode", [](DrawCall& c, uint32_t&) { c.geometryMode ^= 1; }, true},
                      KeyCase{"TriangleCount", [](DrawCall& c, uint32_t&) { c.triangleCount++; }, true},
                      KeyCase{"GroupHash", [](DrawCall&, uint32_t& h) { h ^= 1; }, true},
                      KeyCase{"FillColor", [](DrawCall& c, uint32_t&) { c.fillColor = 9; }, false},
                      KeyCase{"Tiles", [](DrawCall& c, uint32_t&) { c.tileCount = 3; }, false},
                      KeyCase{"WorldTransforms", [](DrawCall& c, uint32_t&) { c.minWorldTransformIndex = 4; },
                              false}),
    ::testing::PrintToStringParamName());

// ---- World transforms paired through draw calls ----------------------------

// One camera, one pair and one perspective projection to draw into.
FrameBuilder& withCamera(FrameBuilder& frame, uint32_t cameraGroup = 0) {
    const uint32_t camera = frame.camera(IdentityMatrix4, frame_test::Perspective(), cameraGroup);
    frame.pair();
    frame.projection(camera);
    return frame;
}

TEST_F(FrameMatchingTest, DrawCallsPairTheTransformsAtTheSamePositions) {
    FrameBuilder before = begin(0);
    before.worldAt({0, 0, -5});
    before.worldAt({10, 0, -5});
    withCamera(before).draw(1, 2);
    take(0);
    FrameBuilder now = begin(1);
    now.worldAt({0.5f, 0, -5});
    now.worldAt({10.5f, 0, -5});
    withCamera(now).draw(1, 2);
    take(1);

    const std::vector<InterpolatedTransform>& records = entry(1).worldInterpolations;
    EXPECT_TRUE(records[1].matched);
    EXPECT_EQ(records[1].previousIndex, 1u);
    EXPECT_TRUE(records[2].matched);
    EXPECT_EQ(records[2].previousIndex, 2u);
    EXPECT_EQ(entry(1).previousWorldMatched, (std::vector<bool>{false, true, true}));
}

struct DrawPairCase {
    std::string name;
    uint32_t previousId;
    uint32_t currentId;
    uint8_t orderingMode;
    bool emptyRange;
    bool matched;
};

class DrawCallPairing : public FrameMatchingTest, public ::testing::WithParamInterface<DrawPairCase> {};

TEST_P(DrawCallPairing, NeedsAUsableIdAndATransformRange) {
    const DrawPairCase& row = GetParam();
    FrameBuilder before = begin(0);
    before.worldAt({0, 0, -5}, before.group(GroupWithId(row.previousId, row.orderingMode)));
    withCamera(before).draw(1, row.emptyRange ? 0 : 1);
    take(0);
    FrameBuilder now = begin(1);
    now.worldAt({0.5f, 0, -5}, now.group(GroupWithId(row.currentId, row.orderingMode)));
    withCamera(now).draw(1, row.emptyRange ? 0 : 1);
    take(1);
    EXPECT_EQ(entry(1).worldInterpolations[1].matched, row.matched);
}

INSTANTIATE_TEST_SUITE_P(ProjectionGroupMatching, DrawCallPairing,
                         ::testing::Values(DrawPairCase{"NoId", 0xFFFFFFFF, 0xFFFFFFFF, 1, false, true},
                                           DrawPairCase{"SameIdInOrderingModeOne", 5, 5, 1, false, true},
                                           DrawPairCase{"OtherIds", 5, 6, 1, false, false},
                                           DrawPairCase{"IdZero", 0, 0, 1, false, false},
                                           DrawPairCase{"EmptyRange", 0xFFFFFFFF, 0xFFFFFFFF, 1, true, false}),
                         ::testing::PrintToStringParamName());

TEST_F(FrameMatchingTest, IdZeroBesideATransformWithoutIdIsNotPaired) {
    FrameBuilder before = begin(0);
    before.worldAt({0, 0, -5});
    before.worldAt({1, 0, -5}, before.group(GroupWithId(0)));
    withCamera(before).draw(1, 2);
    take(0);
    FrameBuilder now = begin(1);
    now.worldAt({0.5f, 0, -5});
    now.worldAt({1.5f, 0, -5}, now.group(GroupWithId(0)));
    withCamera(now).draw(1, 2);
    take(1);
    EXPECT_TRUE(entry(1).worldInterpolations[1].matched);
    EXPECT_FALSE(entry(1).worldInterpolations[2].matched);
}

TEST_F(FrameMatchingTest, IdenticalDrawCallsAreResolvedNearestFirst) {
    // Two objects drawn the same way swap their order between the frames.
    FrameBuilder before = begin(0);
    before.worldAt({0, 0, -5});
    before.worldAt({10, 0, -5});
    withCamera(before).draw(1, 1);
    before.draw(2, 2);
    take(0);
    FrameBuilder now = begin(1);
    now.worldAt({9.5f, 0, -5});
    now.worldAt({0.5f, 0, -5});
    withCamera(now).draw(1, 1);
    now.draw(2, 2);
    take(1);

    const std::vector<InterpolatedTransform>& records = entry(1).worldInterpolations;
    EXPECT_TRUE(records[1].matched);
    EXPECT_EQ(records[1].previousIndex, 2u);
    EXPECT_TRUE(records[2].matched);
    EXPECT_EQ(records[2].previousIndex, 1u);
}

TEST_F(FrameMatchingTest, AMirroredTransformIsNeverPairedWithAnUnmirroredOne) {
    FrameBuilder before = begin(0);
    before.world(translationMatrix({0, 0, -5}) * scaleMatrix({-1, 1, 1}));
    withCamera(before).draw(1, 1);
    take(0);
    FrameBuilder now = begin(1);
    now.worldAt({0, 0, -5});
    withCamera(now).draw(1, 1);
    take(1);
    EXPECT_FALSE(entry(1).worldInterpolations[1].matched);
    EXPECT_EQ(entry(1).previousWorldMatched, (std::vector<bool>{false, false}));
}

// ---- Cameras ----------------------------------------------------------------

struct CameraIdCase {
    std::string name;
    uint32_t previousId;
    uint32_t currentId;
    bool matched;
    bool componentsOn;
};

class CameraIds : public FrameMatchingTest, public ::testing::WithParamInterface<CameraIdCase> {};

TEST_P(CameraIds, DecideWhetherTheCameraContinues) {
    const CameraIdCase& row = GetParam();
    TransformGroup previousGroup = GroupWithId(row.previousId);
    TransformGroup currentGroup = GroupWithId(row.currentId);
    for (TransformGroup* group : {&previousGroup, &currentGroup}) {
        group->positionMode = uint8_t(InterpolationMode::Off);
        group->rotationMode = uint8_t(InterpolationMode::Off);
        group->scaleMode = uint8_t(InterpolationMode::Off);
        group->skewMode = uint8_t(InterpolationMode::Off);
    }
    FrameBuilder before = begin(0);
    withCamera(before, before.group(previousGroup));
    take(0);
    FrameBuilder now = begin(1);
    withCamera(now, now.group(currentGroup));
    take(1);

    const InterpolatedTransform& record = entry(1).projectionInterpolations[1];
    EXPECT_EQ(record.matched, row.matched);
    EXPECT_EQ(record.previousIndex, row.matched ? 1u : 0u);
    EXPECT_EQ(record.interpolatePosition, row.componentsOn);
    EXPECT_EQ(record.interpolateRotation, row.componentsOn);
    EXPECT_EQ(record.interpolateScale, row.componentsOn);
    EXPECT_EQ(record.interpolateSkew, row.componentsOn);
    // A camera without id is blended component by component.
    EXPECT_EQ(record.decompose, !row.componentsOn);
}

INSTANTIATE_TEST_SUITE_P(ProjectionGroupMatching, CameraIds,
                         ::testing::Values(CameraIdCase{"NoIdContinuesAnyCamera", 5, 0xFFFFFFFF, true, true},
                                           CameraIdCase{"SameIdUsesTheGroupsModes", 5, 5, true, false},
                                           CameraIdCase{"OtherIdIsANewCamera", 6, 5, false, false},
                                           CameraIdCase{"IdZeroNeverContinues", 0, 0, false, false}),
                         ::testing::PrintToStringParamName());

TEST_F(FrameMatchingTest, MembersBeyondThePreviousGroupCopyTheAnchor) {
    FrameBuilder before = begin(0);
    const uint32_t previousCamera = before.camera(IdentityMatrix4);
    before.pair();
    before.projection(previousCamera);
    take(0);
    FrameBuilder now = begin(1);
    const uint32_t first = now.camera(IdentityMatrix4);
    const uint32_t second = now.camera(IdentityMatrix4);
    const uint32_t third = now.camera(IdentityMatrix4);
    now.pair();
    now.projection(first);
    now.projection(second);
    now.projection(third);
    take(1);
    ASSERT_EQ(current().perspectiveGroups[0].size(), 3u);

    const std::vector<InterpolatedTransform>& records = entry(1).projectionInterpolations;
    ASSERT_TRUE(records[first].matched);
    EXPECT_EQ(records[first].previousIndex, previousCamera);
    for (uint32_t member : {second, third}) {
        EXPECT_TRUE(records[member].matched);
        EXPECT_EQ(records[member].previousIndex, previousCamera);
        EXPECT_EQ(records[member].interpolatePosition, records[first].interpolatePosition);
        EXPECT_EQ(records[member].currentSlot, records[first].currentSlot);
    }
}

TEST_F(FrameMatchingTest, TheFirstCameraThatContinuesBecomesTheAnchor) {
    FrameBuilder before = begin(0);
    const uint32_t otherCamera = before.camera(IdentityMatrix4, frame_test::Perspective(), before.group(GroupWithId(6)));
    const uint32_t previousCamera = before.camera(IdentityMatrix4);
    before.pair();
    before.projection(otherCamera);
    before.projection(previousCamera);
    take(0);
    FrameBuilder now = begin(1);
    const uint32_t first = now.camera(IdentityMatrix4, frame_test::Perspective(), now.group(GroupWithId(5)));
    const uint32_t second = now.camera(IdentityMatrix4);
    const uint32_t third = now.camera(IdentityMatrix4);
    now.pair();
    now.projection(first);
    now.projection(second);
    now.projection(third);
    take(1);

    const std::vector<InterpolatedTransform>& records = entry(1).projectionInterpolations;
    EXPECT_FALSE(records[first].matched);
    EXPECT_TRUE(records[second].matched);
    EXPECT_EQ(records[second].previousIndex, previousCamera);
    EXPECT_TRUE(records[third].matched);
    EXPECT_EQ(records[third].previousIndex, previousCamera);
}

// ---- Texture tiles ----------------------------------------------------------

struct ScrollCase {
    std::string name;
    int32_t mask;
    int32_t clampMirror;
    float carriedStep;
    float previous;
    float current;
    float step;
    float base;
    bool moved;
};

class TileScroll : public FrameMatchingTest, public ::testing::WithParamInterface<ScrollCase> {
protected:
    void tileFrame(uint32_t slot, float coordinate) {
        FrameBuilder frame = begin(slot);
        frame.worldAt({0, 0, -5});
        const uint32_t tile = frame.tile(0xABC, coordinate, coordinate, GetParam().mask, GetParam().clampMirror);
        withCamera(frame).draw(1, 1, tile, 1);
        take(slot);
    }
};

TEST_P(TileScroll, StepFollowsTheWrapPeriod) {
    const ScrollCase& row = GetParam();
    tileFrame(0, row.previous);
    tileFrame(1, row.previous);
    for (float& step : entry(1).tileInterpolations[0].scrollDelta) {
        step = row.carriedStep;
    }
    tileFrame(2, row.current);

    const TileInterpolation& tile = entry(2).tileInterpolations[0];
    EXPECT_TRUE(tile.matched);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(tile.scrollDelta[k], row.step) << "coordinate " << k;
    }
    EXPECT_EQ(tile.scrollBase[0], row.base);
    EXPECT_EQ(tile.scrollBase[1], row.base);
    EXPECT_EQ(tile.scrollBase[2], row.base + 124.0f);
    EXPECT_EQ(tilesChanged, row.moved);
    EXPECT_EQ(entry(2).previousTilesMatched, (std::vector<bool>{true}));
}

INSTANTIATE_TEST_SUITE_P(
    ProjectionGroupMatching, TileScroll,
    ::testing::Values(ScrollCase{"SteadyScrollKeepsItsStep", 32, 0, 4, 100, 104, 4, 100, true},
                      // 0 is 124 + 4 modulo 128.
                      ScrollCase{"WrapFrom124To0KeepsItsStep", 32, 0, 4, 124, 0, 4, -4, true},
                      ScrollCase{"JumpOfHalfThePeriodKeepsTheStep", 32, 0, 4, 100, 164, 4, 160, true},
                      ScrollCase{"OtherStepReplacesIt", 32, 0, 4, 100, 106, 6, 102, true},
                      ScrollCase{"StoppedScrollClearsTheStep", 32, 0, 4, 100, 100, 0, 96, false},
                      ScrollCase{"LongWrapContinues", 32, 0, 70, 70, 12, 70, -58, true},
                      // 104 and 40 lie 64 apart, half the period: no scroll,
                      // and a change of 60 is below the jump size.
                      ScrollCase{"HalfThePeriodApartTakesTheChange", 32, 0, 4, 100, 40, -60, 36, true},
                      // -116 wraps to 12: remainders are taken non-negative.
                      ScrollCase{"NegativeCoordinatesWrapToo", 32, 0, -66, -50, 12, -66, 78, true},
                      ScrollCase{"ClampedCoordinateNeverContinues", 32, 2, 70, 70, 12, -58, -58, true},
                      ScrollCase{"WithoutMaskTheCarriedStepStays", 0, 0, 3, 100, 106, 3, 103, true},
                      ScrollCase{"WithoutMaskANewStepStaysZero", 0, 0, 0, 100, 106, 0, 106, true}),
    ::testing::PrintToStringParamName());

struct TilePairCase {
    std::string name;
    uint64_t previousTexture;
    int32_t previousMask;
    uint8_t tileMode;
    bool tileMatched;
};

class TilePairing : public FrameMatchingTest, public ::testing::WithParamInterface<TilePairCase> {};

TEST_P(TilePairing, NeedsTheSameTextureAndSampling) {
    const TilePairCase& row = GetParam();
    TransformGroup group = GroupWithId(0xFFFFFFFF);
    group.tileMode = row.tileMode;
    FrameBuilder before = begin(0);
    before.worldAt({0, 0, -5}, before.group(group));
    const uint32_t previousTile = before.tile(row.previousTexture, 0, 0, row.previousMask);
    withCamera(before).draw(1, 1, previousTile, 1);
    take(0);
    FrameBuilder now = begin(1);
    now.worldAt({0.5f, 0, -5}, now.group(group));
    const uint32_t tile = now.tile(0xABC, 4, 4, 32);
    withCamera(now).draw(1, 1, tile, 1);
    take(1);

    // The object itself pairs whatever its tiles do.
    EXPECT_TRUE(entry(1).worldInterpolations[1].matched);
    EXPECT_EQ(entry(1).tileInterpolations[0].matched, row.tileMatched);
    EXPECT_EQ(entry(1).previousTilesMatched[0], row.tileMatched);
    EXPECT_EQ(tilesChanged, row.tileMatched);
}

INSTANTIATE_TEST_SUITE_P(ProjectionGroupMatching, TilePairing,
                         ::testing::Values(TilePairCase{"SameTexture", 0xABC, 32, 2, true},
                                           TilePairCase{"OtherTexture", 0xDEF, 32, 2, false},
                                           TilePairCase{"OtherMask", 0xABC, 16, 2, false},
                                           TilePairCase{"TileModeOff", 0xABC, 32, 0, false}),
                         ::testing::PrintToStringParamName());

// ---- Distance between two world transforms ---------------------------------

Mat4 withW(float w) {
    Mat4 m = IdentityMatrix4;
    m[3][3] = w;
    return m;
}

struct DistanceCase {
    std::string name;
    Mat4 current;
    Mat4 currentViewProj;
    Mat4 previous;
    Mat4 previousViewProj;
    bool hasPreviousRecord;
    Vec4 previousStep;
    bool valid;
    float world;
    float rotation;
    float screen;
};

class WorldTransformDistance : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(WorldTransformDistance, MeasuresPositionRotationAndScreen) {
    const DistanceCase& row = GetParam();
    InterpolatedTransform record;
    record.positionDelta = row.previousStep;
    const TransformDistance d = worldTransformDistance(row.current, row.currentViewProj, row.previous,
                                                       row.previousViewProj, row.hasPreviousRecord ? &record : nullptr);
    EXPECT_EQ(d.valid, row.valid);
    EXPECT_NEAR(d.worldDistance, row.world, 1e-5f);
    EXPECT_NEAR(d.rotationDistance, row.rotation, 1e-5f);
    EXPECT_NEAR(d.screenDistance, row.screen, 1e-5f);
}

const Mat4 Identity = IdentityMatrix4;
const Mat4 Mirrored = scaleMatrix({-1, 1, 1});

INSTANTIATE_TEST_SUITE_P(
    ProjectionGroupMatching, WorldTransformDistance,
    ::testing::Values(
        DistanceCase{"MirroredIsRefused", Identity, Identity, Mirrored, Identity, false, {}, false, FarAway, FarAway,
                     FarAway},
        DistanceCase{"BothMirroredAreCompared", Mirrored, Identity, Mirrored, Identity, false, {}, true, 0, 0, 0},
        DistanceCase{"Translation", translationMatrix({3, 4, 0}), Identity, Identity, Identity, false, {}, true, 5, 0,
                     5},
        DistanceCase{"ThePreviousStepCarriesThePosition", translationMatrix({3, 4, 0}), Identity, Identity, Identity,
                     true, {3, 4, 0, 0}, true, 0, 0, 5},
        DistanceCase{"QuarterTurn", Embed(rotationMatrixZ(std::numbers::pi_v<float> / 2)), Identity, Identity,
                     Identity, false, {}, true, 0, 2, 0},
        DistanceCase{"ScaleIsNotRotation", scaleMatrix({2, 3, 4}), Identity, Identity, Identity, false, {}, true, 0, 0,
                     0},
        DistanceCase{"ScreenDividesByW", translationMatrix({2, 0, 0}), withW(2), Identity, Identity, false, {}, true, 2,
                     0, 1},
        DistanceCase{"ScreenKeepsATinyWUndivided", Identity, Identity, translationMatrix({4, 0, 0}), withW(0), false,
                     {}, true, 4, 0, 4}),
    ::testing::PrintToStringParamName());

} // namespace
} // namespace projection_group_matching_test

// Interpolated transforms: the Auto position and rotation tests, the two
// decomposition slots and the matrix at a weight between two frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "case_names.h"
#include "frame/interpolated_transform.h"
#include "matrix_expect.h"

namespace {

using namespace Prism;
using frame_test::Embed;
using frame_test::MatricesNear;

using frame_test::PrintTo;

constexpr InterpolationMode Off = InterpolationMode::Off;
constexpr InterpolationMode On = InterpolationMode::On;
constexpr InterpolationMode Auto = InterpolationMode::Auto;
// Values outside the three modes act as Off.
constexpr InterpolationMode Stray = static_cast<InterpolationMode>(7);

struct Modes {
    InterpolationMode position = Auto;
    InterpolationMode rotation = Auto;
    InterpolationMode scale = Auto;
    InterpolationMode skew = Auto;
    InterpolationMode perspective = Auto;
    bool decompose = true;
};

// One matched frame, updated in the matching's order.
void Match(InterpolatedTransform& record, const Mat4& previous, const Mat4& current, const Modes& modes) {
    record.updatePosition(previous, current, modes.position);
    record.updateRotation(previous, current, modes.rotation, modes.scale, modes.skew);
    record.updatePerspective(previous, current, modes.perspective);
    record.updateDecomposition(current, modes.decompose);
}

Mat4 Placed(Vec3 position) { return translationMatrix(position); }

const Mat4 Previous = translationMatrix({1, 2, 3}) * Embed(rotationMatrixZ(0.4f)) * scaleMatrix({1, 2, 1});
const Mat4 Current = translationMatrix({2, 4, 5}) * Embed(rotationMatrixZ(0.9f)) * scaleMatrix({2, 2, 3});

TEST(InterpolatedTransform, DefaultRecord) {
    const InterpolatedTransform record;
    EXPECT_FALSE(record.decomposed[0].valid);
    EXPECT_FALSE(record.decomposed[1].valid);
    EXPECT_EQ(record.positionDelta, (Vec4{}));
    EXPECT_EQ(record.rotationAngle, 0.0f);
    EXPECT_EQ(record.currentSlot, 0);
    EXPECT_FALSE(record.interpolatePosition || record.interpolateRotation || record.interpolateScale ||
                 record.interpolateSkew || record.interpolatePerspective);
    EXPECT_TRUE(record.decompose);
    EXPECT_FALSE(record.matched);
    for (float t : {0.0f, 0.5f, 1.0f}) {
        EXPECT_EQ(interpolateTransform(record, Previous, Current, t), Current) << t;
    }
}

TEST(InterpolatedTransform, AllModesOffYieldsCurrent) {
    const Modes off{Off, Off, Off, Off, Off, true};
    InterpolatedTransform record;
    Match(record, Previous, Current, off);
    // One slot valid: the component blend, which copies C exactly.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        EXPECT_EQ(interpolateTransform(record, Previous, Current, t), Current) << t;
    }
    // Both slots valid: C's own decomposition recomposed.
    Match(record, Previous, Current, off);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        EXPECT_TRUE(MatricesNear(interpolateTransform(record, Previous, Current, t), Current, 1e-5f)) << t;
    }
}

TEST(InterpolatedTransform, AutoPositionNeedsHistory) {
    InterpolatedTransform record;
    record.updatePosition(Placed({0, 0, 0}), Placed({1, 0, 0}), Auto);
    EXPECT_FALSE(record.interpolatePosition) << "a first step of 1 unit has nothing to compare with";
    EXPECT_EQ(record.positionDelta, (Vec4{1, 0, 0, 0}));

    record.updatePosition(Placed({1, 0, 0}), Placed({2, 0, 0}), Auto);
    EXPECT_TRUE(record.interpolatePosition) << "the same step again: c = 1, r = 1";
}

TEST(InterpolatedTransform, AutoPositionWithoutHistoryTakesOnlyTinySteps) {
    InterpolatedTransform tiny;
    tiny.updatePosition(Placed({0, 0, 0}), Placed({4e-6f, 0, 0}), Auto);
    EXPECT_TRUE(tiny.interpolatePosition);
    InterpolatedTransform small;
    small.updatePosition(Placed({0, 0, 0}), Placed({6e-6f, 0, 0}), Auto);
    EXPECT_FALSE(small.interpolatePosition);
}

struct StepCase {
    std::string name;
    Vec3 previousStep;
    Vec3 currentStep;
    bool interpolated;
};

class AutoPosition : public ::testing::TestWithParam<StepCase> {};

TEST_P(AutoPosition, JumpsAreNotInterpolated) {
    const StepCase& row = GetParam();
    InterpolatedTransform record;
    record.positionDelta = {row.previousStep.x, row.previousStep.y, row.previousStep.z, 0.0f};
    const Vec3 start{10, -3, 7};
    const Vec3 end = start + row.currentStep;
    record.updatePosition(Placed(start), Placed(end), Auto);
    EXPECT_EQ(record.interpolatePosition, row.interpolated);
    EXPECT_EQ(record.positionDelta, (Vec4{end.x - start.x, end.y - start.y, end.z - start.z, 0.0f}));
}

INSTANTIATE_TEST_SUITE_P(
    InterpolatedTransform, AutoPosition,
    ::testing::Values(
        // r = 20 and r / a = 20.
        StepCase{"TwentyAfterOneIsAJump", {1, 0, 0}, {20, 0, 0}, false},
        // r = 8 is not below 5, but r / a = 8 is below 10.
        StepCase{"EightAfterOneIsInterpolated", {1, 0, 0}, {8, 0, 0}, true},
        StepCase{"ShortStepIsInterpolated", {1, 0, 0}, {4.5f, 0, 0}, true},
        StepCase{"TwentyAfterThreeIsInterpolated", {3, 0, 0}, {20, 0, 0}, true},
        StepCase{"TurningBackIsAJump", {1, 0, 0}, {-1, 0, 0}, false},
        StepCase{"TinyTurnBackIsInterpolated", {1, 0, 0}, {-1e-7f, 0, 0}, true},
        StepCase{"RightAngleIsAJump", {1, 0, 0}, {0, 1, 0}, false},
        // At 45° the cosine lengthens a 6-unit step to 8.49 and a 7.5-unit one to 10.6.
        StepCase{"SlantedSixIsInterpolated", {1, 0, 0}, {6 * 0.70710678f, 6 * 0.70710678f, 0}, true},
        StepCase{"SlantedSevenAndAHalfIsAJump", {1, 0, 0}, {7.5f * 0.70710678f, 7.5f * 0.70710678f, 0}, false}),
    [](const auto& info) { return info.param.name; });

TEST(InterpolatedTransform, PositionModesOtherThanAutoForgetTheStep) {
    struct Case {
        InterpolationMode mode;
        bool interpolated;
    };
    for (const Case& c : {Case{On, true}, Case{Off, false}, Case{Stray, false}}) {
        InterpolatedTransform record;
        record.positionDelta = {1, 2, 3, 4};
        record.updatePosition(Placed({0, 0, 0}), Placed({100, 0, 0}), c.mode);
        EXPECT_EQ(record.interpolatePosition, c.interpolated) << static_cast<int>(c.mode);
        EXPECT_EQ(record.positionDelta, (Vec4{})) << static_cast<int>(c.mode);
    }
}

struct RotationCase {
    std::string name;
    InterpolationMode rotation, scale, skew;
    bool interpolateRotation, interpolateScale, interpolateSkew;
};

class RotationModes : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationModes, SetTheFlags) {
    const RotationCase& row = GetParam();
    InterpolatedTransform record;
    record.interpolateRotation = !row.interpolateRotation;
    record.interpolateScale = !row.interpolateScale;
    record.interpolateSkew = !row.interpolateSkew;
    record.updateRotation(Previous, Current, row.rotation, row.scale, row.skew);
    EXPECT_EQ(record.interpolateRotation, row.interpolateRotation);
    EXPECT_EQ(record.interpolateScale, row.interpolateScale);
    EXPECT_EQ(record.interpolateSkew, row.interpolateSkew);
}

INSTANTIATE_TEST_SUITE_P(
    InterpolatedTransform, RotationModes,
    ::testing::Values(RotationCase{"AllOff", Off, Off, Off, false, false, false},
                      RotationCase{"AllOn", On, On, On, true, true, true},
                      // Only an Auto rotation turns Auto scale and skew on.
                      RotationCase{"OnRotationLeavesAutoScaleOff", On, Auto, Auto, true, false, false},
                      RotationCase{"AutoRotationBringsAutoAlong", Auto, Auto, Auto, true, true, true},
                      RotationCase{"AutoRotationKeepsOffScale", Auto, Off, On, true, false, true},
                      RotationCase{"StrayModesActAsOff", Stray, Stray, Auto, false, false, false},
                      RotationCase{"AutoRotationStrayScale", Auto, Stray, Auto, true, false, true},
                      RotationCase{"OffRotationOnScale", Off, On, Auto, false, true, false}),
    [](const auto& info) { return info.param.name; });

TEST(InterpolatedTransform, AutoRotationMeasuresTheAngleWithoutScale) {
    InterpolatedTransform record;
    record.updateRotation(Embed(rotationMatrixZ(0.25f)) * scaleMatrix({3, 1, 2}),
                          Embed(rotationMatrixZ(1.25f)) * scaleMatrix({0.5f, 4, 1}), Auto, Off, Off);
    EXPECT_NEAR(record.rotationAngle, 1.0f, 1e-5f);

    record.updateRotation(Previous, Current, On, Off, Off);
    EXPECT_EQ(record.rotationAngle, 0.0f);
}

TEST(InterpolatedTransform, AutoRotationKeepsAnAngleThatIsNotANumber) {
    // A zero column normalises to 0 / 0.
    InterpolatedTransform record;
    record.updateRotation(scaleMatrix({0, 1, 1}), Current, Auto, Auto, Off);
    EXPECT_TRUE(std::isnan(record.rotationAngle));
    EXPECT_TRUE(record.interpolateRotation);
    EXPECT_TRUE(record.interpolateScale);
    EXPECT_FALSE(record.interpolateSkew);
}

TEST(InterpolatedTransform, PerspectiveOnlyWhenOn) {
    struct Case {
        InterpolationMode mode;
        bool interpolated;
    };
    for (const Case& c : {Case{On, true}, Case{Auto, false}, Case{Off, false}, Case{Stray, false}}) {
        InterpolatedTransform record;
        record.interpolatePerspective = !c.interpolated;
        record.updatePerspective(Previous, Current, c.mode);
        EXPECT_EQ(record.interpolatePerspective, c.interpolated) << static_cast<int>(c.mode);
    }
}

TEST(InterpolatedTransform, DecompositionSlotsTakeTurns) {
    InterpolatedTransform record;
    record.updateDecomposition(Previous, true);
    EXPECT_EQ(record.currentSlot, 1);
    EXPECT_TRUE(record.decomposed[1].valid);
    EXPECT_FALSE(record.decomposed[0].valid);

    record.updateDecomposition(Current, true);
    EXPECT_EQ(record.currentSlot, 0);
    EXPECT_TRUE(record.decomposed[0].valid);
    EXPECT_EQ(record.decomposed[0].translation, (Vec3{2, 4, 5}));
    EXPECT_EQ(record.decomposed[1].translation, (Vec3{1, 2, 3})) << "the previous frame's slot is kept";

    record.updateDecomposition(Current, false);
    EXPECT_EQ(record.currentSlot, 1);
    EXPECT_FALSE(record.decompose);
    EXPECT_FALSE(record.decomposed[1].valid) << "no decomposition asked: the slot is reset";
    EXPECT_EQ(record.decomposed[1].translation, (Vec3{}));
}

TEST(InterpolatedTransform, BothEndsThroughTheDecomposition) {
    InterpolatedTransform record;
    Match(record, Previous, Previous, Modes{On, On, On, On, On, true});
    Match(record, Previous, Current, Modes{On, On, On, On, On, true});
    ASSERT_TRUE(record.decomposed[0].valid && record.decomposed[1].valid);
    EXPECT_TRUE(MatricesNear(interpolateTransform(record, Previous, Current, 0.0f), Previous, 1e-5f));
    EXPECT_TRUE(MatricesNear(interpolateTransform(record, Previous, Current, 1.0f), Current, 1e-5f));
}

TEST(InterpolatedTransform, DecompositionBlendsOnlyTheFlaggedParts) {
    InterpolatedTransform record;
    const Modes positionOnly{On, Off, Off, Off, Off, true};
    Match(record, Previous, Previous, positionOnly);
    Match(record, Previous, Current, positionOnly);
    Mat4 expected = Current;
    expected[3] = {1.5f, 3, 4, 1};
    EXPECT_TRUE(MatricesNear(interpolateTransform(record, Previous, Current, 0.5f), expected, 1e-5f));

    // Scale on its own: C's rotation and translation with the scale halfway.
    const Modes scaleOnly{Off, Off, On, Off, Off, true};
    const Mat4 from = translationMatrix({0, 0, 1}) * Embed(rotationMatrixX(0.3f)) * scaleMatrix({1, 1, 1});
    const Mat4 to = translationMatrix({5, 0, 1}) * Embed(rotationMatrixX(1.3f)) * scaleMatrix({3, 5, 7});
    InterpolatedTransform scaled;
    Match(scaled, from, from, scaleOnly);
    Match(scaled, from, to, scaleOnly);
    const Mat4 halfway = translationMatrix({5, 0, 1}) * Embed(rotationMatrixX(1.3f)) * scaleMatrix({2, 3, 4});
    EXPECT_TRUE(MatricesNear(interpolateTransform(scaled, from, to, 0.5f), halfway, 1e-5f));
}

TEST(InterpolatedTransform, WithoutDecompositionTheComponentBlendIsUsed) {
    InterpolatedTransform record;
    const Modes flags{On, On, On, On, On, false};
    Match(record, Previous, Previous, flags);
    Match(record, Previous, Current, flags);
    EXPECT_EQ(interpolateTransform(record, Previous, Current, 0.5f),
              lerpMatrixParts(Previous, Current, 0.5f, true, true, true));
}

TEST(InterpolatedTransform, SingularCurrentFallsBackToTheComponentBlend) {
    // A zero scale cannot be decomposed, so the new slot is not valid.
    const Mat4 flattened = translationMatrix({4, 4, 4}) * scaleMatrix({1, 0, 1});
    InterpolatedTransform record;
    const Modes all{On, On, On, On, On, true};
    Match(record, Previous, Previous, all);
    Match(record, Previous, flattened, all);
    EXPECT_FALSE(record.decomposed[record.currentSlot].valid);
    EXPECT_TRUE(record.decomposed[1 - record.currentSlot].valid);
    EXPECT_EQ(interpolateTransform(record, Previous, flattened, 0.25f),
              lerpMatrixParts(Previous, flattened, 0.25f, true, true, true));
}

struct ComponentCase {
    std::string name;
    bool position, rotation, scale, skew, perspective;
    bool translationBlended, upperBlended, wRowBlended;
};

class ComponentBlend : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(ComponentBlend, FlagsChooseTheBlendedElements) {
    const ComponentCase& row = GetParam();
    InterpolatedTransform record;  // no decompositions
    record.interpolatePosition = row.position;
    record.interpolateRotation = row.rotation;
    record.interpolateScale = row.scale;
    record.interpolateSkew = row.skew;
    record.interpolatePerspective = row.perspective;
    Mat4 previous;  // all zeros
    Mat4 current;
    for (int c = 0; c < 4; c++) {
        current[c] = {4.0f * c + 1, 4.0f * c + 2, 4.0f * c + 3, 4.0f * c + 4};
    }
    const Mat4 m = interpolateTransform(record, previous, current, 0.5f);
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            const bool blended = (r == 3) ? row.wRowBlended : (c == 3 ? row.translationBlended : row.upperBlended);
            EXPECT_EQ(m[c][r], blended ? current[c][r] * 0.5f : current[c][r]) << c << "," << r;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    InterpolatedTransform, ComponentBlend,
    ::testing::Values(ComponentCase{"Nothing", false, false, false, false, false, false, false, false},
                      ComponentCase{"Position", true, false, false, false, false, true, false, false},
                      // The rotation flag carries scale and skew with it.
                      ComponentCase{"Rotation", false, true, false, false, false, false, true, false},
                      ComponentCase{"ScaleAndSkewAloneDoNothing", false, false, true, true, false, false, false, false},
                      ComponentCase{"Perspective", false, false, false, false, true, false, false, true}),
    [](const auto& info) { return info.param.name; });

} // namespace

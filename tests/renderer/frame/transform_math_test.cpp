// Matrix construction and tests, blends, projection planes, the random
// generator, barycentric weights, the view-projection split and the
// decomposition of a matrix with its recomposition.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "case_names.h"
#include "frame/transform_math.h"
#include "matrix_expect.h"

namespace {

using namespace Prism;
using frame_test::Embed;
using frame_test::FromRows;
using frame_test::MatricesNear;

using frame_test::PrintTo;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr float Pi = 3.14159265358979f;

Mat4 Numbered() { return FromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}); }

// The usual perspective: w row (0, 0, -1, 0).
Mat4 Perspective(float fieldOfView, float aspect, float nearPlane, float farPlane) {
    const float cotangent = 1.0f / std::tan(fieldOfView * 0.5f);
    Mat4 p;
    p[0][0] = cotangent / aspect;
    p[1][1] = cotangent;
    p[2][2] = (farPlane + nearPlane) / (nearPlane - farPlane);
    p[3][2] = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
    p[2][3] = -1.0f;
    return p;
}

Mat4 Orthographic(float nearPlane, float farPlane) {
    Mat4 p = IdentityMatrix4;
    p[2][2] = -2.0f / (farPlane - nearPlane);
    p[3][2] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    return p;
}

// A rigid view: rotation about y then x, then a translation.
Mat4 RigidView(float yaw, float pitch, Vec3 position) {
    return translationMatrix(position) * Embed(rotationMatrixY(yaw) * rotationMatrixX(pitch));
}

TEST(TransformMath, Construction) {
    EXPECT_EQ(square(-3.0f), 9.0f);
    EXPECT_EQ(uniformScaleMatrix(2.0f), FromRows({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}));
    EXPECT_EQ(scaleMatrix({2, 3, 4}), FromRows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}));
    EXPECT_EQ(translationMatrix({5, 6, 7}), FromRows({{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}, {0, 0, 0, 1}}));
    EXPECT_EQ(upperMatrix3(Numbered()), (Mat3{{{{1, 5, 9}, {2, 6, 10}, {3, 7, 11}}}}));
    EXPECT_EQ(trace3(Mat3{{{{1, 5, 9}, {2, 6, 10}, {3, 7, 11}}}}), 18.0f);
}

TEST(TransformMath, RotationMatricesByColumn) {
    const float a = 0.7f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    EXPECT_EQ(rotationMatrixX(a), (Mat3{{{{1, 0, 0}, {0, c, -s}, {0, s, c}}}}));
    EXPECT_EQ(rotationMatrixY(a), (Mat3{{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}}}));
    EXPECT_EQ(rotationMatrixZ(a), (Mat3{{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}}}));
}

TEST(TransformMath, NormalizeColumnsDoesNotOrthogonalise) {
    const Mat3 n = normalizeColumns(Mat3{{{{3, 4, 0}, {1, 1, 0}, {0, 5, 12}}}});
    EXPECT_FLOAT_EQ(n[0].x, 0.6f);
    EXPECT_FLOAT_EQ(n[0].y, 0.8f);
    EXPECT_FLOAT_EQ(n[1].x, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(n[1].y, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(n[2].y, 5.0f / 13.0f);
    EXPECT_FLOAT_EQ(n[2].z, 12.0f / 13.0f);
}

struct MatrixPredicateCase {
    std::string name;
    Mat4 matrix;
    bool affine;
    bool identity;
    bool projectiveW;
    bool hasNaN;
};

Mat4 With(Mat4 m, int c, int r, float value) {
    m[c][r] = value;
    return m;
}

class MatrixPredicates : public ::testing::TestWithParam<MatrixPredicateCase> {};

TEST_P(MatrixPredicates, Classify) {
    const MatrixPredicateCase& row = GetParam();
    EXPECT_EQ(isAffineMatrix(row.matrix), row.affine);
    EXPECT_EQ(isIdentityMatrix(row.matrix), row.identity);
    EXPECT_EQ(hasProjectiveW(row.matrix), row.projectiveW);
    EXPECT_EQ(matrixHasNaN(row.matrix), row.hasNaN);
}

INSTANTIATE_TEST_SUITE_P(
    TransformMath, MatrixPredicates,
    ::testing::Values(
        MatrixPredicateCase{"Identity", IdentityMatrix4, true, true, false, false},
        MatrixPredicateCase{"NegativeZeroStillIdentity", With(IdentityMatrix4, 1, 0, -0.0f), true, true, false,
                            false},
        MatrixPredicateCase{"TinyOffDiagonalIsNotIdentity", With(IdentityMatrix4, 3, 0, 1e-30f), true, false, false,
                            false},
        MatrixPredicateCase{"Translation", translationMatrix({1, 2, 3}), true, false, false, false},
        MatrixPredicateCase{"PlainPerspectiveWZero", Perspective(1.0f, 1.0f, 1.0f, 10.0f), false, false, false,
                            false},
        MatrixPredicateCase{"WHalfIsProjective", With(IdentityMatrix4, 3, 3, 0.5f), false, false, true, false},
        MatrixPredicateCase{"WNegativeIsProjective", With(IdentityMatrix4, 3, 3, -1.0f), false, false, true, false},
        MatrixPredicateCase{"WNearZeroCountsAsZero", With(IdentityMatrix4, 3, 3, 1e-7f), false, false, false, false},
        MatrixPredicateCase{"WNearOneCountsAsOne", With(IdentityMatrix4, 3, 3, 1.0000005f), false, false, false,
                            false},
        MatrixPredicateCase{"TinyWRowEntryIsNotAffine", With(IdentityMatrix4, 1, 3, 1e-30f), false, false, false,
                            false},
        MatrixPredicateCase{"InfinityIsNotNaN", With(IdentityMatrix4, 2, 1, Infinity), true, false, false, false},
        MatrixPredicateCase{"NegativeInfinityIsNotNaN", With(IdentityMatrix4, 0, 0, -Infinity), true, false, false,
                            false},
        MatrixPredicateCase{"NaNAnywhereCounts", With(IdentityMatrix4, 2, 3, NaN), false, false, false, true}),
    [](const auto& info) { return info.param.name; });

TEST(TransformMath, MatrixDistanceL1SumsAllSixteenDifferences) {
    Mat4 b = With(With(IdentityMatrix4, 3, 0, 2.0f), 1, 2, -0.5f);
    b[3][3] = 0.75f;
    EXPECT_EQ(matrixDistanceL1(IdentityMatrix4, b), 2.75f);
    EXPECT_EQ(matrixDistanceL1(b, IdentityMatrix4), 2.75f);
    EXPECT_TRUE(std::isnan(matrixDistanceL1(IdentityMatrix4, With(IdentityMatrix4, 0, 1, NaN))));
}

// Which elements a blend takes from between a and b, written row by row as on
// paper ('~' blended, 'b' copied from b).
struct BlendCase {
    std::string name;
    bool translation;
    bool linear;
    bool wRow;
    const char* rows[4];
};

class MatrixPartsBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(MatrixPartsBlend, BlendsOnlyTheChosenParts) {
    const BlendCase& row = GetParam();
    const Mat4 a;  // all zeros
    const Mat4 b = Numbered();
    const Mat4 m = lerpMatrixParts(a, b, 0.5f, row.translation, row.linear, row.wRow);
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            const float expected = row.rows[r][c] == '~' ? b[c][r] * 0.5f : b[c][r];
            EXPECT_EQ(m[c][r], expected) << "row " << r << " column " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TransformMath, MatrixPartsBlend,
                         ::testing::Values(BlendCase{"Nothing", false, false, false, {"bbbb", "bbbb", "bbbb", "bbbb"}},
                                           BlendCase{"Linear", false, true, false, {"~~~b", "~~~b", "~~~b", "bbbb"}},
                                           BlendCase{"Translation", true, false, false, {"bbb~", "bbb~", "bbb~", "bbbb"}},
                                           BlendCase{"WRow", false, false, true, {"bbbb", "bbbb", "bbbb", "~~~~"}},
                                           BlendCase{"Everything", true, true, true, {"~~~~", "~~~~", "~~~~", "~~~~"}}),
                         [](const auto& info) { return info.param.name; });

TEST(TransformMath, WholeAndUpperBlends) {
    const Mat4 b = Numbered();
    const Mat4 whole = lerpMatrix(Mat4{}, b, 0.25f);
    const Mat4 upper = lerpMatrixUpper3(Mat4{}, b, 0.25f);
    const Mat4 linear = lerpMatrixParts(Mat4{}, b, 0.25f, false, true, false);
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            EXPECT_EQ(whole[c][r], b[c][r] * 0.25f);
            EXPECT_EQ(upper[c][r], linear[c][r]);
        }
    }
}

struct ProjectionCase {
    std::string name;
    Mat4 projection;
    float nearPlane;
    float farPlane;
    float fieldOfView;
    float tolerance;
};

class ProjectionPlanes : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(ProjectionPlanes, ReadBack) {
    const ProjectionCase& row = GetParam();
    const auto expectValue = [&](float actual, float expected, const char* what) {
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual)) << what << " is " << actual;
        } else {
            EXPECT_NEAR(actual, expected, row.tolerance * std::fabs(expected)) << what;
        }
    };
    expectValue(projectionNearPlane(row.projection), row.nearPlane, "near");
    expectValue(projectionFarPlane(row.projection), row.farPlane, "far");
    if (!std::isnan(row.fieldOfView) || std::isnan(row.nearPlane)) {
        expectValue(projectionFieldOfView(row.projection), row.fieldOfView, "field of view");
    }
}

Mat4 BackwardsProjection() {
    // Near and far come out negative and the field of view -0: each is lifted
    // to its lower bound.
    Mat4 p;
    p[2][2] = 1.0f;
    p[3][2] = -1.0f;
    p[1][1] = 1.0f;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    TransformMath, ProjectionPlanes,
    ::testing::Values(ProjectionCase{"Perspective", Perspective(1.0f, 4.0f / 3.0f, 1.0f, 100.0f), 1.0f, 100.0f, 1.0f,
                                     1e-5f},
                      // Far planes read back from float projections lose digits fast.
                      ProjectionCase{"WidePerspective", Perspective(2.0f, 1.0f, 0.25f, 400.0f), 0.25f, 400.0f, 2.0f,
                                     1e-3f},
                      ProjectionCase{"OrthographicHasNoFieldOfView", Orthographic(2.0f, 50.0f), 2.0f, 50.0f, NaN,
                                     1e-6f},
                      ProjectionCase{"LowerBounds", BackwardsProjection(), 1e-5f, 1e-4f, 0.01f, 0.0f},
                      // 0 / 0 everywhere: the bounds keep NaN.
                      ProjectionCase{"NaNPassesTheBound", Mat4{}, NaN, NaN, NaN, 0.0f}),
    [](const auto& info) { return info.param.name; });

TEST(TransformMath, RandomSequenceFromSeedZero) {
    uint32_t seed = 0;
    EXPECT_EQ(nextRandomFloat(seed), static_cast<float>(1013904223u & 0xFFFFFFu) / 16777216.0f);
    EXPECT_EQ(seed, 1013904223u);
    EXPECT_EQ(nextRandomFloat(seed), 5253426.0f / 16777216.0f);
    EXPECT_EQ(seed, 1196435762u);
    EXPECT_EQ(nextRandomFloat(seed), 13432553.0f / 16777216.0f);
    EXPECT_EQ(seed, 3519870697u);
}

TEST(TransformMath, RandomFloatStaysBelowOne) {
    // The seed whose next low 24 bits are all ones gives the largest value.
    uint32_t seed = (0xFFFFFFu - 1013904223u) * 4276115653u;  // 4276115653 is 1664525's inverse mod 2^32
    const float largest = nextRandomFloat(seed);
    EXPECT_EQ(seed & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_LT(largest, 1.0f);
    EXPECT_EQ(largest, 16777215.0f / 16777216.0f);
}

struct BarycentricCase {
    std::string name;
    Vec2 p, a, b, c;
    float weightB;
    float weightC;
};

class Barycentric : public ::testing::TestWithParam<BarycentricCase> {};

TEST_P(Barycentric, WeightsOfSecondAndThirdVertex) {
    const BarycentricCase& row = GetParam();
    const Vec3 w = barycentricWeights(row.p, row.a, row.b, row.c);
    EXPECT_EQ(w.x, row.weightB);
    EXPECT_EQ(w.y, row.weightC);
    EXPECT_EQ(w.z, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    TransformMath, Barycentric,
    ::testing::Values(BarycentricCase{"Inside", {1, 2}, {0, 0}, {4, 0}, {0, 4}, 0.25f, 0.5f},
                      BarycentricCase{"FirstVertex", {0, 0}, {0, 0}, {4, 0}, {0, 4}, 0.0f, 0.0f},
                      BarycentricCase{"SecondVertex", {4, 0}, {0, 0}, {4, 0}, {0, 4}, 1.0f, 0.0f},
                      BarycentricCase{"ThirdVertex", {0, 4}, {0, 0}, {4, 0}, {0, 4}, 0.0f, 1.0f},
                      BarycentricCase{"Outside", {-4, 1}, {0, 0}, {4, 0}, {0, 4}, -1.0f, 0.25f},
                      BarycentricCase{"GeneralTriangle", {2.5f, 3.75f}, {1, 1}, {5, 2}, {2, 6}, 0.25f, 0.5f},
                      BarycentricCase{"ClockwiseTriangle", {2.5f, 3.75f}, {1, 1}, {2, 6}, {5, 2}, 0.5f, 0.25f}),
    [](const auto& info) { return info.param.name; });

TEST(TransformMath, DegenerateTriangleGivesWeightsThatFailEveryRangeTest) {
    const Vec3 w = barycentricWeights({1, 0}, {0, 0}, {1, 1}, {2, 2});
    EXPECT_FALSE(std::isfinite(w.x));
    EXPECT_FALSE(std::isfinite(w.y));
    EXPECT_FALSE(w.x >= 0.0f && w.y >= 0.0f && w.x + w.y <= 1.0f);
}

TEST(TransformMath, NearlyEqualIsStrictlyWithinMachineEpsilon) {
    struct Case {
        float x, y;
        bool equal;
    };
    const Case cases[] = {
        {1.0f, 1.0f, true},
        {0.0f, 1e-7f, true},
        {0.0f, 1.1920928e-7f, true},
        {0.0f, FloatEpsilon, false},
        {1.0f, 1.0f + FloatEpsilon, false},
        {-1e-7f, 0.0f, true},
        {NaN, NaN, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearlyEqual(c.x, c.y), c.equal) << c.x << " vs " << c.y;
    }
}

TEST(TransformMath, VectorHelpers) {
    EXPECT_EQ(weightedSum({1, 2, 3}, {4, 5, 6}, 2.0f, 0.5f), (Vec3{4, 6.5f, 9}));
    EXPECT_EQ(scaleToLength({3, 4, 0}, 10.0f), (Vec3{6, 8, 0}));
    EXPECT_EQ(scaleToLength({0, 0, -2}, 0.5f), (Vec3{0, 0, -0.5f}));
}

// --- the view-projection split ---

TEST(ViewProjectionSplit, ReturnsViewAndProjectionOfTheirProduct) {
    const Mat4 projections[] = {Perspective(1.0f, 4.0f / 3.0f, 1.0f, 100.0f), Perspective(0.6f, 1.0f, 0.1f, 20.0f)};
    const Mat4 views[] = {RigidView(0.3f, 0.2f, {1, 2, -5}), RigidView(-2.0f, 0.9f, {-30, 4, 12}),
                          RigidView(0.01f, 0.0f, {0, 0, 0})};
    for (const Mat4& p : projections) {
        for (const Mat4& v : views) {
            ASSERT_NE(v[0][2], 0.0f);
            Mat4 view;
            Mat4 projection;
            decomposeViewProjection(p * v, view, projection);
            EXPECT_TRUE(MatricesNear(view, v, 2e-5f));
            EXPECT_TRUE(MatricesNear(projection, p, 2e-4f));
        }
    }
}

struct SplitFallbackCase {
    std::string name;
    Mat4 viewProjection;
};

class ViewProjectionFallback : public ::testing::TestWithParam<SplitFallbackCase> {};

TEST_P(ViewProjectionFallback, KeepsTheWholeMatrixAsProjection) {
    const Mat4& m = GetParam().viewProjection;
    Mat4 view = Numbered();
    Mat4 projection = Numbered();
    decomposeViewProjection(m, view, projection);
    EXPECT_EQ(view, IdentityMatrix4);
    EXPECT_EQ(projection, m);
}

Mat4 InfiniteSplit() {
    // M[0][3] = 0 with M[0][2] != 0: the projection's depth scale divides by
    // zero and comes out infinite while nothing is NaN.
    Mat4 m = IdentityMatrix4;
    m[0][2] = 1.0f;
    m[3][3] = 0.5f;
    return m;
}

INSTANTIATE_TEST_SUITE_P(
    ViewProjectionSplit, ViewProjectionFallback,
    ::testing::Values(
        // An unrotated view makes M[0][2] = M[0][3] = 0: 0 / 0.
        SplitFallbackCase{"UnrotatedView",
                          Perspective(1.0f, 1.0f, 1.0f, 100.0f) * translationMatrix({1, 2, -5})},
        SplitFallbackCase{"InfiniteDepthScale", InfiniteSplit()},
        // An empty first row makes the view's row 0 a 0 / 0.
        SplitFallbackCase{"EmptyFirstRow", With(With(With(InfiniteSplit(), 0, 0, 0.0f), 0, 2, 2.0f), 0, 3, 1.0f)}),
    [](const auto& info) { return info.param.name; });

// --- decomposition and recomposition ---

TEST(Decomposition, RefusesZeroWAndSingularMatrices) {
    struct Case {
        const char* name;
        Mat4 matrix;
    };
    const Case cases[] = {
        {"plain perspective (w = 0)", Perspective(1.0f, 1.0f, 1.0f, 10.0f)},
        {"w below epsilon", With(IdentityMatrix4, 3, 3, 1e-8f)},
        {"zero scale", scaleMatrix({1, 0, 1})},
        {"flattened", FromRows({{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}})},
        {"tiny determinant", uniformScaleMatrix(1e-3f)},
    };
    for (const Case& c : cases) {
        const DecomposedTransform d(c.matrix);
        EXPECT_FALSE(d.valid) << c.name;
    }
}

TEST(Decomposition, PureTranslation) {
    Quat rotation;
    Vec3 scale;
    Vec3 skew{9, 9, 9};
    Vec3 translation;
    Vec4 perspective;
    ASSERT_TRUE(decomposeMatrix(translationMatrix({3, -4, 5}), rotation, scale, skew, translation, perspective));
    EXPECT_EQ(rotation, (Quat{0, 0, 0, 1}));
    EXPECT_EQ(scale, (Vec3{1, 1, 1}));
    EXPECT_EQ(skew, (Vec3{0, 0, 0}));
    EXPECT_EQ(translation, (Vec3{3, -4, 5}));
    EXPECT_EQ(perspective, (Vec4{0, 0, 0, 1}));
}

TEST(Decomposition, DefaultIsZeroAndInvalid) {
    const DecomposedTransform d;
    EXPECT_FALSE(d.valid);
    EXPECT_EQ(d.rotation, (Quat{}));
    EXPECT_EQ(d.scale, (Vec3{}));
    EXPECT_EQ(d.perspective, (Vec4{}));
}

TEST(Decomposition, MirrorGoesIntoAllThreeScales) {
    const DecomposedTransform d(scaleMatrix({-2, 3, 4}));
    ASSERT_TRUE(d.valid);
    EXPECT_EQ(d.scale, (Vec3{-2, -3, -4}));
    // The proper rotation left over is half a turn about x.
    EXPECT_EQ(d.rotation, (Quat{1, 0, 0, 0}));
    EXPECT_EQ(recomposeMatrix(d.rotation, d.scale, d.skew, d.translation, d.perspective), scaleMatrix({-2, 3, 4}));
}

TEST(Decomposition, SkewComesBack) {
    const Quat rotation = Quat{0.1f, -0.3f, 0.2f, 0.9f} / length(Quat{0.1f, -0.3f, 0.2f, 0.9f});
    const Mat4 m = recomposeMatrix(rotation, {1.5f, 0.5f, 2.0f}, {0.25f, -0.5f, 0.75f}, {1, 2, 3}, {0, 0, 0, 1});
    const DecomposedTransform d(m);
    ASSERT_TRUE(d.valid);
    EXPECT_NEAR(d.skew.x, 0.25f, 1e-5f);
    EXPECT_NEAR(d.skew.y, -0.5f, 1e-5f);
    EXPECT_NEAR(d.skew.z, 0.75f, 1e-5f);
    EXPECT_NEAR(d.scale.x, 1.5f, 1e-5f);
    EXPECT_NEAR(d.scale.y, 0.5f, 1e-5f);
    EXPECT_NEAR(d.scale.z, 2.0f, 1e-5f);
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(d.rotation[i], rotation[i], 1e-5f) << i;
    }
}

TEST(Decomposition, PerspectivePartComesBack) {
    // The perspective part stands left of everything else: M = W × T gives
    // back W's w row.
    const Mat4 w = With(With(IdentityMatrix4, 2, 3, -0.5f), 0, 3, 0.25f);
    // The translation keeps M's w element at 1, so nothing is rescaled.
    const DecomposedTransform d(w * translationMatrix({1, 2, 0.5f}));
    ASSERT_TRUE(d.valid);
    EXPECT_EQ(d.perspective, (Vec4{0.25f, 0.0f, -0.5f, 1.0f}));
    EXPECT_EQ(d.translation, (Vec3{1, 2, 0.5f}));
    EXPECT_EQ(d.scale, (Vec3{1, 1, 1}));
}

struct RoundTripCase {
    std::string name;
    Mat4 matrix;
};

class RecomposeRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RecomposeRoundTrip, ReproducesTheMatrix) {
    const Mat4& m = GetParam().matrix;
    Quat rotation;
    Vec3 scale, skew, translation;
    Vec4 perspective;
    ASSERT_TRUE(decomposeMatrix(m, rotation, scale, skew, translation, perspective));
    EXPECT_NEAR(length(rotation), 1.0f, 1e-6f);
    // The decomposition works on m / m[3][3]: the same projective transform.
    Mat4 expected = m;
    for (int c = 0; c < 4; c++) {
        expected[c] = expected[c] / m[3][3];
    }
    EXPECT_TRUE(MatricesNear(recomposeMatrix(rotation, scale, skew, translation, perspective), expected, 2e-5f));
}

Mat4 Scaled(Mat4 m, float s) {
    for (int c = 0; c < 4; c++) {
        m[c] = m[c] * s;
    }
    return m;
}

const Mat4 Rigid = RigidView(0.3f, 0.2f, {1, 2, -5});
const Mat4 ScaledRotation = translationMatrix({-7, 0.5f, 2}) * Embed(rotationMatrixZ(2.5f) * rotationMatrixX(-1.0f)) *
                            scaleMatrix({0.5f, 3.0f, 1.25f});

INSTANTIATE_TEST_SUITE_P(
    Decomposition, RecomposeRoundTrip,
    ::testing::Values(
        RoundTripCase{"Identity", IdentityMatrix4}, RoundTripCase{"Rigid", Rigid},
        RoundTripCase{"ScaledRotation", ScaledRotation},
        RoundTripCase{"Sheared", FromRows({{1, 0.5f, 0.25f, 4}, {0, 2, -0.75f, 5}, {0, 0, 0.5f, 6}, {0, 0, 0, 1}})},
        RoundTripCase{"Mirrored", ScaledRotation * scaleMatrix({1, -1, 1})},
        // Half turns have trace -1 and take the largest-diagonal branch, one per axis.
        RoundTripCase{"HalfTurnX", Embed(rotationMatrixX(Pi))}, RoundTripCase{"HalfTurnY", Embed(rotationMatrixY(Pi))},
        RoundTripCase{"HalfTurnZ", Embed(rotationMatrixZ(Pi))},
        RoundTripCase{"ThirdTurnAboutDiagonal", FromRows({{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}})},
        RoundTripCase{"ProjectiveW", Scaled(ScaledRotation, 2.0f)},
        RoundTripCase{"PerspectiveTimesView",
                      Perspective(1.0f, 4.0f / 3.0f, 1.0f, 100.0f) * RigidView(0.3f, 0.2f, {1, 2, -5})}),
    [](const auto& info) { return info.param.name; });

TEST(Decomposition, RecomposeOfIdentityParts) {
    EXPECT_EQ(recomposeMatrix({0, 0, 0, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}), IdentityMatrix4);
    EXPECT_EQ(recomposeMatrix({0, 0, 0, 1}, {2, 3, 4}, {0, 0, 0}, {5, 6, 7}, {0, 0, 0, 1}),
              FromRows({{2, 0, 0, 5}, {0, 3, 0, 6}, {0, 0, 4, 7}, {0, 0, 0, 1}}));
    // Skew x shears y by z, skew y shears x by z, skew z shears x by y.
    EXPECT_EQ(recomposeMatrix({0, 0, 0, 1}, {1, 1, 1}, {2, 3, 5}, {0, 0, 0}, {0, 0, 0, 1}),
              FromRows({{1, 5, 3, 0}, {0, 1, 2, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}));
}

// --- blending decompositions ---

DecomposedTransform Parts(Quat rotation, Vec3 scale, Vec3 skew, Vec3 translation, Vec4 perspective) {
    DecomposedTransform d;
    d.rotation = rotation;
    d.scale = scale;
    d.skew = skew;
    d.translation = translation;
    d.perspective = perspective;
    d.valid = true;
    return d;
}

// Half-angle quaternion of a turn about z.
Quat TurnZ(float angle) { return {0, 0, std::sin(angle * 0.5f), std::cos(angle * 0.5f)}; }

const DecomposedTransform From = Parts(TurnZ(0.0f), {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1});
const DecomposedTransform To = Parts(TurnZ(Pi / 2), {3, 5, 7}, {2, 4, 6}, {8, 16, 24}, {0.5f, 0.25f, 0, 3});

struct PartFlagsCase {
    std::string name;
    bool translation, rotation, scale, skew, perspective;
};

class InterpolateAtZero : public ::testing::TestWithParam<PartFlagsCase> {};

TEST_P(InterpolateAtZero, SetPartsComeFromFromOthersFromTo) {
    const PartFlagsCase& f = GetParam();
    const DecomposedTransform d =
        interpolateDecomposed(From, To, 0.0f, f.translation, f.rotation, f.scale, f.skew, f.perspective);
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(d.translation, f.translation ? From.translation : To.translation);
    EXPECT_EQ(d.rotation, f.rotation ? From.rotation : To.rotation);
    EXPECT_EQ(d.scale, f.scale ? From.scale : To.scale);
    EXPECT_EQ(d.skew, f.skew ? From.skew : To.skew);
    EXPECT_EQ(d.perspective, f.perspective ? From.perspective : To.perspective);
}

INSTANTIATE_TEST_SUITE_P(Decomposition, InterpolateAtZero,
                         ::testing::Values(PartFlagsCase{"None", false, false, false, false, false},
                                           PartFlagsCase{"Translation", true, false, false, false, false},
                                           PartFlagsCase{"Rotation", false, true, false, false, false},
                                           PartFlagsCase{"Scale", false, false, true, false, false},
                                           PartFlagsCase{"Skew", false, false, false, true, false},
                                           PartFlagsCase{"Perspective", false, false, false, false, true},
                                           PartFlagsCase{"All", true, true, true, true, true}),
                         [](const auto& info) { return info.param.name; });

TEST(Decomposition, InvalidInputsStillGiveAValidBlend) {
    EXPECT_TRUE(interpolateDecomposed(DecomposedTransform(), DecomposedTransform(), 0.5f, false, false, false, false,
                                      false)
                    .valid);
}

TEST(Decomposition, LinearPartsBlendElementwise) {
    const DecomposedTransform d = interpolateDecomposed(From, To, 0.5f, true, false, true, true, true);
    EXPECT_EQ(d.translation, (Vec3{4, 8, 12}));
    EXPECT_EQ(d.scale, (Vec3{2, 3, 4}));
    EXPECT_EQ(d.skew, (Vec3{1, 2, 3}));
    EXPECT_EQ(d.perspective, (Vec4{0.25f, 0.125f, 0, 2}));
}

TEST(Decomposition, EqualRotationsFallBackToTheLinearWeight) {
    // sin θ is exactly 0: without the fallback the weight is 0 / 0.
    const DecomposedTransform same = Parts({0, 0, 0, 1}, {1, 1, 1}, {}, {}, {0, 0, 0, 1});
    const DecomposedTransform d = interpolateDecomposed(same, same, 0.3f, false, true, false, false, false);
    EXPECT_EQ(d.rotation, (Quat{0, 0, 0, 1}));
}

TEST(Decomposition, OppositeSignsTakeNoDetour) {
    const DecomposedTransform identity = Parts({0, 0, 0, 1}, {1, 1, 1}, {}, {}, {0, 0, 0, 1});
    const DecomposedTransform negated = Parts({0, 0, 0, -1}, {1, 1, 1}, {}, {}, {0, 0, 0, 1});
    EXPECT_EQ(interpolateDecomposed(identity, negated, 0.5f, false, true, false, false, false).rotation,
              (Quat{0, 0, 0, 1}));

    // A quarter turn given with the negative sign blends exactly as the
    // positive one: the short way, with w staying positive.
    const DecomposedTransform quarter = Parts(TurnZ(Pi / 2), {1, 1, 1}, {}, {}, {0, 0, 0, 1});
    DecomposedTransform negatedQuarter = quarter;
    negatedQuarter.rotation = -quarter.rotation;
    for (float t : {0.25f, 0.5f, 0.75f}) {
        const Quat viaPositive = interpolateDecomposed(identity, quarter, t, false, true, false, false, false).rotation;
        const Quat viaNegative =
            interpolateDecomposed(identity, negatedQuarter, t, false, true, false, false, false).rotation;
        EXPECT_EQ(viaNegative, viaPositive) << t;
        EXPECT_GT(viaNegative.w, 0.7f) << t;
    }
}

TEST(Decomposition, OrthogonalRotationsBlendTowardsTheNegatedTarget) {
    // A dot product of exactly 0 counts as not positive: the target is
    // negated, and the weight follows the quarter angle.
    const DecomposedTransform identity = Parts({0, 0, 0, 1}, {1, 1, 1}, {}, {}, {0, 0, 0, 1});
    const DecomposedTransform half = Parts({0, 0, 1, 0}, {1, 1, 1}, {}, {}, {0, 0, 0, 1});
    const Quat q = interpolateDecomposed(identity, half, 0.5f, false, true, false, false, false).rotation;
    // (0, 0, -s, 1 - s) with s = sin(45°), renormalised.
    EXPECT_NEAR(q.z, -0.9238795f, 1e-6f);
    EXPECT_NEAR(q.w, 0.3826834f, 1e-6f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
}

TEST(Decomposition, RotationFollowsTheRenormalisedLinearBlend) {
    // From no turn to a quarter turn at t = 0.25 this blend reaches a turn of
    // 23.97°, where a spherical blend would reach 22.5°.
    const Quat q = interpolateDecomposed(From, To, 0.25f, false, true, false, false, false).rotation;
    EXPECT_NEAR(q.z, 0.2076167f, 1e-6f);
    EXPECT_NEAR(q.w, 0.9782103f, 1e-6f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
}

} // namespace

// Stateless matrix operations behind the RSP's matrix loading, frame
// interpolation and the free camera: building and testing matrices, splitting
// a view-projection, reading a projection's planes back, decomposing a matrix
// into rotation, scale, skew, translation and perspective and composing it
// again. Every function may be called from any thread.
#pragma once

#include <cstdint>

#include "frame/matrix.h"

namespace Prism {

// The single-precision machine epsilon, 2^-23.
constexpr float FloatEpsilon = 1.1920929e-7f;

struct DecomposedTransform {
    Quat rotation;
    Vec3 scale;
    Vec3 skew;
    Vec3 translation;
    Vec4 perspective;
    bool valid = false;

    DecomposedTransform() = default;
    // valid tells whether the matrix decomposed; where the decomposition
    // stopped early the remaining parts stay zero.
    explicit DecomposedTransform(const Mat4& m);
};

float square(float x);
Mat4 uniformScaleMatrix(float s);
Mat4 scaleMatrix(Vec3 v);
Mat4 translationMatrix(Vec3 t);
Mat3 rotationMatrixX(float angle);
Mat3 rotationMatrixY(float angle);
Mat3 rotationMatrixZ(float angle);
Mat3 upperMatrix3(const Mat4& m);
// Each column divided by its own length; the columns are not made orthogonal.
Mat3 normalizeColumns(const Mat3& m);
float trace3(const Mat3& m);
float matrixDistanceL1(const Mat4& a, const Mat4& b);
// Infinities are not NaN and do not count.
bool matrixHasNaN(const Mat4& m);
bool isAffineMatrix(const Mat4& m);
bool isIdentityMatrix(const Mat4& m);
// True when m[3][3] is neither 0 (a plain perspective) nor 1 (affine).
bool hasProjectiveW(const Mat4& m);
Mat4 lerpMatrix(const Mat4& a, const Mat4& b, float t);
Mat4 lerpMatrixUpper3(const Mat4& a, const Mat4& b, float t);
// The blend used when no decomposition is at hand. linear blends the upper
// 3×3 (rotation, scale and skew together), translation column 3's x, y, z and
// wRow the whole w row; everything else is b's.
Mat4 lerpMatrixParts(const Mat4& a, const Mat4& b, float t, bool translation, bool linear, bool wRow);

// Near, far and vertical field of view (radians) of a perspective projection;
// near and far hold for an orthographic one as well. The lower bound keeps a
// result that is not a number as it is.
float projectionNearPlane(const Mat4& p);
float projectionFarPlane(const Mat4& p);
float projectionFieldOfView(const Mat4& p);

// Linear congruential generator on a caller-owned seed; a float in [0, 1).
float nextRandomFloat(uint32_t& seed);
// (u, v, 0): u weighs b and v weighs c, so p = a + u (b - a) + v (c - a). A
// degenerate triangle gives non-finite weights, which fail any range test.
Vec3 barycentricWeights(Vec2 p, Vec2 a, Vec2 b, Vec2 c);
bool nearlyEqual(float x, float y);
Vec3 weightedSum(Vec3 a, Vec3 b, float u, float v);
Vec3 scaleToLength(Vec3 v, float s);

// Splits M = P × V, P a perspective projection with w row (0, 0, -1, 0) and V
// a view with w row (0, 0, 0, 1). When the split gives any element that is not
// finite, V is the identity and P is M.
void decomposeViewProjection(const Mat4& viewProjection, Mat4& view, Mat4& projection);
// False when the matrix cannot be decomposed; the outputs are written as far
// as the decomposition got.
bool decomposeMatrix(const Mat4& m, Quat& rotation, Vec3& scale, Vec3& skew, Vec3& translation, Vec4& perspective);
Mat4 recomposeMatrix(Quat rotation, Vec3 scale, Vec3 skew, Vec3 translation, Vec4 perspective);
// Each flag says whether its part is blended (true) or taken from `to`.
DecomposedTransform interpolateDecomposed(const DecomposedTransform& from, const DecomposedTransform& to, float t,
                                          bool translation, bool rotation, bool scale, bool skew, bool perspective);

} // namespace Prism

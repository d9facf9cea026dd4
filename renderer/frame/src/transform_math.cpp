#include "frame/transform_math.h"

#include <algorithm>

namespace Prism {

namespace {

float blend(float a, float b, float t) { return a + (b - a) * t; }

bool matrixIsFinite(const Mat4& m) {
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            if (!std::isfinite(m[c][r])) {
                return false;
            }
        }
    }
    return true;
}

// The rotation of a unit quaternion (x, y, z, w).
Mat4 rotationMatrix(Quat q) {
    Mat4 r = IdentityMatrix4;
    r[0] = {1.0f - 2.0f * (q.y * q.y + q.z * q.z), 2.0f * (q.x * q.y + q.w * q.z), 2.0f * (q.x * q.z - q.w * q.y), 0.0f};
    r[1] = {2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z + q.w * q.x), 0.0f};
    r[2] = {2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y), 0.0f};
    return r;
}

// The quaternion of the rotation whose columns are the orthonormal rows.
Quat rotationOfRows(const Vec3 (&row)[3]) {
    Quat q;
    const float trace = row[0].x + row[1].y + row[2].z;
    if (trace > 0.0f) {
        float root = std::sqrt(trace + 1.0f);
        q.w = 0.5f * root;
        root = 0.5f / root;
        q.x = root * (row[1].z - row[2].y);
        q.y = root * (row[2].x - row[0].z);
        q.z = root * (row[0].y - row[1].x);
        return q;
    }

    static constexpr int Next[3] = {1, 2, 0};
    int i = 0;
    if (row[1].y > row[0].x) {
        i = 1;
    }
    if (row[2].z > row[i][i]) {
        i = 2;
    }
    const int j = Next[i];
    const int k = Next[j];
    float root = std::sqrt(row[i][i] - row[j][j] - row[k][k] + 1.0f);
    q[i] = 0.5f * root;
    root = 0.5f / root;
    q[j] = root * (row[i][j] + row[j][i]);
    q[k] = root * (row[i][k] + row[k][i]);
    q.w = root * (row[j][k] - row[k][j]);
    return q;
}

} // namespace

DecomposedTransform::DecomposedTransform(const Mat4& m) {
    valid = decomposeMatrix(m, rotation, scale, skew, translation, perspective);
}

float square(float x) { return x * x; }

Mat4 uniformScaleMatrix(float s) { return scaleMatrix({s, s, s}); }

Mat4 scaleMatrix(Vec3 v) {
    Mat4 m;
    m[0][0] = v.x;
    m[1][1] = v.y;
    m[2][2] = v.z;
    m[3][3] = 1.0f;
    return m;
}

Mat4 translationMatrix(Vec3 t) {
    Mat4 m = IdentityMatrix4;
    m[3] = {t.x, t.y, t.z, 1.0f};
    return m;
}

Mat3 rotationMatrixX(float angle) {
    Mat3 m = IdentityMatrix3;
    m[1] = {0.0f, std::cos(angle), -std::sin(angle)};
    m[2] = {0.0f, std::sin(angle), std::cos(angle)};
    return m;
}

Mat3 rotationMatrixY(float angle) {
    Mat3 m = IdentityMatrix3;
    m[0] = {std::cos(angle), 0.0f, std::sin(angle)};
    m[2] = {-std::sin(angle), 0.0f, std::cos(angle)};
    return m;
}

Mat3 rotationMatrixZ(float angle) {
    Mat3 m = IdentityMatrix3;
    m[0] = {std::cos(angle), -std::sin(angle), 0.0f};
    m[1] = {std::sin(angle), std::cos(angle), 0.0f};
    return m;
}

Mat3 upperMatrix3(const Mat4& m) { return {{xyz(m[0]), xyz(m[1]), xyz(m[2])}}; }

Mat3 normalizeColumns(const Mat3& m) { return {{m[0] / length(m[0]), m[1] / length(m[1]), m[2] / length(m[2])}}; }

float trace3(const Mat3& m) { return m[0][0] + m[1][1] + m[2][2]; }

float matrixDistanceL1(const Mat4& a, const Mat4& b) {
    float distance = 0.0f;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            distance += std::fabs(a[c][r] - b[c][r]);
        }
    }
    return distance;
}

bool matrixHasNaN(const Mat4& m) {
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            if (std::isnan(m[c][r])) {
                return true;
            }
        }
    }
    return false;
}

bool isAffineMatrix(const Mat4& m) {
    return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
}

bool isIdentityMatrix(const Mat4& m) { return m == IdentityMatrix4; }

bool hasProjectiveW(const Mat4& m) { return std::fabs(m[3][3]) >= 1e-6f && std::fabs(1.0f - m[3][3]) >= 1e-6f; }

Mat4 lerpMatrix(const Mat4& a, const Mat4& b, float t) {
    Mat4 m;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            m[c][r] = blend(a[c][r], b[c][r], t);
        }
    }
    return m;
}

Mat4 lerpMatrixUpper3(const Mat4& a, const Mat4& b, float t) {
    Mat4 m = b;
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            m[c][r] = blend(a[c][r], b[c][r], t);
        }
    }
    return m;
}

Mat4 lerpMatrixParts(const Mat4& a, const Mat4& b, float t, bool translation, bool linear, bool wRow) {
    Mat4 m = linear ? lerpMatrixUpper3(a, b, t) : b;
    if (translation) {
        for (int r = 0; r < 3; r++) {
            m[3][r] = blend(a[3][r], b[3][r], t);
        }
    }
    if (wRow) {
        for (int c = 0; c < 4; c++) {
            m[c][3] = blend(a[c][3], b[c][3], t);
        }
    }
    return m;
}

// std::max returns its first argument when the comparison fails, so a result
// that is not a number passes through the bound.
float projectionNearPlane(const Mat4& p) { return std::max((p[3][3] + p[3][2]) / (p[2][2] + p[2][3]), 1e-5f); }

float projectionFarPlane(const Mat4& p) { return std::max((p[3][2] - p[3][3]) / (p[2][2] - p[2][3]), 1e-4f); }

float projectionFieldOfView(const Mat4& p) { return std::max(2.0f * std::atan(-p[2][3] / p[1][1]), 0.01f); }

float nextRandomFloat(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

Vec3 barycentricWeights(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    const float area = (c.x - b.x) * a.y - b.y * c.x + (b.y - c.y) * a.x + b.x * c.y;
    const float u = ((c.x * a.y - a.x * c.y) + (c.y - a.y) * p.x + (a.x - c.x) * p.y) / area;
    const float v = ((a.x * b.y - a.y * b.x) + (a.y - b.y) * p.x + (b.x - a.x) * p.y) / area;
    return {u, v, 0.0f};
}

bool nearlyEqual(float x, float y) { return std::fabs(x - y) < FloatEpsilon; }

Vec3 weightedSum(Vec3 a, Vec3 b, float u, float v) { return a * u + b * v; }

Vec3 scaleToLength(Vec3 v, float s) { return v * s / length(v); }

void decomposeViewProjection(const Mat4& viewProjection, Mat4& view, Mat4& projection) {
    const Mat4& m = viewProjection;
    view = IdentityMatrix4;
    projection = IdentityMatrix4;
    projection[2][3] = -1.0f;
    projection[3][3] = 0.0f;

    for (int c = 0; c < 4; c++) {
        view[c][2] = -m[c][3];
    }

    const float a = -m[0][2] / m[0][3];
    projection[2][2] = a;
    projection[3][2] = m[3][2] - a * view[3][2];

    const float sx = std::sqrt(square(m[0][0]) + square(m[1][0]) + square(m[2][0]));
    const float sy = std::sqrt(square(m[0][1]) + square(m[1][1]) + square(m[2][1]));
    projection[0][0] = sx;
    projection[1][1] = sy;
    for (int c = 0; c < 4; c++) {
        view[c][0] = m[c][0] / sx;
        view[c][1] = m[c][1] / sy;
    }

    // A matrix that is no such product divides by zero on the way: an
    // infinite split is as unusable as a NaN one, so both keep M whole.
    if (!matrixIsFinite(view) || !matrixIsFinite(projection)) {
        view = IdentityMatrix4;
        projection = m;
    }
}

bool decomposeMatrix(const Mat4& m, Quat& rotation, Vec3& scale, Vec3& skew, Vec3& translation, Vec4& perspective) {
    if (std::fabs(m[3][3]) < FloatEpsilon) {
        return false;
    }

    Mat4 local = m;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            local[c][r] /= m[3][3];
        }
    }

    Mat4 upper = local;
    upper[0][3] = 0.0f;
    upper[1][3] = 0.0f;
    upper[2][3] = 0.0f;
    upper[3][3] = 1.0f;
    if (std::fabs(determinant(upper)) < FloatEpsilon) {
        return false;
    }

    if (std::fabs(local[0][3]) < FloatEpsilon && std::fabs(local[1][3]) < FloatEpsilon &&
        std::fabs(local[2][3]) < FloatEpsilon) {
        perspective = {0.0f, 0.0f, 0.0f, 1.0f};
    } else {
        perspective = transpose(inverse(upper)) * Vec4{local[0][3], local[1][3], local[2][3], local[3][3]};
        local[0][3] = 0.0f;
        local[1][3] = 0.0f;
        local[2][3] = 0.0f;
        local[3][3] = 1.0f;
    }

    translation = xyz(local[3]);

    Vec3 row[3] = {xyz(local[0]), xyz(local[1]), xyz(local[2])};
    scale.x = length(row[0]);
    row[0] = row[0] / scale.x;

    skew.z = dot(row[0], row[1]);
    row[1] = row[1] - row[0] * skew.z;
    scale.y = length(row[1]);
    row[1] = row[1] / scale.y;
    skew.z /= scale.y;

    skew.y = dot(row[0], row[2]);
    row[2] = row[2] - row[0] * skew.y;
    skew.x = dot(row[1], row[2]);
    row[2] = row[2] - row[1] * skew.x;

    scale.z = length(row[2]);
    row[2] = row[2] / scale.z;
    skew.y /= scale.z;
    skew.x /= scale.z;

    // A mirrored matrix: the rotation must stay proper, so the reflection goes
    // into the scale.
    if (dot(row[0], cross(row[1], row[2])) < 0.0f) {
        scale = -scale;
        for (Vec3& r : row) {
            r = -r;
        }
    }

    rotation = rotationOfRows(row);
    return true;
}

Mat4 recomposeMatrix(Quat rotation, Vec3 scale, Vec3 skew, Vec3 translation, Vec4 perspective) {
    Mat4 m = IdentityMatrix4;
    m[0][3] = perspective.x;
    m[1][3] = perspective.y;
    m[2][3] = perspective.z;
    m[3][3] = perspective.w;

    m = m * translationMatrix(translation);
    m = m * rotationMatrix(rotation);

    if (std::fabs(skew.x) > 0.0f) {
        Mat4 shear = IdentityMatrix4;
        shear[2][1] = skew.x;
        m = m * shear;
    }
    if (std::fabs(skew.y) > 0.0f) {
        Mat4 shear = IdentityMatrix4;
        shear[2][0] = skew.y;
        m = m * shear;
    }
    if (std::fabs(skew.z) > 0.0f) {
        Mat4 shear = IdentityMatrix4;
        shear[1][0] = skew.z;
        m = m * shear;
    }

    return m * scaleMatrix(scale);
}

DecomposedTransform interpolateDecomposed(const DecomposedTransform& from, const DecomposedTransform& to, float t,
                                          bool translation, bool rotation, bool scale, bool skew, bool perspective) {
    DecomposedTransform result = to;
    if (translation) {
        result.translation = from.translation + (to.translation - from.translation) * t;
    }
    if (scale) {
        result.scale = from.scale + (to.scale - from.scale) * t;
    }
    if (skew) {
        result.skew = from.skew + (to.skew - from.skew) * t;
    }
    if (perspective) {
        result.perspective = from.perspective + (to.perspective - from.perspective) * t;
    }
    if (rotation) {
        // q and -q are the same rotation: blend towards the one on from's side
        // so that the blend takes the short way round.
        float d = dot(from.rotation, to.rotation);
        Quat target = to.rotation;
        if (!(d > 0.0f)) {
            target = -to.rotation;
            d = -d;
        }
        // A linear blend whose weight follows the spherical angle, then
        // renormalised; interpolated frames are tuned to this exact curve.
        const float angle = std::acos(std::clamp(d, -1.0f, 1.0f));
        const float sinAngle = std::sin(angle);
        const float weight = sinAngle == 0.0f ? t : std::sin(angle * t) / sinAngle;
        const Quat blended = from.rotation + (target - from.rotation) * weight;
        result.rotation = blended / length(blended);
    }
    result.valid = true;
    return result;
}

} // namespace Prism

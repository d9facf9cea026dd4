// The small vector and matrix vocabulary of the renderer's transform math.
// Matrices are single precision and column-major: m[c][r] is column c, row r,
// the translation is column 3 and products are column-vector products M × v.
// 3×3 matrices are three columns as well. Quaternions are Vec4 in the order
// x, y, z, w (w is the scalar part).
#pragma once

#include <array>
#include <cmath>

namespace Prism {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    bool operator==(const Vec3&) const = default;
};

struct Vec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    bool operator==(const Vec4&) const = default;
};

using Quat = Vec4;

struct Mat3 {
    std::array<Vec3, 3> columns{};

    Vec3& operator[](int c) { return columns[c]; }
    const Vec3& operator[](int c) const { return columns[c]; }
    bool operator==(const Mat3&) const = default;
};

struct Mat4 {
    std::array<Vec4, 4> columns{};

    Vec4& operator[](int c) { return columns[c]; }
    const Vec4& operator[](int c) const { return columns[c]; }
    bool operator==(const Mat4&) const = default;
};

constexpr Mat3 IdentityMatrix3{{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}}};
constexpr Mat4 IdentityMatrix4{{{{1.0f, 0.0f, 0.0f, 0.0f},
                                 {0.0f, 1.0f, 0.0f, 0.0f},
                                 {0.0f, 0.0f, 1.0f, 0.0f},
                                 {0.0f, 0.0f, 0.0f, 1.0f}}}};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }

inline Vec4 operator+(Vec4 a, Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vec4 operator-(Vec4 a, Vec4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vec4 operator*(Vec4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline Vec4 operator/(Vec4 a, float s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }
inline Vec4 operator-(Vec4 a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline float dot(Vec4 a, Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float length(Vec4 a) { return std::sqrt(dot(a, a)); }
inline Vec3 xyz(Vec4 a) { return {a.x, a.y, a.z}; }

Mat3 operator*(const Mat3& a, const Mat3& b);
Mat4 operator*(const Mat4& a, const Mat4& b);
Vec4 operator*(const Mat4& m, Vec4 v);
Mat4 transpose(const Mat4& m);
float determinant(const Mat3& m);
float determinant(const Mat4& m);
// Cofactors over the determinant; a singular matrix gives non-finite elements.
Mat3 inverse(const Mat3& m);
Mat4 inverse(const Mat4& m);

} // namespace Prism

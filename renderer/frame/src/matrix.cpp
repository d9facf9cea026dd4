#include "frame/matrix.h"

namespace Prism {

Mat3 operator*(const Mat3& a, const Mat3& b) {
    Mat3 result;
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            result[c][r] = a[0][r] * b[c][0] + a[1][r] * b[c][1] + a[2][r] * b[c][2];
        }
    }
    return result;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 result;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            result[c][r] = a[0][r] * b[c][0] + a[1][r] * b[c][1] + a[2][r] * b[c][2] + a[3][r] * b[c][3];
        }
    }
    return result;
}

Vec4 operator*(const Mat4& m, Vec4 v) {
    Vec4 result;
    for (int r = 0; r < 4; r++) {
        result[r] = m[0][r] * v.x + m[1][r] * v.y + m[2][r] * v.z + m[3][r] * v.w;
    }
    return result;
}

Mat4 transpose(const Mat4& m) {
    Mat4 result;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            result[c][r] = m[r][c];
        }
    }
    return result;
}

// The cofactor formulas below are written on a[i][j] without caring whether i
// is the row or the column: inverting the transpose gives the transpose of the
// inverse, so the result lands in the same layout as the input.

float determinant(const Mat3& a) {
    return a[0][0] * (a[1][1] * a[2][2] - a[2][1] * a[1][2]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

Mat3 inverse(const Mat3& a) {
    const float det = determinant(a);
    Mat3 b;
    b[0][0] = (a[1][1] * a[2][2] - a[2][1] * a[1][2]) / det;
    b[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    b[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    b[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
    b[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    b[1][2] = (a[1][0] * a[0][2] - a[0][0] * a[1][2]) / det;
    b[2][0] = (a[1][0] * a[2][1] - a[2][0] * a[1][1]) / det;
    b[2][1] = (a[2][0] * a[0][1] - a[0][0] * a[2][1]) / det;
    b[2][2] = (a[0][0] * a[1][1] - a[1][0] * a[0][1]) / det;
    return b;
}

namespace {

// The twelve 2×2 minors of the top two and bottom two lines of a 4×4 matrix,
// shared by its determinant and its inverse.
struct Minors4 {
    float s[6];
    float c[6];
};

Minors4 minors(const Mat4& a) {
    Minors4 m;
    m.s[0] = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    m.s[1] = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    m.s[2] = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    m.s[3] = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    m.s[4] = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    m.s[5] = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    m.c[0] = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    m.c[1] = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    m.c[2] = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    m.c[3] = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    m.c[4] = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    m.c[5] = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    return m;
}

float determinantOf(const Minors4& m) {
    return m.s[0] * m.c[5] - m.s[1] * m.c[4] + m.s[2] * m.c[3] + m.s[3] * m.c[2] - m.s[4] * m.c[1] + m.s[5] * m.c[0];
}

} // namespace

float determinant(const Mat4& a) { return determinantOf(minors(a)); }

Mat4 inverse(const Mat4& a) {
    const Minors4 m = minors(a);
    const float* s = m.s;
    const float* c = m.c;
    const float det = determinantOf(m);
    Mat4 b;
    b[0][0] = (a[1][1] * c[5] - a[1][2] * c[4] + a[1][3] * c[3]) / det;
    b[0][1] = (-a[0][1] * c[5] + a[0][2] * c[4] - a[0][3] * c[3]) / det;
    b[0][2] = (a[3][1] * s[5] - a[3][2] * s[4] + a[3][3] * s[3]) / det;
    b[0][3] = (-a[2][1] * s[5] + a[2][2] * s[4] - a[2][3] * s[3]) / det;
    b[1][0] = (-a[1][0] * c[5] + a[1][2] * c[2] - a[1][3] * c[1]) / det;
    b[1][1] = (a[0][0] * c[5] - a[0][2] * c[2] + a[0][3] * c[1]) / det;
    b[1][2] = (-a[3][0] * s[5] + a[3][2] * s[2] - a[3][3] * s[1]) / det;
    b[1][3] = (a[2][0] * s[5] - a[2][2] * s[2] + a[2][3] * s[1]) / det;
    b[2][0] = (a[1][0] * c[4] - a[1][1] * c[2] + a[1][3] * c[0]) / det;
    b[2][1] = (-a[0][0] * c[4] + a[0][1] * c[2] - a[0][3] * c[0]) / det;
    b[2][2] = (a[3][0] * s[4] - a[3][1] * s[2] + a[3][3] * s[0]) / det;
    b[2][3] = (-a[2][0] * s[4] + a[2][1] * s[2] - a[2][3] * s[0]) / det;
    b[3][0] = (-a[1][0] * c[3] + a[1][1] * c[1] - a[1][2] * c[0]) / det;
    b[3][1] = (a[0][0] * c[3] - a[0][1] * c[1] + a[0][2] * c[0]) / det;
    b[3][2] = (-a[3][0] * s[3] + a[3][1] * s[1] - a[3][2] * s[0]) / det;
    b[3][3] = (a[2][0] * s[3] - a[2][1] * s[1] + a[2][2] * s[0]) / det;
    return b;
}

} // namespace Prism

// Element-wise matrix comparison for the frame tests, with the element that
// differs in the failure text.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "frame/matrix.h"

namespace frame_test {

inline ::testing::AssertionResult MatricesNear(const Prism::Mat4& actual, const Prism::Mat4& expected,
                                               float tolerance) {
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            if (!(std::fabs(actual[c][r] - expected[c][r]) <= tolerance)) {
                return ::testing::AssertionFailure() << "element [" << c << "][" << r << "] is " << actual[c][r]
                                                     << ", expected " << expected[c][r] << " within " << tolerance;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Column-major from a list written row by row, as matrices are written on paper.
inline Prism::Mat4 FromRows(const float (&rows)[4][4]) {
    Prism::Mat4 m;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            m[c][r] = rows[r][c];
        }
    }
    return m;
}

inline Prism::Mat4 Embed(const Prism::Mat3& upper) {
    Prism::Mat4 m = Prism::IdentityMatrix4;
    for (int c = 0; c < 3; c++) {
        m[c] = {upper[c].x, upper[c].y, upper[c].z, 0.0f};
    }
    return m;
}

} // namespace frame_test

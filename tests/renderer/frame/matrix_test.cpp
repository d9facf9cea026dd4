// The vector and matrix vocabulary: layout, products, determinants, inverses.
#include <gtest/gtest.h>

#include "frame/matrix.h"
#include "matrix_expect.h"

namespace {

using namespace Prism;
using frame_test::FromRows;
using frame_test::MatricesNear;

TEST(Matrix, ProductIsColumnVectorProduct) {
    // A translation applied after a scale moves the scaled point.
    const Mat4 translate = FromRows({{1, 0, 0, 10}, {0, 1, 0, 20}, {0, 0, 1, 30}, {0, 0, 0, 1}});
    const Mat4 scale = FromRows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}});
    const Vec4 point{1, 1, 1, 1};
    EXPECT_EQ((translate * scale) * point, (Vec4{12, 23, 34, 1}));
    EXPECT_EQ((scale * translate) * point, (Vec4{22, 63, 124, 1}));
    EXPECT_EQ(translate[3], (Vec4{10, 20, 30, 1})) << "the translation is column 3";
}

TEST(Matrix, ProductOfGeneralMatrices) {
    const Mat4 a = FromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    const Mat4 b = FromRows({{2, 0, 1, 0}, {0, 1, 0, 3}, {1, 0, 0, 1}, {0, 2, 1, 0}});
    const Mat4 expected = FromRows({{5, 10, 5, 9}, {17, 22, 13, 25}, {29, 34, 21, 41}, {41, 46, 29, 57}});
    EXPECT_EQ(a * b, expected);
    EXPECT_EQ(transpose(a), FromRows({{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}}));
}

TEST(Matrix, Product3x3) {
    const Mat3 a{{{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}}};  // rows (1 2 3) (4 5 6) (7 8 9)
    const Mat3 b{{{{1, 0, 1}, {0, 1, 0}, {2, 0, 0}}}};  // rows (1 0 2) (0 1 0) (1 0 0)
    const Mat3 expected{{{{4, 10, 16}, {2, 5, 8}, {2, 8, 14}}}};
    EXPECT_EQ(a * b, expected);
}

TEST(Matrix, Determinants) {
    EXPECT_EQ(determinant(IdentityMatrix4), 1.0f);
    EXPECT_EQ(determinant(FromRows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}})), 120.0f);
    EXPECT_EQ(determinant(FromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}})), 0.0f);
    EXPECT_EQ(determinant(FromRows({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}})), -1.0f);
    EXPECT_EQ(determinant(FromRows({{1, 2, 0, 1}, {0, 1, 3, 0}, {2, 0, 1, 1}, {1, 1, 0, 2}})), 16.0f);
    EXPECT_EQ(determinant(Mat3{{{{2, 0, 1}, {1, 3, 0}, {0, 1, 4}}}}), 25.0f);
}

TEST(Matrix, InverseUndoesTheMatrix) {
    const Mat4 m = FromRows({{1, 2, 0, 1}, {0, 1, 3, 0}, {2, 0, 1, 1}, {1, 1, 0, 2}});
    EXPECT_TRUE(MatricesNear(inverse(m) * m, IdentityMatrix4, 1e-6f));
    EXPECT_TRUE(MatricesNear(m * inverse(m), IdentityMatrix4, 1e-6f));

    const Mat3 n{{{{2, 0, 1}, {1, 3, 0}, {0, 1, 4}}}};
    const Mat3 product = inverse(n) * n;
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            EXPECT_NEAR(product[c][r], c == r ? 1.0f : 0.0f, 1e-6f) << c << "," << r;
        }
    }
}

TEST(Matrix, InverseOfSingularIsNotFinite) {
    const Mat4 inv = inverse(FromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}));
    EXPECT_FALSE(std::isfinite(inv[0][0]));
}

} // namespace

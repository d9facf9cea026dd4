#include <gtest/gtest.h>

#include <cstring>

#include "app/render_values.h"

namespace {

using Prism::Color4;

// A console matrix as guest memory holds it: each halfword pair swapped
// within its host-order word.
struct ConsoleMatrix {
    uint8_t bytes[64] = {};

    void set(int r, int c, int16_t integer, uint16_t fraction) {
        int index = r * 4 + (c ^ 1);
        std::memcpy(bytes + 2 * index, &integer, 2);
        std::memcpy(bytes + 32 + 2 * index, &fraction, 2);
    }
};

TEST(FixedMatrix, ElementsAreFoundThroughTheHalfwordSwap) {
    ConsoleMatrix matrix;
    matrix.set(0, 1, 2, 0x8000);
    matrix.set(0, 0, -1, 0x4000);
    matrix.set(3, 3, 1, 0);
    EXPECT_EQ(Prism::fixedMatrixElement(matrix.bytes, 0, 1), 2.5f);
    EXPECT_EQ(Prism::fixedMatrixElement(matrix.bytes, 0, 0), -0.75f);
    float out[4][4];
    Prism::fixedMatrixToFloat(out, matrix.bytes);
    EXPECT_EQ(out[0][1], 2.5f);
    EXPECT_EQ(out[0][0], -0.75f);
    EXPECT_EQ(out[3][3], 1.0f);
    EXPECT_EQ(out[3][2], 0.0f);
}

TEST(FixedMatrix, SettersReplaceOneHalfAndKeepTheOther) {
    float matrix[4][4] = {};
    matrix[1][2] = 2.5f;
    Prism::setMatrixIntegerPart(matrix, 1, 2, -3);
    EXPECT_EQ(matrix[1][2], -2.5f);
    Prism::setMatrixFractionalPart(matrix, 1, 2, 0x4000);
    EXPECT_EQ(matrix[1][2], -2.75f);
    EXPECT_EQ(Prism::fixedPointValue(-1, 0xFFFF), -1.0f / 65536.0f);
}

TEST(Colors, RGBA5551RoundsHalvesTowardZero) {
    struct Case {
        Color4 color;
        uint16_t expected;
    };
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f, 1.0f}, 0xF801},
        // 0.51 after scaling rounds up to 1: alpha bit set.
        {{0.0f, 0.0f, 0.0f, 0.002f}, 0x0001},
        {{0.0f, 0.0f, 0.0f, 0.001f}, 0x0000},
        // Exactly half a step rounds down.
        {{0.0f, 0.0f, 0.0f, 0.5f / 255.0f}, 0x0000},
        {{-1.0f, 2.0f, 0.5f, 0.0f}, 0x07DE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Prism::float4ToRGBA5551(c.color), c.expected) << c.color.r << " " << c.color.a;
    }
}

TEST(Colors, RGBA5551WidensFiveBitsToEight) {
    EXPECT_EQ(Prism::rgba5551ToFloat4(0xFFFF), (Color4{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(Prism::rgba5551ToFloat4(0x0842), (Color4{8.0f / 255.0f, 8.0f / 255.0f, 8.0f / 255.0f, 0.0f}));
}

TEST(Colors, RGBA32KeepsRedInTheTopByte) {
    EXPECT_EQ(Prism::float4ToRGBA32({1.0f, 0.5f / 255.0f, 128.0f / 255.0f, 0.0f}), 0xFF008000u);
    EXPECT_EQ(Prism::rgba32ToFloat4(0xFF008000u), (Color4{1.0f, 0.0f, 128.0f / 255.0f, 0.0f}));
}

TEST(Depth, SixteenBitDepthSpansZeroToOne) {
    EXPECT_EQ(Prism::decodeDepth16(0xFFFC), 1.0f);
    EXPECT_EQ(Prism::decodeDepth16(0), 0.0f);
    // Exponent 1, mantissa 1: (1 << 5) + 0x40000 - 0x20000.
    EXPECT_EQ(Prism::decodeDepth16(0x2004), float(32 + 0x20000) / 262143.0f);
}

TEST(DrawStatus, BitsWrapAtThirtyTwo) {
    Prism::DrawStatus status;
    EXPECT_FALSE(status.anyChanged());
    status.setChanged(Prism::DrawAttribute::Extended);
    EXPECT_TRUE(status.isChanged(Prism::DrawAttribute::Extended));
    EXPECT_EQ(status.changedMask, 1u << 26);
    status.setChanged(Prism::DrawAttribute(34));
    EXPECT_TRUE(status.isChanged(Prism::DrawAttribute::Tris));
    status.clearChanged(Prism::DrawAttribute::Extended);
    EXPECT_EQ(status.changedMask, 1u << 2);
    status.clearChanges();
    EXPECT_FALSE(status.anyChanged());
}

TEST(DrawStatus, AttributeNames) {
    EXPECT_STREQ(Prism::drawAttributeName(26), "Extended");
    EXPECT_STREQ(Prism::drawAttributeName(0), "Zero");
    EXPECT_STREQ(Prism::drawAttributeName(3), "Unknown");
}

TEST(FormatString, SizesTheStringToTheOutput) {
    std::string longText(300, 'x');
    EXPECT_EQ(Prism::formatString("%s-%d", longText.c_str(), 42), longText + "-42");
    EXPECT_EQ(Prism::formatString("%s", ""), "");
}

} // namespace

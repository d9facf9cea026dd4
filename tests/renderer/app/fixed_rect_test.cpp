#include <gtest/gtest.h>

#include "app/fixed_rect.h"

namespace {

using Prism::FixedRect;

TEST(FixedRect, MergingIntoTheNullRectangleGivesTheOther) {
    FixedRect rect;
    rect.merge(FixedRect(4, 8, 40, 20));
    EXPECT_EQ(rect, FixedRect(4, 8, 40, 20));
}

TEST(FixedRect, IntersectionWithTheNullRectangleIsNull) {
    FixedRect null;
    EXPECT_EQ(FixedRect(4, 8, 40, 20).intersection(null), null);
    EXPECT_EQ(null.intersection(FixedRect(4, 8, 40, 20)), null);
    // Any inverted rectangle counts as null, not only the canonical one.
    EXPECT_EQ(FixedRect(8, 0, 4, 10).intersection(FixedRect(0, 0, 10, 10)), null);
    EXPECT_EQ(FixedRect(0, 0, 10, 10).intersection(FixedRect(4, 8, 40, 20)), FixedRect(4, 8, 10, 10));
    EXPECT_EQ(FixedRect(0, 0, 4, 4).intersection(FixedRect(8, 8, 12, 12)), FixedRect(8, 8, 4, 4));
}

TEST(FixedRect, EmptyAndNullDiffer) {
    struct Case {
        FixedRect rect;
        bool empty;
        bool null;
    };
    const Case cases[] = {
        {FixedRect(0, 0, 0, 10), true, false},
        {FixedRect(8, 0, 4, 10), true, true},
        {FixedRect(0, 0, 4, 10), false, false},
        {FixedRect(), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rect.isEmpty(), c.empty) << c.rect.ulx << "," << c.rect.lrx;
        EXPECT_EQ(c.rect.isNull(), c.null) << c.rect.ulx << "," << c.rect.lrx;
    }
}

TEST(FixedRect, ContainsIncludesTheEdgesAndNeverHoldsInTheNullRectangle) {
    FixedRect rect(4, 4, 8, 8);
    EXPECT_TRUE(rect.contains(4, 8));
    EXPECT_TRUE(rect.contains(8, 4));
    EXPECT_FALSE(rect.contains(9, 4));
    EXPECT_FALSE(FixedRect().contains(0, 0));
    EXPECT_TRUE(rect.fullyContains(FixedRect(4, 5, 8, 7)));
    EXPECT_FALSE(rect.fullyContains(FixedRect(3, 5, 8, 7)));
}

TEST(FixedRect, WholePixelsRoundByTheCeilFlag) {
    FixedRect rect(5, -1, 9, 3);
    EXPECT_EQ(rect.left(true), 2);
    EXPECT_EQ(rect.left(false), 1);
    EXPECT_EQ(rect.top(false), -1);
    EXPECT_EQ(rect.top(true), 0);
    EXPECT_EQ(rect.width(false, true), 2);
    EXPECT_EQ(rect.height(true, true), 1);
    // Rounding up at the largest coordinate must not wrap around.
    EXPECT_EQ(FixedRect(0, 0, INT32_MAX, 0).right(true), int32_t((int64_t(INT32_MAX) + 3) >> 2));
}

TEST(FixedRect, ScaledGrowsOutwardInWholePixels) {
    EXPECT_EQ(FixedRect(1, 1, 5, 5).scaled(2.0f, 2.0f), FixedRect(0, 0, 16, 16));
    EXPECT_EQ(FixedRect(8, 4, 17, 13).scaled(1.5f, 0.5f), FixedRect(12, 0, 32, 8));
}

TEST(FixedRect, ScaledNullRectangleStaysNull) {
    for (float scale : {1.0f, 2.0f, 0.5f}) {
        EXPECT_EQ(FixedRect().scaled(scale, scale), FixedRect()) << scale;
    }
}

TEST(FixedRect, ScaledEdgesBeyondTheRangeStopAtItsLimits) {
    const FixedRect wide(-0x40000000, -8, 0x40000000, 8);
    EXPECT_EQ(wide.scaled(4.0f, 1.0f), FixedRect(INT32_MIN, -8, INT32_MAX, 8));
    EXPECT_EQ(FixedRect(0, 0, 4, 4).scaled(1e30f, 1.0f), FixedRect(0, 0, INT32_MAX, 4));
}

} // namespace

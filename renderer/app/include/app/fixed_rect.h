// Rectangles in the RDP's 10.2 fixed point (quarter pixels), used for
// scissors, draw bounds and framebuffer areas.
#pragma once

#include <climits>
#include <cstdint>

namespace Prism {

struct FixedRect {
    // The null rectangle: merging any rectangle into it yields that rectangle.
    int32_t ulx = INT32_MAX;
    int32_t uly = INT32_MAX;
    int32_t lrx = INT32_MIN;
    int32_t lry = INT32_MIN;

    FixedRect() = default;
    FixedRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) : ulx(ulx), uly(uly), lrx(lrx), lry(lry) {}

    void reset() { *this = FixedRect(); }
    bool isEmpty() const { return lrx <= ulx || lry <= uly; }
    bool isNull() const { return lrx < ulx || lry < uly; }
    void merge(const FixedRect& other);
    FixedRect intersection(const FixedRect& other) const;
    // Edges included.
    bool contains(int32_t x, int32_t y) const;
    bool fullyContains(const FixedRect& other) const;
    // Whole pixels: ceil rounds a partly covered pixel up.
    int32_t left(bool ceil) const { return pixel(ulx, ceil); }
    int32_t top(bool ceil) const { return pixel(uly, ceil); }
    int32_t right(bool ceil) const { return pixel(lrx, ceil); }
    int32_t bottom(bool ceil) const { return pixel(lry, ceil); }
    int32_t width(bool ceilLeft, bool ceilRight) const { return right(ceilRight) - left(ceilLeft); }
    int32_t height(bool ceilTop, bool ceilBottom) const { return bottom(ceilBottom) - top(ceilTop); }
    // Scaled in whole pixels, growing outward, in single precision.
    FixedRect scaled(float sx, float sy) const;

    bool operator==(const FixedRect&) const = default;

    // Widened so that rounding up near INT32_MAX does not overflow.
    static int32_t pixel(int32_t value, bool ceil) { return int32_t(ceil ? (int64_t(value) + 3) >> 2 : value >> 2); }
};

} // namespace Prism

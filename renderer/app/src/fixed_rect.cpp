#include "app/fixed_rect.h"

#include <algorithm>
#include <cmath>

namespace Prism {

void FixedRect::merge(const FixedRect& other) {
    ulx = std::min(ulx, other.ulx);
    uly = std::min(uly, other.uly);
    lrx = std::max(lrx, other.lrx);
    lry = std::max(lry, other.lry);
}

FixedRect FixedRect::intersection(const FixedRect& other) const {
    if (isNull() || other.isNull()) {
        return FixedRect();
    }
    return FixedRect(std::max(ulx, other.ulx), std::max(uly, other.uly), std::min(lrx, other.lrx), std::min(lry, other.lry));
}

bool FixedRect::contains(int32_t x, int32_t y) const {
    if (isNull()) {
        return false;
    }
    return ulx <= x && x <= lrx && uly <= y && y <= lry;
}

bool FixedRect::fullyContains(const FixedRect& other) const {
    return other.ulx >= ulx && other.uly >= uly && other.lrx <= lrx && other.lry <= lry;
}

namespace {

// A scaled whole-pixel edge back in quarter pixels, held to the coordinate
// range: edges near the limits (or a huge scale) would otherwise overflow.
int32_t quarterPixels(float pixels) {
    constexpr float limit = float(INT32_MAX / 4);
    if (!(pixels > -limit)) {
        return INT32_MIN;
    }
    if (!(pixels < limit)) {
        return INT32_MAX;
    }
    return int32_t(pixels) * 4;
}

} // namespace

FixedRect FixedRect::scaled(float sx, float sy) const {
    // The null rectangle has no pixels to scale; it stays null.
    if (isNull()) {
        return FixedRect();
    }
    return FixedRect(quarterPixels(std::floor(float(left(false)) * sx)), quarterPixels(std::floor(float(top(false)) * sy)),
                     quarterPixels(std::ceil(float(right(true)) * sx)), quarterPixels(std::ceil(float(bottom(true)) * sy)));
}

} // namespace Prism

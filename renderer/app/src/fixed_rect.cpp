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

FixedRect FixedRect::scaled(float sx, float sy) const {
    return FixedRect(int32_t(std::floor(float(left(false)) * sx)) * 4, int32_t(std::floor(float(top(false)) * sy)) * 4,
                     int32_t(std::ceil(float(right(true)) * sx)) * 4, int32_t(std::ceil(float(bottom(true)) * sy)) * 4);
}

} // namespace Prism

// The game's conversions of floating-point values to integers, as tests state
// their expected results: truncation toward zero, and for a value without a
// 32-bit truncation (NaN, an infinity, out of range) the lowest integer, which
// is what the translated code's conversion gives there. A plain cast would be
// undefined for those.
#pragma once

#include <cmath>
#include <cstdint>

namespace zbc::test {

constexpr int32_t game_trunc(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return INT32_MIN;
    }
    return (int32_t)value;
}

// A single-precision value converts through its exact double.
constexpr int32_t game_trunc(float value) {
    return game_trunc((double)value);
}

} // namespace zbc::test

// Helpers shared by the emitter's sources.
#pragma once

#include <cstdint>

#include "x86emitter/operands.h"

namespace x86emitter {

template <typename Register>
constexpr unsigned number(Register reg) {
    return static_cast<unsigned>(reg);
}

constexpr bool is_wide(Width width) { return width == Width::w64; }

constexpr bool fits_int8(int64_t value) { return value >= -128 && value <= 127; }
constexpr bool fits_int32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

} // namespace x86emitter

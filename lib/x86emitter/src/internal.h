// Helpers shared by the emitter's sources.
//
// Misuse of the emitter (an impossible operand, a label placed twice, a patch
// of something that is not a rewritable call) is a bug in the caller that
// would otherwise produce wrong machine code: it ends the process.
#pragma once

#include <cstdint>
#include <string>

#include "x86emitter/operands.h"

namespace x86emitter {

// The defaults name the caller: where the misuse happened.
[[noreturn]] void fatal(const std::string& text, const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                        const char* function = __builtin_FUNCTION());

template <typename Register>
constexpr unsigned number(Register reg) {
    return static_cast<unsigned>(reg);
}

constexpr bool is_wide(Width width) { return width == Width::w64; }

constexpr bool fits_int8(int64_t value) { return value >= -128 && value <= 127; }
constexpr bool fits_int32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

} // namespace x86emitter

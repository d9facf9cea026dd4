// Fields of the command words the debugger shows.
#pragma once

#include <cstdint>

namespace Prism {

// count bits of a word from bit low up.
inline uint32_t field(uint32_t word, int low, int count) { return (word >> low) & ((1u << count) - 1); }

} // namespace Prism

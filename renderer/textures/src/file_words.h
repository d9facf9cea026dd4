// Reading the words of texture files, and the reason a file is refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Prism {

// "DDS ", the first word of a DDS file.
constexpr uint32_t DDSMagic = 0x20534444;

inline uint32_t readWord(const uint8_t* bytes, size_t offset) {
    return uint32_t(bytes[offset]) | (uint32_t(bytes[offset + 1]) << 8) | (uint32_t(bytes[offset + 2]) << 16) |
           (uint32_t(bytes[offset + 3]) << 24);
}

inline uint64_t alignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Gives the reason where the caller asked for one; false, for returning.
inline bool refuse(const char** refusal, const char* reason) {
    if (refusal != nullptr) {
        *refusal = reason;
    }
    return false;
}

} // namespace Prism

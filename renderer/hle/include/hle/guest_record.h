// Reading records in guest memory, which holds every 32-bit word in host byte
// order: the big-endian halfword at guest offset o lies at host offset o ^ 2
// and a byte at o ^ 3. Records start on a word boundary.
#pragma once

#include <cstdint>
#include <cstring>

namespace Prism {

inline uint8_t guestU8(const uint8_t* record, uint32_t offset) { return record[offset ^ 3]; }

inline uint16_t guestU16(const uint8_t* record, uint32_t offset) {
    uint16_t value;
    memcpy(&value, record + (offset ^ 2), sizeof(value));
    return value;
}

inline int16_t guestS16(const uint8_t* record, uint32_t offset) { return int16_t(guestU16(record, offset)); }

inline void setGuestU16(uint8_t* record, uint32_t offset, uint16_t value) {
    memcpy(record + (offset ^ 2), &value, sizeof(value));
}

inline void setGuestU8(uint8_t* record, uint32_t offset, uint8_t value) { record[offset ^ 3] = value; }

inline uint32_t guestU32(const uint8_t* record, uint32_t offset) {
    uint32_t value;
    memcpy(&value, record + offset, sizeof(value));
    return value;
}

} // namespace Prism

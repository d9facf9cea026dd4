// A test-only LZ16 compressor: the game only decompresses, so tests make their
// compressed images with this. The stream is a series of groups of one control
// unit (most significant bit first, 1 = back-reference) and up to 16 items:
// literal units, short references (length << 11 | distance, length 1..31) and
// long references (distance < 0x800, then the length 1..0xFFFF); the long
// reference 0000 0000 ends the stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zbc::test {

// Compresses 16-bit units greedily (the longest match within 0x7FF units
// behind, matches of two units and more); the result ends with the end marker.
std::vector<uint16_t> lz16_compress(std::span<const uint16_t> units);

// The units as the ROM stores them: big-endian bytes.
std::vector<uint8_t> lz16_bytes(std::span<const uint16_t> units);

// Big-endian bytes read back as units (an odd last byte is dropped).
std::vector<uint16_t> lz16_units(std::span<const uint8_t> bytes);

} // namespace zbc::test

#include "hle/tmem_hash.h"

// The streaming state on the stack needs its definition.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <cstring>

namespace Prism {

namespace {

constexpr uint32_t HalfTMEM = TMEMBytes / 2;

// Gathers the covered bytes and hashes them in large pieces: a tile of short
// padded rows would otherwise cost one hash update per row. Hashing pieces
// of a stream gives the same value as hashing it at once.
class TMEMHasher {
public:
    TMEMHasher(const uint8_t* tmem, bool markPalette, bool fourBitTexels)
        : tmem(tmem), markPalette(markPalette), fourBitTexels(fourBitTexels), paletteEntries(fourBitTexels ? 16 : 256) {
    }

    // [from, to) of TMEM. Pieces that continue the previous one are copied
    // with it: one large copy is far cheaper than many small ones.
    void append(uint32_t from, uint32_t to) {
        if (markPalette) {
            mark(tmem + from, to - from);
        }
        if (from != pendingTo) {
            appendPending();
            pendingFrom = from;
        }
        pendingTo = to;
    }

    // count rows of rowBytes from first, stride apart, none passing the end
    // of TMEM: the common padded tile, copied in one tight loop. The rows lie
    // within TMEM, so together they always fit the buffer after a flush.
    void appendRows(uint32_t first, uint32_t stride, uint32_t count, uint32_t rowBytes) {
        if (rowBytes < 16 || rowBytes > 64) {
            for (uint32_t row = 0; row < count; row++) {
                append(first + row * stride, first + row * stride + rowBytes);
            }
            return;
        }
        appendPending();
        if (used + size_t(count) * rowBytes > sizeof(buffer)) {
            flush();
        }
        uint8_t* to = buffer + used;
        for (uint32_t row = 0; row < count; row++, to += rowBytes) {
            const uint8_t* from = tmem + first + row * stride;
            if (markPalette) {
                mark(from, rowBytes);
            }
            copyShort(to, from, rowBytes);
        }
        used += size_t(count) * rowBytes;
    }

    // Palette bytes are not texels.
    void stopMarking() { markPalette = false; }
    // Pieces are at most the size of TMEM, so one always fits after a flush.
    void appendValue(const void* value, size_t size) {
        appendPending();
        copyIn(value, size);
    }

    bool marked(uint32_t entry) const { return seen[entry] != 0; }
    uint64_t group(uint32_t index) const {
        uint64_t bits = 0;
        for (uint32_t octet = 0; octet < 8; octet++) {
            uint64_t flags;
            memcpy(&flags, seen + index * 64 + octet * 8, 8);
            // Each byte is 0 or 1: the multiply gathers byte i's bit into bit
            // 56 + i without carries (little-endian load: byte i is entry i).
            bits |= ((flags * 0x0102040810204080ull) >> 56) << (octet * 8);
        }
        return bits;
    }
    uint64_t digest() {
        appendPending();
        if (!streaming) {
            return XXH3_64bits(buffer, used);
        }
        flush();
        return XXH3_64bits_digest(&stream);
    }

private:
    void appendPending() {
        const uint32_t size = pendingTo - pendingFrom;
        if (size >= DirectPiece) {
            // Large pieces go to the hash from where they lie; copying them
            // would cost as much as hashing them.
            flush();
            XXH3_64bits_update(&stream, tmem + pendingFrom, size);
        } else if (size != 0) {
            copyIn(tmem + pendingFrom, size);
        }
        pendingFrom = pendingTo = NoPiece;
    }

    void copyIn(const void* value, size_t size) {
        if (used + size > sizeof(buffer)) {
            flush();
        }
        const auto* from = static_cast<const uint8_t*>(value);
        if (size >= 16 && size <= 64) {
            copyShort(buffer + used, from, size);
        } else {
            memcpy(buffer + used, from, size);
        }
        used += size;
    }

    // 16 to 64 bytes, inline as 16-byte moves (the last ones overlapping):
    // rows of a tile are short, and the library call would cost more.
    static void copyShort(uint8_t* to, const uint8_t* from, size_t size) {
        if (size > 32) {
            memcpy(to, from, 16);
            memcpy(to + 16, from + 16, 16);
            memcpy(to + size - 32, from + size - 32, 16);
        } else {
            memcpy(to, from, 16);
        }
        memcpy(to + size - 16, from + size - 16, 16);
    }

    void flush() {
        if (!streaming) {
            XXH3_64bits_reset(&stream);
            streaming = true;
        }
        XXH3_64bits_update(&stream, buffer, used);
        used = 0;
    }

    void mark(const uint8_t* texels, uint32_t count) {
        // In pieces, so that once every entry is marked the rest of the
        // texels, which could change nothing, are not looked at.
        constexpr uint32_t Piece = 128;
        for (uint32_t start = 0; start < count && distinct < paletteEntries; start += Piece) {
            const uint32_t end = std::min(count, start + Piece);
            if (fourBitTexels) {
                for (uint32_t i = start; i < end; i++) {
                    seen[texels[i] & 0xF] = 1;
                    seen[texels[i] >> 4] = 1;
                }
            } else {
                for (uint32_t i = start; i < end; i++) {
                    seen[texels[i]] = 1;
                }
            }
            // Counting the marks afterwards keeps the loop above to one
            // store a texel.
            uint32_t marks = 0;
            for (uint32_t entry = 0; entry < 256; entry++) {
                marks += seen[entry];
            }
            distinct = marks;
        }
    }

    XXH3_state_t stream;
    bool streaming = false;
    uint8_t buffer[2 * TMEMBytes];
    size_t used = 0;
    static constexpr uint32_t NoPiece = ~uint32_t(0);
    static constexpr uint32_t DirectPiece = 1024;
    uint32_t pendingFrom = NoPiece;
    uint32_t pendingTo = NoPiece;
    const uint8_t* tmem;
    bool markPalette;
    bool fourBitTexels;
    uint32_t paletteEntries;
    uint32_t distinct = 0;
    uint8_t seen[256] = {};
};

struct TexelArea {
    uint32_t size;
    uint32_t version;
};

// n bytes of the texel area from s, placed at base (0 or the upper half).
// Start addresses are multiples of 8, so every address stays in TMEM.
void appendSpan(TMEMHasher& hasher, const TexelArea& area, uint64_t start, uint32_t base, uint64_t length,
                bool oddRow) {
    if (start + length > area.size) {
        hasher.append(base + uint32_t(start), base + area.size);
        // The rest continues from the start of the area and never passes
        // the first start address.
        length = std::min(start, start + length - area.size);
        start = 0;
    }
    if (!oddRow || area.version <= 3) {
        hasher.append(base + uint32_t(start), base + uint32_t(start + length));
        return;
    }
    // Odd rows keep their 32-bit words swapped within each 64-bit word, so a
    // row's last partial word holds its texels in the other half.
    if (length > 7) {
        const uint64_t whole = length & ~uint64_t(7);
        hasher.append(base + uint32_t(start), base + uint32_t(start + whole));
        start += whole;
        length &= 7;
    }
    const uint32_t s = base + uint32_t(start);
    if (length > 4) {
        hasher.append(s, s + uint32_t(length) - 4);
        hasher.append(s + 4, s + 8);
    } else if (length >= 1) {
        hasher.append(s + 4, s + 4 + uint32_t(length));
    }
}

} // namespace

uint64_t hashTMEM(const uint8_t* tmem, const TileDescriptor& tile, uint16_t width, uint16_t height, int32_t tlut,
                  uint32_t version) {
    const bool rgba32 = tile.fmt == 0 && tile.siz == 3;
    // The upper half holds the blue and alpha of RGBA32 texels, or a palette.
    const bool lowerHalfOnly = rgba32 || (version > 2 && tlut != 0);
    const TexelArea area{lowerHalfOnly ? HalfTMEM : TMEMBytes, version};
    const uint32_t mask = area.size - 1;
    uint64_t rowBytes = rgba32 ? uint64_t(width) * 2 : (uint64_t(width) << (tile.siz & 3)) / 2;
    if (rowBytes == 0) {
        rowBytes = 1;
    }
    const uint64_t stride = uint64_t(tile.line) * 8;
    const uint64_t startAddress = (uint64_t(tile.tmem) * 8) & mask;
    const bool fourBitTexels = tile.siz == 0;
    TMEMHasher hasher(tmem, version > 4 && tlut != 0, fourBitTexels);

    if (version < 2 || rowBytes >= stride) {
        const uint64_t length = rowBytes + uint64_t(height > 0 ? height - 1 : 0) * stride;
        appendSpan(hasher, area, startAddress, 0, length, false);
        if (rgba32) {
            appendSpan(hasher, area, startAddress, HalfTMEM, length, false);
        }
    } else {
        const uint32_t halves = rgba32 ? 2 : 1;
        for (uint32_t half = 0; half < halves; half++) {
            // Whole 64-bit words inside the area are hashed as they lie, odd
            // row or not.
            const bool wholeWords = (rowBytes & 7) == 0;
            if (wholeWords && height > 0 && startAddress + uint64_t(height - 1) * stride + rowBytes <= area.size) {
                hasher.appendRows(half * HalfTMEM + uint32_t(startAddress), uint32_t(stride), height,
                                  uint32_t(rowBytes));
                continue;
            }
            for (uint32_t row = 0; row < height; row++) {
                const uint64_t rowStart = (startAddress + uint64_t(row) * stride) & mask;
                if (wholeWords && rowStart + rowBytes <= area.size) {
                    const uint32_t from = half * HalfTMEM + uint32_t(rowStart);
                    hasher.append(from, from + uint32_t(rowBytes));
                    continue;
                }
                appendSpan(hasher, area, rowStart, half * HalfTMEM, rowBytes, (row & 1) != 0);
            }
        }
    }

    if (tlut != 0) {
        hasher.stopMarking();
        if (!fourBitTexels) {
            if (version <= 4) {
                hasher.append(HalfTMEM, TMEMBytes);
            } else {
                for (uint32_t group = 0; group < 4; group++) {
                    const uint32_t groupStart = HalfTMEM + group * 512;
                    if (hasher.group(group) == ~uint64_t(0)) {
                        hasher.append(groupStart, groupStart + 512);
                        continue;
                    }
                    for (uint32_t entry = group * 64; entry < group * 64 + 64; entry++) {
                        if (hasher.marked(entry)) {
                            hasher.append(HalfTMEM + entry * 8, HalfTMEM + entry * 8 + 8);
                        }
                    }
                }
            }
        } else {
            // The palette number is a 4-bit field of the tile.
            const uint32_t paletteStart = HalfTMEM + 128 * (tile.palette & 0xF);
            if (version <= 4 || (hasher.group(0) & 0xFFFF) == 0xFFFF) {
                hasher.append(paletteStart, paletteStart + 128);
            } else {
                for (uint32_t entry = 0; entry < 16; entry++) {
                    if (hasher.marked(entry)) {
                        hasher.append(paletteStart + entry * 8, paletteStart + entry * 8 + 8);
                    }
                }
            }
        }
    }

    // Little-endian, as the host lays the values out.
    uint8_t trailer[12];
    memcpy(trailer + 0, &width, 2);
    memcpy(trailer + 2, &height, 2);
    memcpy(trailer + 4, &tlut, 4);
    memcpy(trailer + 8, &tile.line, 2);
    trailer[10] = tile.siz;
    trailer[11] = tile.fmt;
    hasher.appendValue(trailer, sizeof(trailer));
    return hasher.digest();
}

} // namespace Prism

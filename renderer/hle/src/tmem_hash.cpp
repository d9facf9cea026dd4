#include "hle/tmem_hash.h"

// The streaming state on the stack needs its definition.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Prism {

namespace {

constexpr uint32_t HalfTMEM = TMEMBytes / 2;

// Gathering padded rows is bound by the number of stores, so where the
// processor has 32-byte moves the rows are copied with them.
template <uint32_t RowBytes>
void copyRows(uint8_t* to, const uint8_t* from, uint32_t stride, uint32_t count) {
    for (uint32_t row = 0; row < count; row++, to += RowBytes, from += stride) {
        memcpy(to, from, RowBytes);
    }
}

#if defined(__x86_64__)
// RowBytes 32 to 64: 32-byte moves, the last one overlapping.
template <uint32_t RowBytes>
[[gnu::target("avx")]] void copyRowsWide(uint8_t* to, const uint8_t* from, uint32_t stride, uint32_t count) {
    for (uint32_t row = 0; row < count; row++, to += RowBytes, from += stride) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + RowBytes - 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + RowBytes - 32), last);
    }
}

bool hasWideMoves() {
    static const bool wide = __builtin_cpu_supports("avx");
    return wide;
}
#endif

template <uint32_t RowBytes>
void gatherRows(uint8_t* to, const uint8_t* from, uint32_t stride, uint32_t count) {
#if defined(__x86_64__)
    if (RowBytes >= 32 && hasWideMoves()) {
        copyRowsWide<RowBytes>(to, from, stride, count);
        return;
    }
#endif
    copyRows<RowBytes>(to, from, stride, count);
}

// Gathers the covered bytes and hashes them in large pieces: a tile of short
// padded rows would otherwise cost one hash update per row. Hashing pieces
// of a stream gives the same value as hashing it at once.
class TMEMHasher {
public:
    TMEMHasher(const uint8_t* tmem, bool markPalette, bool fourBitTexels)
        : tmem(tmem), markPalette(markPalette), fourBitTexels(fourBitTexels), paletteEntries(fourBitTexels ? 16 : 256) {
        // Only hashes that mark palette entries read the table.
        if (markPalette) {
            memset(seen, 0, sizeof(seen));
        }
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

    // count rows of rowBytes (a multiple of 8) from first, stride apart,
    // none passing the end of TMEM: the common padded tile, copied in one
    // tight loop. The rows lie within TMEM and do not overlap, so together
    // they always fit the buffer after a flush.
    void appendRows(uint32_t first, uint32_t stride, uint32_t count, uint32_t rowBytes) {
        if (rowBytes < 16 || rowBytes >= DirectPiece) {
            for (uint32_t row = 0; row < count; row++) {
                append(first + row * stride, first + row * stride + rowBytes);
            }
            return;
        }
        appendPending();
        if (used + size_t(count) * rowBytes > sizeof(buffer)) {
            flush();
        }
        if (markPalette) {
            for (uint32_t row = 0; row < count; row++) {
                mark(tmem + first + row * stride, rowBytes);
            }
        }
        const uint8_t* from = tmem + first;
        uint8_t* to = buffer + used;
        // A fixed row size lets each row become a few plain moves.
        switch (rowBytes) {
        case 16: gatherRows<16>(to, from, stride, count); break;
        case 24: gatherRows<24>(to, from, stride, count); break;
        case 32: gatherRows<32>(to, from, stride, count); break;
        case 40: gatherRows<40>(to, from, stride, count); break;
        case 48: gatherRows<48>(to, from, stride, count); break;
        case 56: gatherRows<56>(to, from, stride, count); break;
        case 64: gatherRows<64>(to, from, stride, count); break;
        default:
            for (uint32_t row = 0; row < count; row++, to += rowBytes, from += stride) {
                copyLong(to, from, rowBytes);
            }
            break;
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

    // At least 16 bytes, in 16-byte moves with the last one overlapping.
    static void copyLong(uint8_t* to, const uint8_t* from, size_t size) {
        for (size_t offset = 0; offset + 16 < size; offset += 16) {
            memcpy(to + offset, from + offset, 16);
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
        // Whether every entry is marked is looked at once every CheckEvery
        // texels (a check costs as much as marking a few dozen), and from
        // then on the texels, which could change nothing, are skipped.
        while (count != 0 && !everyEntryMarked) {
            const uint32_t piece = std::min(count, CheckEvery - sinceCheck);
            if (fourBitTexels) {
                markNibbles(texels, piece);
            } else {
                markBytes(texels, piece);
            }
            texels += piece;
            count -= piece;
            sinceCheck += piece;
            if (sinceCheck == CheckEvery) {
                sinceCheck = 0;
                everyEntryMarked = allMarked();
            }
        }
    }

    // Eight texels a load, one store each: the stores are independent, so
    // they retire as fast as the core can issue them.
    void markBytes(const uint8_t* texels, uint32_t count) {
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8) {
            uint64_t eight;
            memcpy(&eight, texels + i, 8);
            for (uint32_t byte = 0; byte < 8; byte++) {
                seen[uint8_t(eight >> (8 * byte))] = 1;
            }
        }
        for (; i < count; i++) {
            seen[texels[i]] = 1;
        }
    }

    void markNibbles(const uint8_t* texels, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            seen[texels[i] & 0xF] = 1;
            seen[texels[i] >> 4] = 1;
        }
    }

    bool allMarked() const {
        // Each flag is 0 or 1, so the AND of the flags as words keeps a 1 in
        // every byte only when every flag is set.
        uint64_t all = ~uint64_t(0);
        for (uint32_t entry = 0; entry < paletteEntries; entry += 8) {
            uint64_t flags;
            memcpy(&flags, seen + entry, 8);
            all &= flags;
        }
        return all == 0x0101010101010101ull;
    }

    XXH3_state_t stream;
    bool streaming = false;
    // Aligned as the library's own input would be: loads that cross cache lines
    // slow the hash down.
    alignas(64) uint8_t buffer[2 * TMEMBytes];
    size_t used = 0;
    static constexpr uint32_t NoPiece = ~uint32_t(0);
    static constexpr uint32_t DirectPiece = 1024;
    uint32_t pendingFrom = NoPiece;
    uint32_t pendingTo = NoPiece;
    const uint8_t* tmem;
    bool markPalette;
    bool fourBitTexels;
    uint32_t paletteEntries;
    static constexpr uint32_t CheckEvery = 128;
    uint32_t sinceCheck = 0;
    bool everyEntryMarked = false;
    alignas(16) uint8_t seen[256];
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

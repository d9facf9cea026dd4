#include "hle/tmem_hash.h"

// The implementation is compiled in here, for the default secret that the
// long-input loop below shares with it.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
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

// XXH3-64 with seed 0 and the default secret, fed in pieces. The library's
// streaming state copies every short piece into its own buffer and costs a
// call per piece; the texels of a tile come as many short rows, and marking
// the palette entries they use is store-bound work that hides behind the
// hash's arithmetic only when the two are interleaved. So the long form of
// the hash (inputs over 240 bytes) is computed here, its 64-byte stripes
// read where they lie; shorter inputs are gathered and go to the library.
// The result is XXH3-64 of the concatenated pieces, bit for bit.
class StripeHasher {
public:
    void update(const uint8_t* data, size_t size) {
        if (!startLongInput(size)) {
            memcpy(start + gathered, data, size);
            gathered += size;
            return;
        }
        Accumulators local = acc;
        feed(local, data, size);
        acc = local;
    }

    // count pieces of size bytes (a multiple of 64), stride apart: the rows
    // of a padded tile. Once they start on a stripe they are hashed where
    // they lie in one pass, the accumulators kept in registers throughout.
    void updateRows(const uint8_t* first, size_t stride, uint32_t count, size_t size) {
        uint32_t row = 0;
        for (; row < count && (!longInput || partialBytes != 0); row++) {
            update(first + row * stride, size);
        }
        if (row == count) {
            return;
        }
        total += uint64_t(count - row) * size;
        Accumulators local = acc;
        for (; row < count; row++) {
            const uint8_t* data = first + row * stride;
            for (size_t offset = 0; offset < size; offset += StripeBytes) {
                if (pending != nullptr) {
                    stripe(local, pending);
                }
                pending = data + offset;
            }
        }
        acc = local;
    }

    uint64_t digest() {
        if (!longInput) {
            return XXH3_64bits(start, gathered);
        }
        // The last 64 bytes are hashed once more with their own secret; when
        // they end inside a stripe they continue the last stripe hashed.
        const uint8_t* last = pending;
        alignas(16) uint8_t joined[StripeBytes];
        if (last == nullptr) {
            memcpy(joined, lastStripe + partialBytes, StripeBytes - partialBytes);
            memcpy(joined + StripeBytes - partialBytes, partial, partialBytes);
            last = joined;
        }
        accumulate(acc, last, Secret + SecretBytes - StripeBytes - 7);
        uint64_t result = total * Prime64_1;
        alignas(16) uint64_t lanes[8];
        storeAccumulators(acc, lanes);
        for (uint32_t pair = 0; pair < 4; pair++) {
            result += mulFold(lanes[2 * pair] ^ readLE64(Secret + 11 + 16 * pair),
                              lanes[2 * pair + 1] ^ readLE64(Secret + 11 + 16 * pair + 8));
        }
        result ^= result >> 37;
        result *= 0x165667919E3779F9ull;
        result ^= result >> 32;
        return result;
    }

private:
    static constexpr size_t StripeBytes = 64;
    static constexpr size_t ShortInput = 240;
    static constexpr uint32_t StripesPerBlock = 16;
    static constexpr uint64_t Prime32_1 = XXH_PRIME32_1;
    static constexpr uint64_t Prime64_1 = XXH_PRIME64_1;

    // XXH3's default secret, from the library itself.
    static constexpr size_t SecretBytes = XXH_SECRET_DEFAULT_SIZE;
    static inline const uint8_t* const Secret = XXH3_kSecret;

    static uint64_t readLE64(const uint8_t* bytes) {
        uint64_t value;
        memcpy(&value, bytes, 8);
        return value;
    }

    static uint64_t mulFold(uint64_t a, uint64_t b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return uint64_t(product) ^ uint64_t(product >> 64);
    }

#if defined(__SSE2__)
    struct Accumulators {
        __m128i lanes[4];
    };
    static Accumulators initialAccumulators() {
        return {{_mm_set_epi64x(int64_t(0x9E3779B185EBCA87ull), 0xC2B2AE3D),
                 _mm_set_epi64x(0x165667B19E3779F9, int64_t(0xC2B2AE3D27D4EB4Full)),
                 _mm_set_epi64x(0x85EBCA77, int64_t(0x85EBCA77C2B2AE63ull)),
                 _mm_set_epi64x(0x9E3779B1, 0x27D4EB2F165667C5)}};
    }

    static void accumulate(Accumulators& acc, const uint8_t* data, const uint8_t* secret) {
        for (uint32_t i = 0; i < 4; i++) {
            const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data) + i);
            const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(secret) + i);
            const __m128i keyed = _mm_xor_si128(value, key);
            const __m128i product = _mm_mul_epu32(keyed, _mm_shuffle_epi32(keyed, _MM_SHUFFLE(0, 3, 0, 1)));
            const __m128i swapped = _mm_shuffle_epi32(value, _MM_SHUFFLE(1, 0, 3, 2));
            acc.lanes[i] = _mm_add_epi64(product, _mm_add_epi64(acc.lanes[i], swapped));
        }
    }

    static void scramble(Accumulators& acc, const uint8_t* secret) {
        const __m128i prime = _mm_set1_epi32(int(Prime32_1));
        for (uint32_t i = 0; i < 4; i++) {
            const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(secret) + i);
            const __m128i keyed = _mm_xor_si128(_mm_xor_si128(acc.lanes[i], _mm_srli_epi64(acc.lanes[i], 47)), key);
            const __m128i low = _mm_mul_epu32(keyed, prime);
            const __m128i high = _mm_mul_epu32(_mm_shuffle_epi32(keyed, _MM_SHUFFLE(0, 3, 0, 1)), prime);
            acc.lanes[i] = _mm_add_epi64(low, _mm_slli_epi64(high, 32));
        }
    }

    static void storeAccumulators(const Accumulators& acc, uint64_t* lanes) {
        for (uint32_t i = 0; i < 4; i++) {
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes) + i, acc.lanes[i]);
        }
    }
#else
    struct Accumulators {
        uint64_t lanes[8];
    };
    static Accumulators initialAccumulators() {
        return {{0xC2B2AE3D, 0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9, 0x85EBCA77C2B2AE63,
                 0x85EBCA77, 0x27D4EB2F165667C5, 0x9E3779B1}};
    }

    static void accumulate(Accumulators& acc, const uint8_t* data, const uint8_t* secret) {
        for (uint32_t i = 0; i < 8; i++) {
            const uint64_t value = readLE64(data + 8 * i);
            const uint64_t keyed = value ^ readLE64(secret + 8 * i);
            acc.lanes[i ^ 1] += value;
            acc.lanes[i] += (keyed & 0xFFFFFFFF) * (keyed >> 32);
        }
    }

    static void scramble(Accumulators& acc, const uint8_t* secret) {
        for (uint32_t i = 0; i < 8; i++) {
            acc.lanes[i] = (acc.lanes[i] ^ (acc.lanes[i] >> 47) ^ readLE64(secret + 8 * i)) * Prime32_1;
        }
    }

    static void storeAccumulators(const Accumulators& acc, uint64_t* lanes) { memcpy(lanes, acc.lanes, 64); }
#endif

    // A stripe is hashed only once a byte follows it: the last 64 bytes of
    // the input are hashed differently. A whole stripe that ends a piece is
    // held by address (the pieces stay where they are until the digest); a
    // partial one is copied.
    // Whether the input, with size more bytes, takes the long form; the
    // bytes gathered so far are hashed when it first does.
    bool startLongInput(size_t size) {
        if (longInput) {
            return true;
        }
        if (size <= ShortInput && gathered + size <= ShortInput) {
            return false;
        }
        longInput = true;
        Accumulators local = acc;
        feed(local, start, gathered);
        acc = local;
        return true;
    }

    void feed(Accumulators& local, const uint8_t* data, size_t size) {
        if (size == 0) {
            return;
        }
        total += size;
        if (partialBytes != 0) {
            const size_t take = std::min(StripeBytes - partialBytes, size);
            memcpy(partial + partialBytes, data, take);
            partialBytes += take;
            data += take;
            size -= take;
            if (partialBytes < StripeBytes) {
                return;
            }
            memcpy(completed, partial, StripeBytes);
            partialBytes = 0;
            pending = completed;
            if (size == 0) {
                return;
            }
        }
        if (pending != nullptr) {
            stripe(local, pending);
        }
        for (; size > StripeBytes; data += StripeBytes, size -= StripeBytes) {
            stripe(local, data);
        }
        if (size == StripeBytes) {
            pending = data;
        } else {
            pending = nullptr;
            memcpy(partial, data, size);
            partialBytes = size;
        }
    }

    void stripe(Accumulators& local, const uint8_t* data) {
        accumulate(local, data, Secret + 8 * stripesInBlock);
        lastStripe = data;
        if (++stripesInBlock == StripesPerBlock) {
            scramble(local, Secret + SecretBytes - StripeBytes);
            stripesInBlock = 0;
        }
    }

    Accumulators acc = initialAccumulators();
    bool longInput = false;
    size_t gathered = 0;
    uint64_t total = 0;
    uint32_t stripesInBlock = 0;
    const uint8_t* pending = nullptr;
    const uint8_t* lastStripe = nullptr;
    size_t partialBytes = 0;
    alignas(16) uint8_t start[ShortInput];
    alignas(16) uint8_t partial[StripeBytes];
    alignas(16) uint8_t completed[StripeBytes];
};

// The covered bytes in order, with the palette entries the texels select
// marked on the way.
class TMEMHasher {
public:
    TMEMHasher(const uint8_t* tmem, bool markPalette, bool fourBitTexels)
        : tmem(tmem), markPalette(markPalette), fourBitTexels(fourBitTexels), paletteEntries(fourBitTexels ? 16 : 256) {
        // Only hashes that mark palette entries read the table.
        if (markPalette) {
            memset(seen, 0, sizeof(seen));
        }
    }

    // [from, to) of TMEM.
    void append(uint32_t from, uint32_t to) {
        const uint8_t* texels = tmem + from;
        const uint32_t size = to - from;
        if (!markPalette || everyEntryMarked) {
            stream.update(texels, size);
            return;
        }
        // Marking is bound by stores and hashing by arithmetic: marking a
        // few texels after each few stripes lets the two run side by side.
        uint32_t hashed = 0;
        uint32_t looked = 0;
        while (hashed < size) {
            const uint32_t piece = std::min(size - hashed, MarkInterval * 8);
            stream.update(texels + hashed, piece);
            hashed += piece;
            const uint32_t marks = std::min(size - looked, MarkInterval);
            mark(texels + looked, marks);
            looked += marks;
        }
        mark(texels + looked, size - looked);
    }

    // count rows of rowBytes (a multiple of 8) from first, stride apart,
    // none passing the end of TMEM.
    void appendRows(uint32_t first, uint32_t stride, uint32_t count, uint32_t rowBytes) {
        if ((markPalette && !everyEntryMarked) || rowBytes < 16 || rowBytes >= 1024) {
            for (uint32_t row = 0; row < count; row++) {
                append(first + row * stride, first + row * stride + rowBytes);
            }
            return;
        }
        const uint8_t* from = tmem + first;
        if (rowBytes % 64 == 0) {
            stream.updateRows(from, stride, count, rowBytes);
            return;
        }
        // Rows that are not whole stripes are copied together first, each
        // row a few plain moves. The rows lie within TMEM and do not overlap,
        // so the rows of both halves of an RGBA32 tile fit; the copies stay
        // until the digest, as the hash may still read them.
        uint8_t* to = rows + rowsUsed;
        switch (rowBytes) {
        case 16: gatherRows<16>(to, from, stride, count); break;
        case 24: gatherRows<24>(to, from, stride, count); break;
        case 32: gatherRows<32>(to, from, stride, count); break;
        case 40: gatherRows<40>(to, from, stride, count); break;
        case 48: gatherRows<48>(to, from, stride, count); break;
        case 56: gatherRows<56>(to, from, stride, count); break;
        default:
            for (uint32_t row = 0; row < count; row++) {
                memcpy(to + size_t(row) * rowBytes, from + size_t(row) * stride, rowBytes);
            }
            break;
        }
        rowsUsed += size_t(count) * rowBytes;
        stream.update(to, size_t(count) * rowBytes);
    }

    // Palette bytes are not texels.
    void stopMarking() { markPalette = false; }
    void appendValue(const void* value, size_t size) { stream.update(static_cast<const uint8_t*>(value), size); }

    bool allEntriesMarked() const { return everyEntryMarked; }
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
    uint64_t digest() { return stream.digest(); }

private:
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

    StripeHasher stream;
    alignas(64) uint8_t rows[2 * TMEMBytes];
    size_t rowsUsed = 0;
    const uint8_t* tmem;
    bool markPalette;
    bool fourBitTexels;
    uint32_t paletteEntries;
    // Texels marked for each 512 bytes hashed.
    static constexpr uint32_t MarkInterval = 64;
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
            // Every group whole is the whole upper half.
            if (version <= 4 || hasher.allEntriesMarked()) {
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

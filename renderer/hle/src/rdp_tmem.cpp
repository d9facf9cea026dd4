// The RDP's images, tiles and texture memory. Loads are recorded while the
// display list is read (framebuffer checks and the workload's load record)
// and applied to TMEM when the State replays them at the full sync.
#include <xxhash.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "frame/state.h"
#include "hle/rdp.h"

namespace Prism {

namespace {

constexpr uint32_t PhysicalAddressMask = 0xFFFFFF;
constexpr uint32_t HalfTMEMMask = 0x7FF;
constexpr uint32_t TMEMMask = 0xFFF;
constexpr uint32_t UpperHalf = 0x800;
constexpr uint32_t BlockLoadLimit = 2047;
constexpr uint32_t DxtCarry = 0x800;

bool isRGBA32(const TileDescriptor& tile) { return tile.fmt == 0 && tile.siz == 3; }

int64_t rowBytesOf(const TextureImage& image) { return (int64_t(image.width) << image.siz) >> 1; }

// The guest bytes [start, end) when RDRAM holds all of them; a load whose
// source leaves guest memory is not applied.
const uint8_t* guestRange(const State& state, int64_t start, int64_t end) {
    if (start < 0 || end < start || end > int64_t(state.rdramBytes)) {
        return nullptr;
    }
    return state.rdram;
}

// One 64-bit word of the image at cursor into texture memory at d (swap
// exchanges its 32-bit halves on odd rows). RGBA32 texels are split: red and
// green into the lower half of texture memory, blue and alpha into the upper.
void storeTMEMWord(uint8_t* tmem, const uint8_t* rdram, int64_t cursor, uint32_t d, uint32_t swap, uint32_t mask,
                   bool rgba32) {
    uint8_t b[8];
    for (uint32_t i = 0; i < 8; i++) {
        b[i] = rdram[uint64_t(cursor + i) ^ 3];
    }
    if (!rgba32) {
        for (uint32_t i = 0; i < 8; i++) {
            tmem[swap ^ ((d + i) & mask)] = b[i];
        }
        return;
    }
    const uint8_t low[4] = {b[0], b[1], b[4], b[5]};
    const uint8_t high[4] = {b[2], b[3], b[6], b[7]};
    for (uint32_t i = 0; i < 4; i++) {
        tmem[swap ^ ((d + i) & mask)] = low[i];
        tmem[(swap ^ ((d + i) & mask)) | UpperHalf] = high[i];
    }
}

uint64_t loadU64(const uint8_t* at) {
    uint64_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

// A run of words from a source on a 32-bit boundary to a destination that
// does not wrap, a whole word at a time. Guest words sit in host order, TMEM
// holds big-endian bytes: reversing the eight bytes turns the guest's two
// words around, which is exactly the odd rows' swap, and turning them back
// gives the even rows.
void storeTMEMRunScalar(uint8_t* tmem, const uint8_t* source, int64_t words, uint32_t d, uint32_t swap, bool rgba32) {
    if (!rgba32) {
        uint8_t* destination = tmem + d;
        if (swap != 0) {
            for (int64_t w = 0; w < words; w++) {
                const uint64_t value = __builtin_bswap64(loadU64(source + w * 8));
                memcpy(destination + w * 8, &value, sizeof(value));
            }
        } else {
            for (int64_t w = 0; w < words; w++) {
                const uint64_t value = __builtin_bswap64(loadU64(source + w * 8));
                const uint64_t halves = (value << 32) | (value >> 32);
                memcpy(destination + w * 8, &halves, sizeof(halves));
            }
        }
        return;
    }
    // Each guest word holds two 16-bit halves: red and green first, blue and
    // alpha second; byte-swapped per half they are the texel's TMEM bytes.
    constexpr uint64_t EvenBytes = 0x00FF00FF00FF00FFull;
    for (int64_t w = 0; w < words; w++) {
        const uint64_t value = loadU64(source + w * 8);
        const uint64_t halves = ((value >> 8) & EvenBytes) | ((value & EvenBytes) << 8);
        const uint32_t redGreen = uint32_t((halves >> 16) & 0xFFFF) | uint32_t(halves >> 48) << 16;
        const uint32_t blueAlpha = uint32_t(halves & 0xFFFF) | uint32_t((halves >> 32) & 0xFFFF) << 16;
        const uint32_t at = (d + uint32_t(w) * 4) ^ swap;
        memcpy(tmem + at, &redGreen, sizeof(redGreen));
        memcpy(tmem + (at | UpperHalf), &blueAlpha, sizeof(blueAlpha));
    }
}

// words consecutive 64-bit words of the image from cursor into texture
// memory from d on, wrapping at the mask; returns the destination after them.
__attribute__((noinline)) uint32_t storeTMEMWords(uint8_t* tmem, const uint8_t* rdram, int64_t cursor, int64_t words,
                                                  uint32_t d, uint32_t swap, uint32_t mask, bool rgba32) {
    const uint32_t step = rgba32 ? 4 : 8;
    if ((cursor & 3) != 0) {
        for (int64_t w = 0; w < words; w++) {
            storeTMEMWord(tmem, rdram, cursor + w * 8, d, swap, mask, rgba32);
            d = (d + step) & mask;
        }
        return d;
    }
    while (words > 0) {
        // d stays a multiple of the step, so a run always fits at least one word.
        const int64_t run = std::min<int64_t>(words, (mask + 1 - d) >> (rgba32 ? 2 : 3));
        storeTMEMRunScalar(tmem, rdram + cursor, run, d, swap, rgba32);
        cursor += run * 8;
        words -= run;
        d = (d + uint32_t(run) * step) & mask;
    }
    return d;
}

// Stores runs of words through storeTMEMWords.
struct ScalarRuns {
    uint8_t* tmem;
    const uint8_t* rdram;
    uint32_t mask;
    bool rgba32;

    uint32_t operator()(int64_t cursor, int64_t words, uint32_t d, uint32_t swap) const {
        return storeTMEMWords(tmem, rdram, cursor, words, d, swap, mask, rgba32);
    }
};

// The rows of a tile load, each rowBytes further on in the image and
// lineBytes further on in texture memory, odd rows swapped. Taken in pairs,
// so each row's swap is a constant of its own call.
template <typename Runs>
void storeTMEMRows(const Runs& runs, int64_t rowStart, int64_t rowBytes, int64_t rows, int64_t words,
                   uint32_t rowDestination, uint32_t lineBytes, uint32_t mask) {
    for (int64_t row = 0; row < rows; row += 2) {
        runs(rowStart, words, rowDestination, 0);
        if (row + 1 == rows) {
            return;
        }
        runs(rowStart + rowBytes, words, (rowDestination + lineBytes) & mask, 4);
        rowStart += rowBytes * 2;
        rowDestination = (rowDestination + lineBytes * 2) & mask;
    }
}

// The words of a block load from cursor on. Each time dxt adds up to a whole
// row the block moves on to the next TMEM row (a line further on), whose
// words are swapped on odd rows; between those moves the words are
// consecutive.
template <typename Runs>
void storeTMEMBlock(const Runs& runs, int64_t cursor, int64_t words, uint32_t d, uint32_t dxt, uint32_t lineBytes,
                    uint32_t mask) {
    if (dxt == 0) {
        runs(cursor, words, d, 0);
        return;
    }
    // A row starts with the accumulator below dxt, so it holds either
    // rowWords or rowWords + 1 words; a dxt of a whole row or more moves on
    // after every word.
    const uint32_t rowWords = dxt >= DxtCarry ? 1 : DxtCarry / dxt;
    const uint32_t rowAdvance = rowWords * dxt;
    uint32_t swap = 0;
    uint32_t accumulator = 0;
    while (words > 0) {
        uint32_t v = accumulator + rowAdvance;
        int64_t run = rowWords;
        if (v < DxtCarry) {
            v += dxt;
            run++;
        }
        // Each swap a constant of its own call, as for tile rows.
        const int64_t stored = std::min(run, words);
        d = swap != 0 ? runs(cursor, stored, d, 4) : runs(cursor, stored, d, 0);
        if (stored == words) {
            return;
        }
        cursor += run * 8;
        words -= run;
        const uint32_t carries = v / DxtCarry;
        d = (d + carries * lineBytes) & mask;
        swap ^= (carries & 1) * 4;
        accumulator = v & (DxtCarry - 1);
    }
}

#if defined(__x86_64__)
const bool HasWideShuffles = __builtin_cpu_supports("avx2");
// The stores the loads use; the shuffles wherever the processor has them.
bool useWideShuffles = HasWideShuffles;

// Stores runs four words at a time (RGBA32: eight, then four) with a byte
// shuffle in each 16-byte lane (two guest words), then two and one. A run that wraps or starts off a word
// boundary of the image goes through storeTMEMWords.
template <bool RGBA32>
struct ShuffledRuns {
    static constexpr uint32_t Mask = RGBA32 ? HalfTMEMMask : TMEMMask;
    static constexpr uint32_t Step = RGBA32 ? 4 : 8;

    uint8_t* tmem;
    const uint8_t* rdram;
    // Lane orders for even and odd rows. RGBA32: red and green of the lane's
    // two words, then blue and alpha; odd rows swap the two words' places.
    __m128i orders[2];

    __attribute__((target("avx2"))) ShuffledRuns(uint8_t* tmem, const uint8_t* rdram) : tmem(tmem), rdram(rdram) {
        if (RGBA32) {
            orders[0] = _mm_setr_epi8(3, 2, 7, 6, 11, 10, 15, 14, 1, 0, 5, 4, 9, 8, 13, 12);
            orders[1] = _mm_setr_epi8(11, 10, 15, 14, 3, 2, 7, 6, 9, 8, 13, 12, 1, 0, 5, 4);
        } else {
            orders[0] = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
            orders[1] = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
        }
    }

    __attribute__((target("avx2"))) uint32_t operator()(int64_t cursor, int64_t words, uint32_t d,
                                                        uint32_t swap) const {
        if ((cursor & 3) != 0 || d + uint64_t(words) * Step > Mask + 1) {
            return storeTMEMWords(tmem, rdram, cursor, words, d, swap, Mask, RGBA32);
        }
        const uint32_t after = (d + uint32_t(words) * Step) & Mask;
        const uint8_t* source = rdram + cursor;
        if (RGBA32 && (d & 4) != 0) {
            // A pair's halves land as whole 8-byte pieces: one word first.
            storeTMEMRunScalar(tmem, source, 1, d, swap, true);
            source += 8;
            words--;
            d += 4;
        }
        const __m128i order = orders[swap >> 2];
        const __m256i wideOrder = _mm256_broadcastsi128_si256(order);
        int64_t w = 0;
        if (!RGBA32) {
            uint8_t* destination = tmem + d;
            for (; w + 4 <= words; w += 4) {
                const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + w * 8));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + w * 8),
                                    _mm256_shuffle_epi8(value, wideOrder));
            }
            if (w + 2 <= words) {
                const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + w * 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + w * 8), _mm_shuffle_epi8(value, order));
                w += 2;
            }
            if (w < words) {
                // The first eight entries of either order keep to the lane's first word.
                const __m128i value = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + w * 8));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + w * 8), _mm_shuffle_epi8(value, order));
            }
            return after;
        }
        uint8_t* low = tmem + d;
        for (; w + 8 <= words; w += 8) {
            // Each lane holds a pair's red and green, then its blue and
            // alpha: the pairs' first halves gathered in order make 32 bytes
            // of the lower half, their second halves 32 bytes of the upper.
            const __m256i first = _mm256_shuffle_epi8(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + w * 8)), wideOrder);
            const __m256i second = _mm256_shuffle_epi8(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + w * 8 + 32)), wideOrder);
            const __m256i redGreen = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(first, second), 0xD8);
            const __m256i blueAlpha = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(first, second), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + w * 4), redGreen);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + w * 4 + UpperHalf), blueAlpha);
        }
        if (w + 4 <= words) {
            const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + w * 8));
            // Both lanes' red and green first, then both lanes' blue and alpha.
            const __m256i texels = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(value, wideOrder), 0xD8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(low + w * 4), _mm256_castsi256_si128(texels));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(low + w * 4 + UpperHalf), _mm256_extracti128_si256(texels, 1));
            w += 4;
        }
        if (w + 2 <= words) {
            const __m128i texels =
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + w * 8)), order);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(low + w * 4), texels);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(low + w * 4 + UpperHalf), _mm_unpackhi_epi64(texels, texels));
            w += 2;
        }
        if (w < words) {
            storeTMEMRunScalar(tmem, source + w * 8, 1, d + uint32_t(w) * 4, swap, true);
        }
        return after;
    }
};

// Compiled with the shuffles in reach, so that a row or a block run costs no
// call down to its stores.
template <bool RGBA32>
__attribute__((target("avx2"), flatten)) void storeTMEMRowsShuffled(uint8_t* tmem, const uint8_t* rdram,
                                                                     int64_t rowStart, int64_t rowBytes, int64_t rows,
                                                                     int64_t words, uint32_t rowDestination,
                                                                     uint32_t lineBytes) {
    storeTMEMRows(ShuffledRuns<RGBA32>(tmem, rdram), rowStart, rowBytes, rows, words, rowDestination, lineBytes,
                  ShuffledRuns<RGBA32>::Mask);
}

template <bool RGBA32>
__attribute__((target("avx2"), flatten)) void storeTMEMBlockShuffled(uint8_t* tmem, const uint8_t* rdram,
                                                                      int64_t cursor, int64_t words, uint32_t d,
                                                                      uint32_t dxt, uint32_t lineBytes) {
    storeTMEMBlock(ShuffledRuns<RGBA32>(tmem, rdram), cursor, words, d, dxt, lineBytes, ShuffledRuns<RGBA32>::Mask);
}
#endif

} // namespace

TMEMStores tmemStores() {
#if defined(__x86_64__)
    if (useWideShuffles) {
        return TMEMStores::WideShuffles;
    }
#endif
    return TMEMStores::Words;
}

bool setTMEMStores(TMEMStores stores) {
#if defined(__x86_64__)
    if (stores == TMEMStores::WideShuffles && !HasWideShuffles) {
        return false;
    }
    useWideShuffles = stores == TMEMStores::WideShuffles;
    return true;
#else
    return stores == TMEMStores::Words;
#endif
}

// Images.

uint32_t RDP::maskAddress(uint32_t address) const {
    if (state->extendedRAMAddressing && (address & State::ExtendedAddressBit)) {
        return address - State::ExtendedAddressBit;
    }
    return address & PhysicalAddressMask;
}

void RDP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    const ColorImage image{maskAddress(address), fmt, siz, width};
    if (!(image == colorImage)) {
        colorImage = image;
        colorImageChanged = true;
    }
}

void RDP::setDepthImage(uint32_t address) {
    const uint32_t masked = maskAddress(address);
    if (masked != depthImageAddress) {
        depthImageAddress = masked;
        depthImageChanged = true;
    }
}

void RDP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    textureImage = {maskAddress(address), fmt, siz, width};
    state->markAttributeChanged(DrawAttribute::Texture);
}

FramebufferPair& RDP::currentFramebufferPair() {
    Workload& workload = state->currentWorkload();
    if (workload.framebufferPairCount == 0) {
        // Draws before any image command go to the images as they stand.
        workload.addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width,
                                    depthImageAddress);
    }
    return workload.framebufferPairs[workload.currentFramebufferPairIndex()];
}

void RDP::checkFramebufferPair() {
    if (!colorImageChanged && !depthImageChanged) {
        return;
    }
    state->flushPending();
    state->endFramebufferPair(colorImageChanged ? uint32_t(FlushReason::ColorImageChanged)
                                                : uint32_t(FlushReason::DepthImageChanged));
    state->currentWorkload().addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width,
                                                depthImageAddress);
    colorImageChanged = false;
    depthImageChanged = false;
    state->markAttributeChanged(DrawAttribute::FramebufferPair);
}

void RDP::checkFramebufferOverlap(uint32_t start, uint32_t end) {
    Workload& workload = state->currentWorkload();
    if (workload.framebufferPairCount == 0) {
        return;
    }
    const FramebufferPair& pair = workload.framebufferPairs[workload.currentFramebufferPairIndex()];
    if (pair.colorDrawArea.isEmpty()) {
        return;
    }
    auto overlaps = [&](int64_t spanStart, int64_t spanEnd) { return spanStart < int64_t(end) && int64_t(start) < spanEnd; };
    const int64_t rowBytes = (int64_t(pair.colorWidth) << pair.colorSiz) / 2;
    const int64_t top = pair.colorDrawArea.top(false);
    const int64_t bottom = pair.colorDrawArea.bottom(true);
    if (overlaps(pair.colorAddress + top * rowBytes, pair.colorAddress + bottom * rowBytes)) {
        colorImageChanged = true;
    } else if (pair.depthAddress != 0 && !pair.depthDrawArea.isEmpty()) {
        const int64_t depthTop = pair.depthDrawArea.top(false);
        const int64_t depthBottom = pair.depthDrawArea.bottom(true);
        const int64_t depthRowBytes = int64_t(pair.colorWidth) * 2;
        const int64_t spanStart = pair.depthAddress + depthTop * depthRowBytes;
        if (overlaps(spanStart, spanStart + (depthBottom - depthTop) * depthRowBytes)) {
            depthImageChanged = true;
        }
    }
    if (!colorImageChanged && !depthImageChanged) {
        return;
    }
    state->flushPending();
    state->endFramebufferPair(colorImageChanged ? uint32_t(FlushReason::SamplesColorImage)
                                                : uint32_t(FlushReason::SamplesDepthImage));
}

// Tiles.

void RDP::setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemAddress, uint8_t palette,
                  uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) {
    TileDescriptor& t = tiles[tile & 7];
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmemAddress;
    t.palette = palette;
    t.cmt = cmt;
    t.cms = cms;
    t.maskt = maskt;
    t.masks = masks;
    t.shiftt = shiftt;
    t.shifts = shifts;
    state->markAttributeChanged(DrawAttribute::Texture);
}

void RDP::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    TileDescriptor& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    state->markAttributeChanged(DrawAttribute::Texture);
}

void RDP::setTileReplacementHash(uint8_t tile, uint64_t hash) {
    tileReplacementHashes[tile & 7] = hash;
    state->markAttributeChanged(DrawAttribute::Texture);
}

void RDP::clearTileReplacementHash(uint8_t tile) { setTileReplacementHash(tile, 0); }

// Loads.

void RDP::warnLoad(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Workload& workload = state->currentWorkload();
    WorkloadMessage message;
    message.kind = 0;
    message.text = text;
    message.location = workload.drawData.loadOperations.size();
    workload.messages.push_back(std::move(message));
}

static bool developerMode(const State& state) {
    return state.externals.userConfig != nullptr && state.externals.userConfig->developerMode;
}

static void recordLoad(State& state, LoadOperationKind kind, uint8_t tile, uint16_t p0, uint16_t p1, uint16_t p2,
                       uint16_t p3) {
    LoadOperation operation;
    operation.kind = kind;
    operation.tile = state.rdp->tiles[tile];
    operation.texture = state.rdp->textureImage;
    operation.load = {tile, p0, p1, p2, p3};
    state.currentWorkload().drawData.loadOperations.push_back(operation);
    state.markAttributeChanged(DrawAttribute::Texture);
}

// Tile and block loads read the image at the tile's pixel size; in developer
// mode a load whose image has another size is named.
void RDP::warnPixelSizeMismatch(const char* load, uint8_t tile) {
    const TileDescriptor& t = tiles[tile];
    if (developerMode(*state) && t.siz != textureImage.siz) {
        warnLoad("Load Operation #%u: RDP::%s called with texture image siz %u and tile descriptor #%u with "
                 "siz %u. Pixel size mismatch might not work correctly.",
                 uint32_t(state->currentWorkload().drawData.loadOperations.size()), load, uint32_t(textureImage.siz),
                 uint32_t(tile), uint32_t(t.siz));
    }
}

void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    tile &= 7;
    setTileSize(tile, uls, ult, lrs, lrt);
    if (lrs < uls) {
        return;
    }
    const TileDescriptor& t = tiles[tile];
    warnPixelSizeMismatch("loadTile", tile);
    applyLoadTile(t, textureImage, true);
    recordLoad(*state, LoadOperationKind::Tile, tile, uls, ult, lrs, lrt);
}

void RDP::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) {
    tile &= 7;
    setTileSize(tile, uls, ult, lrs, dxt);
    if (lrs > BlockLoadLimit || lrs < uls) {
        return;
    }
    const TileDescriptor& t = tiles[tile];
    warnPixelSizeMismatch("loadBlock", tile);
    applyLoadBlock(t, textureImage, true);
    recordLoad(*state, LoadOperationKind::Block, tile, uls, ult, lrs, dxt);
}

void RDP::loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    tile &= 7;
    setTileSize(tile, uls, ult, lrs, lrt);
    // An inverted palette range has no entries and no rows; dropped as
    // inverted tile and block loads are.
    if (lrs < uls || lrt < ult) {
        return;
    }
    const TileDescriptor& t = tiles[tile];
    const uint32_t index = uint32_t(state->currentWorkload().drawData.loadOperations.size());
    if (developerMode(*state)) {
        if (textureImage.siz != 2) {
            warnLoad("Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. Loading TLUTs "
                     "that don't use 16-bit formats might not work correctly.",
                     index, uint32_t(textureImage.siz));
        }
        if (t.siz != 0) {
            warnLoad("Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with siz %u. "
                     "Loading TLUTs that don't use 4-bit formats as their tile size might not work correctly.",
                     index, uint32_t(tile), uint32_t(t.siz));
        }
    }
    applyLoadTLUT(t, textureImage, true);
    recordLoad(*state, LoadOperationKind::TLUT, tile, uls, ult, lrs, lrt);
}

void RDP::applyLoadTile(const TileDescriptor& t, const TextureImage& image, bool recordTime) {
    const bool rgba32 = isRGBA32(t);
    const int64_t rowBytes = rowBytesOf(image);
    const int64_t words = ((int64_t(t.lrs / 4) - t.uls / 4) >> (4 - (t.siz & 3))) + 1;
    const int64_t rows = int64_t(t.lrt / 4) - t.ult / 4 + 1;
    const int64_t start = int64_t(image.address) + (t.ult / 4) * rowBytes + ((int64_t(t.uls / 4) << image.siz) >> 1);
    if (recordTime) {
        const int64_t end = start + rowBytes * (rows - 1) + words * 8;
        checkFramebufferOverlap(uint32_t(start), uint32_t(end));
        const int64_t touched = ((rgba32 ? words * 4 : words * 8) + int64_t(t.line) * 8 * (rows - 1)) / 8;
        const uint32_t mask = rgba32 ? 255 : 511;
        if (touched > 0) {
            state->framebufferManager.clearTMEMRange(t.tmem, uint32_t(touched), mask);
            checkFramebufferTileLoad(t.tmem, uint32_t(touched), mask, uint32_t(start), uint32_t(end),
                                     uint32_t(t.line) << (4 + (rgba32 ? 1 : 0) - (t.siz & 3)), uint32_t(std::max<int64_t>(rows, 0)),
                                     rgba32, true);
        }
        return;
    }
    if (rows <= 0 || words <= 0) {
        return;
    }
    const uint8_t* rdram = guestRange(*state, start, start + rowBytes * (rows - 1) + words * 8);
    if (rdram == nullptr) {
        return;
    }
    const uint32_t mask = rgba32 ? HalfTMEMMask : TMEMMask;
    const uint32_t rowDestination = (uint32_t(t.tmem) * 8) & mask;
#if defined(__x86_64__)
    if (useWideShuffles) {
        if (rgba32) {
            storeTMEMRowsShuffled<true>(tmem, rdram, start, rowBytes, rows, words, rowDestination, uint32_t(t.line) * 8);
        } else {
            storeTMEMRowsShuffled<false>(tmem, rdram, start, rowBytes, rows, words, rowDestination, uint32_t(t.line) * 8);
        }
        return;
    }
#endif
    storeTMEMRows(ScalarRuns{tmem, rdram, mask, rgba32}, start, rowBytes, rows, words, rowDestination,
                  uint32_t(t.line) * 8, mask);
}

void RDP::applyLoadBlock(const TileDescriptor& t, const TextureImage& image, bool recordTime) {
    const bool rgba32 = isRGBA32(t);
    const int64_t rowBytes = rowBytesOf(image);
    const int64_t start = int64_t(image.address) + rowBytes * t.ult + ((int64_t(t.uls) << image.siz) >> 1);
    const int64_t words = ((int64_t(t.lrs) - t.uls) >> (4 - (t.siz & 3))) + 1;
    const uint32_t mask = rgba32 ? HalfTMEMMask : TMEMMask;
    if (recordTime) {
        const int64_t end = start + words * 8;
        checkFramebufferOverlap(uint32_t(start), uint32_t(end));
        const int64_t touched = (rgba32 ? words * 4 : words * 8) / 8;
        const uint32_t wordMask = rgba32 ? 255 : 511;
        if (touched > 0) {
            state->framebufferManager.clearTMEMRange(t.tmem, uint32_t(touched), wordMask);
            checkFramebufferTileLoad(t.tmem, uint32_t(touched), wordMask, uint32_t(start), uint32_t(end), 0, 0, rgba32,
                                     true);
        }
        return;
    }
    if (words <= 0) {
        return;
    }
    const uint8_t* rdram = guestRange(*state, start, start + words * 8);
    if (rdram == nullptr) {
        return;
    }
    const uint32_t d = (uint32_t(t.tmem) * 8) & mask;
#if defined(__x86_64__)
    if (useWideShuffles) {
        if (rgba32) {
            storeTMEMBlockShuffled<true>(tmem, rdram, start, words, d, t.lrt, uint32_t(t.line) * 8);
        } else {
            storeTMEMBlockShuffled<false>(tmem, rdram, start, words, d, t.lrt, uint32_t(t.line) * 8);
        }
        return;
    }
#endif
    storeTMEMBlock(ScalarRuns{tmem, rdram, mask, rgba32}, start, words, d, t.lrt, uint32_t(t.line) * 8, mask);
}

void RDP::applyLoadTLUT(const TileDescriptor& t, const TextureImage& image, bool recordTime) {
    const bool rgba32 = isRGBA32(t);
    const int64_t rowBytes = rowBytesOf(image);
    const int64_t entries = int64_t(t.lrs / 4) - t.uls / 4 + 1;
    const int64_t n = int64_t(t.lrt / 4) - t.ult / 4;
    const int64_t start = int64_t(image.address) + rowBytes * (t.ult / 4) + ((int64_t(t.uls / 4) << image.siz) >> 1);
    if (entries <= 0 || n < 0) {
        return;
    }
    const uint32_t mask = rgba32 ? HalfTMEMMask : TMEMMask;
    if (recordTime) {
        const int64_t end = start + entries * 8 + rowBytes * n;
        checkFramebufferOverlap(uint32_t(start), uint32_t(end));
        const int64_t touched = ((rgba32 ? entries : entries * 2) + n * int64_t(t.line) * 32) / 8;
        const uint32_t wordMask = rgba32 ? 255 : 511;
        state->framebufferManager.clearTMEMRange(t.tmem, uint32_t(touched), wordMask);
        checkFramebufferTileLoad(t.tmem, uint32_t(touched), wordMask, uint32_t(start), uint32_t(end), 0, 0, rgba32,
                                 false);
        return;
    }
    const uint8_t* rdram = guestRange(*state, start, start + rowBytes * n + entries * 2);
    if (rdram == nullptr) {
        return;
    }
    uint32_t rowDestination = (uint32_t(t.tmem) * 8) & mask;
    uint32_t swap = 0;
    int64_t rowStart = start;
    for (int64_t row = 0; row <= n; row++) {
        uint32_t d = rowDestination;
        int64_t cursor = rowStart;
        // An entry fills a whole 4- or 8-byte piece, which never wraps. As
        // p, q, p, q reads the same from either half, swapping the halves of
        // an 8-byte piece changes nothing; a 4-byte piece moves to the other
        // half of its word.
        for (int64_t e = 0; e < entries; e++) {
            const uint8_t p = rdram[uint64_t(cursor) ^ 3];
            const uint8_t q = rdram[uint64_t(cursor + 1) ^ 3];
            const uint64_t copies = uint64_t(p | (q << 8)) * 0x0001000100010001ull;
            if (rgba32) {
                const uint32_t at = d ^ swap;
                memcpy(tmem + at, &copies, 4);
                memcpy(tmem + (at | UpperHalf), &copies, 4);
                d = (d + 4) & mask;
            } else {
                memcpy(tmem + d, &copies, 8);
                d = (d + 8) & mask;
            }
            cursor += 2;
        }
        rowStart += rowBytes;
        swap ^= 4;
        rowDestination = (rowDestination + uint32_t(t.line) * 32) & mask;
    }
}

void RDP::checkFramebufferTileLoad(uint32_t tmemStart, uint32_t tmemWords, uint32_t mask, uint32_t start,
                                   uint32_t end, uint32_t texelPitch, uint32_t rows, bool rgba32, bool tryTileCopy) {
    FramebufferManager& manager = state->framebufferManager;
    const Framebuffer* framebuffer = manager.findMostRecentContaining(start, end);
    const EmulatorConfiguration* config = state->externals.emulatorConfig;
    if (framebuffer == nullptr || config == nullptr || !config->framebuffer.copyWithGPU) {
        return;
    }
    const uint32_t words = std::min<uint32_t>(tmemWords, TMEMWordCount);
    // Whether the load reads the part of the framebuffer drawn this frame.
    const uint64_t drawnEnd =
        framebuffer->addressStart + uint64_t(framebuffer->imageRowBytes(framebuffer->width)) * framebuffer->frameRows;
    const bool overlaps = start < drawnEnd && framebuffer->addressStart < end;
    if (tryTileCopy) {
        const std::optional<TileRegion> region = manager.computeTileRegion(*framebuffer, start, end, texelPitch, rows);
        if (region) {
            manager.addTMEMRanges(framebuffer->addressStart, tmemStart, words, mask, rgba32, overlaps, &tileCopyRanges);
            const uint64_t id = manager.findOrCreateTileCopy(region->x1 - region->x0, region->y1 - region->y0);
            for (TMEMRange* range : tileCopyRanges) {
                range->region = *region;
                range->tileCopyId = id;
            }
            state->pendingOperations.push_back(makeTileCopyOperation(id, *region));
            return;
        }
    }
    manager.addTMEMRanges(framebuffer->addressStart, tmemStart, words, mask, rgba32, overlaps, nullptr);
}

bool RDP::checkImageOverlap(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    const EmulatorConfiguration* config = state->externals.emulatorConfig;
    if (lrs < uls || config == nullptr || !config->framebuffer.copyWithGPU) {
        return false;
    }
    const TileDescriptor& t = tiles[tile & 7];
    const bool rgba32 = isRGBA32(t);
    const int64_t rowBytes = rowBytesOf(textureImage);
    const int64_t words = ((int64_t(lrs / 4) - uls / 4) >> (4 - (t.siz & 3))) + 1;
    const int64_t rows = int64_t(lrt / 4) - ult / 4 + 1;
    const int64_t start = int64_t(textureImage.address) + (ult / 4) * rowBytes + ((int64_t(uls / 4) << textureImage.siz) >> 1);
    const int64_t end = start + rowBytes * (rows - 1) + words * 8;
    checkFramebufferOverlap(uint32_t(start), uint32_t(end));
    const Framebuffer* framebuffer = state->framebufferManager.findMostRecentContaining(uint32_t(start), uint32_t(end));
    if (framebuffer == nullptr) {
        return false;
    }
    return state->framebufferManager
        .computeTileRegion(*framebuffer, uint32_t(start), uint32_t(end),
                           uint32_t(t.line) << (4 + (rgba32 ? 1 : 0) - (t.siz & 3)), uint32_t(std::max<int64_t>(rows, 0)))
        .has_value();
}

bool RDP::hashTileImage(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t byte0,
                        uint8_t byte1, uint16_t word0, uint16_t word1, uint64_t& hash) {
    const TileDescriptor& t = tiles[tile & 7];
    const int64_t rowBytes = rowBytesOf(textureImage);
    const int64_t start = int64_t(textureImage.address) + int64_t(ult / 4) * rowBytes +
                          ((int64_t(uls / 4) << textureImage.siz) >> 1);
    const int64_t size = (int64_t(lrt / 4) - ult / 4) * rowBytes +
                         ((int64_t(lrs / 4) - uls / 4) >> (4 - (t.siz & 3))) * 8 + 8;
    hash = 0;
    if (size <= 0 || guestRange(*state, start, start + size) == nullptr) {
        return false;
    }
    XXH3_state_t* stream = XXH3_createState();
    XXH3_64bits_reset(stream);
    XXH3_64bits_update(stream, state->rdram + start, size_t(size));
    const uint8_t tail[6] = {byte0, byte1, uint8_t(word0), uint8_t(word0 >> 8), uint8_t(word1), uint8_t(word1 >> 8)};
    XXH3_64bits_update(stream, tail, sizeof(tail));
    hash = XXH3_64bits_digest(stream);
    XXH3_freeState(stream);
    return state->textureReplacementExists(hash);
}

} // namespace Prism

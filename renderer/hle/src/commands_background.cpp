// The 2D microcodes' background commands: the plain copy in strips, and the
// scaled background cut into bands that fit texture memory.
#include <algorithm>

#include "frame/state.h"
#include "hle/commands.h"
#include "hle/guest_record.h"

namespace Prism {

namespace {

constexpr uint32_t BackgroundRecordBytes = 40;
constexpr uint16_t CopyStepS = 0x1000;
constexpr uint16_t CopyStepT = 0x400;

struct Background {
    uint16_t imageX;
    uint16_t imageW;
    int16_t frameX;
    uint16_t frameW;
    uint16_t imageY;
    uint16_t imageH;
    int16_t frameY;
    uint16_t frameH;
    uint32_t imageAddress;
    uint16_t loadWord;
    uint8_t fmt;
    uint8_t siz;
    uint16_t palette;
    uint16_t flip;
    // The copy's strip height, or the scaled form's width scale.
    uint16_t word28;
    uint16_t word30;
    int32_t imageYOrigin;
};

bool readBackground(State* state, uint8_t* cursor, Background& b) {
    const uint8_t* r = state->fromRDRAM(state->rsp->fromSegmentedMasked(commandW1(cursor)), BackgroundRecordBytes);
    if (r == nullptr) {
        return false;
    }
    b = {guestU16(r, 0),  guestU16(r, 2),  guestS16(r, 4),  guestU16(r, 6),  guestU16(r, 8),
         guestU16(r, 10), guestS16(r, 12), guestU16(r, 14), guestU32(r, 16), guestU16(r, 20),
         // The format and texel size are 3- and 2-bit fields to the RDP.
         uint8_t(guestU8(r, 22) & 7), uint8_t(guestU8(r, 23) & 3), guestU16(r, 24), guestU16(r, 26), guestU16(r, 28),
         guestU16(r, 30), int32_t(guestU32(r, 32))};
    return true;
}

bool fastPathEnabled(const State* state) {
    const EnhancementConfiguration* enhancements = state->externals.enhancementConfig;
    return enhancements != nullptr && enhancements->s2dex.framebufferFastPath;
}

} // namespace

void backgroundCopy(State* state, uint8_t*& cursor) {
    Background b;
    if (!readBackground(state, cursor, b)) {
        return;
    }
    RSP& rsp = *state->rsp;
    RDP& rdp = *state->rdp;
    const uint16_t width = uint16_t(b.imageW >> 2);
    rsp.setTextureImage(b.fmt, b.siz, width, rsp.fromSegmented(b.imageAddress));
    const uint32_t rowBytes = b.siz == 3 ? uint32_t(width) * 2 : (uint32_t(width) << b.siz) >> 1;
    const uint16_t line = uint16_t((rowBytes + 7) >> 3);
    const uint8_t palette = uint8_t(b.palette);
    rdp.setTile(7, b.fmt, b.siz, line, 0, palette, 0, 0, 0, 0, 0, 0);
    rdp.setTile(0, b.fmt, b.siz, line, 0, palette, 0, 0, 0, 0, 0, 0);
    const uint16_t lrs = uint16_t(b.imageW - 4);
    const uint16_t frameRight = uint16_t(b.frameX + b.frameW - 4);

    if (fastPathEnabled(state)) {
        const uint16_t lrt = uint16_t(b.imageH - 4);
        uint64_t hash = 0;
        const bool replaced = rdp.hashTileImage(7, 0, 0, lrs, lrt, b.siz, b.fmt, b.loadWord, b.palette, hash);
        state->beginRAMTextureDraws(hash);
        if (replaced || rdp.checkImageOverlap(7, 0, 0, lrs, lrt)) {
            rdp.setTileReplacementHash(0, hash);
            rdp.setTileSize(0, 0, 0, lrs, lrt);
            rdp.loadTile(7, 0, 0, lrs, lrt);
            rdp.texRect(b.frameX, b.frameY, int16_t(frameRight), int16_t(b.frameY + b.frameH - 4), 0, 0, 0,
                        int16_t(CopyStepS), int16_t(CopyStepT), false);
            rdp.clearTileReplacementHash(0);
            state->endRAMTextureDraws();
            return;
        }
    }

    const uint16_t h = b.word30;
    rdp.setTileSize(0, 0, 0, lrs, uint16_t(h - 4));
    if (h != 0) {
        for (uint32_t i = 0; i < uint32_t(b.imageH / h); i++) {
            const uint16_t y = uint16_t(i * h);
            rdp.loadTile(7, 0, y, lrs, uint16_t(y + h - 4));
            rdp.texRect(b.frameX, b.frameY + y, int16_t(frameRight), int16_t(b.frameY + y + h - 4), 0, 0, 0,
                        int16_t(CopyStepS), int16_t(CopyStepT), false);
        }
    }
    state->endRAMTextureDraws();
}

namespace {

// The state of one scaled background while its bands are loaded.
struct BandLoader {
    RDP& rdp;
    uint32_t base;
    uint32_t rowStart;
    uint32_t loadAddress;
    int64_t rowsLeft;
    int64_t imageRows;
    uint32_t rowBytes;
    uint32_t wordsPerRow;
    uint32_t xOffsetBytes;
    int64_t wrapX;
    int64_t extra;
    uint8_t size;
    bool size32;

    uint16_t lastRow(int64_t rows) const { return size32 ? 0 : uint16_t(rows * 4 - 1); }

    void partLoad(uint32_t address, int64_t rows, uint32_t tmem, uint32_t words) {
        rdp.setTile(7, 0, size, uint16_t(wordsPerRow), uint16_t(tmem), 0, 0, 0, 0, 0, 0, 0);
        rdp.setTextureImage(0, size, uint16_t(rowBytes >> 1), address);
        rdp.loadTile(7, 0, 0, uint16_t(words * 16 - 16), lastRow(rows));
    }

    void load(int64_t n) {
        const int64_t l = rowsLeft;
        const uint32_t m = rowBytes;
        const uint32_t e = wordsPerRow;
        if (l - wrapX >= n + extra) {
            rdp.setTextureImage(0, size, uint16_t(m >> 1), loadAddress);
            rdp.loadTile(7, 0, 0, uint16_t(e * 16 - 16), lastRow(n + extra));
            loadAddress += uint32_t(n) * m;
            rowsLeft -= n;
            return;
        }
        // The band runs past the image's bottom edge: the rest comes from
        // its top.
        const int64_t k = l - wrapX;
        const uint32_t u = rowStart;
        const int64_t r = n + extra - l;
        if (r > 0) {
            if (l & 1) {
                partLoad(((u - m) & 0xFFFFFF) | (base & 0xFF000000), r + 1, uint32_t(e * (l - 1)), e);
            } else {
                partLoad(u, r, uint32_t(e * l), e);
            }
        }
        if (wrapX) {
            const int64_t odd = k & 1;
            const uint32_t a = (m - xOffsetBytes) >> 3;
            const uint32_t b = uint32_t(e * (k - odd));
            partLoad(odd ? (((base - m) & 0xFFFFFF) | (base & 0xFF000000)) : base, odd + 1, a + b, e - a);
            const uint32_t w = loadAddress + m * uint32_t(k);
            partLoad(odd ? w - m : w, odd + 1, b, a);
        }
        if (k > 0) {
            partLoad(loadAddress, k, 0, e);
        } else {
            rdp.setTile(7, 0, size, uint16_t(e), 0, 0, 0, 0, 0, 0, 0, 0);
        }
        rowsLeft -= n;
        if (rowsLeft <= 0) {
            rowsLeft = imageRows + l - n;
            loadAddress = u + m * uint32_t(n - l);
        } else {
            loadAddress += uint32_t(n) * m;
        }
    }
};

int64_t floorDivide(int64_t a, int64_t b) { return a >= 0 ? a / b : (a - b + 1) / b; }

} // namespace

void scaledBackground(State* state, uint8_t*& cursor) {
    Background b;
    if (!readBackground(state, cursor, b)) {
        return;
    }
    RSP& rsp = *state->rsp;
    RDP& rdp = *state->rdp;
    // An image without width or height would never leave the wrap loops.
    if (b.imageW == 0 || b.imageH == 0) {
        return;
    }
    const int64_t sW = b.word28 != 0 ? b.word28 : 1;
    const int64_t sH = b.word30 != 0 ? b.word30 : 1;
    const bool flip = (b.flip & 1) != 0;

    const int64_t excessW = std::max<int64_t>(b.frameW - (((int64_t(b.imageW) << 10) / sW - 1) & ~int64_t(3)), 0);
    const int64_t drawnW = b.frameW - excessW;
    const int64_t excessH = std::max<int64_t>(b.frameH - (((int64_t(b.imageH) << 10) / sH - 1) & ~int64_t(3)), 0);
    const int64_t drawnH = b.frameH - excessH;
    const int64_t x0 = b.frameX + (flip ? excessW : 0);

    const FixedRect& scissor = rdp.scissor;
    const int64_t clipLeft = std::max<int64_t>(int64_t(scissor.ulx) - x0, 0);
    const int64_t clipTop = std::max<int64_t>(int64_t(scissor.uly) - b.frameY, 0);
    const int64_t clipRight = std::max<int64_t>(drawnW - scissor.lrx + x0, 0);
    const int64_t clipBottom = std::max<int64_t>(drawnH - scissor.lry + b.frameY, 0);
    const int64_t width = drawnW - clipLeft - clipRight;
    const int64_t height = drawnH - clipTop - clipBottom;
    if (width < 1 || height < 1) {
        return;
    }
    const int64_t left = x0 + clipLeft;
    const int64_t right = left + width;
    const int64_t top = b.frameY + clipTop;
    const int64_t topRow = top >> 2;
    const int64_t rowCount = height >> 2;

    int64_t extra;
    const bool objectBilerp = (rsp.objRenderMode & 0x8) != 0;
    if ((rdp.otherModeHigh & 0x3000) == 0x2000) {
        extra = objectBilerp ? 1 : 0;
    } else {
        const EnhancementConfiguration* enhancements = state->externals.enhancementConfig;
        const bool fixMismatch = enhancements == nullptr || enhancements->s2dex.fixBilerpMismatch;
        extra = (objectBilerp && !fixMismatch) ? 1 : 0;
    }

    const int64_t scaledWidth = (width * sW) >> 7;
    const int64_t clipAlong = flip ? clipRight : clipLeft;
    int64_t x = b.imageX + ((clipAlong * sW) >> 7);
    int64_t y = uint16_t(b.imageY + ((clipTop * sH) >> 7));
    int64_t yOrigin = b.imageYOrigin;
    const int64_t imageWidth10 = int64_t(b.imageW) * 8;
    const int64_t imageHeight10 = int64_t(b.imageH) * 8;
    while (x >= imageWidth10) {
        x -= imageWidth10;
        y += 32;
        yOrigin += 32;
    }
    while (y >= imageHeight10) {
        y -= imageHeight10;
        yOrigin -= imageHeight10;
    }
    const int64_t wrapX = imageWidth10 <= extra * 32 + scaledWidth + x ? 1 : 0;

    int64_t words = b.fmt == 2 ? 256 : 512;
    const int64_t p = 512 >> (b.siz & 3);
    const int64_t mask = p - 1;
    int64_t span;
    if (b.siz == 3) {
        words = 480;
        span = 10240;
    } else {
        span = std::min(((int64_t(b.frameW) * sW) >> 7) + extra * 32, imageWidth10);
    }
    const int64_t wordsPerRow = uint16_t(((mask + span) / p) + 1);
    const int64_t rowsPerBand = words / wordsPerRow - extra;
    // A row wider than texture memory leaves no whole row per band.
    if (rowsPerBand < 1) {
        return;
    }
    const int64_t bandHeight = (rowsPerBand << 20) / sH;

    int64_t d = (y - yOrigin) * 32;
    if (d < 0) {
        d -= sH - 1;
    }
    const int64_t q = (d / sH) * 1024;
    const int64_t bandIndex = floorDivide(q, bandHeight);
    const int64_t bandStart = bandHeight * bandIndex;
    const int64_t q1 = q - (bandStart & ~int64_t(0x3FF));
    const int64_t firstHeight = (bandStart & 0x3FF) + bandHeight - q1;
    const int64_t q2 = (q1 >> 10) * sH;
    const int64_t rowOffset = uint16_t(q2 >> 10);
    const int64_t subRow = (q2 >> 5) & 0x1F;

    const int64_t imageRows = b.imageH >> 2;
    int64_t startRow = bandIndex * rowsPerBand + (yOrigin >> 5) + rowOffset;
    if (startRow < 0) {
        startRow += imageRows;
    }
    if (startRow >= imageRows) {
        startRow -= imageRows;
    }
    const int64_t firstBandRows = rowsPerBand - rowOffset;

    const uint32_t base = rsp.fromSegmented(b.imageAddress);
    const uint32_t rowBytes = uint32_t((imageWidth10 / p) * 8);
    const uint32_t xOffsetBytes = uint32_t(((x / p) & 0x1FFF) * 8);
    const uint32_t rowStart = base + xOffsetBytes;
    BandLoader loader{rdp,
                      base,
                      rowStart,
                      rowStart + uint32_t(startRow) * rowBytes,
                      imageRows - startRow,
                      imageRows,
                      rowBytes,
                      uint32_t(wordsPerRow),
                      xOffsetBytes,
                      wrapX,
                      extra,
                      uint8_t(b.siz == 3 ? 3 : 2),
                      b.siz == 3};
    const int64_t s = flip ? -(scaledWidth + (x & mask)) : (x & mask);

    rdp.setTile(7, 0, loader.size, uint16_t(wordsPerRow), 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTile(0, b.fmt, b.siz, uint16_t(wordsPerRow), 0, uint8_t(b.palette), 1, 1, 15, 15, 0, 0);

    if (fastPathEnabled(state)) {
        rdp.setTextureImage(0, loader.size, uint16_t(rowBytes >> 1), loader.loadAddress);
        const uint16_t uls = uint16_t(s);
        const uint16_t ult = uint16_t(subRow);
        const uint16_t lrs = uint16_t(s + b.imageW);
        const uint16_t lrt = uint16_t(subRow + b.imageH);
        rdp.setTileSize(0, uls, ult, lrs, lrt);
        uint64_t hash = 0;
        const bool replaced = rdp.hashTileImage(7, uls, ult, lrs, lrt, b.siz, b.fmt, b.loadWord, b.palette, hash);
        state->beginRAMTextureDraws(hash);
        if (replaced || rdp.checkImageOverlap(7, uls, ult, lrs, lrt)) {
            rdp.setTileReplacementHash(0, hash);
            rdp.loadTile(7, uls, ult, lrs, lrt);
            const int32_t alignedTop = int32_t(top & ~int64_t(3));
            rdp.texRect(int32_t(left), alignedTop, int32_t(right), alignedTop + int32_t(height), 0, int16_t(s),
                        int16_t(subRow), int16_t(sW), int16_t(sH), false);
            rdp.clearTileReplacementHash(0);
            state->endRAMTextureDraws();
            return;
        }
    }

    rdp.setTileSize(0, 0, 0, 0, 0);
    if (rowCount > 0) {
        int64_t h = firstHeight;
        int64_t n = firstBandRows;
        int64_t t = subRow;
        int64_t row = topRow;
        int64_t remaining = rowCount;
        for (;;) {
            if ((h >> 10) >= 1) {
                int64_t r = h >> 10;
                const int64_t after = remaining - r;
                if (after < 0) {
                    n = std::min(n + ((after * sH) >> 10) + 1, rowsPerBand);
                    r = remaining;
                }
                loader.load(n);
                rdp.texRect(int32_t(left), int32_t(row << 2), int32_t(right), int32_t((row + r) << 2), 0,
                            int16_t(s), int16_t(t), int16_t(sW), int16_t(sH), false);
                if (after < 1) {
                    break;
                }
                h = (h & 0x3FF) + bandHeight;
                row += r;
                remaining = after;
            } else {
                // A band thinner than a screen row: its rows are skipped.
                const int64_t before = loader.rowsLeft - n;
                loader.rowsLeft = before;
                if (before < 1) {
                    loader.rowsLeft += imageRows;
                    loader.loadAddress = rowStart - uint32_t(before) * rowBytes;
                } else {
                    loader.loadAddress += uint32_t(n) * rowBytes;
                }
                h += bandHeight;
            }
            n = rowsPerBand;
            t = 0;
        }
    }
    state->endRAMTextureDraws();
}

} // namespace Prism

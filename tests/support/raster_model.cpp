#include "raster_model.h"

#include <algorithm>
#include <cmath>

namespace zbc::test::raster {

int colorCodeA(uint32_t field) {
    if (field <= 5) return int(field);
    if (field == 6) return 19;
    if (field == 7) return 16;
    return 20;
}

int colorCodeB(uint32_t field) {
    if (field <= 6) return int(field);
    if (field == 7) return 17;
    return 20;
}

int colorCodeC(uint32_t field) {
    if (field <= 5) return int(field);
    if (field <= 14) return int(field) + 1;
    if (field == 15) return 18;
    return 20;
}

int colorCodeD(uint32_t field) {
    if (field <= 5) return int(field);
    if (field == 6) return 19;
    return 20;
}

int alphaCodeABD(uint32_t field) {
    if (field <= 5) return int(field);
    return field == 6 ? 8 : 9;
}

int alphaCodeC(uint32_t field) {
    if (field == 0) return 6;
    if (field <= 5) return int(field);
    return field == 6 ? 7 : 9;
}

CycleFields cycleFields(uint32_t ccL, uint32_t ccH, int cycle) {
    CycleFields f;
    if (cycle == 1) {
        f.colorA = (ccL >> 20) & 15;
        f.colorC = (ccL >> 15) & 31;
        f.alphaA = (ccL >> 12) & 7;
        f.alphaC = (ccL >> 9) & 7;
        f.colorB = (ccH >> 28) & 15;
        f.colorD = (ccH >> 15) & 7;
        f.alphaB = (ccH >> 12) & 7;
        f.alphaD = (ccH >> 9) & 7;
    } else {
        f.colorA = (ccL >> 5) & 15;
        f.colorC = ccL & 31;
        f.colorB = (ccH >> 24) & 15;
        f.alphaA = (ccH >> 21) & 7;
        f.alphaC = (ccH >> 18) & 7;
        f.colorD = (ccH >> 6) & 7;
        f.alphaB = (ccH >> 3) & 7;
        f.alphaD = ccH & 7;
    }
    return f;
}

float wrapCombined(float value, bool wide) {
    const float low = wide ? -256.0f / 255.0f : -128.5f / 255.0f;
    const float high = wide ? 256.0f / 255.0f : 383.5f / 255.0f;
    if (value <= low) {
        value += 512.0f / 255.0f;
    }
    if (value >= high) {
        value -= 512.0f / 255.0f;
    }
    return value;
}

namespace {

float channel(const Color& c, int i) {
    return i == 0 ? c.r : (i == 1 ? c.g : (i == 2 ? c.b : c.a));
}

void setChannel(Color& c, int i, float v) {
    (i == 0 ? c.r : (i == 1 ? c.g : (i == 2 ? c.b : c.a))) = v;
}

struct Evaluation {
    const CombinerInputs& in;
    Color combined;
    bool swapTexels;

    const Color& texel(int n) const { return (n == 0) != swapTexels ? in.texel0 : in.texel1; }

    float color(int code, int c) const {
        switch (code) {
        case 0: return channel(combined, c);
        case 1: return channel(texel(0), c);
        case 2: return channel(texel(1), c);
        case 3: return channel(in.primitive, c);
        case 4: return channel(in.shade, c);
        case 5: return channel(in.environment, c);
        case 6: return in.keyCenter[size_t(c)];
        case 7: return in.keyScale[size_t(c)];
        case 8: return combined.a;
        case 9: return texel(0).a;
        case 10: return texel(1).a;
        case 11: return in.primitive.a;
        case 12: return in.shade.a;
        case 13: return in.environment.a;
        case 14: return in.lodFraction;
        case 15: return in.primitiveLodFraction;
        case 16: return in.noise;
        case 17: return in.k4;
        case 18: return in.k5;
        case 19: return 1.0f;
        default: return 0.0f;
        }
    }

    float alpha(int code) const {
        switch (code) {
        case 0: return combined.a;
        case 1: return texel(0).a;
        case 2: return texel(1).a;
        case 3: return in.primitive.a;
        case 4: return in.shade.a;
        case 5: return in.environment.a;
        case 6: return in.lodFraction;
        case 7: return in.primitiveLodFraction;
        case 8: return 1.0f;
        default: return 0.0f;
        }
    }

    Color run(const CycleFields& f) const {
        Color out;
        const int a = colorCodeA(f.colorA), b = colorCodeB(f.colorB), cc = colorCodeC(f.colorC), d = colorCodeD(f.colorD);
        for (int c = 0; c < 3; ++c) {
            setChannel(out, c, (color(a, c) - color(b, c)) * color(cc, c) + color(d, c));
        }
        out.a = (alpha(alphaCodeABD(f.alphaA)) - alpha(alphaCodeABD(f.alphaB))) * alpha(alphaCodeC(f.alphaC)) +
                alpha(alphaCodeABD(f.alphaD));
        return out;
    }
};

Color wrapAndClamp(const Color& c) {
    Color out;
    for (int i = 0; i < 4; ++i) {
        setChannel(out, i, std::clamp(wrapCombined(channel(c, i)), 0.0f, 1.0f));
    }
    return out;
}

} // namespace

CombinerResult combine(uint32_t ccL, uint32_t ccH, uint32_t cycleType, const CombinerInputs& inputs) {
    CombinerResult result;
    if (cycleType == 2) {
        result.combined = inputs.texel0;
        result.raw = inputs.texel0;
        result.firstAlpha = std::clamp(inputs.texel0.a, 0.0f, 1.0f);
        return result;
    }
    Evaluation first{inputs, Color{}, false};
    if (cycleType != 1) {
        result.raw = first.run(cycleFields(ccL, ccH, 2));
        result.combined = wrapAndClamp(result.raw);
        result.firstAlpha = result.combined.a;
        return result;
    }
    Color cycle1 = first.run(cycleFields(ccL, ccH, 1));
    result.firstAlpha = std::clamp(wrapCombined(cycle1.a), 0.0f, 1.0f);
    CycleFields second = cycleFields(ccL, ccH, 2);
    const bool wide = colorCodeC(second.colorC) == 0;
    Color entering;
    for (int c = 0; c < 3; ++c) {
        setChannel(entering, c, wrapCombined(channel(cycle1, c), wide));
    }
    entering.a = wrapCombined(cycle1.a);
    Evaluation last{inputs, entering, true};
    result.raw = last.run(second);
    result.combined = wrapAndClamp(result.raw);
    return result;
}

int32_t addressTexel(float s, bool clampBit, bool mirrorBit, float uls, float lrs, int32_t maskSize, float scale) {
    if (clampBit) {
        float upper = std::nearbyint(lrs * scale) / 4.0f - std::nearbyint(uls * scale) / 4.0f + std::nearbyint(scale - 1.0f);
        s = std::clamp(s, 0.0f, upper);
    }
    int32_t m = int32_t(std::nearbyint(float(maskSize) * scale));
    int32_t texel = int32_t(std::floor(s));
    if (m == 0) {
        return texel;
    }
    auto mod = [](int32_t v, int32_t n) { return ((v % n) + n) % n; };
    if (mirrorBit && mod(texel, 2 * m) >= m) {
        return (m - 1) - mod(texel, m);
    }
    return mod(texel, m);
}

namespace {

Color mix(const Color& x, const Color& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Color add(const Color& x, const Color& y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
Color sub(const Color& x, const Color& y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
Color scale(const Color& x, float f) { return {x.r * f, x.g * f, x.b * f, x.a * f}; }

} // namespace

Color filterPoint(const Taps& taps) {
    return taps.t00;
}

Color filterBilinear(const Taps& taps, float fx, float fy) {
    return mix(mix(taps.t00, taps.t10, fx), mix(taps.t01, taps.t11, fx), fy);
}

Color filterThreePoint(const Taps& taps, float fx, float fy) {
    if (fx + fy < 1.0f) {
        return add(add(taps.t00, scale(sub(taps.t10, taps.t00), fx)), scale(sub(taps.t01, taps.t00), fy));
    }
    return add(add(taps.t11, scale(sub(taps.t01, taps.t11), 1.0f - fx)), scale(sub(taps.t10, taps.t11), 1.0f - fy));
}

Color filterAverageOrThreePoint(const Taps& taps, float fx, float fy) {
    if (std::fabs(fx - 0.5f) <= 1.0f / 128.0f && std::fabs(fy - 0.5f) <= 1.0f / 128.0f) {
        return scale(add(add(taps.t00, taps.t01), add(taps.t10, taps.t11)), 0.25f);
    }
    return filterThreePoint(taps, fx, fy);
}

namespace {

Color bytes255(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f};
}

Color rgba5551(uint32_t q) {
    auto expand = [](uint32_t c) { return (c << 3) | (c >> 2); };
    Color c = bytes255(expand((q >> 11) & 31), expand((q >> 6) & 31), expand((q >> 1) & 31), 0);
    c.a = (q & 1) != 0 ? 1.0f : 0.0f;
    return c;
}

} // namespace

Color decodeTexel(const std::array<uint8_t, 4096>& tmem, const TileFormat& tile, uint32_t s, uint32_t t, uint32_t tlutType) {
    const bool is32 = tile.fmt == 0 && tile.siz == 3;
    const bool tlut = tlutType != 0;
    const uint32_t sizeShift = is32 ? 2 : tile.siz;
    const uint32_t mask = (is32 || tlut) ? 2047 : 4095;
    auto byteAt = [&](uint32_t k, uint32_t halfOffset) {
        uint32_t address;
        if ((t & 1) != 0) {
            uint32_t lineStart = tile.stride != 0 ? (k / tile.stride) * tile.stride : 0;
            address = tile.address + lineStart + (((k - lineStart) / 4) ^ 1) * 4 + (k & 3);
        } else {
            address = tile.address + k;
        }
        return uint32_t(tmem[((address & mask) | halfOffset) & 4095]);
    };
    const uint32_t o = t * tile.stride + ((s << sizeShift) >> 1);
    const uint32_t b0 = byteAt(o, 0);
    const uint32_t b1 = byteAt(o + 1, 0);
    const uint32_t n = (s & 1) == 0 ? b0 >> 4 : b0 & 15;
    if (tlut) {
        uint32_t entryAddress = tile.siz == 0 ? 2048 + (tile.palette << 7) + (n << 3) : 2048 + (b0 << 3);
        uint32_t entry = (uint32_t(tmem[entryAddress & 4095]) << 8) | tmem[(entryAddress + 1) & 4095];
        if (tlutType == 2) return rgba5551(entry);
        if (tlutType == 3) return bytes255(entry >> 8, entry >> 8, entry >> 8, entry & 0xFF);
        return {0, 0, 0, 1};
    }
    const uint32_t b2 = is32 ? byteAt(o, 2048) : byteAt(o + 2, 0);
    const uint32_t b3 = is32 ? byteAt(o + 1, 2048) : byteAt(o + 3, 0);
    const uint32_t q = (b0 << 8) | b1;
    switch (tile.siz) {
    case 0:
        if (tile.fmt == 0 || tile.fmt == 4) return bytes255(n << 4 | n, n << 4 | n, n << 4 | n, n << 4 | n);
        if (tile.fmt == 3) {
            uint32_t i = n & 14;
            uint32_t intensity = (i << 4) | (i << 1) | (i >> 2);
            Color c = bytes255(intensity, intensity, intensity, 0);
            c.a = (n & 1) != 0 ? 1.0f : 0.0f;
            return c;
        }
        if (tile.fmt == 2) {
            uint32_t v = (tile.palette << 4) | n;
            return bytes255(v, v, v, v);
        }
        break;
    case 1:
        if (tile.fmt == 0 || tile.fmt == 2 || tile.fmt == 4) return bytes255(b0, b0, b0, b0);
        if (tile.fmt == 3) return bytes255((b0 >> 4) * 17, (b0 >> 4) * 17, (b0 >> 4) * 17, (b0 & 15) * 17);
        break;
    case 2:
        if (tile.fmt == 0) return rgba5551(q);
        if (tile.fmt == 3) return bytes255(b0, b0, b0, b1);
        if (tile.fmt == 2 || tile.fmt == 4) return bytes255(b0, b1, b0, b1);
        break;
    case 3:
        if (tile.fmt == 0) return bytes255(b0, b1, b2, b3);
        if (tile.fmt == 2 || tile.fmt == 3 || tile.fmt == 4) {
            return (s & 1) == 0 ? bytes255(b0, b1, b0, b1) : bytes255(b2, b3, b2, b3);
        }
        break;
    default:
        break;
    }
    return {0, 0, 0, 1};
}

namespace {

constexpr uint32_t Pixel = 0, Memory = 1, BlendColor = 2, FogColor = 3;
constexpr uint32_t AlphaZero = 3, OneMinusA = 0, MemoryAlpha = 1, One = 2, Zero = 3;

struct CycleCodes {
    uint32_t p, a, m, b;
};

CycleCodes cycleCodes(uint32_t omL, int cycle) {
    if (cycle == 1) {
        return {(omL >> 30) & 3, (omL >> 26) & 3, (omL >> 22) & 3, (omL >> 18) & 3};
    }
    return {(omL >> 28) & 3, (omL >> 24) & 3, (omL >> 20) & 3, (omL >> 16) & 3};
}

struct Blender {
    const BlenderInputs& in;

    Color colorOf(uint32_t code, const Color& pixel) const {
        switch (code) {
        case Pixel: return pixel;
        case BlendColor: return in.blendColor;
        case FogColor: return in.fogColor;
        default: return {1.0f, 1.0f, 1.0f, 1.0f};
        }
    }

    float alphaOf(uint32_t code) const {
        switch (code) {
        case 0: return in.finalAlpha;
        case 1: return in.fogColor.a;
        case 2: return in.shadeAlpha;
        default: return 0.0f;
        }
    }

    float secondOf(uint32_t code, float a) const {
        switch (code) {
        case OneMinusA: return 1.0f - a;
        case MemoryAlpha: return 1.0f;
        case One: return 1.0f;
        default: return 0.0f;
        }
    }

    static bool isSimple(const CycleCodes& c) { return c.a == AlphaZero || c.b == Zero || (c.p == c.m && c.b == OneMinusA); }

    BlendResult memoryOrComputed(const CycleCodes& c, const Color& pixel) const {
        float a = alphaOf(c.a);
        if (c.p == Memory) {
            return {colorOf(c.m, pixel), 1.0f - a};
        }
        if (c.m == Memory) {
            return {colorOf(c.p, pixel), a};
        }
        float b = secondOf(c.b, a);
        Color p = colorOf(c.p, pixel);
        Color m = colorOf(c.m, pixel);
        Color out;
        for (int i = 0; i < 3; ++i) {
            float value = std::fmod(channel(p, i) * a + channel(m, i) * b, 263.0f / 255.0f) / std::max(a + b, 1.0f / 255.0f);
            setChannel(out, i, value);
        }
        out.a = pixel.a;
        return {out, 1.0f};
    }
};

} // namespace

BlendResult blend(uint32_t omL, uint32_t cycleType, uint32_t blenderApproximation, const BlenderInputs& in) {
    const bool forceBlend = (omL & (1u << 14)) != 0;
    Blender blender{in};
    const CycleCodes c1 = cycleCodes(omL, 1);
    const CycleCodes c2 = cycleCodes(omL, 2);
    if (cycleType == 2) {
        return {in.combined, 1.0f};
    }
    if (blenderApproximation == 1) {
        return {in.combined, in.finalAlpha * in.finalAlpha};
    }
    if (blenderApproximation == 2) {
        return {blender.colorOf(c1.p, in.combined), blender.alphaOf(c1.a) * blender.alphaOf(c2.a)};
    }
    if (cycleType == 3) {
        return {in.combined, 1.0f};
    }
    if (cycleType == 0) {
        if (!forceBlend) {
            if (c1.p == Memory) {
                return {Color{}, 0.0f};
            }
            return {blender.colorOf(c1.p, in.combined), 1.0f};
        }
        if (Blender::isSimple(c1)) {
            uint32_t surviving = c1.a == AlphaZero ? c1.m : c1.p;
            if (surviving == Memory) {
                return {Color{}, 0.0f};
            }
            // The surviving input overwrites the target, whatever the other one was.
            return {blender.colorOf(surviving, in.combined), 1.0f};
        }
        return blender.memoryOrComputed(c1, in.combined);
    }

    // Two cycles: cycle 1 is deferred when simple.
    bool deferred = Blender::isSimple(c1);
    uint32_t deferredCode = c1.a == AlphaZero ? c1.m : c1.p;
    Color cycle1Color = in.combined;
    if (!deferred) {
        cycle1Color = blender.memoryOrComputed(c1, in.combined).color;
    }
    const Color pixel2 = deferred ? in.combined : cycle1Color;
    if (!forceBlend) {
        if (c2.p == Memory) {
            return {cycle1Color, 0.0f};
        }
        return {blender.colorOf(c2.p, pixel2), 1.0f};
    }
    const bool simple2 = Blender::isSimple(c2);
    CycleCodes replaced = c2;
    if (deferred) {
        if (replaced.p == Pixel) {
            replaced.p = deferredCode;
        } else if (replaced.m == Pixel) {
            replaced.m = deferredCode;
        }
    }
    if (simple2) {
        uint32_t surviving = c2.a == AlphaZero ? replaced.m : replaced.p;
        if (surviving == Memory) {
            return {cycle1Color, 0.0f};
        }
        return {blender.colorOf(surviving, pixel2), 1.0f};
    }
    return blender.memoryOrComputed(replaced, pixel2);
}

std::optional<Coverage> coverage(uint32_t omL, float finalAlpha, float n) {
    float cvg = (8.0f / n) * ((omL & (1u << 12)) != 0 ? finalAlpha : 1.0f);
    if (cvg < 1.0f / n) {
        return std::nullopt;
    }
    Coverage result;
    result.cvg = cvg;
    switch ((omL >> 8) & 3) {
    case 0: result.outputAlpha = std::min(cvg, 7.0f / n); break;
    case 1: result.outputAlpha = cvg; break;
    case 2: result.outputAlpha = 7.0f / n; break;
    default: result.outputAlpha = 0.0f; break;
    }
    return result;
}

} // namespace zbc::test::raster

// Framebuffer words of emulated memory: byte order, decoding and encoding.
#extension GL_EXT_samplerless_texture_functions : require

layout(push_constant) uniform FbCommonCB {
    uvec2 offset;
    uvec2 resolution;
    uint fmt;
    uint siz;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint usesHDR;
} pc;

const uint DitherPatternBayer[16] = uint[16](0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2);
const uint DitherPatternMagicSquare[16] = uint[16](0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0);

uint EndianSwapUINT(uint value, uint wordSiz) {
    if (wordSiz == 0u || wordSiz == 1u) {
        return value;
    } else if (wordSiz == 2u) {
        return ((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu);
    } else if (wordSiz == 3u) {
        return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
    }
    return 0u;
}

float Depth16ToFloat(uint value) {
    uint e = (value >> 13) & 7u;
    uint m = (value >> 2) & 0x7FFu;
    uint v = (m << (6u - min(e, 6u))) + (0x40000u - (0x40000u >> e));
    return float(v) / 262143.0;
}

// The inverse of Depth16ToFloat: the largest exponent whose base the value
// reaches, then the mantissa of what is left; the two low bits stay 0.
uint FloatToDepth16(float depth) {
    uint v = uint(round(clamp(depth, 0.0, 1.0) * 262143.0));
    uint e = 0u;
    for (uint candidate = 1u; candidate <= 7u; candidate++) {
        if (v >= 0x40000u - (0x40000u >> candidate)) {
            e = candidate;
        }
    }
    uint m = (v - (0x40000u - (0x40000u >> e))) >> (6u - min(e, 6u));
    return (e << 13) | (min(m, 0x7FFu) << 2);
}

vec4 RGBA16ToFloat4(uint value) {
    return vec4(float((value >> 11) & 31u) / 31.0, float((value >> 6) & 31u) / 31.0, float((value >> 1) & 31u) / 31.0,
                float(value & 1u));
}

vec4 RGBA32ToFloat4(uint value) {
    return vec4(float(value >> 24), float((value >> 16) & 0xFFu), float((value >> 8) & 0xFFu), float(value & 0xFFu)) / 255.0;
}

vec4 UINTToFloat4(uint value, uint wordFmt, uint wordSiz) {
    if (wordSiz == 1u) {
        return vec4(float(value & 0xFFu) / 255.0);
    } else if (wordSiz == 2u && wordFmt == 0u) {
        return RGBA16ToFloat4(value);
    } else if (wordSiz == 3u && wordFmt == 0u) {
        return RGBA32ToFloat4(value);
    }
    return vec4(0.0);
}

// A hash of two words built on the Tiny Encryption Algorithm.
uint initRand(uint value0, uint value1) {
    uint v0 = value0;
    uint v1 = value1;
    uint s0 = 0u;
    for (uint n = 0u; n < 16u; n++) {
        s0 += 0x9E3779B9u;
        v0 += ((v1 << 4) + 0xA341316Cu) ^ (v1 + s0) ^ ((v1 >> 5) + 0xC8013EA4u);
        v1 += ((v0 << 4) + 0xAD90777Du) ^ (v0 + s0) ^ ((v0 >> 5) + 0x7E95761Eu);
    }
    return v0;
}

uint ditherValue(uint pattern, uvec2 pixel, uint randomNumber) {
    uint index = (pixel.y % 4u) * 4u + (pixel.x % 4u);
    if (pattern == 0u) {
        return DitherPatternMagicSquare[index];
    } else if (pattern == 1u) {
        return DitherPatternBayer[index];
    } else if (pattern == 2u) {
        return randomNumber & 7u;
    }
    return 0u;
}

uint channel5(float value, uint dither) {
    uint c8 = uint(round(clamp(value, 0.0, 1.0) * 255.0));
    return min((c8 + dither) >> 3, 31u);
}

uint channel8(float value) {
    return uint(round(clamp(value, 0.0, 1.0) * 255.0));
}

uint Float4ToUINT(vec4 color, uint wordFmt, uint wordSiz, uint dither) {
    if (wordSiz == 1u) {
        return channel8(color.r);
    } else if (wordSiz == 2u) {
        uint alphaBit = color.a >= 0.5 ? 1u : 0u;
        return (channel5(color.r, dither) << 11) | (channel5(color.g, dither) << 6) | (channel5(color.b, dither) << 1) | alphaBit;
    } else if (wordSiz == 3u) {
        return (channel8(color.r) << 24) | (channel8(color.g) << 16) | (channel8(color.b) << 8) | channel8(color.a);
    }
    return 0u;
}

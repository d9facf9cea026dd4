#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Reads a framebuffer pixel as the console stored it in one format and
// interprets those bits in another: encode with the source format, then
// decode the same bits with the destination format (through the palette for
// colour-indexed destinations).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform FbReinterpretCB {
    uvec2 resolution;
    float sampleScale;
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    uint tlutFormat;
    uint ditherPattern;
    uint ditherRandomSeed;
    uvec2 ditherOffset;
    uint usesHDR;
} pc;

layout(set = 0, binding = 1) uniform texture2D gInputColor;
layout(set = 0, binding = 2) uniform utexture1D gInputTLUT;
layout(set = 0, binding = 3, rgba32f) uniform writeonly image2D gOutput;

const uint DitherPatternBayer[16] = uint[16](0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2);
const uint DitherPatternMagicSquare[16] = uint[16](0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0);

uint c8(float v) { return uint(round(clamp(v, 0.0, 1.0) * 255.0)); }

uint encode(vec4 color, uint dither) {
    if (pc.srcSiz == 1u) {
        return c8(color.r);
    } else if (pc.srcSiz == 2u) {
        return (min((c8(color.r) + dither) >> 3, 31u) << 11) | (min((c8(color.g) + dither) >> 3, 31u) << 6) |
               (min((c8(color.b) + dither) >> 3, 31u) << 1) | (color.a >= 0.5 ? 1u : 0u);
    }
    return (c8(color.r) << 24) | (c8(color.g) << 16) | (c8(color.b) << 8) | c8(color.a);
}

vec4 rgba16(uint v) {
    return vec4(float((v >> 11) & 31u) / 31.0, float((v >> 6) & 31u) / 31.0, float((v >> 1) & 31u) / 31.0, float(v & 1u));
}

vec4 ia16(uint v) {
    return vec4(vec3(float(v >> 8) / 255.0), float(v & 0xFFu) / 255.0);
}

vec4 decode(uint bits) {
    if (pc.dstFmt == 2u) {
        uint entry = texelFetch(gInputTLUT, int(bits & 0xFFu), 0).r;
        return pc.tlutFormat == 3u ? ia16(entry) : rgba16(entry);
    }
    if (pc.dstSiz == 1u) {
        uint v = bits & 0xFFu;
        if (pc.dstFmt == 3u) {
            return vec4(vec3(float(v >> 4) / 15.0), float(v & 15u) / 15.0);
        }
        return vec4(float(v) / 255.0);
    }
    if (pc.dstSiz == 2u) {
        return pc.dstFmt == 3u ? ia16(bits & 0xFFFFu) : rgba16(bits & 0xFFFFu);
    }
    return vec4(float(bits >> 24), float((bits >> 16) & 0xFFu), float((bits >> 8) & 0xFFu), float(bits & 0xFFu)) / 255.0;
}

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= pc.resolution.x || p.y >= pc.resolution.y) {
        return;
    }
    vec4 color = texelFetch(gInputColor, ivec2(vec2(p) * pc.sampleScale), 0);
    uvec2 d = p + pc.ditherOffset;
    uint index = (d.y % 4u) * 4u + (d.x % 4u);
    uint dither = pc.ditherPattern == 0u ? DitherPatternMagicSquare[index] : (pc.ditherPattern == 1u ? DitherPatternBayer[index] : 0u);
    if (pc.ditherPattern == 2u) {
        dither = (pc.ditherRandomSeed ^ (p.y * 7919u + p.x * 104729u)) & 7u;
    }
    if (pc.usesHDR == 0u) {
        color = clamp(color, 0.0, 1.0);
    }
    imageStore(gOutput, ivec2(p), decode(encode(color, dither)));
}

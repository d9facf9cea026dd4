// The raster pixel program: what the RDP does to a primitive after
// rasterisation. Tiles by level of detail, texels addressed and filtered as
// the RDP does (or read from replacement and framebuffer textures), the
// colour combiner in one or two cycles, alpha compare and coverage, and the
// blender, finished by the pipeline's dual-source blend.
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_EXT_samplerless_texture_functions : require
#include "raster_records.glsl"

struct RDPTile {
    int fmt;
    int siz;
    int stride;
    int address;
    int palette;
    int masks;
    int maskt;
    float shifts;
    float shiftt;
    float uls;
    float ult;
    float lrs;
    float lrt;
    int cms;
    int cmt;
    uint nativeSampler;
};

// Scalars only: two-component vectors would align the record to 8 bytes and
// give it a stride of 56 instead of 52.
struct GPUTileRecord {
    float ulScale[2];
    float tcScale[2];
    uint texelShift[2];
    uint texelMask[2];
    uint textureIndex;
    float textureDimensions[3];
    uint flags;
};

struct GPUTile {
    vec2 ulScale;
    vec2 tcScale;
    uvec2 texelShift;
    uvec2 texelMask;
    uint textureIndex;
    float textureDimensions[3];
    uint flags;
};

GPUTile readGPUTile(GPUTileRecord r) {
    return GPUTile(vec2(r.ulScale[0], r.ulScale[1]), vec2(r.tcScale[0], r.tcScale[1]), uvec2(r.texelShift[0], r.texelShift[1]),
                   uvec2(r.texelMask[0], r.texelMask[1]), r.textureIndex, r.textureDimensions, r.flags);
}

layout(set = 0, binding = 2, std430) readonly buffer InstanceRDPParams { RDPParams instanceRDPParams[]; };
layout(set = 0, binding = 3, std430) readonly buffer RDPTilesBuffer { RDPTile RDPTiles[]; };
layout(set = 0, binding = 4, std430) readonly buffer GPUTilesBuffer { GPUTileRecord GPUTiles[]; };
layout(set = 0, binding = 5, std430) readonly buffer InstanceRenderIndices { RenderIndices instanceRenderIndices[]; };
layout(set = 0, binding = 7) uniform sampler gLinearWrapWrapSampler;
layout(set = 0, binding = 8) uniform sampler gLinearWrapMirrorSampler;
layout(set = 0, binding = 9) uniform sampler gLinearWrapClampSampler;
layout(set = 0, binding = 10) uniform sampler gLinearMirrorWrapSampler;
layout(set = 0, binding = 11) uniform sampler gLinearMirrorMirrorSampler;
layout(set = 0, binding = 12) uniform sampler gLinearMirrorClampSampler;
layout(set = 0, binding = 13) uniform sampler gLinearClampWrapSampler;
layout(set = 0, binding = 14) uniform sampler gLinearClampMirrorSampler;
layout(set = 0, binding = 15) uniform sampler gLinearClampClampSampler;
layout(set = 0, binding = 16) uniform sampler gNearestWrapWrapSampler;
layout(set = 0, binding = 17) uniform sampler gNearestWrapMirrorSampler;
layout(set = 0, binding = 18) uniform sampler gNearestWrapClampSampler;
layout(set = 0, binding = 19) uniform sampler gNearestMirrorWrapSampler;
layout(set = 0, binding = 20) uniform sampler gNearestMirrorMirrorSampler;
layout(set = 0, binding = 21) uniform sampler gNearestMirrorClampSampler;
layout(set = 0, binding = 22) uniform sampler gNearestClampWrapSampler;
layout(set = 0, binding = 23) uniform sampler gNearestClampMirrorSampler;
layout(set = 0, binding = 24) uniform sampler gNearestClampClampSampler;
layout(set = 1, binding = 0) uniform texture2D gTextures[];
layout(set = 2, binding = 0) uniform utexture1D gTMEM[];
layout(set = 3, binding = 0, std140) uniform FbParams {
    vec2 resolution;
    vec2 resolutionScale;
    float horizontalMisalignment;
} framebufferParams;
#ifdef MULTISAMPLED
layout(set = 3, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 3, binding = 2) uniform texture2D gBackgroundDepth;
#endif

#ifdef UBER
layout(set = 0, binding = 6, std430) readonly buffer DynamicRenderParamsBuffer { RenderParams DynamicRenderParams[]; };
#else
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 2) const uint rpColorCombinerL = 0u;
layout(constant_id = 3) const uint rpColorCombinerH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;
#endif

layout(location = 0) in vec2 inTexcoord;
layout(location = 1) in vec4 inSmoothColor;
#ifdef FLAT_COLOR
layout(location = 2) flat in vec4 inFlatColor;
#endif
layout(location = 0, index = 0) out vec4 outColor;
layout(location = 0, index = 1) out vec4 outBlend;

const uint FlagLinearFiltering = 1u << 4;
const uint FlagDynamicTiles = 1u << 7;
const uint FlagTmemOverflow = 1u << 8;
const uint FlagUsesTexture0 = 1u << 17;
const uint FlagUsesTexture1 = 1u << 18;
const uint FlagUpscale = 1u << 27;
const uint FlagUpscaleLOD = 1u << 28;
const uint FlagUsesHDR = 1u << 29;

vec4 sampleNative(bool linearFilter, uint n, uint textureIndex, vec2 uv, vec2 gradX, vec2 gradY) {
#define image gTextures[nonuniformEXT(textureIndex)]
    if (linearFilter) {
        switch (n) {
        case 1u: return textureGrad(sampler2D(image, gLinearWrapWrapSampler), uv, gradX, gradY);
        case 2u: return textureGrad(sampler2D(image, gLinearWrapMirrorSampler), uv, gradX, gradY);
        case 3u: return textureGrad(sampler2D(image, gLinearWrapClampSampler), uv, gradX, gradY);
        case 4u: return textureGrad(sampler2D(image, gLinearMirrorWrapSampler), uv, gradX, gradY);
        case 5u: return textureGrad(sampler2D(image, gLinearMirrorMirrorSampler), uv, gradX, gradY);
        case 6u: return textureGrad(sampler2D(image, gLinearMirrorClampSampler), uv, gradX, gradY);
        case 7u: return textureGrad(sampler2D(image, gLinearClampWrapSampler), uv, gradX, gradY);
        case 8u: return textureGrad(sampler2D(image, gLinearClampMirrorSampler), uv, gradX, gradY);
        default: return textureGrad(sampler2D(image, gLinearClampClampSampler), uv, gradX, gradY);
        }
    }
    switch (n) {
    case 1u: return textureLod(sampler2D(image, gNearestWrapWrapSampler), uv, 0.0);
    case 2u: return textureLod(sampler2D(image, gNearestWrapMirrorSampler), uv, 0.0);
    case 3u: return textureLod(sampler2D(image, gNearestWrapClampSampler), uv, 0.0);
    case 4u: return textureLod(sampler2D(image, gNearestMirrorWrapSampler), uv, 0.0);
    case 5u: return textureLod(sampler2D(image, gNearestMirrorMirrorSampler), uv, 0.0);
    case 6u: return textureLod(sampler2D(image, gNearestMirrorClampSampler), uv, 0.0);
    case 7u: return textureLod(sampler2D(image, gNearestClampWrapSampler), uv, 0.0);
    case 8u: return textureLod(sampler2D(image, gNearestClampMirrorSampler), uv, 0.0);
    default: return textureLod(sampler2D(image, gNearestClampClampSampler), uv, 0.0);
    }
#undef image
}

// TMEM, one byte per element of gTMEM.
uint tmemByte(uint textureIndex, uint address) {
    return texelFetch(gTMEM[nonuniformEXT(textureIndex)], int(address & 4095u), 0).r & 0xFFu;
}

vec4 rgba5551(uint q) {
    uvec3 c = uvec3((q >> 11) & 31u, (q >> 6) & 31u, (q >> 1) & 31u);
    c = (c << 3) | (c >> 2);
    return vec4(vec3(c) / 255.0, (q & 1u) != 0u ? 1.0 : 0.0);
}

vec4 bytes255(uint r, uint g, uint b, uint a) {
    return vec4(float(r), float(g), float(b), float(a)) / 255.0;
}

vec4 decodeTMEM(uint textureIndex, RDPTile tile, uint s, uint t, uint tlutType) {
    bool is32 = tile.fmt == 0 && tile.siz == 3;
    bool tlut = tlutType != 0u;
    uint sizeShift = is32 ? 2u : uint(tile.siz);
    uint mask = (is32 || tlut) ? 2047u : 4095u;
    uint stride = uint(tile.stride);
    uint o = t * stride + ((s << sizeShift) >> 1);
    uint b[4];
    for (uint i = 0u; i < 4u; i++) {
        uint k = o + (i & 1u);
        uint halfOffset = 0u;
        if (i >= 2u) {
            if (is32) {
                halfOffset = 2048u;
            } else {
                k = o + i;
            }
        }
        uint address;
        if ((t & 1u) != 0u) {
            uint lineStart = stride != 0u ? (k / stride) * stride : 0u;
            address = uint(tile.address) + lineStart + (((k - lineStart) / 4u) ^ 1u) * 4u + (k & 3u);
        } else {
            address = uint(tile.address) + k;
        }
        b[i] = tmemByte(textureIndex, (address & mask) | halfOffset);
    }
    uint n = (s & 1u) == 0u ? b[0] >> 4 : b[0] & 15u;
    if (tlut) {
        uint entryAddress = tile.siz == 0 ? 2048u + (uint(tile.palette) << 7) + (n << 3) : 2048u + (b[0] << 3);
        uint entry = (tmemByte(textureIndex, entryAddress) << 8) | tmemByte(textureIndex, entryAddress + 1u);
        if (tlutType == 2u) return rgba5551(entry);
        if (tlutType == 3u) return bytes255(entry >> 8, entry >> 8, entry >> 8, entry & 0xFFu);
        return vec4(0.0, 0.0, 0.0, 1.0);
    }
    uint q = (b[0] << 8) | b[1];
    if (tile.siz == 0) {
        uint v = (n << 4) | n;
        if (tile.fmt == 0 || tile.fmt == 4) return bytes255(v, v, v, v);
        if (tile.fmt == 3) {
            uint i = n & 14u;
            uint intensity = (i << 4) | (i << 1) | (i >> 2);
            return vec4(vec3(float(intensity) / 255.0), (n & 1u) != 0u ? 1.0 : 0.0);
        }
        if (tile.fmt == 2) {
            uint c = (uint(tile.palette) << 4) | n;
            return bytes255(c, c, c, c);
        }
    } else if (tile.siz == 1) {
        if (tile.fmt == 0 || tile.fmt == 2 || tile.fmt == 4) return bytes255(b[0], b[0], b[0], b[0]);
        if (tile.fmt == 3) return bytes255((b[0] >> 4) * 17u, (b[0] >> 4) * 17u, (b[0] >> 4) * 17u, (b[0] & 15u) * 17u);
    } else if (tile.siz == 2) {
        if (tile.fmt == 0) return rgba5551(q);
        if (tile.fmt == 3) return bytes255(b[0], b[0], b[0], b[1]);
        if (tile.fmt == 2 || tile.fmt == 4) return bytes255(b[0], b[1], b[0], b[1]);
    } else if (tile.siz == 3) {
        if (tile.fmt == 0) return bytes255(b[0], b[1], b[2], b[3]);
        if (tile.fmt >= 2 && tile.fmt <= 4) return (s & 1u) == 0u ? bytes255(b[0], b[1], b[0], b[1]) : bytes255(b[2], b[3], b[2], b[3]);
    }
    return vec4(0.0, 0.0, 0.0, 1.0);
}

int addressAxis(float s, bool clampBit, bool mirrorBit, float ul, float lr, int maskSize, float scale) {
    if (clampBit) {
        float upper = roundEven(lr * scale) / 4.0 - roundEven(ul * scale) / 4.0 + roundEven(scale - 1.0);
        s = clamp(s, 0.0, upper);
    }
    int m = int(roundEven(float(maskSize) * scale));
    int texel = int(floor(s));
    if (m == 0) {
        return texel;
    }
    int twice = ((texel % (2 * m)) + 2 * m) % (2 * m);
    int single = ((texel % m) + m) % m;
    if (mirrorBit && twice >= m) {
        return (m - 1) - single;
    }
    return single;
}

struct TileSampling {
    uint cms;
    uint cmt;
    uint nativeSampler;
};

vec4 filterTaps(vec4 t00, vec4 t01, vec4 t10, vec4 t11, vec2 f, bool linearFilter, bool average) {
    if (linearFilter) {
        return mix(mix(t00, t10, f.x), mix(t01, t11, f.x), f.y);
    }
    if (average && abs(f.x - 0.5) <= 1.0 / 128.0 && abs(f.y - 0.5) <= 1.0 / 128.0) {
        return (t00 + t01 + t10 + t11) * 0.25;
    }
    if (f.x + f.y < 1.0) {
        return t00 + f.x * (t10 - t00) + f.y * (t01 - t00);
    }
    return t11 + (1.0 - f.x) * (t01 - t11) + (1.0 - f.y) * (t10 - t11);
}

vec4 sampleLevel(uint tileIndex, RDPTile tile, GPUTile gpu, TileSampling modes, vec2 c, float level, bool taps4, bool linearFilter,
                 bool average, bool raw, uint tlutType) {
    float levelScale = exp2(level);
    vec2 cm = c / levelScale;
    vec2 scale = gpu.tcScale / levelScale;
    vec2 base = floor(cm);
    vec2 f = cm - base;
    vec2 dims = vec2(gpu.textureDimensions[0], gpu.textureDimensions[1]);
    vec4 taps[4];
    int count = taps4 ? 4 : 1;
    for (int i = 0; i < 4; i++) {
        if (i >= count) {
            taps[i] = taps[0];
            continue;
        }
        vec2 tap = base + vec2(float(i >> 1), float(i & 1));
        if (modes.nativeSampler != 0u && !raw) {
            taps[i] = sampleNative(false, modes.nativeSampler, gpu.textureIndex, (tap + 0.5) / dims, vec2(0.0), vec2(0.0));
            continue;
        }
        int s = addressAxis(tap.x, (modes.cms & 2u) != 0u, (modes.cms & 1u) != 0u, tile.uls, tile.lrs, tile.masks, scale.x);
        int t = addressAxis(tap.y, (modes.cmt & 2u) != 0u, (modes.cmt & 1u) != 0u, tile.ult, tile.lrt, tile.maskt, scale.y);
        uvec2 texel = (uvec2(ivec2(s, t)) & gpu.texelMask) + gpu.texelShift;
        if (raw) {
            taps[i] = decodeTMEM(gpu.textureIndex, tile, texel.x, texel.y, tlutType);
        } else {
            taps[i] = texelFetch(gTextures[nonuniformEXT(gpu.textureIndex)], ivec2(texel), int(level));
        }
    }
    if (!taps4) {
        return taps[0];
    }
    return filterTaps(taps[0], taps[1], taps[2], taps[3], f, linearFilter, average);
}

vec4 sampleTile(uint tileIndex, TileSampling modes, vec2 uvSnapped, vec2 uvRaw, uint otherModeH, uint flags, bool rectangle) {
    RDPTile tile = RDPTiles[tileIndex];
    GPUTile gpu = readGPUTile(GPUTiles[tileIndex]);
    bool replaced = (gpu.flags & 2u) != 0u;
    float s = ((otherModeH & (1u << 19)) == 0u && !rectangle) ? 0.5 : 1.0;
    vec2 c = (replaced ? uvRaw : uvSnapped) * s * vec2(tile.shifts, tile.shiftt);
    if (!replaced) {
        c = roundEven(c * 128.0) / 128.0;
    }
    if ((gpu.flags & (1u << 5)) != 0u) {
        c += 0.5;
    }
    c = c * gpu.tcScale - vec2(tile.uls, tile.ult) * gpu.ulScale / 4.0;
    uint filterMode = (otherModeH >> 12) & 3u;
    bool filterOn = filterMode != 0u && ((otherModeH >> 20) & 3u) != CycleTypeCopy;
    bool average = filterMode == 3u;
    bool linearFilter = (flags & FlagLinearFiltering) != 0u;
    if (!filterOn && !linearFilter && replaced) {
        c = roundEven(c * 8.0) / 8.0;
    }
    vec2 dims = vec2(gpu.textureDimensions[0], gpu.textureDimensions[1]);
    bool mipmapped = (gpu.flags & (1u << 4)) != 0u;
    vec2 gradX = dFdx(uvRaw) * gpu.tcScale;
    vec2 gradY = dFdy(uvRaw) * gpu.tcScale;
    if (mipmapped && modes.nativeSampler != 0u) {
        return sampleNative(true, modes.nativeSampler, gpu.textureIndex, c / dims, gradX / dims, gradY / dims);
    }
    bool taps4 = filterOn || linearFilter;
    bool raw = (flags & FlagTmemOverflow) != 0u && (gpu.flags & 8u) != 0u;
    uint tlutType = (otherModeH >> 14) & 3u;
    vec4 color;
    if (mipmapped) {
        float l = 0.5 * log2(max(dot(gradX, gradX), dot(gradY, gradY))) - 0.25;
        float maxLevel = max(gpu.textureDimensions[2] - 1.0, 0.0);
        float m0 = clamp(floor(l), 0.0, maxLevel);
        float m1 = clamp(floor(l) + 1.0, 0.0, maxLevel);
        vec4 c0 = sampleLevel(tileIndex, tile, gpu, modes, c, m0, taps4, linearFilter, average, raw, tlutType);
        vec4 c1 = sampleLevel(tileIndex, tile, gpu, modes, c, m1, taps4, linearFilter, average, raw, tlutType);
        color = mix(c0, c1, fract(l));
    } else {
        color = sampleLevel(tileIndex, tile, gpu, modes, c, 0.0, taps4, linearFilter, average, raw, tlutType);
    }
    if ((gpu.flags & 1u) != 0u) {
        float n = (flags & FlagUsesHDR) != 0u ? 65535.0 : 255.0;
        color.a = ((uint(round(color.a * n)) % 8u) & 4u) != 0u ? 1.0 : 0.0;
    }
    return color;
}

int colorCodeA(uint f) { return f <= 5u ? int(f) : (f == 6u ? 19 : (f == 7u ? 16 : 20)); }
int colorCodeB(uint f) { return f <= 6u ? int(f) : (f == 7u ? 17 : 20); }
int colorCodeC(uint f) { return f <= 5u ? int(f) : (f <= 14u ? int(f) + 1 : (f == 15u ? 18 : 20)); }
int colorCodeD(uint f) { return f <= 5u ? int(f) : (f == 6u ? 19 : 20); }
int alphaCodeABD(uint f) { return f <= 5u ? int(f) : (f == 6u ? 8 : 9); }
int alphaCodeC(uint f) { return f == 0u ? 6 : (f <= 5u ? int(f) : (f == 6u ? 7 : 9)); }

struct CombinerInputs {
    vec4 combined;
    vec4 texel0;
    vec4 texel1;
    vec4 primitive;
    vec4 shade;
    vec4 environment;
    vec3 keyCenter;
    vec3 keyScale;
    float lodFraction;
    float primitiveLodFraction;
    float noise;
    float k4;
    float k5;
};

// The inputs of the evaluation under way.
CombinerInputs in_;

vec3 colorInput(int code) {
    switch (code) {
    case 0: return in_.combined.rgb;
    case 1: return in_.texel0.rgb;
    case 2: return in_.texel1.rgb;
    case 3: return in_.primitive.rgb;
    case 4: return in_.shade.rgb;
    case 5: return in_.environment.rgb;
    case 6: return in_.keyCenter;
    case 7: return in_.keyScale;
    case 8: return vec3(in_.combined.a);
    case 9: return vec3(in_.texel0.a);
    case 10: return vec3(in_.texel1.a);
    case 11: return vec3(in_.primitive.a);
    case 12: return vec3(in_.shade.a);
    case 13: return vec3(in_.environment.a);
    case 14: return vec3(in_.lodFraction);
    case 15: return vec3(in_.primitiveLodFraction);
    case 16: return vec3(in_.noise);
    case 17: return vec3(in_.k4);
    case 18: return vec3(in_.k5);
    case 19: return vec3(1.0);
    default: return vec3(0.0);
    }
}

float alphaInput(int code) {
    switch (code) {
    case 0: return in_.combined.a;
    case 1: return in_.texel0.a;
    case 2: return in_.texel1.a;
    case 3: return in_.primitive.a;
    case 4: return in_.shade.a;
    case 5: return in_.environment.a;
    case 6: return in_.lodFraction;
    case 7: return in_.primitiveLodFraction;
    case 8: return 1.0;
    default: return 0.0;
    }
}

// Fields of one cycle: colour A, B, C, D, then alpha A, B, C, D.
void cycleFields(uint ccL, uint ccH, bool first, out uint f[8]) {
    if (first) {
        f[0] = (ccL >> 20) & 15u; f[1] = (ccH >> 28) & 15u; f[2] = (ccL >> 15) & 31u; f[3] = (ccH >> 15) & 7u;
        f[4] = (ccL >> 12) & 7u; f[5] = (ccH >> 12) & 7u; f[6] = (ccL >> 9) & 7u; f[7] = (ccH >> 9) & 7u;
    } else {
        f[0] = (ccL >> 5) & 15u; f[1] = (ccH >> 24) & 15u; f[2] = ccL & 31u; f[3] = (ccH >> 6) & 7u;
        f[4] = (ccH >> 21) & 7u; f[5] = (ccH >> 3) & 7u; f[6] = (ccH >> 18) & 7u; f[7] = ccH & 7u;
    }
}

vec4 evaluate(uint f[8]) {
    vec3 rgb = (colorInput(colorCodeA(f[0])) - colorInput(colorCodeB(f[1]))) * colorInput(colorCodeC(f[2])) + colorInput(colorCodeD(f[3]));
    float a = (alphaInput(alphaCodeABD(f[4])) - alphaInput(alphaCodeABD(f[5]))) * alphaInput(alphaCodeC(f[6])) +
              alphaInput(alphaCodeABD(f[7]));
    return vec4(rgb, a);
}

float wrapCombined(float x, bool wide) {
    float low = wide ? -256.0 / 255.0 : -128.5 / 255.0;
    float high = wide ? 256.0 / 255.0 : 383.5 / 255.0;
    if (x <= low) x += 512.0 / 255.0;
    if (x >= high) x -= 512.0 / 255.0;
    return x;
}

vec4 wrapClamp(vec4 v) {
    return clamp(vec4(wrapCombined(v.r, false), wrapCombined(v.g, false), wrapCombined(v.b, false), wrapCombined(v.a, false)), 0.0, 1.0);
}

// The blender: a colour and the dual-source factor.
struct BlendInputs {
    vec3 combined;
    float finalAlpha;
    float shadeAlpha;
    vec4 blendColor;
    vec4 fogColor;
};

vec3 blendColorOf(BlendInputs b, uint code, vec3 pixel) {
    if (code == 0u) return pixel;
    if (code == 2u) return b.blendColor.rgb;
    if (code == 3u) return b.fogColor.rgb;
    return vec3(1.0);
}

float blendAlphaOf(BlendInputs b, uint code) {
    if (code == 0u) return b.finalAlpha;
    if (code == 1u) return b.fogColor.a;
    if (code == 2u) return b.shadeAlpha;
    return 0.0;
}

bool simpleCycle(uvec4 c) {
    return c.y == 3u || c.w == 3u || (c.x == c.z && c.w == 0u);
}

// uvec4 (P, A, M, B).
vec4 memoryOrComputed(BlendInputs b, uvec4 c, vec3 pixel) {
    float a = blendAlphaOf(b, c.y);
    if (c.x == 1u) return vec4(blendColorOf(b, c.z, pixel), 1.0 - a);
    if (c.z == 1u) return vec4(blendColorOf(b, c.x, pixel), a);
    float second = c.w == 0u ? 1.0 - a : (c.w == 3u ? 0.0 : 1.0);
    vec3 p = blendColorOf(b, c.x, pixel);
    vec3 m = blendColorOf(b, c.z, pixel);
    return vec4(mod(p * a + m * second, vec3(263.0 / 255.0)) / max(a + second, 1.0 / 255.0), 1.0);
}

vec4 blendPixel(BlendInputs b, uint omL, uint cycleType, uint approximation) {
    bool forceBlend = (omL & (1u << 14)) != 0u;
    uvec4 c1 = uvec4((omL >> 30) & 3u, (omL >> 26) & 3u, (omL >> 22) & 3u, (omL >> 18) & 3u);
    uvec4 c2 = uvec4((omL >> 28) & 3u, (omL >> 24) & 3u, (omL >> 20) & 3u, (omL >> 16) & 3u);
    if (cycleType == 2u) return vec4(b.combined, 1.0);
    if (approximation == 1u) return vec4(b.combined, b.finalAlpha * b.finalAlpha);
    if (approximation == 2u) return vec4(blendColorOf(b, c1.x, b.combined), blendAlphaOf(b, c1.y) * blendAlphaOf(b, c2.y));
    if (cycleType == 3u) return vec4(b.combined, 1.0);
    if (cycleType == 0u) {
        if (!forceBlend) {
            return c1.x == 1u ? vec4(0.0) : vec4(blendColorOf(b, c1.x, b.combined), 1.0);
        }
        if (simpleCycle(c1)) {
            uint surviving = c1.y == 3u ? c1.z : c1.x;
            // The surviving input overwrites the target whatever the other one is.
            return surviving == 1u ? vec4(0.0) : vec4(blendColorOf(b, surviving, b.combined), 1.0);
        }
        return memoryOrComputed(b, c1, b.combined);
    }
    bool deferred = simpleCycle(c1);
    uint deferredCode = c1.y == 3u ? c1.z : c1.x;
    vec3 cycle1 = deferred ? b.combined : memoryOrComputed(b, c1, b.combined).rgb;
    vec3 pixel2 = deferred ? b.combined : cycle1;
    if (!forceBlend) {
        return c2.x == 1u ? vec4(cycle1, 0.0) : vec4(blendColorOf(b, c2.x, pixel2), 1.0);
    }
    bool simple2 = simpleCycle(c2);
    uvec4 replaced = c2;
    if (deferred) {
        if (replaced.x == 0u) {
            replaced.x = deferredCode;
        } else if (replaced.z == 0u) {
            replaced.z = deferredCode;
        }
    }
    if (simple2) {
        uint surviving = c2.y == 3u ? replaced.z : replaced.x;
        return surviving == 1u ? vec4(cycle1, 0.0) : vec4(blendColorOf(b, surviving, pixel2), 1.0);
    }
    return memoryOrComputed(b, replaced, pixel2);
}

// Whether the blender reads the framebuffer, so that the pipeline blends.
bool blendTest(uint omL, uint cycleType) {
    bool forceBlend = (omL & (1u << 14)) != 0u;
    uvec4 c1 = uvec4((omL >> 30) & 3u, (omL >> 26) & 3u, (omL >> 22) & 3u, (omL >> 18) & 3u);
    uvec4 c2 = uvec4((omL >> 28) & 3u, (omL >> 24) & 3u, (omL >> 20) & 3u, (omL >> 16) & 3u);
    bool strict1 = (c1.y != 3u && c1.x == 1u) || (c1.z == 1u && c1.w != 3u);
    bool strict2 = (c2.y != 3u && c2.x == 1u) || (c2.z == 1u && c2.w != 3u);
    if (cycleType == 0u) return forceBlend ? strict1 : c1.x == 1u;
    if (cycleType == 1u) return forceBlend ? (strict2 || strict1) : (c2.x == 1u || strict1);
    return false;
}

float backgroundDepth(ivec2 p, uint flags) {
#ifdef MULTISAMPLED
    int samples = 1 << int(flags >> 30);
    float sum = 0.0;
    for (int i = 0; i < samples; i++) {
        sum += texelFetch(gBackgroundDepth, p, i).r;
    }
    return sum / float(samples);
#else
    return texelFetch(gBackgroundDepth, p, 0).r;
#endif
}

void main() {
    RenderIndices indices = instanceRenderIndices[gConstants.renderIndex];
#ifdef UBER
    RenderParams params = DynamicRenderParams[indices.instanceIndex];
    uint ccL = params.ccL, ccH = params.ccH, omL = params.omL, omH = params.omH, flags = params.flags;
#else
    uint ccL = rpColorCombinerL, ccH = rpColorCombinerH, omL = rpOtherModeL, omH = rpOtherModeH, flags = rpFlagsValue;
#endif
    RDPParams rdp = instanceRDPParams[indices.instanceIndex];
    uint cycleType = (omH >> 20) & 3u;
    bool rectangle = (flags & RenderFlagRectangle) != 0u;
    float n = (flags & FlagUsesHDR) != 0u ? 65535.0 : 255.0;

    // 1. Culling, in the uber programs only.
#ifdef UBER
    if (cycleType != CycleTypeCopy && (flags & RenderFlagCulling) != 0u && gl_FrontFacing) {
        discard;
    }
#endif
    // 2. Shade colour.
#ifdef FLAT_COLOR
    vec4 shade = (flags & RenderFlagSmoothShading) != 0u ? inSmoothColor : vec4(inFlatColor.rgb, inSmoothColor.a);
#else
    vec4 shade = inSmoothColor;
#endif
    // 3. Random numbers.
    uint r0 = teaRounds(frameParams.frameCount, indices.instanceIndex * uint(floor(gl_FragCoord.y)) * uint(floor(gl_FragCoord.x))).y;
    uint r1 = nextRandom(r0);
    uint r2 = nextRandom(r1);
    // 4. Depth clipping.
    float z = gl_FragCoord.z;
    bool noDepthClip = (flags & RenderFlagNoDepthClip) != 0u;
    if ((noDepthClip && z > 1.0) || (!noDepthClip && (z < 0.0 || z > 1.0))) {
        discard;
    }
    // 5. Decal depth.
    if (((omL >> 10) & 3u) == 3u) {
        float bg = backgroundDepth(ivec2(gl_FragCoord.xy), flags);
        float dz = (omL & 4u) != 0u ? rdp.primDepth.y : (abs(dFdx(z)) + abs(dFdy(z))) * framebufferParams.resolutionScale.y;
        uint bits = uint(roundEven(bg * 262143.0));
        int e = 0;
        for (int i = 17; i >= 0 && ((bits >> uint(i)) & 1u) != 0u; i--) {
            e++;
        }
        e = min(clamp(e, 0, 7), 3);
        float threshold = max(0.0005 / exp2(float(e)), dz);
        float zd = noDepthClip ? max(z, 0.0) : z;
        if (abs(zd - bg) > threshold) {
            discard;
        }
    }
    // 6. Texture coordinate, snapped to the native pixel unless upscaled.
    vec2 uvRaw = inTexcoord;
    vec2 uv = uvRaw;
    float verticalScale = framebufferParams.resolutionScale.y;
    if ((flags & FlagUpscale) == 0u) {
        vec2 position = vec2(floor(gl_FragCoord.x) + framebufferParams.horizontalMisalignment, floor(gl_FragCoord.y));
        vec2 offset = position - verticalScale * trunc(position / verticalScale);
        uv = uv - offset * vec2(dFdx(uvRaw.x), dFdy(uvRaw.y));
    }
    // 7 and 8. Level of detail.
    float lodScale = (flags & FlagUpscaleLOD) != 0u ? 1.0 : verticalScale;
    float lodFraction = 1.0;
    int t0 = 0;
    int t1 = 1;
    if ((omH & (1u << 16)) != 0u) {
        int maxTile = int(indices.rdpTileCount) - 1;
        bool sharpen = (omH & (1u << 17)) != 0u;
        bool detail = (omH & (1u << 18)) != 0u;
        float lod = max(abs(dFdx(uvRaw.x)), abs(dFdy(uvRaw.y))) * lodScale;
        if (sharpen || detail) {
            lod = max(lod, rdp.primLOD.y);
        }
        int level = int(floor(log2(lod)));
        float fraction = lod / exp2(float(max(level, 0))) - 1.0;
        if (sharpen && lod < 1.0) {
            fraction = lod - 1.0;
        }
        if (detail) {
            if (fraction < 0.0) {
                fraction = lod;
                level = level + 1;
            }
        } else if (level >= maxTile) {
            fraction = 1.0;
        }
        if (sharpen || detail) {
            level = max(level, 0);
        } else {
            fraction = max(fraction, 0.0);
        }
        lodFraction = fraction;
        t0 = clamp(level, 0, maxTile);
        t1 = clamp(level + 1, 0, maxTile);
    }
    // 9. Texels.
    bool dynamicTiles = (flags & FlagDynamicTiles) != 0u;
    vec4 texel0 = vec4(0.0, 0.0, 0.0, 1.0);
    vec4 texel1 = vec4(0.0, 0.0, 0.0, 1.0);
    if ((flags & FlagUsesTexture0) != 0u) {
        uint tileIndex = indices.rdpTileIndex + uint(t0);
        TileSampling modes = TileSampling((flags >> 9) & 3u, (flags >> 11) & 3u, (flags >> 19) & 15u);
        if (dynamicTiles) {
            modes = TileSampling(uint(RDPTiles[tileIndex].cms), uint(RDPTiles[tileIndex].cmt), RDPTiles[tileIndex].nativeSampler);
        }
        texel0 = sampleTile(tileIndex, modes, uv, uvRaw, omH, flags, rectangle);
    }
    if ((flags & FlagUsesTexture1) != 0u) {
        bool oneCycle = cycleType == 0u;
        uint tileIndex = indices.rdpTileIndex + uint(oneCycle ? t0 : t1);
        TileSampling modes = oneCycle ? TileSampling((flags >> 9) & 3u, (flags >> 11) & 3u, (flags >> 19) & 15u)
                                      : TileSampling((flags >> 13) & 3u, (flags >> 15) & 3u, (flags >> 23) & 15u);
        if (dynamicTiles) {
            modes = TileSampling(uint(RDPTiles[tileIndex].cms), uint(RDPTiles[tileIndex].cmt), RDPTiles[tileIndex].nativeSampler);
        }
        texel1 = sampleTile(tileIndex, modes, uv, uvRaw, omH, flags, rectangle);
    }
    // 11 and 12. The colour combiner.
    CombinerInputs inputs;
    inputs.combined = vec4(0.0);
    inputs.texel0 = texel0;
    inputs.texel1 = texel1;
    inputs.primitive = rdp.primColor;
    inputs.shade = shade;
    inputs.environment = rdp.envColor;
    inputs.keyCenter = vec3(rdp.keyCenter[0], rdp.keyCenter[1], rdp.keyCenter[2]);
    inputs.keyScale = vec3(rdp.keyScale[0], rdp.keyScale[1], rdp.keyScale[2]);
    inputs.lodFraction = lodFraction;
    inputs.primitiveLodFraction = rdp.primLOD.x;
    inputs.noise = randomValue(r1);
    inputs.k4 = float(rdp.convertK[4]) / 255.0;
    inputs.k5 = float(rdp.convertK[5]) / 255.0;
    vec4 combined;
    float firstAlpha;
    if (cycleType == CycleTypeCopy) {
        combined = texel0;
        firstAlpha = clamp(texel0.a, 0.0, 1.0);
    } else if (cycleType == 1u) {
        uint first[8];
        cycleFields(ccL, ccH, true, first);
        in_ = inputs;
        vec4 cycle1 = evaluate(first);
        firstAlpha = clamp(wrapCombined(cycle1.a, false), 0.0, 1.0);
        uint second[8];
        cycleFields(ccL, ccH, false, second);
        bool wide = colorCodeC(second[2]) == 0;
        inputs.combined = vec4(wrapCombined(cycle1.r, wide), wrapCombined(cycle1.g, wide), wrapCombined(cycle1.b, wide),
                               wrapCombined(cycle1.a, false));
        inputs.texel0 = texel1;
        inputs.texel1 = texel0;
        in_ = inputs;
        combined = wrapClamp(evaluate(second));
    } else {
        uint only[8];
        cycleFields(ccL, ccH, false, only);
        in_ = inputs;
        combined = wrapClamp(evaluate(only));
        firstAlpha = combined.a;
    }
    // 13. Alpha compare.
    uint alphaCompare = omL & 3u;
    if ((alphaCompare == 1u && firstAlpha < rdp.blendColor.a) || (alphaCompare == 3u && firstAlpha < randomValue(r2))) {
        discard;
    }
    // 14. Coverage.
    float cvg = (8.0 / n) * ((omL & (1u << 12)) != 0u ? combined.a : 1.0);
    if (cvg < 1.0 / n) {
        discard;
    }
    // 15 and 16. Blender and the dual-source factor.
    BlendInputs blendInputs = BlendInputs(combined.rgb, combined.a, shade.a, rdp.blendColor, rdp.fogColor);
    vec4 blended = blendPixel(blendInputs, omL, cycleType, (flags >> 5) & 3u);
    float factor = blendTest(omL, cycleType) ? blended.a : 1.0;
    // 17. Coverage output.
    uint coverageMode = (omL >> 8) & 3u;
    float coverageOut = coverageMode == 0u ? min(cvg, 7.0 / n) : (coverageMode == 1u ? cvg : (coverageMode == 2u ? 7.0 / n : 0.0));
    vec4 result = vec4(blended.rgb, coverageOut);
#ifdef UBER
    if (frameParams.viewUbershaders != 0u) {
        result.rgb = (result.rgb + vec3(1.0, 0.0, 0.0)) * 0.5;
    }
#endif
    // 18. Highlight.
    if (indices.highlightColor != 0u) {
        uint h = indices.highlightColor;
        vec4 highlight = vec4(float(h >> 24), float((h >> 16) & 0xFFu), float((h >> 8) & 0xFFu), float(h & 0xFFu)) / 255.0;
        result = mix(result, highlight, highlight.a);
    }
    outColor = result;
    outBlend = vec4(1.0, 1.0, 1.0, factor);
}

// The GPU records the raster programs read (layouts fixed byte for byte).
struct RenderParams {
    uint ccL;
    uint ccH;
    uint omL;
    uint omH;
    uint flags;
};

struct RDPParams {
    vec4 primColor;
    vec2 primLOD;
    vec2 primDepth;
    vec4 envColor;
    vec4 fogColor;
    vec4 blendColor;
    // Three-component vectors are packed: 12 bytes each.
    float keyCenter[3];
    float keyScale[3];
    int convertK[6];
};

struct RenderIndices {
    uint instanceIndex;
    uint faceIndicesStart;
    uint rdpTileIndex;
    uint rdpTileCount;
    uint highlightColor;
};

layout(set = 0, binding = 1, std140) uniform FrParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
} frameParams;

// halfPixelOffset is the float2 at byte 4, kept as two floats so that it is
// not aligned to 8.
layout(push_constant) uniform RasterParams {
    uint renderIndex;
    float halfPixelOffsetX;
    float halfPixelOffsetY;
} gConstants;

const uint RenderFlagRectangle = 1u << 0;
const uint RenderFlagNoDepthClip = 1u << 1;
const uint RenderFlagCulling = 1u << 2;
const uint RenderFlagSmoothShading = 1u << 3;

const uint CycleTypeCopy = 2u;

// The Tiny Encryption Algorithm's key of the noise programs and the raster
// pixel programs.
const uint NoiseKey0 = 0xA341316Cu;
const uint NoiseKey1 = 0xC8013EA4u;
const uint NoiseKey2 = 0xAD90777Du;
const uint NoiseKey3 = 0x7E95761Eu;

uvec2 teaRounds(uint h0, uint h1) {
    uint sum = 0u;
    for (uint n = 0u; n < 16u; n++) {
        sum += 0x9E3779B9u;
        h0 += ((h1 << 4) + NoiseKey0) ^ (h1 + sum) ^ ((h1 >> 5) + NoiseKey1);
        h1 += ((h0 << 4) + NoiseKey2) ^ (h0 + sum) ^ ((h0 >> 5) + NoiseKey3);
    }
    return uvec2(h0, h1);
}

uint nextRandom(uint r) {
    return r * 1664525u + 1013904223u;
}

float randomValue(uint r) {
    return float(r & 0xFFFFFFu) * (1.0 / 16777216.0);
}

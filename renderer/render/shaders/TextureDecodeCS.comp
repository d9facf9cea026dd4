#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Decodes a texture from the bytes of texture memory (one byte per texel of
// TMEM) into RGBA. Rows start at address + y * stride; colour-indexed texels
// read their colour from the palette in the upper half.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureDecodeCB {
    uvec2 Resolution;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
} pc;

layout(set = 0, binding = 1) uniform utexture1D TMEM;
// The texture cache's decoded textures are R8G8B8A8_UNORM: the image format
// must be the view's, or the stores are undefined.
layout(set = 0, binding = 2, rgba8) uniform writeonly image2D RGBA32;

const uint TMEMSize = 4096u;
// The palette mode as the other-mode word holds it: 0x8000 RGBA16, 0xC000 IA16.
const uint TLUTModeIA16 = 0xC000u;

uint tmemByte(uint address) {
    return texelFetch(TMEM, int(address % TMEMSize), 0).r & 0xFFu;
}

uint tmemHalf(uint address) {
    return (tmemByte(address) << 8) | tmemByte(address + 1u);
}

// Loads store the odd rows of a texture with the two 32-bit halves of every
// 64-bit word exchanged; the texels are read back through the same exchange.
uint rowSwap = 0u;

uint texelByte(uint address) {
    return tmemByte(address ^ rowSwap);
}

uint texelHalf(uint address) {
    return (texelByte(address) << 8) | texelByte(address + 1u);
}

vec4 rgba16(uint v) {
    return vec4(float((v >> 11) & 31u) / 31.0, float((v >> 6) & 31u) / 31.0, float((v >> 1) & 31u) / 31.0, float(v & 1u));
}

vec4 ia16(uint v) {
    return vec4(vec3(float(v >> 8) / 255.0), float(v & 0xFFu) / 255.0);
}

vec4 paletteColor(uint index) {
    uint v = tmemHalf(0x800u + index * 8u);
    return pc.tlut == TLUTModeIA16 ? ia16(v) : rgba16(v);
}

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= pc.Resolution.x || p.y >= pc.Resolution.y) {
        return;
    }
    uint row = pc.address + p.y * pc.stride;
    rowSwap = (p.y & 1u) * 4u;
    vec4 color = vec4(0.0);
    if (pc.siz == 0u) {
        uint nibble = (texelByte(row + p.x / 2u) >> ((p.x & 1u) == 0u ? 4u : 0u)) & 15u;
        if (pc.fmt == 2u) {
            color = paletteColor((pc.palette << 4) | nibble);
        } else if (pc.fmt == 3u) {
            color = vec4(vec3(float(nibble >> 1) / 7.0), float(nibble & 1u));
        } else {
            color = vec4(float(nibble) / 15.0);
        }
    } else if (pc.siz == 1u) {
        uint v = texelByte(row + p.x);
        if (pc.fmt == 2u) {
            color = paletteColor(v);
        } else if (pc.fmt == 3u) {
            color = vec4(vec3(float(v >> 4) / 15.0), float(v & 15u) / 15.0);
        } else {
            color = vec4(float(v) / 255.0);
        }
    } else if (pc.siz == 2u) {
        uint v = texelHalf(row + p.x * 2u);
        color = pc.fmt == 3u ? ia16(v) : rgba16(v);
    } else {
        // 32-bit texels keep red and green in the lower half of TMEM and blue
        // and alpha in the upper half.
        uint rg = texelHalf(row + p.x * 2u);
        uint ba = texelHalf(row + p.x * 2u + 0x800u);
        color = vec4(float(rg >> 8), float(rg & 0xFFu), float(ba >> 8), float(ba & 0xFFu)) / 255.0;
    }
    imageStore(RGBA32, ivec2(p), color);
}

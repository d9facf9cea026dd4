#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Stands in for the renderer's texture decode program in these tests: texture
// memory (one byte per texel of an R8_UINT texture) into RGBA8. Rows start at
// address + y * stride; 32-bit texels keep blue and alpha 2048 bytes above red
// and green; palettes hold one colour per 8 bytes from 2048.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform Constants {
    uint width;
    uint height;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
} pc;

layout(set = 0, binding = 1) uniform utexture1D TMEM;
layout(set = 0, binding = 2, rgba8) uniform writeonly image2D RGBA;

uint tmemByte(uint address) { return texelFetch(TMEM, int(address & 4095u), 0).r & 0xFFu; }
uint tmemHalf(uint address) { return (tmemByte(address) << 8) | tmemByte(address + 1u); }
uint expand5(uint v) { return (v << 3) | (v >> 2); }
uint expand4(uint v) { return v * 17u; }
uint expand3(uint v) { return (v << 5) | (v << 2) | (v >> 1); }

uvec4 rgba16(uint v) {
    return uvec4(expand5((v >> 11) & 31u), expand5((v >> 6) & 31u), expand5((v >> 1) & 31u), (v & 1u) * 255u);
}
uvec4 ia16(uint v) { return uvec4(uvec3(v >> 8), v & 0xFFu); }
uvec4 paletteColor(uint index) {
    uint v = tmemHalf(2048u + index * 8u);
    return pc.tlut == 0xC000u ? ia16(v) : rgba16(v);
}

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= pc.width || p.y >= pc.height) {
        return;
    }
    uint row = pc.address + p.y * pc.stride;
    uvec4 c;
    if (pc.siz == 0u) {
        uint n = (tmemByte(row + p.x / 2u) >> ((p.x & 1u) == 0u ? 4u : 0u)) & 15u;
        if (pc.fmt == 2u) {
            c = paletteColor((pc.palette << 4) | n);
        } else if (pc.fmt == 3u) {
            c = uvec4(uvec3(expand3(n >> 1)), (n & 1u) * 255u);
        } else {
            c = uvec4(expand4(n));
        }
    } else if (pc.siz == 1u) {
        uint v = tmemByte(row + p.x);
        if (pc.fmt == 2u) {
            c = paletteColor(v);
        } else if (pc.fmt == 3u) {
            c = uvec4(uvec3(expand4(v >> 4)), expand4(v & 15u));
        } else {
            c = uvec4(v);
        }
    } else if (pc.siz == 2u) {
        uint v = tmemHalf(row + p.x * 2u);
        c = pc.fmt == 3u ? ia16(v) : rgba16(v);
    } else {
        uint rg = tmemHalf(row + p.x * 2u);
        uint ba = tmemHalf(row + p.x * 2u + 2048u);
        c = uvec4(rg >> 8, rg & 0xFFu, ba >> 8, ba & 0xFFu);
    }
    imageStore(RGBA, ivec2(p), vec4(c) / 255.0);
}

#version 450
// The vertex transform of the emulated RSP: loaded vertices into screen
// positions (framebuffer pixels, depth 0 to 1, clip w kept for perspective),
// texture coordinates in texels and shaded colours.
#include "rsp_vertex.glsl"

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(push_constant) uniform RSPProcessCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
} pc;

layout(set = 0, binding = 1) uniform isamplerBuffer srcPos;
layout(set = 0, binding = 2) uniform isamplerBuffer srcVel;
layout(set = 0, binding = 3) uniform samplerBuffer srcTc;
layout(set = 0, binding = 4) uniform usamplerBuffer srcCol;
layout(set = 0, binding = 5) uniform isamplerBuffer srcNorm;
layout(set = 0, binding = 6) uniform usamplerBuffer srcViewProjIndices;
layout(set = 0, binding = 7) uniform usamplerBuffer srcWorldIndices;
layout(set = 0, binding = 8) uniform usamplerBuffer srcFogIndices;
layout(set = 0, binding = 9) uniform usamplerBuffer srcLightIndices;
layout(set = 0, binding = 10) uniform usamplerBuffer srcLightCounts;
layout(set = 0, binding = 11) uniform usamplerBuffer srcLookAtIndices;
// The records hold three-component vectors packed at 12 bytes, which std430
// cannot declare as vec3: they are read as plain words.
layout(set = 0, binding = 12, std430) readonly buffer RSPViewportVector { float rspViewportVector[]; };
layout(set = 0, binding = 13, std430) readonly buffer RSPFogVector { float rspFogVector[]; };
layout(set = 0, binding = 14, std430) readonly buffer RSPLightVector { uint rspLightVector[]; };
layout(set = 0, binding = 15, std430) readonly buffer RSPLookAtVector { float rspLookAtVector[]; };
layout(set = 0, binding = 16, std430) readonly buffer ViewProjTransforms { layout(row_major) mat4 viewProjTransforms[]; };
layout(set = 0, binding = 17, std430) readonly buffer WorldTransforms { layout(row_major) mat4 worldTransforms[]; };
layout(set = 0, binding = 18, std430) writeonly buffer DstPos { vec4 dstPos[]; };
layout(set = 0, binding = 19, std430) writeonly buffer DstTc { vec2 dstTc[]; };
layout(set = 0, binding = 20, std430) writeonly buffer DstCol { vec4 dstCol[]; };

const uint LightWords = 12u;
const uint LookAtTexGen = 1u;
const uint LookAtLinear = 2u;
const float Pi = 3.14159265358979;

vec3 lightVector(uint light, uint word) {
    uint base = light * LightWords + word;
    return vec3(uintBitsToFloat(rspLightVector[base]), uintBitsToFloat(rspLightVector[base + 1u]),
                uintBitsToFloat(rspLightVector[base + 2u]));
}

vec3 lookAtVector(uint record, uint which) {
    uint base = record * 6u + which * 3u;
    return vec3(rspLookAtVector[base], rspLookAtVector[base + 1u], rspLookAtVector[base + 2u]);
}

// Directional lights shade by the normal's cosine with the light direction;
// point lights (nonzero constant attenuation) by the cosine towards the light,
// attenuated by distance. The last light of a set is the ambient colour.
vec3 shade(vec3 normal, vec3 worldPosition, uint first, uint count) {
    uint ambient = first + count - 1u;
    vec3 colour = lightVector(ambient, 3u);
    for (uint light = first; light < ambient; ++light) {
        vec3 posDir = lightVector(light, 0u);
        uint kc = rspLightVector[light * LightWords + 9u];
        float intensity;
        if (kc == 0u) {
            vec3 direction = transformDirection(posDir, mat4(1.0));
            intensity = max(dot(normal, direction), 0.0);
        } else {
            vec3 toLight = posDir - worldPosition;
            float distance = length(toLight);
            vec3 direction = distance > 0.0 ? toLight / distance : vec3(0.0);
            float kl = float(rspLightVector[light * LightWords + 10u]);
            float kq = float(rspLightVector[light * LightWords + 11u]);
            float attenuation = 8.0 / (float(kc) + kl * distance / 32.0 + kq * distance * distance / 4096.0);
            intensity = max(dot(normal, direction), 0.0) * min(attenuation, 1.0);
        }
        colour += lightVector(light, 3u) * intensity;
    }
    return min(colour, vec3(1.0));
}

void main() {
    uint thread = gl_GlobalInvocationID.x;
    if (thread >= pc.vertexCount) {
        return;
    }
    uint i = pc.vertexStart + thread;
    vec3 loaded = vec3(texelFetch(srcPos, int(i * 3u)).r, texelFetch(srcPos, int(i * 3u + 1u)).r,
                       texelFetch(srcPos, int(i * 3u + 2u)).r);
    vec3 velocity = vec3(texelFetch(srcVel, int(i * 3u)).r, texelFetch(srcVel, int(i * 3u + 1u)).r,
                         texelFetch(srcVel, int(i * 3u + 2u)).r);
    mat4 world = worldTransforms[texelFetch(srcWorldIndices, int(i)).r];
    uint projection = texelFetch(srcViewProjIndices, int(i)).r;
    vec4 worldPosition = vec4(positionAtWeight(loaded, velocity, pc.curFrameWeight), 1.0) * world;
    vec4 clip = worldPosition * viewProjTransforms[projection];

    uint v = projection * 6u;
    vec3 scale = vec3(rspViewportVector[v], rspViewportVector[v + 1u], rspViewportVector[v + 2u]);
    vec3 translate = vec3(rspViewportVector[v + 3u], rspViewportVector[v + 4u], rspViewportVector[v + 5u]);
    float w = clip.w;
    dstPos[i] = vec4(clip.x / w * scale.x + translate.x, -clip.y / w * scale.y + translate.y,
                     clip.z / w * scale.z + translate.z, w);

    vec4 colour = vec4(texelFetch(srcCol, int(i * 4u)).r, texelFetch(srcCol, int(i * 4u + 1u)).r,
                       texelFetch(srcCol, int(i * 4u + 2u)).r, texelFetch(srcCol, int(i * 4u + 3u)).r) / 255.0;
    vec3 normal = transformDirection(vec3(texelFetch(srcNorm, int(i * 4u)).r, texelFetch(srcNorm, int(i * 4u + 1u)).r,
                                          texelFetch(srcNorm, int(i * 4u + 2u)).r), world);
    uint lightCount = texelFetch(srcLightCounts, int(i)).r;
    if (lightCount > 0u) {
        colour.rgb = shade(normal, worldPosition.xyz, texelFetch(srcLightIndices, int(i)).r, lightCount);
    }
    uint fogIndex = texelFetch(srcFogIndices, int(i)).r;
    if (fogIndex > 0u) {
        // Fog replaces the shade alpha, from the depth after the divide.
        uint f = (fogIndex - 1u) * 2u;
        colour.a = clamp(clip.z / w * rspFogVector[f] + rspFogVector[f + 1u], 0.0, 255.0) / 255.0;
    }
    dstCol[i] = colour;

    vec2 tc = vec2(texelFetch(srcTc, int(i * 2u)).r, texelFetch(srcTc, int(i * 2u + 1u)).r);
    uint lookAt = texelFetch(srcLookAtIndices, int(i)).r;
    if ((lookAt & LookAtTexGen) != 0u) {
        // With generation the loaded coordinates are the texture scales; the
        // cosines with the look-at vectors span the scaled range, linearly in
        // angle with linear generation.
        uint record = lookAt >> 2;
        vec2 cosines = clamp(vec2(dot(normal, lookAtVector(record, 0u)), dot(normal, lookAtVector(record, 1u))), -1.0, 1.0);
        vec2 unit = (lookAt & LookAtLinear) != 0u ? asin(cosines) / Pi + 0.5 : cosines * 0.5 + 0.5;
        tc = unit * tc / 64.0;
    }
    dstTc[i] = tc;
}

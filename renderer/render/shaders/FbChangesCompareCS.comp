#version 450
#include "fb_changes.glsl"

layout(set = 0, binding = 2) uniform usamplerBuffer gCurInput;
layout(set = 0, binding = 3, std430) buffer OutputCount { uint gOutputCount[]; };

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= pc.resolution.x || p.y >= pc.resolution.y) {
        return;
    }
    int i = int(p.y * pc.resolution.x + p.x);
    ivec2 q = ivec2(pc.offset + p);
    uint word = texelFetch(gNewInput, i).r;
    if (word == texelFetch(gCurInput, i).r) {
        imageStore(gOutputChangeBoolean, q, uvec4(0u));
        return;
    }
    writeChange(word, q);
    atomicAdd(gOutputCount[0], 1u);
}

#version 450
// World-space positions, normals and motion of every vertex, for the passes
// that work in world space: the position at this frame's weight, the normal
// through the inverse transpose, and the motion from where the vertex was at
// the previous frame's weight under the previous world matrix.
#include "rsp_vertex.glsl"

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(push_constant) uniform RSPWorldCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
} pc;

layout(set = 0, binding = 1) uniform isamplerBuffer srcPos;
layout(set = 0, binding = 2) uniform isamplerBuffer srcVel;
layout(set = 0, binding = 3) uniform isamplerBuffer srcNorm;
layout(set = 0, binding = 4) uniform usamplerBuffer srcIndices;
layout(set = 0, binding = 5, std430) readonly buffer WorldMats { layout(row_major) mat4 worldMats[]; };
layout(set = 0, binding = 6, std430) readonly buffer InvTWorldMats { layout(row_major) mat4 invTWorldMats[]; };
layout(set = 0, binding = 7, std430) readonly buffer PrevWorldMats { layout(row_major) mat4 prevWorldMats[]; };
layout(set = 0, binding = 8, std430) writeonly buffer DstPos { vec4 dstPos[]; };
layout(set = 0, binding = 9, std430) writeonly buffer DstNorm { vec4 dstNorm[]; };
layout(set = 0, binding = 10, std430) writeonly buffer DstVel { vec4 dstVel[]; };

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
    uint index = texelFetch(srcIndices, int(i)).r;
    vec3 current = (vec4(positionAtWeight(loaded, velocity, pc.curFrameWeight), 1.0) * worldMats[index]).xyz;
    vec3 previous = (vec4(positionAtWeight(loaded, velocity, pc.prevFrameWeight), 1.0) * prevWorldMats[index]).xyz;
    vec3 normal = vec3(texelFetch(srcNorm, int(i * 4u)).r, texelFetch(srcNorm, int(i * 4u + 1u)).r,
                       texelFetch(srcNorm, int(i * 4u + 2u)).r);
    dstPos[i] = vec4(current, 1.0);
    dstNorm[i] = vec4(transformDirection(normal, invTWorldMats[index]), 0.0);
    dstVel[i] = vec4(current - previous, 0.0);
}

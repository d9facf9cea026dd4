#version 450
// Smooth normals for vertices given without one: each vertex named by the
// face-index range gets the normalised sum of the normals of every triangle
// of the range that touches its world position, each weighted by the
// triangle's area (the length of its cross product). Vertices are matched by
// position, not by index, since the display list repeats a shared corner as
// separate vertices.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(push_constant) uniform RSPSmoothNormalCB {
    uint indexStart;
    uint indexCount;
} pc;

layout(set = 0, binding = 1, std430) readonly buffer SrcWorldPos { vec4 srcWorldPos[]; };
layout(set = 0, binding = 2, std430) readonly buffer SrcCol { uint srcCol[]; };
layout(set = 0, binding = 3, std430) readonly buffer SrcFaceIndices { uint srcFaceIndices[]; };
layout(set = 0, binding = 4, std430) writeonly buffer DstWorldNorm { vec4 dstWorldNorm[]; };

void main() {
    uint thread = gl_GlobalInvocationID.x;
    if (thread >= pc.indexCount) {
        return;
    }
    uint vertex = srcFaceIndices[pc.indexStart + thread];
    vec3 position = srcWorldPos[vertex].xyz;
    vec3 sum = vec3(0.0);
    uint triangleEnd = pc.indexStart + pc.indexCount / 3u * 3u;
    for (uint k = pc.indexStart; k < triangleEnd; k += 3u) {
        vec3 a = srcWorldPos[srcFaceIndices[k]].xyz;
        vec3 b = srcWorldPos[srcFaceIndices[k + 1u]].xyz;
        vec3 c = srcWorldPos[srcFaceIndices[k + 2u]].xyz;
        if (a == position || b == position || c == position) {
            sum += cross(b - a, c - a);
        }
    }
    float length2 = dot(sum, sum);
    dstWorldNorm[vertex] = vec4(length2 > 0.0 ? sum * inversesqrt(length2) : vec3(0.0), 0.0);
}

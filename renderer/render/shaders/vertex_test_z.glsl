#extension GL_EXT_samplerless_texture_functions : require
// The extended vertex depth test: the triangles after the test vertex are
// drawn only while that vertex is visible against the depth already in the
// target. One thread copies the face-index range when it is, and writes
// degenerate triangles (every index that of the test vertex) when it is
// hidden, so the draw that follows keeps its size either way.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;
layout(push_constant) uniform RSPVertexTestZCB {
    vec2 resolutionScale;
    uint vertexIndex;
    uint srcIndexStart;
    uint dstIndexStart;
    uint indexCount;
} pc;

layout(set = 0, binding = 1, std430) readonly buffer ScreenPos { vec4 screenPos[]; };
layout(set = 0, binding = 2, std430) readonly buffer SrcFaceIndices { uint srcFaceIndices[]; };
layout(set = 0, binding = 3, std430) writeonly buffer DstFaceIndices { uint dstFaceIndices[]; };
#ifdef MULTISAMPLED
layout(set = 1, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 1, binding = 2) uniform texture2D gBackgroundDepth;
#endif

// The farthest depth at a target pixel: a vertex counts as hidden only where
// every sample hides it.
float backgroundDepth(ivec2 p) {
#ifdef MULTISAMPLED
    int samples = textureSamples(gBackgroundDepth);
    float depth = 0.0;
    for (int s = 0; s < samples; s++) {
        depth = max(depth, texelFetch(gBackgroundDepth, p, s).r);
    }
    return depth;
#else
    return texelFetch(gBackgroundDepth, p, 0).r;
#endif
}

void main() {
    vec4 position = screenPos[pc.vertexIndex];
#ifdef MULTISAMPLED
    ivec2 size = textureSize(gBackgroundDepth);
#else
    ivec2 size = textureSize(gBackgroundDepth, 0);
#endif
    ivec2 pixel = ivec2(floor(position.xy * pc.resolutionScale));
    // Off the target nothing is known to hide the vertex.
    bool visible = true;
    if (all(greaterThanEqual(pixel, ivec2(0))) && all(lessThan(pixel, size))) {
        visible = position.z <= backgroundDepth(pixel);
    }
    for (uint k = 0u; k < pc.indexCount; ++k) {
        dstFaceIndices[pc.dstIndexStart + k] = visible ? srcFaceIndices[pc.srcIndexStart + k] : pc.vertexIndex;
    }
}

#version 450
// Stands in for the renderer's vertex pass with its bindings and constants:
// the screen position is the view-projection matrix times the world matrix
// times the position (row vectors, matrices row-major), the texture
// coordinates are scaled by the current weight and offset by the previous
// one, and the colour is the colour bytes over 255.
layout(local_size_x = 64) in;
layout(push_constant) uniform RSPProcessCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
};

struct Matrix {
    float m[16];
};

layout(set = 0, binding = 1) uniform itextureBuffer srcPos;
layout(set = 0, binding = 2) uniform itextureBuffer srcVel;
layout(set = 0, binding = 3) uniform textureBuffer srcTc;
layout(set = 0, binding = 4) uniform utextureBuffer srcCol;
layout(set = 0, binding = 5) uniform itextureBuffer srcNorm;
layout(set = 0, binding = 6) uniform utextureBuffer srcViewProjIndices;
layout(set = 0, binding = 7) uniform utextureBuffer srcWorldIndices;
layout(set = 0, binding = 8) uniform utextureBuffer srcFogIndices;
layout(set = 0, binding = 9) uniform utextureBuffer srcLightIndices;
layout(set = 0, binding = 10) uniform utextureBuffer srcLightCounts;
layout(set = 0, binding = 11) uniform utextureBuffer srcLookAtIndices;
layout(std430, set = 0, binding = 12) readonly buffer Viewports { float viewports[]; };
layout(std430, set = 0, binding = 13) readonly buffer Fog { float fog[]; };
layout(std430, set = 0, binding = 14) readonly buffer Lights { float lights[]; };
layout(std430, set = 0, binding = 15) readonly buffer LookAt { float lookAt[]; };
layout(std430, set = 0, binding = 16) readonly buffer ViewProj { Matrix viewProjTransforms[]; };
layout(std430, set = 0, binding = 17) readonly buffer World { Matrix worldTransforms[]; };
layout(std430, set = 0, binding = 18) buffer DstPos { vec4 dstPos[]; };
layout(std430, set = 0, binding = 19) buffer DstTc { vec2 dstTc[]; };
layout(std430, set = 0, binding = 20) buffer DstCol { vec4 dstCol[]; };

vec4 rowTimes(vec4 v, Matrix matrix) {
    vec4 result = vec4(0.0);
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            result[c] += v[r] * matrix.m[r * 4 + c];
        }
    }
    return result;
}

void main() {
    uint offset = gl_GlobalInvocationID.x;
    if (offset >= vertexCount) {
        return;
    }
    int i = int(vertexStart + offset);
    vec4 position = vec4(texelFetch(srcPos, 3 * i).x, texelFetch(srcPos, 3 * i + 1).x, texelFetch(srcPos, 3 * i + 2).x, 1.0);
    uint world = texelFetch(srcWorldIndices, i).x;
    uint viewProj = texelFetch(srcViewProjIndices, i).x;
    dstPos[i] = rowTimes(rowTimes(position, worldTransforms[world]), viewProjTransforms[viewProj]);
    vec2 tc = vec2(texelFetch(srcTc, 2 * i).x, texelFetch(srcTc, 2 * i + 1).x);
    dstTc[i] = tc * curFrameWeight + vec2(prevFrameWeight);
    uvec4 color = uvec4(texelFetch(srcCol, 4 * i).x, texelFetch(srcCol, 4 * i + 1).x, texelFetch(srcCol, 4 * i + 2).x,
                        texelFetch(srcCol, 4 * i + 3).x);
    dstCol[i] = vec4(color) / 255.0;
}

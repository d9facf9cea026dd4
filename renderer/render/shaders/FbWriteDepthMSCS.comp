#version 450
#include "fb_write_depth.glsl"
layout(set = 1, binding = 0) uniform texture2DMS gInput;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= pc.resolution.x || p.y >= pc.resolution.y) {
        return;
    }
    uvec2 o = pc.offset + p;
    writeDepth(o, texelFetch(gInput, ivec2(o), 0).r);
}

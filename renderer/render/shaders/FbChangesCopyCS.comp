#version 450
#include "fb_changes.glsl"

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= pc.resolution.x || p.y >= pc.resolution.y) {
        return;
    }
    int i = int(p.y * pc.resolution.x + p.x);
    writeChange(texelFetch(gNewInput, i).r, ivec2(pc.offset + p));
}

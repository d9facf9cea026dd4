#version 450
// Screen-position edits of the display list, applied after vertex
// processing: pairs {target, value}; an even target (vertex x 2) sets x and y
// from the signed 16-bit halves of value in quarter pixels, an odd one
// (vertex x 2 + 1) sets z from value as 0.16 fixed point.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(push_constant) uniform RSPModifyCB { uint modifyCount; } pc;
layout(set = 0, binding = 1) uniform usamplerBuffer srcModifyPos;
layout(set = 0, binding = 2, std430) buffer ScreenPos { vec4 screenPos[]; };

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= pc.modifyCount) {
        return;
    }
    uint target = texelFetch(srcModifyPos, int(i * 2u)).r;
    uint value = texelFetch(srcModifyPos, int(i * 2u + 1u)).r;
    uint vertex = target >> 1;
    if ((target & 1u) == 0u) {
        screenPos[vertex].x = float(int(value) >> 16) * 0.25;
        screenPos[vertex].y = float((int(value) << 16) >> 16) * 0.25;
    } else {
        screenPos[vertex].z = float(value) / 65536.0;
    }
}

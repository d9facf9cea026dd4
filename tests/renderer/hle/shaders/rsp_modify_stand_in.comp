#version 450
// Stands in for the renderer's screen-modification pass with its bindings and
// constant: entry j of the list is {target vertex, value}, and the value
// replaces the vertex's screen x.
layout(local_size_x = 64) in;
layout(push_constant) uniform RSPModifyCB { uint modifyCount; };
layout(set = 0, binding = 1) uniform utextureBuffer srcModifyPos;
layout(std430, set = 0, binding = 2) buffer ScreenPos { vec4 screenPos[]; };

void main() {
    uint j = gl_GlobalInvocationID.x;
    if (j >= modifyCount) {
        return;
    }
    uint target = texelFetch(srcModifyPos, int(2 * j)).x;
    uint value = texelFetch(srcModifyPos, int(2 * j + 1)).x;
    screenPos[target].x = float(value);
}

#version 450
// One triangle covering the viewport: texture coordinate (0, 0) at its
// top-left corner and (1, 1) at its bottom-right corner, depth 1.
layout(location = 0) out vec2 outTexcoord;

void main() {
    uint i = uint(gl_VertexIndex);
    vec2 uv = vec2(i == 2u ? 2.0 : 0.0, i == 1u ? 2.0 : 0.0);
    outTexcoord = uv;
    gl_Position = vec4(uv * 2.0 - 1.0, 1.0, 1.0);
}

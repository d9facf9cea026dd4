#version 450
// Shows what a raster vertex program hands on: the smooth colour.
layout(location = 0) in vec2 inTexcoord;
layout(location = 1) in vec4 inSmoothColor;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = inSmoothColor;
}

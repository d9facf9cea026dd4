// The source rectangle from uvScroll to uvScroll + uvScale across the
// full-screen triangle: the average of the samples of each pixel.
#extension GL_EXT_samplerless_texture_functions : require
layout(push_constant) uniform TextureCopyCB {
    vec2 uvScroll;
    vec2 uvScale;
} pc;
layout(set = 0, binding = 1) uniform texture2DMS gInput;
layout(location = 0) in vec2 inTexcoord;
layout(location = 0) out vec4 outColor;

void main() {
    ivec2 p = ivec2(uvec2(inTexcoord * pc.uvScale + pc.uvScroll));
    vec4 sum = vec4(0.0);
    for (int s = 0; s < SAMPLE_COUNT; s++) {
        sum += texelFetch(gInput, p, s);
    }
    outColor = sum / float(SAMPLE_COUNT);
}

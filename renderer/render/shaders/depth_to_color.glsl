#extension GL_EXT_samplerless_texture_functions : require
#include "depth_color.glsl"
layout(location = 0) out vec4 outColor;
#ifdef SAMPLE_COUNT
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
#ifdef SAMPLE_COUNT
    float depth = 0.0;
    for (int s = 0; s < SAMPLE_COUNT; s++) {
        depth += texelFetch(gInput, p, s).r;
    }
    depth /= float(SAMPLE_COUNT);
#else
    float depth = texelFetch(gInput, p, 0).r;
#endif
    outColor = depthToColor(depth);
}

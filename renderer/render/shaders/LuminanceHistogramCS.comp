#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Counts the luminance of the pixels into 64 bins over a logarithmic range,
// per group first, then into the shared histogram.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(push_constant) uniform LuminanceHistogramCB {
    uint inputWidth;
    uint inputHeight;
    float minLuminance;
    float oneOverLuminanceRange;
} pc;
layout(set = 0, binding = 1) uniform texture2D HDRTexture;
layout(set = 0, binding = 2, std430) buffer LuminanceHistogramBuffer { uint LuminanceHistogram[]; };

shared uint groupHistogram[64];

void main() {
    uint local = gl_LocalInvocationIndex;
    groupHistogram[local] = 0u;
    barrier();
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x < pc.inputWidth && p.y < pc.inputHeight) {
        vec3 color = texelFetch(HDRTexture, ivec2(p), 0).rgb;
        float luminance = dot(color, vec3(0.2126, 0.7152, 0.0722));
        uint bin = 0u;
        if (luminance >= 0.005) {
            float logLuminance = clamp((log2(luminance) - pc.minLuminance) * pc.oneOverLuminanceRange, 0.0, 1.0);
            bin = uint(logLuminance * 62.0 + 1.0);
        }
        atomicAdd(groupHistogram[bin], 1u);
    }
    barrier();
    atomicAdd(LuminanceHistogram[local], groupHistogram[local]);
}

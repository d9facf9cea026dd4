#version 450
// Reduces the 64 bins to the weighted mean luminance and moves the stored
// luminance towards it over time.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(push_constant) uniform HistogramAverageCB {
    uint pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
} pc;
layout(set = 0, binding = 1, std430) readonly buffer LuminanceHistogramBuffer { uint LuminanceHistogram[]; };
layout(set = 0, binding = 2, r32f) uniform image2D LuminanceOutput;

shared float weighted[64];

void main() {
    uint local = gl_LocalInvocationIndex;
    float count = float(LuminanceHistogram[local]);
    weighted[local] = count * float(local);
    barrier();
    for (uint step = 32u; step > 0u; step >>= 1) {
        if (local < step) {
            weighted[local] += weighted[local + step];
        }
        barrier();
    }
    if (local == 0u) {
        float dark = float(LuminanceHistogram[0]);
        float lit = max(float(pc.pixelCount) - dark, 1.0);
        float meanBin = weighted[0] / lit;
        float logLuminance = (meanBin - 1.0) / 62.0 * pc.luminanceRange + pc.minLuminance;
        float target = exp2(logLuminance);
        float previous = imageLoad(LuminanceOutput, ivec2(0)).r;
        float adapted = previous + (target - previous) * (1.0 - exp(-pc.timeDelta * pc.tau));
        imageStore(LuminanceOutput, ivec2(0), vec4(adapted));
    }
}

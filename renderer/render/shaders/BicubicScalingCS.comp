#version 450
// Scales a texture with a Catmull-Rom bicubic filter.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(push_constant) uniform BicubicCB {
    uvec2 InputResolution;
    uvec2 OutputResolution;
} pc;
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2, rgba32f) uniform writeonly image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

vec4 weights(float t) {
    float t2 = t * t;
    float t3 = t2 * t;
    return vec4(-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1.0, -1.5 * t3 + 2.0 * t2 + 0.5 * t, 0.5 * t3 - 0.5 * t2);
}

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= pc.OutputResolution.x || p.y >= pc.OutputResolution.y) {
        return;
    }
    vec2 inputSize = vec2(pc.InputResolution);
    vec2 position = (vec2(p) + 0.5) * inputSize / vec2(pc.OutputResolution) - 0.5;
    vec2 base = floor(position);
    vec2 f = position - base;
    vec4 wx = weights(f.x);
    vec4 wy = weights(f.y);
    vec4 sum = vec4(0.0);
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 4; i++) {
            vec2 uv = (base + vec2(i - 1, j - 1) + 0.5) / inputSize;
            sum += textureLod(sampler2D(gInput, gSampler), uv, 0.0) * wx[i] * wy[j];
        }
    }
    imageStore(gOutput, ivec2(p), sum);
}

#version 450
// Motion blur along the flow and exposure from the measured luminance.
#include "raytracing_params.glsl"
layout(set = 0, binding = 0, std140, row_major) uniform RtParamsBlock { RaytracingParamsData RtParams; };
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform texture2D gFlow;
layout(set = 0, binding = 3) uniform texture2D gLumaAvg;
layout(set = 0, binding = 4) uniform sampler gSampler;
layout(location = 0) in vec2 inTexcoord;
layout(location = 0) out vec4 outColor;

void main() {
    vec2 flow = textureLod(sampler2D(gFlow, gSampler), inTexcoord, 0.0).xy * RtParams.motionBlurStrength;
    uint samples = max(RtParams.motionBlurSamples, 1u);
    vec4 sum = vec4(0.0);
    for (uint s = 0u; s < samples; s++) {
        float t = samples > 1u ? float(s) / float(samples - 1u) - 0.5 : 0.0;
        sum += textureLod(sampler2D(gInput, gSampler), inTexcoord + flow * t, 0.0);
    }
    vec4 color = sum / float(samples);
    float luminance = max(textureLod(sampler2D(gLumaAvg, gSampler), vec2(0.5), 0.0).r, 1e-4);
    vec3 exposed = color.rgb * RtParams.tonemapExposure / luminance;
    vec3 mapped = (exposed - RtParams.tonemapBlack) / max(RtParams.tonemapWhite - RtParams.tonemapBlack, 1e-4);
    outColor = vec4(clamp(mapped, 0.0, 1.0), color.a);
}

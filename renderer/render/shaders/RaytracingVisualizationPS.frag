#version 450
// Shows one of the lighting buffers, chosen by visualizationMode.
#include "raytracing_params.glsl"
layout(set = 0, binding = 25, std140, row_major) uniform RtParamsBlock { RaytracingParamsData RtParams; };
layout(set = 0, binding = 46, rgba32f) uniform readonly image2D gShadingPosition;
layout(set = 0, binding = 47, rgba32f) uniform readonly image2D gShadingNormal;
layout(set = 0, binding = 48, rgba32f) uniform readonly image2D gShadingSpecular;
layout(set = 0, binding = 49, rgba32f) uniform readonly image2D gDiffuse;
layout(set = 0, binding = 50, r32i) uniform readonly iimage2D gInstanceId;
layout(set = 0, binding = 51, rgba32f) uniform readonly image2D gDirectLightAccum;
layout(set = 0, binding = 52, rgba32f) uniform readonly image2D gIndirectLightAccum;
layout(set = 0, binding = 53, rgba32f) uniform readonly image2D gReflection;
layout(set = 0, binding = 54, rgba32f) uniform readonly image2D gRefraction;
layout(set = 0, binding = 55, rgba32f) uniform readonly image2D gTransparent;
layout(set = 0, binding = 56, rg32f) uniform readonly image2D gFlow;
layout(set = 0, binding = 57, r32f) uniform readonly image2D gReactiveMask;
layout(set = 0, binding = 58, r32f) uniform readonly image2D gLockMask;
layout(set = 0, binding = 60, r32f) uniform readonly image2D gDepth;
layout(set = 0, binding = 65, rgba32f) uniform readonly image2D gFilteredDirectLight;
layout(set = 0, binding = 66, rgba32f) uniform readonly image2D gFilteredIndirectLight;
layout(location = 0) in vec2 inTexcoord;
layout(location = 0) out vec4 outColor;

void main() {
    ivec2 p = ivec2(inTexcoord * RtParams.resolution.xy);
    vec4 color;
    switch (RtParams.visualizationMode) {
    case 1: color = imageLoad(gShadingPosition, p); break;
    case 2: color = imageLoad(gShadingNormal, p) * 0.5 + 0.5; break;
    case 3: color = imageLoad(gShadingSpecular, p); break;
    case 4: color = vec4(vec3(float(imageLoad(gInstanceId, p).r & 0xFF) / 255.0), 1.0); break;
    case 5: color = imageLoad(gDirectLightAccum, p); break;
    case 6: color = imageLoad(gIndirectLightAccum, p); break;
    case 7: color = imageLoad(gReflection, p); break;
    case 8: color = imageLoad(gRefraction, p); break;
    case 9: color = imageLoad(gTransparent, p); break;
    case 10: color = vec4(abs(imageLoad(gFlow, p).xy), 0.0, 1.0); break;
    case 11: color = vec4(imageLoad(gReactiveMask, p).rrr, 1.0); break;
    case 12: color = vec4(imageLoad(gLockMask, p).rrr, 1.0); break;
    case 13: color = vec4(imageLoad(gDepth, p).rrr, 1.0); break;
    case 14: color = imageLoad(gFilteredDirectLight, p); break;
    case 15: color = imageLoad(gFilteredIndirectLight, p); break;
    default: color = imageLoad(gDiffuse, p); break;
    }
    outColor = vec4(color.rgb, 1.0);
}

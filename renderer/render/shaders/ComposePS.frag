#version 450
// Lighting passes combined over the diffuse colour.
layout(set = 0, binding = 0) uniform sampler gSampler;
layout(set = 0, binding = 2) uniform texture2D gDiffuse;
layout(set = 0, binding = 3) uniform texture2D gDirectLight;
layout(set = 0, binding = 4) uniform texture2D gIndirectLight;
layout(set = 0, binding = 5) uniform texture2D gReflection;
layout(set = 0, binding = 6) uniform texture2D gRefraction;
layout(set = 0, binding = 7) uniform texture2D gTransparent;
layout(location = 0) in vec2 inTexcoord;
layout(location = 0) out vec4 outColor;

vec4 fetch(texture2D image) {
    return textureLod(sampler2D(image, gSampler), inTexcoord, 0.0);
}

void main() {
    vec4 diffuse = fetch(gDiffuse);
    vec3 light = fetch(gDirectLight).rgb + fetch(gIndirectLight).rgb;
    vec3 color = diffuse.rgb * light + fetch(gReflection).rgb + fetch(gRefraction).rgb;
    vec4 transparent = fetch(gTransparent);
    color = mix(color, transparent.rgb, transparent.a);
    outColor = vec4(color, diffuse.a);
}

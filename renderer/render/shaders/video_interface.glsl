// The video-interface image: sampled within the video image, gamma applied,
// and black over the last half texel of the image and everything beyond it.
layout(push_constant) uniform VideoInterfaceCB {
    vec2 videoResolution;
    vec2 textureResolution;
    float gamma;
} pc;
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform sampler gSampler;
layout(location = 0) in vec2 inTexcoord;
layout(location = 0) out vec4 outColor;

vec4 videoInterfaceColor(vec2 t, vec2 sampleAt) {
    vec2 lower = 0.5 / pc.textureResolution;
    vec2 upper = (pc.videoResolution - 0.5) / pc.textureResolution;
    vec3 color = textureLod(sampler2D(gInput, gSampler), clamp(sampleAt, lower, upper), 0.0).rgb;
    // Gamma 1 passes colours unchanged, bit for bit.
    if (pc.gamma != 1.0) {
        color = pow(color, vec3(pc.gamma));
    }
    float sx = t.x >= upper.x ? 1.0 : 0.0;
    float sy = t.y >= upper.y ? 1.0 : 0.0;
    return vec4(color * max(1.0 - sx - sy, 0.0), 1.0);
}

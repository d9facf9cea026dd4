// The video-interface image: sampled within the video image, gamma applied.
layout(push_constant) uniform VideoInterfaceCB {
    vec2 videoResolution;
    vec2 textureResolution;
    float gamma;
} pc;
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform sampler gSampler;
layout(location = 0) in vec2 inTexcoord;
layout(location = 0) out vec4 outColor;

vec4 videoInterfaceColor(vec2 sampleAt) {
    // Samples stop at the outer texels' centres, so that filtering never
    // blends in what a larger target holds beyond the image.
    vec2 lower = 0.5 / pc.textureResolution;
    vec2 upper = (pc.videoResolution - 0.5) / pc.textureResolution;
    vec3 color = textureLod(sampler2D(gInput, gSampler), clamp(sampleAt, lower, upper), 0.0).rgb;
    // Gamma 1 passes colours unchanged, bit for bit.
    if (pc.gamma != 1.0) {
        color = pow(color, vec3(pc.gamma));
    }
    // Nothing here blackens what lies beyond the image: the full-screen
    // triangle is clipped to the viewport, which is the image, so every pixel
    // drawn lies inside it (its texture coordinate stays below 1), and the
    // bars around it keep the swap chain's cleared black.
    return vec4(color, 1.0);
}

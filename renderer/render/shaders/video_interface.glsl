// The video-interface image: sampled within the video image, gamma applied,
// and black beyond the image's edge.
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
    // Samples stop at the outer texels' centres, so that filtering never
    // blends in what a larger target holds beyond the image.
    vec2 lower = 0.5 / pc.textureResolution;
    vec2 upper = (pc.videoResolution - 0.5) / pc.textureResolution;
    vec3 color = textureLod(sampler2D(gInput, gSampler), clamp(sampleAt, lower, upper), 0.0).rgb;
    // Gamma 1 passes colours unchanged, bit for bit.
    if (pc.gamma != 1.0) {
        color = pow(color, vec3(pc.gamma));
    }
    // Black starts at the image's edge. From the last texels' centres on it
    // would cover half of the game's last row and column, and all of them in
    // a window that shows the texels pixel for pixel.
    vec2 edge = pc.videoResolution / pc.textureResolution;
    float sx = t.x >= edge.x ? 1.0 : 0.0;
    float sy = t.y >= edge.y ? 1.0 : 0.0;
    return vec4(color * max(1.0 - sx - sy, 0.0), 1.0);
}

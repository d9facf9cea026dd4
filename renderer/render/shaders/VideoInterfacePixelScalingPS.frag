#version 450
#include "video_interface.glsl"

// Sharp pixels at any scale: the coordinate snaps to the texel centre except
// within one screen pixel of a texel edge, where it blends linearly.
void main() {
    vec2 t = inTexcoord * pc.videoResolution / pc.textureResolution;
    vec2 texel = t * pc.textureResolution;
    vec2 pixelsPerTexel = max(1.0 / max(fwidth(texel), vec2(1e-6)), vec2(1.0));
    vec2 base = floor(texel - 0.5) + 0.5;
    vec2 fraction = clamp((texel - 0.5 - floor(texel - 0.5)) * pixelsPerTexel - (pixelsPerTexel - 1.0) * 0.5, 0.0, 1.0);
    vec2 sampleAt = (base + fraction) / pc.textureResolution;
    outColor = videoInterfaceColor(sampleAt);
}

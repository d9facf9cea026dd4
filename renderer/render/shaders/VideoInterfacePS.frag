#version 450
#include "video_interface.glsl"

void main() {
    vec2 t = inTexcoord * pc.videoResolution / pc.textureResolution;
    outColor = videoInterfaceColor(t);
}

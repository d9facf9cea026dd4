#version 450
// A vertex program whose outputs depend on specialisation constants.
layout(constant_id = 0) const uint SMOOTH = 1u;
layout(constant_id = 1) const uint SCALE = 1u;

layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inColor;
layout(location = 0) out vec4 outColor;

void main() {
    uint smoothShading = SMOOTH;
    uint scale = SCALE;
    vec4 position = inPosition;
    if (scale > 1u && scale < 16u) {
        position.xy *= float(scale);
    }
    outColor = smoothShading != 0u ? inColor : vec4(inColor.rgb, 1.0);
    gl_Position = position;
}

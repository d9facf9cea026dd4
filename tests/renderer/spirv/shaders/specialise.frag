#version 450
// Specialisation constants that decide an if/else (with a value merged after
// it), a switch, a nested condition and a division; one branch depends on the
// input and must survive every specialisation.
layout(constant_id = 0) const uint MODE = 0u;
layout(constant_id = 1) const uint SHADE = 0u;
layout(constant_id = 2) const int BIAS = 0;

layout(location = 0) in vec4 inColor;
layout(location = 0) out vec4 outColor;
layout(set = 0, binding = 0) uniform sampler2D tex;

void main() {
    // Copies keep the comparisons ordinary instructions rather than
    // specialisation-constant operations.
    uint mode = MODE;
    uint shade = SHADE;
    int bias = BIAS;
    vec4 color = inColor;
    if (mode == 3u) {
        color = texture(tex, inColor.xy);
    } else {
        color = color * 0.5;
    }
    switch ((shade >> 1u) ^ (mode & 4u)) {
    case 1u:
        color.rgb = vec3(1.0) - color.rgb;
        break;
    case 7u:
        color.a = 1.0;
        break;
    default:
        color.r = 0.0;
        break;
    }
    if ((mode & 1u) != 0u && bias / 2 > 2) {
        color += vec4(0.25);
    }
    if (inColor.w > 0.5) {
        color.g = 1.0;
    }
    outColor = color;
}

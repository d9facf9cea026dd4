#version 450
// A loop whose counter flows back into itself through an OpPhi.
layout(constant_id = 0) const int COUNT = 4;
layout(location = 0) in vec4 inColor;
layout(location = 0) out vec4 outColor;

void main() {
    int count = COUNT;
    vec4 color = vec4(0.0);
    for (int i = 0; i < count; i++) {
        color += inColor;
    }
    outColor = color;
}

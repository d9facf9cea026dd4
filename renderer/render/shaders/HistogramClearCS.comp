#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0, std430) buffer LuminanceHistogramBuffer { uint LuminanceHistogram[]; };

void main() {
    uint index = gl_GlobalInvocationID.y * 8u + gl_GlobalInvocationID.x;
    if (index < 64u) {
        LuminanceHistogram[index] = 0u;
    }
}

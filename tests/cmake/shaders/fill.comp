#version 450
#include "fill_value.glsl"

layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Output { uint values[]; };

void main() {
    values[gl_GlobalInvocationID.x] = FILL_VALUE + gl_GlobalInvocationID.x;
}

#version 450
// values[i] = base + i * STEP + OFFSET; both constants come from the pipeline.
layout(constant_id = 5) const uint STEP = 1u;
layout(constant_id = 2) const uint OFFSET = 0u;

layout(local_size_x = 64) in;
layout(push_constant) uniform Push { uint base; uint count; };
layout(std430, set = 0, binding = 0) buffer Output { uint values[]; };

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i < count) {
        values[i] = base + i * STEP + OFFSET;
    }
}

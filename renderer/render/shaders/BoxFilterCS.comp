#version 450
#extension GL_EXT_samplerless_texture_functions : require
// One thread per output pixel: the mean of the ResolutionScale.x by
// ResolutionScale.y block of input texels it covers.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(push_constant) uniform BoxFilterCB {
    ivec2 Resolution;
    ivec2 ResolutionScale;
    ivec2 Misalignment;
} pc;
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2, rgba32f) uniform writeonly image2D gOutput;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec4 sum = vec4(0.0);
    for (int j = 0; j < pc.ResolutionScale.y; j++) {
        for (int i = 0; i < pc.ResolutionScale.x; i++) {
            ivec2 q = clamp(p * pc.ResolutionScale + ivec2(i, j) + pc.Misalignment, ivec2(0), pc.Resolution - 1);
            sum += texelFetch(gInput, q, 0);
        }
    }
    imageStore(gOutput, p, sum / float(pc.ResolutionScale.x * pc.ResolutionScale.y));
}

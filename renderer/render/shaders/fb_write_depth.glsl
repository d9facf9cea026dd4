layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
#include "fb_common.glsl"

layout(set = 0, binding = 1, r32ui) uniform writeonly uimageBuffer gOutput;

void writeDepth(uvec2 o, float depth) {
    uint outputIndex = o.y * pc.resolution.x + o.x;
    uint word = FloatToDepth16(clamp(depth, 0.0, 1.0));
    imageStore(gOutput, int(outputIndex), uvec4(EndianSwapUINT(word, 2u)));
}

#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
#include "fb_common.glsl"

layout(set = 0, binding = 1, r32ui) uniform writeonly uimageBuffer gOutput;
layout(set = 1, binding = 0) uniform texture2D gInput;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= pc.resolution.x || p.y >= pc.resolution.y) {
        return;
    }
    uvec2 o = pc.offset + p;
    uint outputIndex = o.y * pc.resolution.x + o.x;
    vec4 color = texelFetch(gInput, ivec2(o), 0);
    uint randomNumber = initRand(pc.ditherRandomSeed, outputIndex);
    uint dither = ditherValue(pc.ditherPattern, o, randomNumber);
    if (pc.usesHDR == 0u) {
        color = clamp(color, 0.0, 1.0);
    }
    uint word = Float4ToUINT(color, pc.fmt, pc.siz, dither);
    imageStore(gOutput, int(outputIndex), uvec4(EndianSwapUINT(word, pc.siz)));
}

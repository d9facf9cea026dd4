// Framebuffer words into change images: colour or depth, and a boolean per pixel.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
#include "fb_common.glsl"

layout(set = 0, binding = 1) uniform usamplerBuffer gNewInput;
layout(set = 1, binding = 0, rgba32f) uniform writeonly image2D gOutputChangeColor;
layout(set = 1, binding = 1, r32f) uniform writeonly image2D gOutputChangeDepth;
layout(set = 1, binding = 2, r32ui) uniform writeonly uimage2D gOutputChangeBoolean;

void writeChange(uint word, ivec2 q) {
    uint swapped = EndianSwapUINT(word, pc.siz);
    if (pc.fmt == 5u) {
        imageStore(gOutputChangeDepth, q, vec4(Depth16ToFloat(swapped), 0.0, 0.0, 0.0));
    } else {
        imageStore(gOutputChangeColor, q, UINTToFloat4(swapped, pc.fmt, pc.siz));
    }
    imageStore(gOutputChangeBoolean, q, uvec4(1u));
}

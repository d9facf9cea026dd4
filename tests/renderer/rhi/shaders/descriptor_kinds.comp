#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Reads one value through every kind of descriptor and writes them out in
// order, so a test can tell which resource each binding saw.
layout(local_size_x = 1) in;

layout(set = 0, binding = 0) uniform Constants { uint constantValue; };
layout(set = 0, binding = 1) uniform utextureBuffer formatted;
layout(set = 0, binding = 2, r32ui) uniform uimageBuffer readWriteFormatted;
layout(set = 0, binding = 3) uniform utexture2D textures[3];
layout(set = 0, binding = 4, r32ui) uniform uimage2D storageImage;
layout(set = 0, binding = 5) uniform sampler pointSampler;
layout(std430, set = 0, binding = 6) readonly buffer Structured { uvec4 structured[]; };
layout(std430, set = 0, binding = 7) buffer Results { uint results[]; };
layout(std430, set = 0, binding = 8) readonly buffer ByteAddress { uint byteAddress[]; };
layout(std430, set = 0, binding = 9) buffer ReadWriteByteAddress { uint readWriteByteAddress[]; };

void main() {
    results[0] = constantValue;
    results[1] = texelFetch(formatted, 1).x;
    results[2] = imageLoad(readWriteFormatted, 0).x;
    results[3] = texelFetch(usampler2D(textures[2], pointSampler), ivec2(1, 0), 0).x;
    results[4] = imageLoad(storageImage, ivec2(0, 0)).x;
    results[5] = structured[0].y;
    results[6] = byteAddress[3];
    results[7] = readWriteByteAddress[0];
}

#version 450
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_EXT_samplerless_texture_functions : require
// Sums the first value of every texture the set was given.
layout(local_size_x = 1) in;

layout(push_constant) uniform Push { uint textureCount; };
layout(std430, set = 0, binding = 0) buffer Result { uint sum; };
layout(set = 0, binding = 1) uniform utexture2D textures[];

void main() {
    uint total = 0u;
    for (uint i = 0u; i < textureCount; ++i) {
        total += texelFetch(textures[nonuniformEXT(i)], ivec2(0, 0), 0).x;
    }
    sum = total;
}

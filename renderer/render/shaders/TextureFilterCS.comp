#version 450
// Smooths a texture with a 3x3 tent filter; the outermost rows and columns
// are copied as they are.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(push_constant) uniform TextureCB {
    uvec2 TextureSize;
    vec2 TexelSize;
} pc;
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2, rgba32f) uniform writeonly image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= pc.TextureSize.x || p.y >= pc.TextureSize.y) {
        return;
    }
    vec2 uv = (vec2(p) + 0.5) * pc.TexelSize;
    vec4 center = textureLod(sampler2D(gInput, gSampler), uv, 0.0);
    if (p.x == 0u || p.y == 0u || p.x + 1u == pc.TextureSize.x || p.y + 1u == pc.TextureSize.y) {
        imageStore(gOutput, ivec2(p), center);
        return;
    }
    vec4 sum = center * 4.0;
    sum += textureLod(sampler2D(gInput, gSampler), uv + vec2(pc.TexelSize.x, 0.0), 0.0) * 2.0;
    sum += textureLod(sampler2D(gInput, gSampler), uv - vec2(pc.TexelSize.x, 0.0), 0.0) * 2.0;
    sum += textureLod(sampler2D(gInput, gSampler), uv + vec2(0.0, pc.TexelSize.y), 0.0) * 2.0;
    sum += textureLod(sampler2D(gInput, gSampler), uv - vec2(0.0, pc.TexelSize.y), 0.0) * 2.0;
    sum += textureLod(sampler2D(gInput, gSampler), uv + pc.TexelSize, 0.0);
    sum += textureLod(sampler2D(gInput, gSampler), uv - pc.TexelSize, 0.0);
    sum += textureLod(sampler2D(gInput, gSampler), uv + vec2(pc.TexelSize.x, -pc.TexelSize.y), 0.0);
    sum += textureLod(sampler2D(gInput, gSampler), uv + vec2(-pc.TexelSize.x, pc.TexelSize.y), 0.0);
    imageStore(gOutput, ivec2(p), sum / 16.0);
}

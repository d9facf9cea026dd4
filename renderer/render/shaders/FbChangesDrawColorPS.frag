#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(push_constant) uniform FbChangesDrawCommonCB { uvec2 Resolution; } pc;
layout(set = 0, binding = 1) uniform texture2D gColor;
layout(set = 0, binding = 3) uniform utexture2D gBoolean;
layout(location = 0) in vec2 inTexcoord;
layout(location = 0) out vec4 outColor;

void main() {
    ivec2 p = ivec2(uvec2(inTexcoord * vec2(pc.Resolution)));
    if (texelFetch(gBoolean, p, 0).r == 0u) {
        discard;
    }
    outColor = texelFetch(gColor, p, 0);
}

// The raster vertex program: framebuffer pixels into clip space, the
// half-pixel offset, the primitive depth, and the colours passed on.
#include "raster_records.glsl"

layout(set = 0, binding = 2, std430) readonly buffer InstanceRDPParams { RDPParams instanceRDPParams[]; };
layout(set = 0, binding = 5, std430) readonly buffer InstanceRenderIndices { RenderIndices instanceRenderIndices[]; };
layout(set = 3, binding = 0, std140) uniform FbParams {
    vec2 resolution;
    vec2 resolutionScale;
    float horizontalMisalignment;
} framebufferParams;

layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec2 inTexcoord;
layout(location = 2) in vec4 inColor;

layout(location = 0) out vec2 outTexcoord;
layout(location = 1) out vec4 outSmoothColor;
#ifdef FLAT_COLOR
layout(location = 2) flat out vec4 outFlatColor;
#endif

#ifdef UBER
layout(set = 0, binding = 6, std430) readonly buffer DynamicRenderParamsBuffer { RenderParams DynamicRenderParams[]; };
#else
layout(constant_id = 0) const uint rpOtherModeL = 0u;
layout(constant_id = 1) const uint rpOtherModeH = 0u;
layout(constant_id = 4) const uint rpFlagsValue = 0u;
#endif

void main() {
    RenderIndices indices = instanceRenderIndices[gConstants.renderIndex];
#ifdef UBER
    RenderParams params = DynamicRenderParams[indices.instanceIndex];
    uint otherModeL = params.omL;
    uint otherModeH = params.omH;
    uint flags = params.flags;
#else
    uint otherModeL = rpOtherModeL;
    uint otherModeH = rpOtherModeH;
    uint flags = rpFlagsValue;
#endif
    vec4 p = inPosition;
    if ((flags & RenderFlagRectangle) == 0u) {
        vec2 centre = framebufferParams.resolution * 0.5;
        p = vec4((p.x - centre.x) / centre.x * p.w, (p.y - centre.y) / (-centre.y) * p.w, p.z * p.w, p.w);
    }
    p.x += gConstants.halfPixelOffsetX * p.w;
    p.y += gConstants.halfPixelOffsetY * p.w;
    if (((otherModeH >> 20) & 3u) != CycleTypeCopy && (otherModeL & 4u) != 0u) {
        p.z = instanceRDPParams[indices.instanceIndex].primDepth.x * p.w;
    }
    p.y = -p.y;
    gl_Position = p;
    outTexcoord = inTexcoord;
    outSmoothColor = inColor;
#ifdef FLAT_COLOR
    outFlatColor = inColor;
#endif
}

#include "hle/rsp.h"

namespace Prism {

RSP::RSP(State* state) : state(state) {
    clearExtendedState();
    reset();
}

void RSP::reset() {
    geometryMode = 0;
    lightCount = 0;
    for (RSPLightSlot& light : lights) {
        light = RSPLightSlot();
    }
    objRenderMode = 0;
    vertexTestMode = 0;
    vertexTestIndex = 0;
    texture = RSPTextureState();
}

void RSP::setGBI(const GBI& gbi) {
    noNearClipping = ((gbi.flags >> 8) & 0xFF) != 0;
    cullBothMask = gbi.constant(GBIConstant::CullBoth);
    cullFrontMask = gbi.constant(GBIConstant::CullFront);
    mtxProjection = gbi.constant(GBIConstant::MatrixProjection);
    mtxLoad = gbi.constant(GBIConstant::MatrixLoad);
    mtxPush = gbi.constant(GBIConstant::MatrixPush);
    shadeSmoothMask = gbi.constant(GBIConstant::ShadingSmooth);
}

void RSP::clearExtendedState() {
    viewportOrigin = NoViewportOrigin;
    viewportOffsetX = 0;
    viewportOffsetY = 0;
    modelViewGroupStack.assign(1, TransformGroup());
    projectionGroupStack.assign(1, TransformGroup());
}

} // namespace Prism

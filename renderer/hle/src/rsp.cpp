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

void RSP::clearExtendedState() {
    viewportOrigin = NoViewportOrigin;
    viewportOffsetX = 0;
    viewportOffsetY = 0;
    modelViewGroupStack.assign(1, TransformGroup());
    projectionGroupStack.assign(1, TransformGroup());
}

} // namespace Prism

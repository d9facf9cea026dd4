// The RDP's modes, colours, scissor and their stacks, and the rectangles and
// screen-space triangles it draws itself.
#include "hle/rdp.h"

#include <algorithm>
#include <cmath>

#include "frame/state.h"
#include "render/rdp_mode_bits.h"

namespace Prism {

namespace {

constexpr uint32_t OtherModeCopyOrFill = 1u << 21;
constexpr uint32_t CycleTypeShift = 20;
constexpr uint32_t CycleTypeCopy = 2;
constexpr int32_t DefaultScissorSize = 8192;
constexpr uint32_t QuadVertexCount = 6;
// Above this magnitude every float is a whole number.
constexpr float WholeFloats = 8388608.0f;

int32_t truncated(float v) {
    if (!(v == v)) {
        return 0;
    }
    return int32_t(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

int32_t clampAxis(int32_t v, int32_t low, int32_t high) { return v < low ? low : std::min(v, high); }

template <typename T>
void pushStack(T& top, T* stack, int32_t& size) {
    if (size < int32_t(RDP::StackDepth)) {
        stack[size - 1] = top;
        size++;
    }
}

template <typename T>
bool popStack(T& top, const T* stack, int32_t& size) {
    if (size <= 1) {
        return false;
    }
    size--;
    top = stack[size - 1];
    return true;
}

} // namespace

RDP::RDP(State* state) : state(state) {
    for (uint8_t& words : commandWordCounts) {
        words = 1;
    }
    // Triangles: edge coefficients, then shade, texture and depth ones as the
    // low three bits of the command ask.
    for (uint32_t command = 0x08; command <= 0x0F; command++) {
        const uint32_t shade = (command & 4) ? 8 : 0;
        const uint32_t texture = (command & 2) ? 8 : 0;
        const uint32_t depth = (command & 1) ? 2 : 0;
        commandWordCounts[command] = uint8_t(4 + shade + texture + depth);
    }
    // Texture rectangles carry their coordinates in a second word.
    commandWordCounts[0x24] = 2;
    commandWordCounts[0x25] = 2;
    loadOperationsByTMEM.resize(TMEMWordCount);
    for (FixedRect& entry : scissorStack) {
        entry.reset();
    }
    scissor.reset();
    reset();
}

RDP::~RDP() = default;

void RDP::setGBI() { rdpGBI = state->interpreter()->gbiManager.getGBIForRDP(); }

void RDP::reset() {
    otherModeLow = 0;
    otherModeHigh = 0;
    combine = 0;
    envColor = float4();
    primColor = float4();
    primLOD = PrimLOD();
    primDepthZ = 0.0f;
    primDepthDeltaZ = 0.0f;
    blendColor = float4();
    fogColor = float4();
    fillColor = 0;
    combineStackSize = envColorStackSize = primColorStackSize = blendColorStackSize = fogColorStackSize =
        fillColorStackSize = scissorStackSize = 1;
    std::fill(std::begin(convertK), std::end(convertK), 0);
    keyCenter = float3();
    keyScale = float3();
    scissor = FixedRect(0, 0, DefaultScissorSize, DefaultScissorSize);
    scissorMode = 0;
    pendingStoredBytes = 0;
    pendingMissingBytes = 0;
    clearExtendedAlignment();
}

void RDP::clearExtendedAlignment() {
    scissorOrigins[0] = 0x800;
    scissorOrigins[1] = 0x800;
    extendedFlags = 0;
    rectangleAlignment = ExtendedAlignment();
    scissorAlignment = ExtendedAlignment();
}

// Modes and colours.

void RDP::setOtherMode(uint32_t high, uint32_t low) {
    otherModeLow = low;
    otherModeHigh = high;
    state->markAttributeChanged(DrawAttribute::OtherMode);
}

void RDP::setCombine(uint64_t word) {
    combine = word;
    state->markAttributeChanged(DrawAttribute::Combine);
}

void RDP::setColor(float4& color, uint32_t rgba) {
    color = {float(rgba >> 24) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f, float((rgba >> 8) & 0xFF) / 255.0f,
             float(rgba & 0xFF) / 255.0f};
}

void RDP::setEnvColor(uint32_t rgba) {
    setColor(envColor, rgba);
    state->markAttributeChanged(DrawAttribute::EnvColor);
}

void RDP::setPrimColor(uint32_t lodFraction, uint32_t minLevel, uint32_t rgba) {
    primLOD.fraction = float(lodFraction & 0xFF) / 256.0f;
    primLOD.minimum = float(minLevel & 0xFF) / 32.0f;
    setColor(primColor, rgba);
    state->markAttributeChanged(DrawAttribute::PrimColor);
}

void RDP::setPrimDepth(uint32_t z, uint32_t deltaZ) {
    primDepthZ = float(z & 0x7FFF) * (1.0f / 32767.0f);
    primDepthDeltaZ = float(uint16_t(deltaZ)) * (1.0f / 65535.0f);
    state->markAttributeChanged(DrawAttribute::PrimDepth);
}

void RDP::setBlendColor(uint32_t rgba) {
    setColor(blendColor, rgba);
    state->markAttributeChanged(DrawAttribute::BlendColor);
}

void RDP::setFogColor(uint32_t rgba) {
    setColor(fogColor, rgba);
    state->markAttributeChanged(DrawAttribute::FogColor);
}

void RDP::setFillColor(uint32_t value) {
    fillColor = value;
    state->markAttributeChanged(DrawAttribute::FillColor);
}

void RDP::setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) {
    const int32_t k[6] = {k0, k1, k2, k3, k4, k5};
    std::copy(std::begin(k), std::end(k), std::begin(convertK));
    state->markAttributeChanged(DrawAttribute::Convert);
}

void RDP::setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t) {
    keyCenter.x = float(centerR) / 255.0f;
    keyScale.x = float(scaleR) / 255.0f;
    state->markAttributeChanged(DrawAttribute::Key);
}

void RDP::setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t, uint32_t centerB, uint32_t scaleB, uint32_t) {
    keyCenter.y = float(centerG) / 255.0f;
    keyCenter.z = float(centerB) / 255.0f;
    keyScale.y = float(scaleG) / 255.0f;
    keyScale.z = float(scaleB) / 255.0f;
    state->markAttributeChanged(DrawAttribute::Key);
}

void RDP::setExtendedFlagBit0(uint32_t v) {
    extendedFlags = (extendedFlags & ~1u) | (v & 1);
    state->markAttributeChanged(DrawAttribute::ExtendedFlags);
}

void RDP::setExtendedFlagBits1(uint32_t v) {
    extendedFlags = (extendedFlags & ~6u) | ((v & 3) << 1);
    state->markAttributeChanged(DrawAttribute::ExtendedFlags);
}

void RDP::setExtendedFlagBit3(uint32_t v) {
    extendedFlags = (extendedFlags & ~8u) | ((v & 1) << 3);
    state->markAttributeChanged(DrawAttribute::ExtendedFlags);
}

// Scissor.

int32_t RDP::movedFromOrigin(int32_t x, uint16_t origin) const {
    if (origin >= 0x800) {
        return x;
    }
    return x + ((int32_t(origin) * int32_t(colorImage.width)) >> 8);
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    setScissorWithAlign(mode, ulx, uly, lrx, lry, scissorAlignment);
}

void RDP::setScissorWithAlign(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                              const ExtendedAlignment& a) {
    const int32_t x0 = movedFromOrigin(ulx + a.leftOffset, a.leftOrigin);
    const int32_t y0 = uly + a.topOffset;
    const int32_t x1 = movedFromOrigin(lrx + a.rightOffset, a.rightOrigin);
    const int32_t y1 = lry + a.bottomOffset;
    scissor = FixedRect(clampAxis(x0, a.leftBound, a.rightBound), clampAxis(y0, a.topBound, a.bottomBound),
                        clampAxis(x1, a.leftBound, a.rightBound), clampAxis(y1, a.topBound, a.bottomBound));
    scissorMode = mode;
    scissorOrigins[0] = a.leftOrigin;
    scissorOrigins[1] = a.rightOrigin;
    state->markAttributeChanged(DrawAttribute::Scissor);
}

// Stacks: a push marks nothing, as the top is unchanged.

void RDP::pushCombine() { pushStack(combine, combineStack, combineStackSize); }

void RDP::popCombine() {
    if (popStack(combine, combineStack, combineStackSize)) {
        state->markAttributeChanged(DrawAttribute::Combine);
    }
}

void RDP::pushEnvColor() { pushStack(envColor, envColorStack, envColorStackSize); }

void RDP::popEnvColor() {
    if (popStack(envColor, envColorStack, envColorStackSize)) {
        state->markAttributeChanged(DrawAttribute::EnvColor);
    }
}

void RDP::pushPrimColor() {
    int32_t size = primColorStackSize;
    pushStack(primLOD, primLODStack, size);
    pushStack(primColor, primColorStack, primColorStackSize);
}

void RDP::popPrimColor() {
    int32_t size = primColorStackSize;
    popStack(primLOD, primLODStack, size);
    if (popStack(primColor, primColorStack, primColorStackSize)) {
        state->markAttributeChanged(DrawAttribute::PrimColor);
    }
}

void RDP::pushBlendColor() { pushStack(blendColor, blendColorStack, blendColorStackSize); }

void RDP::popBlendColor() {
    if (popStack(blendColor, blendColorStack, blendColorStackSize)) {
        state->markAttributeChanged(DrawAttribute::BlendColor);
    }
}

void RDP::pushFogColor() { pushStack(fogColor, fogColorStack, fogColorStackSize); }

void RDP::popFogColor() {
    if (popStack(fogColor, fogColorStack, fogColorStackSize)) {
        state->markAttributeChanged(DrawAttribute::FogColor);
    }
}

void RDP::pushFillColor() { pushStack(fillColor, fillColorStack, fillColorStackSize); }

void RDP::popFillColor() {
    if (popStack(fillColor, fillColorStack, fillColorStackSize)) {
        state->markAttributeChanged(DrawAttribute::FillColor);
    }
}

void RDP::pushScissor() {
    int32_t size = scissorStackSize;
    pushStack(scissorMode, scissorModeStack, size);
    pushStack(scissor, scissorStack, scissorStackSize);
}

void RDP::popScissor() {
    int32_t size = scissorStackSize;
    popStack(scissorMode, scissorModeStack, size);
    if (popStack(scissor, scissorStack, scissorStackSize)) {
        state->markAttributeChanged(DrawAttribute::Scissor);
    }
}

// Rectangles.

void RDP::texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                  int16_t dsdx, int16_t dtdy, bool flip) {
    texRectWithAlign(ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip, rectangleAlignment);
}

void RDP::texRectWithAlign(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                           int16_t dsdx, int16_t dtdy, bool flip, const ExtendedAlignment& record) {
    RSPTextureState texture;
    texture.on = 1;
    texture.tile = tile;
    texture.levels = 1;
    state->checkTextureState(texture);
    if (((otherModeHigh >> CycleTypeShift) & 3) == CycleTypeCopy) {
        // Copy mode writes four texels per step and includes the far edge.
        lrx |= 3;
        lry |= 3;
        dsdx = int16_t(dsdx >> 2);
    }
    drawRect(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, record);
}

void RDP::texRectRaw(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                     int16_t dtdy, bool flip) {
    drawRect(ulx, uly, lrx, lry, s, t, dsdx, dtdy, flip, rectangleAlignment);
}

void RDP::fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    fillRectWithAlign(ulx, uly, lrx, lry, rectangleAlignment);
}

void RDP::fillRectWithAlign(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& record) {
    if (lrx < ulx || lry < uly) {
        return;
    }
    if (otherModeHigh & OtherModeCopyOrFill) {
        lrx |= 3;
        lry |= 3;
    }
    drawRect(ulx, uly, lrx, lry, 0, 0, 0, 0, false, record);
}

void RDP::addBounds(FramebufferPair& pair, const FixedRect& rect) {
    if (scissor.isNull()) {
        return;
    }
    pair.scissorBounds.merge(scissor);
    const FixedRect drawn = scissor.intersection(rect);
    if (drawn.isNull()) {
        return;
    }
    pair.colorDrawArea.merge(drawn);
    if (otherModeLow & OtherModeDepthUpdate) {
        pair.depthDrawArea.merge(drawn);
    }
}

void RDP::drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int32_t s, int32_t t, int32_t dsdx,
                   int32_t dtdy, bool flip, const ExtendedAlignment& record) {
    if (otherModeHigh & OtherModeCopyOrFill) {
        ulx &= ~3;
        uly &= ~3;
    }
    ulx += record.leftOffset;
    uly += record.topOffset;
    lrx += record.rightOffset;
    lry += record.bottomOffset;
    lrx = movedFromOrigin(lrx, record.rightOrigin);
    ulx = movedFromOrigin(ulx, record.leftOrigin);
    const FixedRect rect(ulx, uly, lrx, lry);
    if (rect.isEmpty()) {
        return;
    }

    checkFramebufferPair();
    state->flushPending();
    FramebufferPair& pair = currentFramebufferPair();
    if (!pair.isLastProjection(0, ProjectionType::Rectangle)) {
        pair.addProjection(0, ProjectionType::Rectangle);
    }
    addBounds(pair, rect);

    DrawCall& d = state->drawCall;
    d.minWorldTransformIndex = 0;
    d.maxWorldTransformIndex = 0;
    d.dsdx = int16_t(dsdx);
    d.dtdy = int16_t(dtdy);
    d.rect = rect;
    d.rectLeftOrigin = record.leftOrigin;
    d.rectRightOrigin = record.rightOrigin;
    if (state->flushIfChanged()) {
        state->updateDrawStatus();
    }
    rectangleGeometry(rect, s, t, dsdx, dtdy, flip, scissor);
}

void RDP::rectangleGeometry(const FixedRect& rect, int32_t s, int32_t t, int32_t dsdx, int32_t dtdy, bool flip,
                            const FixedRect& scissorTop) {
    DrawData& data = state->currentWorkload().drawData;
    static const float corners[QuadVertexCount][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, -1}};
    for (const auto& corner : corners) {
        data.triPosFloats.insert(data.triPosFloats.end(), {corner[0], corner[1], 0.0f, 1.0f});
        data.triColorFloats.insert(data.triColorFloats.end(), {0.0f, 0.0f, 0.0f, 0.0f});
    }

    const float yOff = (rect.uly & 3) ? float(dtdy >> 5) / 32.0f : 0.0f;
    // Texture coordinate at a distance in whole pixels from the upper left.
    auto sAt = [&](int32_t pixels) { return float((s * 128 + pixels * 4 * dsdx) >> 7) / 32.0f; };
    auto tAt = [&](int32_t pixels) { return float((t * 128 + pixels * 4 * dtdy) >> 7) / 32.0f + yOff; };
    const int32_t w = rect.width(true, true);
    const int32_t h = rect.height(true, true);
    const float s0f = float(s) / 32.0f;
    const float t0f = float(t) / 32.0f + yOff;
    const float s1f = sAt(flip ? h : w);
    const float t1f = tAt(flip ? w : h);
    if (flip) {
        data.triTcFloats.insert(data.triTcFloats.end(), {s0f, t0f, s0f, t1f, s1f, t0f, s1f, t1f, s0f, t1f, s1f, t0f});
    } else {
        data.triTcFloats.insert(data.triTcFloats.end(), {s0f, t0f, s1f, t0f, s0f, t1f, s1f, t1f, s1f, t0f, s0f, t1f});
    }
    state->drawCall.triangleCount += 2;

    if (scissorTop.isNull() || scissorTop.fullyContains(rect)) {
        updateTileBounds(s0f, t0f);
        updateTileBounds(s1f, t1f);
        return;
    }
    const FixedRect clipped = scissorTop.intersection(rect);
    if (clipped.isNull()) {
        return;
    }
    const int32_t dl = clipped.left(true) - rect.left(true);
    const int32_t dt = clipped.top(true) - rect.top(true);
    const int32_t dr = clipped.right(true) - rect.left(true);
    const int32_t db = clipped.bottom(true) - rect.top(true);
    if (flip) {
        updateTileBounds(sAt(dt), tAt(dl));
        updateTileBounds(sAt(db), tAt(dr));
    } else {
        updateTileBounds(sAt(dl), tAt(dt));
        updateTileBounds(sAt(dr), tAt(db));
    }
}

void RDP::drawScreenTriangles(uint32_t count, const float* positions, const float* coordinates, const float* colors,
                              uint8_t tile, uint8_t levelsMinus1) {
    RSPTextureState texture;
    texture.on = 1;
    texture.tile = tile;
    texture.levels = uint8_t(levelsMinus1 + 1);
    state->checkTextureState(texture);
    checkFramebufferPair();
    FramebufferPair& pair = currentFramebufferPair();
    if (!pair.isLastProjection(0, ProjectionType::Triangle)) {
        state->flushPending();
        pair.addProjection(0, ProjectionType::Triangle);
    }
    if (state->flushIfChanged()) {
        state->updateDrawStatus();
    }
    DrawCall& d = state->drawCall;
    d.minWorldTransformIndex = 0;
    d.maxWorldTransformIndex = 0;

    DrawData& data = state->currentWorkload().drawData;
    const uint32_t vertexCount = count * 3;
    data.triPosFloats.insert(data.triPosFloats.end(), positions, positions + vertexCount * 4);
    data.triTcFloats.insert(data.triTcFloats.end(), coordinates, coordinates + vertexCount * 2);
    data.triColorFloats.insert(data.triColorFloats.end(), colors, colors + vertexCount * 4);
    d.triangleCount += count;

    if (vertexCount == 0) {
        return;
    }
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (uint32_t i = 0; i < vertexCount; i++) {
        minX = std::min(minX, positions[i * 4]);
        minY = std::min(minY, positions[i * 4 + 1]);
        maxX = std::max(maxX, positions[i * 4]);
        maxY = std::max(maxY, positions[i * 4 + 1]);
    }
    const FixedRect bounds(truncated(4.0f * minX), truncated(4.0f * minY), truncated(std::ceil(maxX) * 4.0f),
                           truncated(std::ceil(maxY) * 4.0f));
    addBounds(pair, bounds);
}

void RDP::updateTileBounds(float s, float t) {
    const DrawCall& d = state->drawCall;
    if (d.tileCount == 0) {
        return;
    }
    auto ceiled = [](float v) { return std::fabs(v) < WholeFloats ? std::ceil(v) : v; };
    const int32_t minS = truncated(s);
    const int32_t minT = truncated(t);
    const int32_t maxS = truncated(ceiled(s));
    const int32_t maxT = truncated(ceiled(t));
    std::vector<DrawCallTile>& tiles = state->currentWorkload().drawData.callTiles;
    const uint64_t end = std::min<uint64_t>(uint64_t(d.tileStart) + d.tileCount, tiles.size());
    for (uint64_t i = d.tileStart; i < end; i++) {
        DrawCallTile& tile = tiles[i];
        tile.minS = std::min(tile.minS, minS);
        tile.minT = std::min(tile.minT, minT);
        tile.maxS = std::max(tile.maxS, maxS);
        tile.maxT = std::max(tile.maxT, maxT);
    }
}

} // namespace Prism

#include "hle/rsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/render_values.h"
#include "frame/state.h"
#include "frame/transform_math.h"
#include "hle/guest_record.h"

namespace Prism {

namespace {

constexpr uint32_t SegmentOffsetMask = 0xFFFFFF;
constexpr uint32_t MaskedAddress = 0xFFFFF8;
constexpr uint32_t PaddedAddress = 0xFFFFFC;
// An address no guest memory holds, for sums that leave 32 bits.
constexpr uint32_t UnreachableAddress = 0xFFFFFFFF;
constexpr uint32_t MatrixBytes = 64;
constexpr uint32_t ViewportBytes = 16;
constexpr uint32_t LightBytes = 16;
constexpr uint32_t DefaultOtherModeH = 0x00080CFF;
constexpr uint32_t DefaultGeometryMode = 0x00800000;
constexpr float ProjectionEpsilon = 1e-6f;

Mat4 readFixedMatrix(const uint8_t* record) {
    float values[4][4];
    fixedMatrixToFloat(values, record);
    Mat4 m;
    memcpy(&m, values, sizeof(m));
    return m;
}

} // namespace

RSP::RSP(State* state) : state(state) {
    for (Mat4* m : {modelViewStack, viewMatrices, projMatrices, viewProjMatrices, invViewProjMatrices}) {
        const uint32_t n = (m == modelViewStack) ? ModelViewStackDepth : StackDepth;
        for (uint32_t i = 0; i < n; i++) {
            m[i] = Mat4();
        }
    }
    modelViewProj = Mat4();
    texture = RSPTextureState();
    textureScaleS = 0;
    textureScaleT = 0;
    memset(usedVertexMask, 0, sizeof(usedVertexMask));
    noNearClipping = false;
    cullBothMask = cullFrontMask = mtxProjection = mtxLoad = mtxPush = shadeSmoothMask = 0;
    memset(segments, 0, sizeof(segments));
    modelViewGroupStack.reserve(TransformGroupStackSize);
    projectionGroupStack.reserve(TransformGroupStackSize);
    clearExtendedState();
    reset();
}

void RSP::reset() {
    modelViewStack[0] = Mat4();
    memset(modelViewSegmentedAddresses, 0, sizeof(modelViewSegmentedAddresses));
    memset(modelViewPhysicalAddresses, 0, sizeof(modelViewPhysicalAddresses));
    modelViewStackSize = 1;
    viewMatrices[0] = Mat4();
    projMatrices[0] = Mat4();
    viewProjMatrices[0] = Mat4();
    invViewProjMatrices[0] = Mat4();
    projectionStackSize = 1;
    projectionIndex = 0;
    worldIndex = 0;
    fogIndex = 0;
    lightsIndex = 0;
    lookAtWord = 0;
    lightsCount = 0;
    projectionChanged = false;
    invViewProjComputed = false;
    viewportChanged = false;
    modelViewProj = Mat4();
    modelViewProjChanged = false;
    modelViewProjForced = false;
    projectionDrawIndex = -1;
    viewportStack[0] = RSPViewportEntry();
    viewportStackSize = 1;
    memset(vertices, 0, sizeof(vertices));
    memset(vertexIndices, 0, sizeof(vertexIndices));
    memset(usedVertexMask, 0, sizeof(usedVertexMask));
    for (RSPLightSlot& light : lights) {
        light = RSPLightSlot();
    }
    lightCount = 0;
    fogRecordIndex = 0;
    lightsRecordIndex = 0;
    lightsRecordCount = 0;
    lookAtRecordIndex = 0;
    colorTableAddress = 0;
    fogChanged = true;
    lightsChanged = false;
    lookAtChanged = true;
    lookAtX = Vec3();
    lookAtY = Vec3();
    otherModeTop = {0, DefaultOtherModeH};
    otherModeStackSize = 1;
    geometryMode = DefaultGeometryMode;
    geometryModeStackSize = 1;
    texture = RSPTextureState();
    textureScaleS = 0;
    textureScaleT = 0;
    fog[0] = 0.0f;
    fog[1] = 0.0f;
    memset(segments, 0, sizeof(segments));
    viewportOrigin = NoViewportOrigin;
    viewportOffsetX = 0;
    viewportOffsetY = 0;
    vertexTestMode = 0;
    vertexTestIndex = 0;
    viewportDrawOrigin = NoViewportOrigin;
    modelViewGroupStack.assign(1, TransformGroup());
    modelViewGroupChanged = false;
    modelViewGroupIndex = 0;
    projectionGroupStack.assign(1, TransformGroup());
    projectionGroupChanged = false;
    projectionGroupIndex = 0;
    forceBranch = false;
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
    viewportDrawOrigin = NoViewportOrigin;
    viewportOrigin = NoViewportOrigin;
    viewportOffsetX = 0;
    viewportOffsetY = 0;
    vertexTestMode = 0;
    vertexTestIndex = 0;
    modelViewGroupStack.assign(1, TransformGroup());
    projectionGroupStack.assign(1, TransformGroup());
    modelViewGroupChanged = false;
    projectionGroupChanged = false;
    projectionGroupIndex = 0;
    modelViewGroupIndex = 0;
    forceBranch = false;
}

// Addresses.

uint32_t RSP::fromSegmented(uint32_t address) const {
    if (state->extendedRAMAddressing && (address & State::ExtendedAddressBit)) {
        return address;
    }
    // A segment base is any 32-bit value the game wrote; a sum past 32 bits
    // must not wrap onto low memory.
    const uint64_t sum = uint64_t(address & SegmentOffsetMask) + segments[(address >> 24) & 0xF];
    return sum > 0xFFFFFFFFu ? UnreachableAddress : uint32_t(sum);
}

static uint32_t maskSegmented(const RSP& rsp, uint32_t address, uint32_t mask) {
    const uint32_t sum = (address & SegmentOffsetMask) + rsp.segments[(address >> 24) & 0xF];
    if (!rsp.state->extendedRAMAddressing) {
        return sum & mask;
    }
    if (address & State::ExtendedAddressBit) {
        return address - State::ExtendedAddressBit;
    }
    return (sum & State::ExtendedAddressBit) ? sum - State::ExtendedAddressBit : (sum & mask);
}

uint32_t RSP::fromSegmentedMasked(uint32_t address) const { return maskSegmented(*this, address, MaskedAddress); }

uint32_t RSP::fromSegmentedMaskedPadded(uint32_t address) const {
    return maskSegmented(*this, address, PaddedAddress);
}

void RSP::setSegment(uint32_t index, uint32_t address) { segments[index & 0xF] = address; }

uint8_t* RSP::guestRecord(uint32_t address, uint32_t size) const { return state->fromRDRAM(address, size); }

// Matrices. Matrices are stored as the guest lays them out (rows are the
// axes), which is the column-major storage of Mat4: the guest's A x B is the
// Mat4 product B * A.

void RSP::matrix(uint32_t address, uint8_t params) {
    const uint32_t physical = fromSegmentedMasked(address);
    const uint8_t* record = guestRecord(physical, MatrixBytes);
    if (record == nullptr) {
        return;
    }
    const Mat4 m = readFixedMatrix(record);
    const bool load = (params & mtxLoad) != 0;
    if (params & mtxProjection) {
        const int32_t t = projectionStackSize - 1;
        if (load) {
            viewProjMatrices[t] = m;
            if (hasProjectiveW(m)) {
                decomposeViewProjection(m, viewMatrices[t], projMatrices[t]);
            } else {
                projMatrices[t] = m;
                viewMatrices[t] = IdentityMatrix4;
            }
        } else {
            viewProjMatrices[t] = viewProjMatrices[t] * m;
            if (isAffineMatrix(m) && !isIdentityMatrix(m)) {
                viewMatrices[t] = viewMatrices[t] * m;
            } else {
                projMatrices[t] = projMatrices[t] * m;
            }
        }
        projectionSegmentedAddresses[t] = address;
        projectionPhysicalAddresses[t] = physical;
        projectionChanged = true;
        invViewProjComputed = false;
    } else {
        if ((params & mtxPush) && modelViewStackSize < int32_t(ModelViewStackDepth)) {
            modelViewStack[modelViewStackSize] = modelViewStack[modelViewStackSize - 1];
            modelViewSegmentedAddresses[modelViewStackSize] = modelViewSegmentedAddresses[modelViewStackSize - 1];
            modelViewPhysicalAddresses[modelViewStackSize] = modelViewPhysicalAddresses[modelViewStackSize - 1];
            modelViewStackSize++;
        }
        const int32_t t = modelViewStackSize - 1;
        modelViewStack[t] = load ? m : modelViewStack[t] * m;
        modelViewSegmentedAddresses[t] = address;
        modelViewPhysicalAddresses[t] = physical;
    }
    modelViewProjChanged = true;
}

void RSP::popMatrix(uint32_t count) {
    const uint32_t removable = uint32_t(modelViewStackSize - 1);
    const uint32_t removed = std::min(count, removable);
    if (removed > 0) {
        modelViewStackSize -= int32_t(removed);
        modelViewProjChanged = true;
    }
}

void RSP::pushProjectionMatrix() {
    if (projectionStackSize >= int32_t(StackDepth)) {
        return;
    }
    const int32_t t = projectionStackSize - 1;
    viewMatrices[t + 1] = viewMatrices[t];
    projMatrices[t + 1] = projMatrices[t];
    viewProjMatrices[t + 1] = viewProjMatrices[t];
    invViewProjMatrices[t + 1] = invViewProjMatrices[t];
    projectionSegmentedAddresses[t + 1] = projectionSegmentedAddresses[t];
    projectionPhysicalAddresses[t + 1] = projectionPhysicalAddresses[t];
    projectionStackSize++;
}

void RSP::popProjectionMatrix() {
    if (projectionStackSize < 2) {
        return;
    }
    modelViewProjChanged = true;
    projectionStackSize--;
    projectionChanged = true;
    invViewProjComputed = false;
}

void RSP::forceMatrix(uint32_t address) {
    const uint8_t* record = guestRecord(fromSegmentedMasked(address), MatrixBytes);
    if (record == nullptr) {
        return;
    }
    modelViewProj = readFixedMatrix(record);
    modelViewProjChanged = false;
    modelViewProjForced = true;
}

void RSP::modifyMatrix(int16_t offset, uint32_t value) {
    const uint16_t o = uint16_t(offset + 128);
    if (o > 191) {
        return;
    }
    Mat4* target;
    uint32_t d;
    if (o >= 128) {
        target = &modelViewProj;
        d = o - 128;
        modelViewProjForced = true;
    } else if (o >= 64) {
        target = &viewProjMatrices[projectionStackSize - 1];
        d = o - 64;
        projectionChanged = true;
        invViewProjComputed = false;
    } else {
        target = &modelViewStack[modelViewStackSize - 1];
        d = o;
    }
    float m[4][4];
    memcpy(m, target, sizeof(m));
    const bool fraction = d >= 32;
    const uint32_t e = fraction ? d - 32 : d;
    const int row = int(e >> 3);
    const int column = int((e >> 1) & 3);
    const uint16_t halves[2] = {uint16_t(value >> 16), uint16_t(value & 0xFFFF)};
    // An offset that is not word-aligned would name a fifth column; that half
    // has no element to land in.
    for (int i = 0; i < 2 && column + i < 4; i++) {
        if (fraction) {
            setMatrixFractionalPart(m, row, column + i, halves[i]);
        } else {
            setMatrixIntegerPart(m, row, column + i, int16_t(halves[i]));
        }
    }
    memcpy(target, m, sizeof(m));
}

void RSP::computeModelViewProj() {
    modelViewProj = viewProjMatrices[projectionStackSize - 1] * modelViewStack[modelViewStackSize - 1];
    modelViewProjChanged = false;
}

uint32_t RSP::getProjectionType() const {
    const Mat4& p = projMatrices[projectionStackSize - 1];
    if (p[3][3] != 0.0f) {
        return 2;
    }
    return std::fabs(p[1][1]) > ProjectionEpsilon ? 1 : 2;
}

// Viewports.

void RSP::readViewport(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) {
    const uint8_t* record = guestRecord(fromSegmentedMasked(address), ViewportBytes);
    if (record == nullptr) {
        return;
    }
    RSPViewportEntry& v = viewportStack[viewportStackSize - 1];
    const int32_t moved = state->rdp->movedFromOrigin(guestS16(record, 8), origin);
    v.scale = {float(guestS16(record, 0)) / 4.0f, float(guestS16(record, 2)) / 4.0f,
               float(guestS16(record, 4)) / 1024.0f};
    v.translate = {float(moved + offsetX) / 4.0f, float(guestS16(record, 10) + offsetY) / 4.0f,
                   float(guestS16(record, 12)) / 1024.0f};
    viewportDrawOrigin = origin;
    viewportChanged = true;
}

void RSP::setViewport(uint32_t address) { readViewport(address, viewportOrigin, viewportOffsetX, viewportOffsetY); }

void RSP::setViewportAlign(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) {
    readViewport(address, origin, offsetX, offsetY);
}

void RSP::setViewportOrigin(uint16_t origin, int16_t offsetX, int16_t offsetY) {
    viewportOrigin = origin;
    viewportOffsetX = offsetX;
    viewportOffsetY = offsetY;
}

void RSP::pushViewport() {
    if (viewportStackSize < int32_t(StackDepth)) {
        viewportStack[viewportStackSize] = viewportStack[viewportStackSize - 1];
        viewportStackSize++;
    }
}

void RSP::popViewport() {
    if (viewportStackSize > 1) {
        viewportChanged = true;
        viewportStackSize--;
    }
}

// Lights, look-at, fog, texture.

void RSP::setLight(uint32_t index, uint32_t address) {
    // The move-word and move-memory encodings can name slots past the table.
    if (index >= LightSlotCount) {
        return;
    }
    const uint8_t* record = guestRecord(fromSegmentedMasked(address), LightBytes);
    if (record == nullptr) {
        return;
    }
    RSPLightSlot& light = lights[index];
    light.colorRed = guestU8(record, 0);
    light.colorGreen = guestU8(record, 1);
    light.colorBlue = guestU8(record, 2);
    light.kc = guestU8(record, 3);
    light.copyRed = guestU8(record, 4);
    light.copyGreen = guestU8(record, 5);
    light.copyBlue = guestU8(record, 6);
    light.kl = guestU8(record, 7);
    light.directionX = int8_t(guestU8(record, 8));
    light.directionY = int8_t(guestU8(record, 9));
    light.directionZ = int8_t(guestU8(record, 10));
    light.positionX = guestS16(record, 8);
    light.positionY = guestS16(record, 10);
    light.positionZ = guestS16(record, 12);
    light.kq = guestU8(record, 14);
    lightsChanged = true;
}

void RSP::setLightColor(uint32_t index, uint32_t value) {
    if (index >= LightSlotCount) {
        return;
    }
    RSPLightSlot& light = lights[index];
    light.colorRed = light.copyRed = uint8_t(value >> 24);
    light.colorGreen = light.copyGreen = uint8_t(value >> 16);
    light.colorBlue = light.copyBlue = uint8_t(value >> 8);
    light.kc = light.kl = uint8_t(value);
    lightsChanged = true;
}

void RSP::setLightCount(uint32_t count) {
    // The ambient light follows the last one, inside the eight slots.
    lightCount = std::min<int32_t>(int32_t(count & 0xFF), int32_t(LightSlotCount) - 1);
    lightsChanged = true;
}

void RSP::setLookAt(uint32_t which, uint32_t address) {
    const uint8_t* record = guestRecord(fromSegmentedMasked(address), LightBytes);
    if (record == nullptr) {
        return;
    }
    Vec3 v{float(int8_t(guestU8(record, 8))), float(int8_t(guestU8(record, 9))), float(int8_t(guestU8(record, 10)))};
    const float len = length(v);
    v = (len == 0.0f) ? Vec3() : v / len;
    (which == 0 ? lookAtX : lookAtY) = v;
    lookAtChanged = true;
}

void RSP::setLookAtVectors(float x0, float y0, float z0, float x1, float y1, float z1) {
    lookAtX = {x0, y0, z0};
    lookAtY = {x1, y1, z1};
    lookAtChanged = true;
}

void RSP::setFog(int16_t multiplier, int16_t offset) {
    fog[0] = float(multiplier);
    fog[1] = float(offset);
    fogChanged = true;
}

void RSP::setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT) {
    texture.tile = tile;
    texture.levels = uint8_t(level + 1);
    texture.on = on;
    textureScaleS = scaleS;
    textureScaleT = scaleT;
}

void RSP::setObjRenderMode(uint32_t mode) {
    objRenderMode = mode;
    state->markAttributeChanged(DrawAttribute::ObjRenderMode);
}

// Geometry and other modes.

void RSP::setGeometryMode(uint32_t bits) {
    geometryMode |= bits;
    state->markAttributeChanged(DrawAttribute::GeometryMode);
}

void RSP::clearGeometryMode(uint32_t bits) {
    geometryMode &= ~bits;
    state->markAttributeChanged(DrawAttribute::GeometryMode);
}

void RSP::modifyGeometryMode(uint32_t keepMask, uint32_t setBits) {
    geometryMode = (geometryMode & keepMask) | setBits;
    state->markAttributeChanged(DrawAttribute::GeometryMode);
}

void RSP::pushGeometryMode() {
    if (geometryModeStackSize < int32_t(StackDepth)) {
        geometryModeStack[geometryModeStackSize - 1] = geometryMode;
        geometryModeStackSize++;
    }
}

void RSP::popGeometryMode() {
    if (geometryModeStackSize > 1) {
        geometryModeStackSize--;
        geometryMode = geometryModeStack[geometryModeStackSize - 1];
        state->markAttributeChanged(DrawAttribute::GeometryMode);
    }
}

void RSP::forwardOtherMode() { state->rdp->setOtherMode(otherModeTop.H, otherModeTop.L); }

void RSP::setOtherMode(uint32_t high, uint32_t low) {
    otherModeTop = {low, high};
    forwardOtherMode();
}

static uint32_t replaceBits(uint32_t word, uint32_t length, uint32_t shift, uint32_t data) {
    const uint64_t field = ((uint64_t(1) << (length & 63)) - 1) << (shift & 63);
    return uint32_t(uint64_t(data) | (uint64_t(word) & ~field));
}

void RSP::setOtherModeL(uint32_t length, uint32_t shift, uint32_t data) {
    otherModeTop.L = replaceBits(otherModeTop.L, length, shift, data);
    forwardOtherMode();
}

void RSP::setOtherModeH(uint32_t length, uint32_t shift, uint32_t data) {
    otherModeTop.H = replaceBits(otherModeTop.H, length, shift, data);
    forwardOtherMode();
}

void RSP::pushOtherMode() {
    if (otherModeStackSize < int32_t(StackDepth)) {
        otherModeStack[otherModeStackSize - 1] = otherModeTop;
        otherModeStackSize++;
    }
}

void RSP::popOtherMode() {
    if (otherModeStackSize > 1) {
        otherModeStackSize--;
        otherModeTop = otherModeStack[otherModeStackSize - 1];
        forwardOtherMode();
    }
}

// Images: the segment base is added unless the address is already physical;
// the RDP masks what it stores.

static uint32_t imageAddress(const RSP& rsp, uint32_t address) {
    if (rsp.state->extendedRAMAddressing && (address & State::ExtendedAddressBit)) {
        return address;
    }
    return address + rsp.segments[(address >> 24) & 0xF];
}

void RSP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    state->rdp->setColorImage(fmt, siz, width, imageAddress(*this, address));
}

void RSP::setDepthImage(uint32_t address) { state->rdp->setDepthImage(imageAddress(*this, address)); }

void RSP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    state->rdp->setTextureImage(fmt, siz, width, imageAddress(*this, address));
}

// Branches on depth.

bool RSP::branchTaken(uint32_t vertexSlot, bool depth, uint32_t value) const {
    const EnhancementConfiguration* enhancements = state->externals.enhancementConfig;
    if ((enhancements != nullptr && enhancements->f3dex.forceBranch) || forceBranch) {
        return true;
    }
    // The encoding carries more slot bits than there are slots.
    if (vertexSlot >= VertexSlotCount) {
        return false;
    }
    const uint32_t index = vertexIndices[vertexSlot];
    const DrawData& data = state->currentWorkload().drawData;
    if (index >= data.posScreen.size() || index >= data.posTransformed.size()) {
        return false;
    }
    if (depth) {
        const float z = data.posScreen[index].z;
        if (!std::isfinite(z)) {
            return false;
        }
        return float(double(value) * (1.0 / 65536.0)) > 1024.0f * z;
    }
    const float w = data.posTransformed[index].w;
    return std::isfinite(w) && float(value) > w;
}

void RSP::branchTo(uint32_t address, uint8_t*& cursor) {
    const uint32_t target = fromSegmentedMasked(address);
    uint8_t* host = state->fromRDRAM(target, 8);
    // The interpreter's advance lands on the target; a target outside guest
    // memory leaves the list running where it was.
    if (host == nullptr || target < 8) {
        return;
    }
    cursor = host - 8;
}

void RSP::branchZ(uint32_t address, uint32_t vertexSlot, uint32_t zValue, uint8_t*& cursor) {
    if (branchTaken(vertexSlot, true, zValue)) {
        branchTo(address, cursor);
    }
}

void RSP::branchW(uint32_t address, uint32_t vertexSlot, uint32_t wValue, uint8_t*& cursor) {
    if (branchTaken(vertexSlot, false, wValue)) {
        branchTo(address, cursor);
    }
}

// Transform groups.

void RSP::matrixGroup(uint32_t id, uint8_t push, uint8_t projection, uint8_t firstByte, const uint8_t modes[8],
                      uint8_t lastByte, uint8_t editMode, uint8_t editEnabled) {
    auto fill = [&](TransformGroup& group) {
        group.decompose = firstByte;
        group.positionMode = modes[0];
        group.rotationMode = modes[1];
        group.scaleMode = modes[2];
        group.skewMode = modes[3];
        group.perspectiveMode = modes[4];
        group.vertexMode = modes[5];
        group.tileMode = modes[6];
        group.orderingMode = modes[7];
    };
    if (editMode != 0 && editEnabled != 0) {
        const uint32_t physical = fromSegmentedMasked(id);
        DrawData& data = state->currentWorkload().drawData;
        auto range = state->currentWorkload().matrixAddressTransforms.equal_range(physical);
        for (auto it = range.first; it != range.second; ++it) {
            uint32_t groupIndex;
            if (projection && it->second < data.viewProjTransformGroups.size()) {
                groupIndex = data.viewProjTransformGroups[it->second];
            } else if (it->second < data.worldTransformGroups.size()) {
                groupIndex = data.worldTransformGroups[it->second];
            } else {
                continue;
            }
            if (groupIndex >= data.transformGroups.size()) {
                continue;
            }
            TransformGroup& group = data.transformGroups[groupIndex];
            if (group.editable == 1) {
                fill(group);
                group.editable = lastByte;
            }
        }
        return;
    }
    std::vector<TransformGroup>& stack = projection ? projectionGroupStack : modelViewGroupStack;
    if (push && stack.size() < TransformGroupStackSize) {
        stack.push_back(TransformGroup());
    }
    TransformGroup& top = stack.back();
    top.groupId = id;
    fill(top);
    top.editable = lastByte;
    (projection ? projectionGroupChanged : modelViewGroupChanged) = true;
}

void RSP::popMatrixGroup(uint32_t count, uint8_t projection) {
    std::vector<TransformGroup>& stack = projection ? projectionGroupStack : modelViewGroupStack;
    for (uint32_t i = 0; i < count && stack.size() > 1; i++) {
        stack.pop_back();
        (projection ? projectionGroupChanged : modelViewGroupChanged) = true;
    }
}

void RSP::setNoN(bool value) {
    if (value != noNearClipping) {
        state->flushPending();
        noNearClipping = value;
    }
}

} // namespace Prism

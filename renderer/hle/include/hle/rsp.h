// The emulated RSP's geometry state: segments, matrix and viewport stacks,
// lights, fog, texture and mode words, the vertex slots, and the vertex
// processing that turns loaded slots and triangles into draw data of the
// current workload.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/matrix.h"
#include "hle/gbi.h"

namespace Prism {

class State;

// One RSP light slot, decoded from the 16-byte guest record.
struct RSPLightSlot {
    uint8_t colorRed = 0;
    uint8_t colorGreen = 0;
    uint8_t colorBlue = 0;
    // Non-zero marks a point light in microcodes with point lighting; its
    // constant attenuation.
    uint8_t kc = 0;
    int8_t directionX = 0;
    int8_t directionY = 0;
    int8_t directionZ = 0;
    // The record's second colour copy.
    uint8_t copyRed = 0;
    uint8_t copyGreen = 0;
    uint8_t copyBlue = 0;
    // Linear and quadratic attenuation of a point light.
    uint8_t kl = 0;
    uint8_t kq = 0;
    // A point light's position lies over the direction bytes.
    int16_t positionX = 0;
    int16_t positionY = 0;
    int16_t positionZ = 0;
};

// The matrix group that extended commands push; each world and projection
// transform of a workload keeps the index of its group. Mode bytes hold
// InterpolationMode values.
struct TransformGroup {
    // 0xFFFFFFFF: no id; 0: never interpolate.
    uint32_t groupId = 0xFFFFFFFF;
    uint8_t decompose = 1;
    uint8_t positionMode = 2;
    uint8_t rotationMode = 2;
    uint8_t scaleMode = 2;
    uint8_t skewMode = 2;
    uint8_t perspectiveMode = 2;
    uint8_t vertexMode = 0;
    uint8_t tileMode = 2;
    uint8_t orderingMode = 1;
    // 1: an extended edit command may still change the recorded group.
    uint8_t editable = 0;

    bool operator==(const TransformGroup&) const = default;
};

struct RSPTextureState {
    uint8_t on = 0;
    uint8_t tile = 0;
    uint8_t levels = 0;

    bool operator==(const RSPTextureState&) const = default;
};

struct RSPViewportEntry {
    Vec3 scale;
    Vec3 translate;
};

struct OtherModeWords {
    uint32_t L = 0;
    uint32_t H = 0;
};

class RSP {
public:
    static constexpr uint32_t LightSlotCount = 8;
    static constexpr uint32_t VertexSlotCount = 256;
    static constexpr uint32_t ModelViewStackDepth = 32;
    static constexpr uint32_t StackDepth = 16;
    static constexpr uint32_t TransformGroupStackSize = 256;
    static constexpr uint16_t NoViewportOrigin = 0x800;
    static constexpr uint32_t VertexBytes = 16;
    static constexpr uint32_t ObjectStatusCount = 4;

    explicit RSP(State* state);

    // Per display list.
    void reset();
    // Viewport origin and both transform-group stacks back to their defaults.
    void clearExtendedState();
    // Takes the no-near-clipping flag and the matrix and geometry-mode
    // encodings of a newly installed microcode table.
    void setGBI(const GBI& gbi);

    // Addresses.
    uint32_t fromSegmented(uint32_t address) const;
    uint32_t fromSegmentedMasked(uint32_t address) const;
    uint32_t fromSegmentedMaskedPadded(uint32_t address) const;
    void setSegment(uint32_t index, uint32_t address);

    // Matrices.
    void matrix(uint32_t address, uint8_t params);
    void popMatrix(uint32_t count);
    void pushProjectionMatrix();
    void popProjectionMatrix();
    void forceMatrix(uint32_t address);
    void modifyMatrix(int16_t offset, uint32_t value);
    void computeModelViewProj();
    void setModelViewProjChanged(bool changed) { modelViewProjChanged = changed; }
    uint32_t getProjectionType() const;

    // Viewports.
    void setViewport(uint32_t address);
    void setViewportAlign(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void setViewportOrigin(uint16_t origin, int16_t offsetX, int16_t offsetY);
    void pushViewport();
    void popViewport();

    // Lights, look-at, fog, texture.
    void setLight(uint32_t index, uint32_t address);
    void setLightColor(uint32_t index, uint32_t value);
    void setLightCount(uint32_t count);
    void setLookAt(uint32_t which, uint32_t address);
    void setLookAtVectors(float x0, float y0, float z0, float x1, float y1, float z1);
    void setFog(int16_t multiplier, int16_t offset);
    void setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT);
    void setClipRatio(uint32_t) {}
    void setPerspNorm(uint32_t) {}
    void setObjRenderMode(uint32_t mode);

    // Geometry and other modes.
    void setGeometryMode(uint32_t bits);
    void clearGeometryMode(uint32_t bits);
    void modifyGeometryMode(uint32_t keepMask, uint32_t setBits);
    void pushGeometryMode();
    void popGeometryMode();
    void setOtherMode(uint32_t high, uint32_t low);
    void setOtherModeL(uint32_t length, uint32_t shift, uint32_t data);
    void setOtherModeH(uint32_t length, uint32_t shift, uint32_t data);
    void pushOtherMode();
    void popOtherMode();
    const OtherModeWords& otherMode() const { return otherModeTop; }

    // Images, forwarded to the RDP.
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);

    // Branches on a vertex's depth; cursor is the display-list cursor.
    void branchZ(uint32_t address, uint32_t vertexSlot, uint32_t zValue, uint8_t*& cursor);
    void branchW(uint32_t address, uint32_t vertexSlot, uint32_t wValue, uint8_t*& cursor);
    void setForceBranch(bool flag) { forceBranch = flag; }

    // Vertices and triangles. Slots and counts arrive as the handlers work
    // them out, possibly negative.
    void setVertex(uint32_t address, int32_t count, int32_t destSlot);
    void setVertexColorIndexed(uint32_t address, int32_t count, int32_t destSlot);
    void setVertexColorBase(uint32_t address);
    void setVertexPD(uint32_t address, int32_t count, int32_t destSlot);
    void processVertices(uint32_t first, uint32_t end);
    void processVerticesPD(uint32_t first, uint32_t end);
    void addCurrentProjection(uint32_t type);
    void drawTriangle(uint32_t a, uint32_t b, uint32_t c) { drawIndexedTriangle(a, b, c, false); }
    void drawIndexedTriangle(uint32_t a, uint32_t b, uint32_t c, bool raw);
    void modifyVertex(uint32_t slot, uint32_t where, uint32_t value);
    void vertexTestZ(uint32_t slot);
    void endVertexTestZ();

    // Transform groups.
    void matrixGroup(uint32_t id, uint8_t push, uint8_t projection, uint8_t firstByte, const uint8_t modes[8],
                     uint8_t lastByte, uint8_t editMode, uint8_t editEnabled);
    void popMatrixGroup(uint32_t count, uint8_t projection);

    void setNoN(bool value);

    State* state;

    Mat4 modelViewStack[ModelViewStackDepth];
    uint32_t modelViewSegmentedAddresses[ModelViewStackDepth] = {};
    uint32_t modelViewPhysicalAddresses[ModelViewStackDepth] = {};
    int32_t modelViewStackSize = 1;
    Mat4 viewMatrices[StackDepth];
    Mat4 projMatrices[StackDepth];
    Mat4 viewProjMatrices[StackDepth];
    Mat4 invViewProjMatrices[StackDepth];
    uint32_t projectionSegmentedAddresses[StackDepth] = {};
    uint32_t projectionPhysicalAddresses[StackDepth] = {};
    int32_t projectionStackSize = 1;
    uint16_t projectionIndex = 0;
    uint16_t worldIndex = 0;
    uint16_t fogIndex = 0;
    uint16_t lightsIndex = 0;
    uint16_t lookAtWord = 0;
    uint8_t lightsCount = 0;
    bool projectionChanged = false;
    bool invViewProjComputed = false;
    bool viewportChanged = false;
    Mat4 modelViewProj;
    bool modelViewProjChanged = false;
    bool modelViewProjForced = false;
    int32_t projectionDrawIndex = -1;
    RSPViewportEntry viewportStack[StackDepth];
    int32_t viewportStackSize = 1;
    // Raw vertex slots, 16 bytes each, words in host order as guest memory
    // holds them.
    uint8_t vertices[VertexSlotCount][VertexBytes] = {};
    uint32_t vertexIndices[VertexSlotCount] = {};
    uint64_t usedVertexMask[VertexSlotCount / 64] = {};
    RSPLightSlot lights[LightSlotCount];
    // Directional or point lights of the current set; the ambient light lies
    // in the slot after the last one. Never above LightSlotCount - 1.
    int32_t lightCount = 0;
    int32_t fogRecordIndex = 0;
    int32_t lightsRecordIndex = 0;
    int32_t lightsRecordCount = 0;
    int32_t lookAtRecordIndex = 0;
    uint32_t colorTableAddress = 0;
    bool fogChanged = true;
    bool lightsChanged = false;
    bool lookAtChanged = true;
    Vec3 lookAtX;
    Vec3 lookAtY;
    // The entries below the top of the other-mode stack (otherModeTop).
    OtherModeWords otherModeStack[StackDepth];
    int32_t otherModeStackSize = 1;
    // The top of the geometry-mode stack; the entries below it in
    // geometryModeStack.
    uint32_t geometryMode = 0;
    uint32_t geometryModeStack[StackDepth] = {};
    int32_t geometryModeStackSize = 1;
    RSPTextureState texture;
    uint16_t textureScaleS = 0;
    uint16_t textureScaleT = 0;
    uint32_t objRenderMode = 0;
    // Multiplier, offset.
    float fog[2] = {};
    bool noNearClipping = false;
    // The microcode's cull and smooth-shading geometry-mode bits and its
    // matrix-parameter bits.
    uint32_t cullBothMask = 0;
    uint32_t cullFrontMask = 0;
    uint32_t mtxProjection = 0;
    uint32_t mtxLoad = 0;
    uint32_t mtxPush = 0;
    uint32_t shadeSmoothMask = 0;
    uint32_t segments[16] = {};
    uint16_t viewportOrigin = NoViewportOrigin;
    int16_t viewportOffsetX = 0;
    int16_t viewportOffsetY = 0;
    // Extended vertex test: 1 start, 2 end, 0 none.
    uint8_t vertexTestMode = 0;
    uint32_t vertexTestIndex = 0;
    uint16_t viewportDrawOrigin = NoViewportOrigin;
    // World and projection groups; a cleared stack holds one default entry,
    // and the stack's size is the vector's.
    std::vector<TransformGroup> modelViewGroupStack;
    bool modelViewGroupChanged = false;
    int32_t modelViewGroupIndex = 0;
    std::vector<TransformGroup> projectionGroupStack;
    bool projectionGroupChanged = false;
    int32_t projectionGroupIndex = 0;
    bool forceBranch = false;
    // The 2D microcodes' object-texture record (its first 24 bytes; a load
    // may copy up to 255) and their four object-load status words.
    uint8_t objectTextureArea[256] = {};
    uint32_t objectLoadStatus[ObjectStatusCount] = {};

    OtherModeWords otherModeTop;

private:
    uint8_t* guestRecord(uint32_t address, uint32_t size) const;
    void readViewport(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void loadVertexSlots(uint32_t address, uint32_t count, uint32_t destSlot, uint32_t stride);
    void processVertexRange(uint32_t first, uint32_t end, bool appendVelocities);
    void forwardOtherMode();
    bool slotIsUsed(uint32_t slot) const { return (usedVertexMask[slot >> 6] >> (slot & 63)) & 1; }
    void setSlotUsed(uint32_t slot, bool used);
    bool branchTaken(uint32_t vertexSlot, bool depth, uint32_t value) const;
    void branchTo(uint32_t address, uint8_t*& cursor);
};

} // namespace Prism

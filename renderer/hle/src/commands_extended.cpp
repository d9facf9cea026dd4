// The extended command set: renderer-side requests a display list makes
// through the command byte its switch chose. A command that takes following
// commands leaves the cursor on the last of them.
#include "command_words.h"
#include "frame/state.h"
#include "hle/commands.h"

namespace Prism {

namespace {

int16_t high(uint32_t word) { return int16_t(word >> 16); }
int16_t low(uint32_t word) { return int16_t(word & 0xFFFF); }

// The words of the command count - 1 commands on; false when they would lie
// outside guest memory, and then the command is ignored.
bool takeFollowing(State* state, uint8_t*& cursor, uint32_t count, uint32_t (&w0)[3], uint32_t (&w1)[3]) {
    if (!state->inRDRAM(cursor, uint64_t(count) * 8)) {
        return false;
    }
    for (uint32_t i = 0; i < count; i++) {
        w0[i] = commandW0(cursor + i * 8);
        w1[i] = commandW1(cursor + i * 8);
    }
    cursor += (count - 1) * 8;
    return true;
}

ExtendedAlignment origins(uint32_t leftOrigin, uint32_t rightOrigin) {
    ExtendedAlignment record;
    record.leftOrigin = uint16_t(leftOrigin);
    record.rightOrigin = uint16_t(rightOrigin);
    return record;
}

void texRectAligned(State* state, uint8_t*& cursor) {
    uint32_t w0[3], w1[3];
    if (!takeFollowing(state, cursor, 3, w0, w1)) {
        return;
    }
    const ExtendedAlignment record = origins(bits(w1[0], 3, 12), bits(w1[0], 15, 12));
    state->rdp->texRectWithAlign(high(w0[1]), low(w0[1]), high(w1[1]), low(w1[1]), uint8_t(bits(w1[0], 0, 3)),
                                 high(w0[2]), low(w0[2]), high(w1[2]), low(w1[2]), bits(w1[0], 7, 1) != 0, record);
}

void fillRectAligned(State* state, uint8_t*& cursor) {
    uint32_t w0[3], w1[3];
    if (!takeFollowing(state, cursor, 2, w0, w1)) {
        return;
    }
    state->rdp->fillRectWithAlign(high(w0[1]), low(w0[1]), high(w1[1]), low(w1[1]),
                                  origins(bits(w1[0], 0, 12), bits(w1[0], 12, 12)));
}

void viewportAligned(State* state, uint8_t*& cursor) {
    uint32_t w0[3], w1[3];
    if (!takeFollowing(state, cursor, 2, w0, w1)) {
        return;
    }
    state->rsp->setViewportAlign(w1[1], uint16_t(bits(w1[0], 0, 12)), 0, 0);
}

void scissorAligned(State* state, uint8_t*& cursor) {
    uint32_t w0[3], w1[3];
    if (!takeFollowing(state, cursor, 2, w0, w1)) {
        return;
    }
    state->rdp->setScissorWithAlign(uint8_t(bits(w1[0], 0, 2)), high(w0[1]), low(w0[1]), high(w1[1]), low(w1[1]),
                                    origins(bits(w1[0], 2, 12), bits(w1[0], 14, 12)));
}

ExtendedAlignment alignmentWithOffsets(const uint32_t (&w0)[3], const uint32_t (&w1)[3]) {
    ExtendedAlignment record = origins(bits(w1[0], 0, 12), bits(w1[0], 12, 12));
    record.leftOffset = int32_t(w0[1] >> 16);
    record.topOffset = int32_t(w0[1] & 0xFFFF);
    record.rightOffset = int32_t(w1[1] >> 16);
    record.bottomOffset = int32_t(w1[1] & 0xFFFF);
    return record;
}

void rectAlignment(State* state, uint8_t*& cursor) {
    uint32_t w0[3], w1[3];
    if (!takeFollowing(state, cursor, 2, w0, w1)) {
        return;
    }
    state->rdp->setRectAlign(alignmentWithOffsets(w0, w1));
}

void viewportOrigin(State* state, uint8_t*& cursor) {
    uint32_t w0[3], w1[3];
    if (!takeFollowing(state, cursor, 2, w0, w1)) {
        return;
    }
    state->rsp->setViewportOrigin(uint16_t(bits(w1[0], 0, 12)), high(w0[1]), low(w0[1]));
}

void scissorAlignment(State* state, uint8_t*& cursor) {
    uint32_t w0[3], w1[3];
    if (!takeFollowing(state, cursor, 3, w0, w1)) {
        return;
    }
    ExtendedAlignment record = alignmentWithOffsets(w0, w1);
    record.leftBound = int32_t(w0[2] >> 16);
    record.topBound = int32_t(w0[2] & 0xFFFF);
    record.rightBound = int32_t(w1[2] >> 16);
    record.bottomBound = int32_t(w1[2] & 0xFFFF);
    state->rdp->setScissorAlign(record);
}

void refreshRate(State* state, uint8_t*& cursor) { state->setRefreshRate(uint16_t(commandW1(cursor))); }
void vertexZTest(State* state, uint8_t*& cursor) { state->rsp->vertexTestZ(bits(commandW1(cursor), 0, 8)); }
void endVertexZTest(State* state, uint8_t*&) { state->rsp->endVertexTestZ(); }

void transformGroup(State* state, uint8_t*& cursor, uint8_t edit) {
    uint32_t w0[3], w1[3];
    if (!takeFollowing(state, cursor, 2, w0, w1)) {
        return;
    }
    const uint32_t g = w0[1];
    uint8_t modes[8];
    for (uint32_t i = 0; i < 8; i++) {
        modes[i] = uint8_t(bits(g, 3 + i * 2, 2));
    }
    state->rsp->matrixGroup(w1[0], uint8_t(bits(g, 0, 1)), uint8_t(bits(g, 1, 1)), uint8_t(bits(g, 2, 1)), modes,
                            uint8_t(bits(g, 19, 1)), edit, edit);
}

void pushTransformGroup(State* state, uint8_t*& cursor) { transformGroup(state, cursor, 0); }
void editTransformGroup(State* state, uint8_t*& cursor) { transformGroup(state, cursor, 1); }

void popTransformGroups(State* state, uint8_t*& cursor) {
    state->rsp->popMatrixGroup(bits(commandW1(cursor), 0, 8), uint8_t(bits(commandW0(cursor), 8, 1)));
}

void extendedFlag0(State* state, uint8_t*& cursor) { state->rdp->setExtendedFlagBit0(commandW1(cursor)); }
void extendedFlags1(State* state, uint8_t*& cursor) { state->rdp->setExtendedFlagBits1(commandW1(cursor)); }
void extendedFlag3(State* state, uint8_t*& cursor) { state->rdp->setExtendedFlagBit3(commandW1(cursor)); }
void forceBranch(State* state, uint8_t*& cursor) { state->rsp->setForceBranch(bits(commandW1(cursor), 0, 1) != 0); }

void renderToRAM(State* state, uint8_t*& cursor) {
    state->setRenderToRAMOverride(uint8_t(bits(commandW1(cursor), 0, 1)));
}

void verticesWithPrevious(State* state, uint8_t*& cursor) {
    uint32_t w0[3], w1[3];
    if (!takeFollowing(state, cursor, 2, w0, w1)) {
        return;
    }
    state->rsp->setVertexPD(w1[1], int32_t(bits(w1[0], 8, 8)), int32_t(bits(w1[0], 0, 8)));
}

void pushViewport(State* state, uint8_t*&) { state->rsp->pushViewport(); }
void popViewport(State* state, uint8_t*&) { state->rsp->popViewport(); }
void pushScissor(State* state, uint8_t*&) { state->rdp->pushScissor(); }
void popScissor(State* state, uint8_t*&) { state->rdp->popScissor(); }
void pushOtherMode(State* state, uint8_t*&) { state->rsp->pushOtherMode(); }
void popOtherMode(State* state, uint8_t*&) { state->rsp->popOtherMode(); }
void pushCombine(State* state, uint8_t*&) { state->rdp->pushCombine(); }
void popCombine(State* state, uint8_t*&) { state->rdp->popCombine(); }
void pushProjection(State* state, uint8_t*&) { state->rsp->pushProjectionMatrix(); }
void popProjection(State* state, uint8_t*&) { state->rsp->popProjectionMatrix(); }
void pushEnvColor(State* state, uint8_t*&) { state->rdp->pushEnvColor(); }
void popEnvColor(State* state, uint8_t*&) { state->rdp->popEnvColor(); }
void pushBlendColor(State* state, uint8_t*&) { state->rdp->pushBlendColor(); }
void popBlendColor(State* state, uint8_t*&) { state->rdp->popBlendColor(); }
void pushFogColor(State* state, uint8_t*&) { state->rdp->pushFogColor(); }
void popFogColor(State* state, uint8_t*&) { state->rdp->popFogColor(); }
void pushFillColor(State* state, uint8_t*&) { state->rdp->pushFillColor(); }
void popFillColor(State* state, uint8_t*&) { state->rdp->popFillColor(); }
void pushPrimColor(State* state, uint8_t*&) { state->rdp->pushPrimColor(); }
void popPrimColor(State* state, uint8_t*&) { state->rdp->popPrimColor(); }
void pushGeometryMode(State* state, uint8_t*&) { state->rsp->pushGeometryMode(); }
void popGeometryMode(State* state, uint8_t*&) { state->rsp->popGeometryMode(); }

void extendedFactor(State* state, uint8_t*& cursor) {
    state->setExtendedFactor(float(bits(commandW1(cursor), 0, 16)) / 1024.0f);
}

void extendedRAMAddressing(State* state, uint8_t*& cursor) {
    state->setExtendedRAMAddressing(bits(commandW1(cursor), 0, 1) != 0);
}

void nearClipping(State* state, uint8_t*& cursor) { state->rsp->setNoN(bits(commandW1(cursor), 0, 1) == 0); }

} // namespace

void setupExtendedCommandTable() {
    extendedCommandTable = {
        noOp,           noOp,           texRectAligned,     fillRectAligned,       viewportAligned,
        scissorAligned, rectAlignment,  viewportOrigin,     scissorAlignment,      refreshRate,
        vertexZTest,    endVertexZTest, pushTransformGroup, popTransformGroups,    extendedFlag0,
        extendedFlags1, extendedFlag3,  forceBranch,        renderToRAM,           editTransformGroup,
        verticesWithPrevious, pushViewport, popViewport,    pushScissor,           popScissor,
        pushOtherMode,  popOtherMode,   pushCombine,        popCombine,            pushProjection,
        popProjection,  pushEnvColor,   popEnvColor,        pushBlendColor,        popBlendColor,
        pushFogColor,   popFogColor,    pushFillColor,      popFillColor,          pushPrimColor,
        popPrimColor,   pushGeometryMode, popGeometryMode,  extendedFactor,        extendedRAMAddressing,
        nearClipping,
    };
}

} // namespace Prism

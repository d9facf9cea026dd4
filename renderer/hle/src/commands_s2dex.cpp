// Command handlers of the RDP command set, the commands every microcode table
// shares, and the tables of the 2D sprite microcodes (S2DEX and S2DEX2).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "command_words.h"
#include "frame/state.h"
#include "hle/commands.h"
#include "hle/guest_record.h"

namespace Prism {

namespace {

constexpr uint32_t ExtendedSwitchMagic = 0x525464;
constexpr uint32_t FogMoveWord = 8;

// RDP commands.

void rdpSyncFull(State* state, uint8_t*&) {
    state->fullSync();
    state->raiseDPInterrupt();
}

void rdpSetKeyGB(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    state->rdp->setKeyGB(bits(w1, 24, 8), bits(w1, 16, 8), bits(w0, 12, 12), bits(w1, 8, 8), bits(w1, 0, 8),
                         bits(w0, 0, 12));
}

void rdpSetKeyR(State* state, uint8_t*& cursor) {
    const uint32_t w1 = commandW1(cursor);
    state->rdp->setKeyR(bits(w1, 8, 8), bits(w1, 0, 8), bits(w1, 16, 12));
}

void rdpSetConvert(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    state->rdp->setConvert(int32_t(bits(w0, 13, 9)), int32_t(bits(w0, 4, 9)),
                           int32_t((bits(w0, 0, 4) << 5) | bits(w1, 27, 5)), int32_t(bits(w1, 18, 9)),
                           int32_t(bits(w1, 9, 9)), int32_t(bits(w1, 0, 9)));
}

void rdpSetScissor(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    state->rdp->setScissor(uint8_t(bits(w1, 24, 2)), int32_t(bits(w0, 12, 12)), int32_t(bits(w0, 0, 12)),
                           int32_t(bits(w1, 12, 12)), int32_t(bits(w1, 0, 12)));
}

void rdpSetPrimDepth(State* state, uint8_t*& cursor) {
    const uint32_t w1 = commandW1(cursor);
    state->rdp->setPrimDepth(bits(w1, 16, 16), bits(w1, 0, 16));
}

void rdpSetOtherMode(State* state, uint8_t*& cursor) {
    state->rdp->setOtherMode(bits(commandW0(cursor), 0, 24), commandW1(cursor));
}

struct LoadArguments {
    uint8_t tile;
    uint16_t uls, ult, lrs, lrt;
};

LoadArguments loadArguments(uint8_t* cursor) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    return {uint8_t(bits(w1, 24, 3)), uint16_t(bits(w0, 12, 12)), uint16_t(bits(w0, 0, 12)),
            uint16_t(bits(w1, 12, 12)), uint16_t(bits(w1, 0, 12))};
}

void rdpLoadTLUT(State* state, uint8_t*& cursor) {
    const LoadArguments a = loadArguments(cursor);
    state->rdp->loadTLUT(a.tile, a.uls, a.ult, a.lrs, a.lrt);
}

void rdpSetTileSize(State* state, uint8_t*& cursor) {
    const LoadArguments a = loadArguments(cursor);
    state->rdp->setTileSize(a.tile, a.uls, a.ult, a.lrs, a.lrt);
}

void rdpLoadBlock(State* state, uint8_t*& cursor) {
    const LoadArguments a = loadArguments(cursor);
    state->rdp->loadBlock(a.tile, a.uls, a.ult, a.lrs, a.lrt);
}

void rdpLoadTile(State* state, uint8_t*& cursor) {
    const LoadArguments a = loadArguments(cursor);
    state->rdp->loadTile(a.tile, a.uls, a.ult, a.lrs, a.lrt);
}

void rdpSetTile(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    state->rdp->setTile(uint8_t(bits(w1, 24, 3)), uint8_t(bits(w0, 21, 3)), uint8_t(bits(w0, 19, 2)),
                        uint16_t(bits(w0, 9, 9)), uint16_t(bits(w0, 0, 9)), uint8_t(bits(w1, 20, 4)),
                        uint8_t(bits(w1, 18, 2)), uint8_t(bits(w1, 8, 2)), uint8_t(bits(w1, 14, 4)),
                        uint8_t(bits(w1, 4, 4)), uint8_t(bits(w1, 10, 4)), uint8_t(bits(w1, 0, 4)));
}

void rdpFillRect(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    state->rdp->fillRect(int32_t(bits(w1, 12, 12)), int32_t(bits(w1, 0, 12)), int32_t(bits(w0, 12, 12)),
                         int32_t(bits(w0, 0, 12)));
}

void rdpSetFillColor(State* state, uint8_t*& cursor) { state->rdp->setFillColor(commandW1(cursor)); }
void rdpSetFogColor(State* state, uint8_t*& cursor) { state->rdp->setFogColor(commandW1(cursor)); }
void rdpSetBlendColor(State* state, uint8_t*& cursor) { state->rdp->setBlendColor(commandW1(cursor)); }
void rdpSetEnvColor(State* state, uint8_t*& cursor) { state->rdp->setEnvColor(commandW1(cursor)); }

void rdpSetPrimColor(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    state->rdp->setPrimColor(bits(w0, 0, 8), bits(w0, 8, 5), commandW1(cursor));
}

void rdpSetCombine(State* state, uint8_t*& cursor) {
    state->rdp->setCombine(uint64_t(commandW0(cursor)) | (uint64_t(commandW1(cursor)) << 32));
}

void rdpSetTextureImage(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    state->rdp->setTextureImage(uint8_t(bits(w0, 21, 3)), uint8_t(bits(w0, 19, 2)), uint16_t(bits(w0, 0, 12) + 1),
                                commandW1(cursor));
}

void rdpSetDepthImage(State* state, uint8_t*& cursor) { state->rdp->setDepthImage(commandW1(cursor)); }

void rdpSetColorImage(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    state->rdp->setColorImage(uint8_t(bits(w0, 21, 3)), uint8_t(bits(w0, 19, 2)), uint16_t(bits(w0, 0, 12) + 1),
                              commandW1(cursor));
}

// The display-list form takes s, t and the steps from the two commands after
// it and leaves the cursor on the second, so neither is interpreted.
void textureRectangle(State* state, uint8_t*& cursor, bool flip) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    if (!state->inRDRAM(cursor, 24)) {
        return;
    }
    cursor += 8;
    const uint32_t coordinates = commandW1(cursor);
    cursor += 8;
    const uint32_t steps = commandW1(cursor);
    state->rdp->texRect(int32_t(bits(w1, 12, 12)), int32_t(bits(w1, 0, 12)), int32_t(bits(w0, 12, 12)),
                        int32_t(bits(w0, 0, 12)), uint8_t(bits(w1, 24, 3)), int16_t(coordinates >> 16),
                        int16_t(coordinates & 0xFFFF), int16_t(steps >> 16), int16_t(steps & 0xFFFF), flip);
}

void rdpTexRect(State* state, uint8_t*& cursor) { textureRectangle(state, cursor, false); }
void rdpTexRectFlip(State* state, uint8_t*& cursor) { textureRectangle(state, cursor, true); }

// The raw form: a 16-byte command whose third and fourth words carry the
// coordinates and the steps.
void rawTextureRectangle(State* state, uint8_t*& cursor, bool flip) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    const uint32_t coordinates = commandW0(cursor + 8);
    const uint32_t steps = commandW1(cursor + 8);
    state->rdp->texRect(int32_t(bits(w1, 12, 12)), int32_t(bits(w1, 0, 12)), int32_t(bits(w0, 12, 12)),
                        int32_t(bits(w0, 0, 12)), uint8_t(bits(w1, 24, 3)), int16_t(coordinates >> 16),
                        int16_t(coordinates & 0xFFFF), int16_t(steps >> 16), int16_t(steps & 0xFFFF), flip);
}

void rawTexRect(State* state, uint8_t*& cursor) { rawTextureRectangle(state, cursor, false); }
void rawTexRectFlip(State* state, uint8_t*& cursor) { rawTextureRectangle(state, cursor, true); }

// S2DEX handlers.

void objRenderMode(State* state, uint8_t*& cursor) { state->rsp->setObjRenderMode(commandW1(cursor)); }

void s2dexMoveWord(State* state, uint8_t*& cursor) {
    if (bits(commandW0(cursor), 0, 8) != FogMoveWord) {
        f3dMoveWord(state, cursor);
    }
}

void s2dexTextureRectangle(State* state, uint8_t*& cursor, uint8_t halfOne) {
    if (state->inRDRAM(cursor + 8, 8) && (commandW0(cursor + 8) >> 24) == halfOne) {
        textureRectangle(state, cursor, false);
    }
}

void s2dexTexRect(State* state, uint8_t*& cursor) { s2dexTextureRectangle(state, cursor, 0xB4); }
void s2dex2TexRect(State* state, uint8_t*& cursor) { s2dexTextureRectangle(state, cursor, 0xE1); }

void objectTextureLoad(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    RSP& rsp = *state->rsp;
    const uint32_t count = (bits(w0, 0, 8) + 1) & 0xFF;
    const uint32_t address = rsp.fromSegmentedMasked(commandW1(cursor)) & 0xFFFFF8;
    const uint8_t* source = state->fromRDRAM(address, count);
    if (source == nullptr) {
        return;
    }
    memcpy(rsp.objectTextureArea, source, count);
    const uint8_t* record = rsp.objectTextureArea;
    const uint32_t type = guestU32(record, 0);
    const uint32_t image = guestU32(record, 4);
    const uint16_t tmem = guestU16(record, 8);
    const uint16_t size = guestU16(record, 10);
    const uint16_t line = guestU16(record, 12);
    const uint16_t statusId = guestU16(record, 14);
    const uint32_t flag = guestU32(record, 16);
    const uint32_t mask = guestU32(record, 20);
    // Four status words at ids 0, 4, 8 and 12; any other id names none.
    const uint32_t statusIndex = (statusId & 0xFF) / 4;
    if (statusIndex >= RSP::ObjectStatusCount) {
        return;
    }
    uint32_t& status = rsp.objectLoadStatus[statusIndex];
    if ((status & mask) == flag) {
        return;
    }
    status = (flag & mask) | (status & ~mask);

    RDP& rdp = *state->rdp;
    rdp.setTextureImage(0, 2, uint16_t(size + 1), rsp.fromSegmented(image));
    const uint32_t sizeBits = uint32_t(int32_t(int8_t(bits(type, 16, 8))));
    const uint32_t e = ((type << 8) & 0xFF0000) | (((uint32_t(size) + 1) & sizeBits) << 7) | tmem;
    rdp.setTile(7, uint8_t(e >> 21), uint8_t((e >> 19) & 3), uint16_t((e >> 9) & 0x1FF), uint16_t(e & 0x1FF), 0, 0,
                0, 0, 0, 0, 0);
    const uint16_t lrs = uint16_t(((uint32_t(size) * 4) | (uint32_t(line) >> 12)) & 0xFFF);
    switch (type & 0x3F) {
    case 0x30:
        rdp.loadTLUT(7, 0, 0, lrs, 0);
        break;
    case 0x33:
        rdp.loadBlock(7, 0, 0, lrs, uint16_t(line & 0xFFF));
        break;
    case 0x34:
        rdp.loadTile(7, 0, 0, lrs, uint16_t(line & 0xFFF));
        break;
    default:
        break;
    }
}

void s2dexTaskStart(State* state) { state->rsp->objRenderMode = 0; }

void s2dex2Reset(State* state) {
    RSP& rsp = *state->rsp;
    rsp.objRenderMode = 0;
    memset(rsp.objectTextureArea, 0, sizeof(rsp.objectTextureArea));
    memset(rsp.objectLoadStatus, 0, sizeof(rsp.objectLoadStatus));
}

void s2dex2MoveWord(State* state, uint8_t*& cursor) {
    if (bits(commandW0(cursor), 16, 8) != FogMoveWord) {
        f3dex2MoveWord(state, cursor);
    }
}

} // namespace

uint32_t commandW0(const uint8_t* cursor) { return guestU32(cursor, 0); }
uint32_t commandW1(const uint8_t* cursor) { return guestU32(cursor, 4); }

// Commands every family shares.

void rdpHalf1(State* state, uint8_t*& cursor) { state->rdpHalf1 = commandW1(cursor); }
void rdpHalf2(State* state, uint8_t*& cursor) { state->rdpHalf2 = commandW1(cursor); }

void displayList(State* state, uint8_t*& cursor) {
    uint8_t* target = state->fromRDRAM(state->rsp->fromSegmentedMasked(commandW1(cursor)), 8);
    // A target outside guest memory is not followed.
    if (target == nullptr) {
        return;
    }
    if (bits(commandW0(cursor), 16, 8) == 0) {
        state->pushDisplayList(cursor);
    }
    cursor = target - 8;
}

void endDisplayList(State* state, uint8_t*& cursor) { cursor = state->popDisplayList(); }

void loadMicrocode(State* state, uint8_t*& cursor) {
    Interpreter* interpreter = state->interpreter();
    if (interpreter != nullptr) {
        interpreter->loadUCodeGBI(commandW1(cursor), state->rdpHalf1, false);
    }
}

void setColorImage(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    state->rsp->setColorImage(uint8_t(bits(w0, 21, 3)), uint8_t(bits(w0, 19, 2)), uint16_t(bits(w0, 0, 12) + 1),
                              commandW1(cursor));
}

void setDepthImage(State* state, uint8_t*& cursor) { state->rsp->setDepthImage(commandW1(cursor)); }

void setTextureImage(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    state->rsp->setTextureImage(uint8_t(bits(w0, 21, 3)), uint8_t(bits(w0, 19, 2)), uint16_t(bits(w0, 0, 12) + 1),
                                commandW1(cursor));
}

void f3dOtherModeLow(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    state->rsp->setOtherModeL(bits(w0, 0, 8), bits(w0, 8, 8), commandW1(cursor));
}

void f3dOtherModeHigh(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    state->rsp->setOtherModeH(bits(w0, 0, 8), bits(w0, 8, 8), commandW1(cursor));
}

void f3dMoveWord(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    RSP& rsp = *state->rsp;
    switch (bits(w0, 0, 8)) {
    case 2:
        rsp.setLightCount(((w1 - 0x80000000u) / 32 - 1) & 0xFF);
        break;
    case 6:
        rsp.setSegment(bits(w0, 10, 4), w1);
        break;
    case 8:
        rsp.setFog(int16_t(w1 >> 16), int16_t(w1 & 0xFFFF));
        break;
    case 10: {
        const uint32_t offset = bits(w0, 8, 16);
        if (offset % 32 == 0 && offset <= 0xE0) {
            rsp.setLightColor(offset / 32, w1);
        }
        break;
    }
    case 12: {
        const uint32_t where = bits(w0, 8, 16);
        rsp.modifyVertex(where / 40, where % 40, w1);
        break;
    }
    default:
        break;
    }
}

void f3dex2MoveWord(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    RSP& rsp = *state->rsp;
    switch (bits(w0, 16, 8)) {
    case 0:
        rsp.modifyMatrix(int16_t(w0 & 0xFFFF), w1);
        break;
    case 2:
        rsp.setLightCount((w1 / 24) & 0xFF);
        break;
    case 4:
        rsp.setClipRatio(w1);
        break;
    case 6:
        rsp.setSegment(bits(w0, 2, 4), w1);
        break;
    case 8:
        rsp.setFog(int16_t(w1 >> 16), int16_t(w1 & 0xFFFF));
        break;
    case 10:
        rsp.setLightColor(bits(w0, 0, 16) / 24, w1);
        break;
    case 12:
        rsp.setModelViewProjChanged(w1 == 0);
        break;
    case 14:
        rsp.setPerspNorm(w1);
        break;
    default:
        break;
    }
}

void extendedSwitch(State* state, uint8_t*& cursor) {
    if (bits(commandW0(cursor), 0, 24) != ExtendedSwitchMagic) {
        return;
    }
    const uint32_t w1 = commandW1(cursor);
    const uint32_t argument = w1 & 0x0FFFFFFF;
    switch (w1 >> 28) {
    case 0: {
        uint8_t* flag = state->fromRDRAM(state->rsp->fromSegmentedMasked(argument), 4);
        if (flag != nullptr) {
            const uint32_t one = 1;
            memcpy(flag, &one, sizeof(one));
        }
        break;
    }
    case 1:
        state->enableExtendedGBI(uint8_t(argument & 0xFF));
        break;
    case 2:
        state->disableExtendedGBI();
        break;
    case 3:
    case 4: {
        uint8_t* target = state->fromRDRAM(state->rsp->fromSegmentedMasked(argument), 8);
        if (target == nullptr) {
            break;
        }
        if ((w1 >> 28) == 3) {
            state->pushDisplayList(cursor);
        }
        cursor = target - 8;
        break;
    }
    default:
        break;
    }
}

void setupRDPCommandTable() {
    auto& t = rdpCommandTable;
    t[0x24] = rdpTexRect;
    t[0x25] = rdpTexRectFlip;
    t[0x26] = noOp;
    t[0x27] = noOp;
    t[0x28] = noOp;
    t[0x29] = rdpSyncFull;
    t[0x2A] = rdpSetKeyGB;
    t[0x2B] = rdpSetKeyR;
    t[0x2C] = rdpSetConvert;
    t[0x2D] = rdpSetScissor;
    t[0x2E] = rdpSetPrimDepth;
    t[0x2F] = rdpSetOtherMode;
    t[0x30] = rdpLoadTLUT;
    t[0x32] = rdpSetTileSize;
    t[0x33] = rdpLoadBlock;
    t[0x34] = rdpLoadTile;
    t[0x35] = rdpSetTile;
    t[0x36] = rdpFillRect;
    t[0x37] = rdpSetFillColor;
    t[0x38] = rdpSetFogColor;
    t[0x39] = rdpSetBlendColor;
    t[0x3A] = rdpSetPrimColor;
    t[0x3B] = rdpSetEnvColor;
    t[0x3C] = rdpSetCombine;
    t[0x3D] = rdpSetTextureImage;
    t[0x3E] = rdpSetDepthImage;
    t[0x3F] = rdpSetColorImage;
}

void setupRawTriangles(GBI& gbi);

void setupRDPOnlyTable(GBI& gbi) {
    setupRawTriangles(gbi);
    gbi.handlers[0x24] = rawTexRect;
    gbi.handlers[0x25] = rawTexRectFlip;
}

void setupS2DEX(GBI& gbi) {
    auto& h = gbi.handlers;
    h[0x00] = extendedSwitch;
    h[0x01] = scaledBackground;
    h[0x02] = backgroundCopy;
    h[0x06] = displayList;
    h[0xAF] = loadMicrocode;
    h[0xB1] = objRenderMode;
    h[0xB3] = rdpHalf2;
    h[0xB4] = rdpHalf1;
    h[0xB8] = endDisplayList;
    h[0xB9] = f3dOtherModeLow;
    h[0xBA] = f3dOtherModeHigh;
    h[0xBC] = s2dexMoveWord;
    h[0xC0] = noOp;
    for (uint32_t command = 0xC1; command <= 0xC4; command++) {
        h[command] = objectTextureLoad;
    }
    h[0xE4] = s2dexTexRect;
    useImageCommandsOfTheRSP(gbi);
    setF3DConstants(gbi);
    gbi.taskStartHook = s2dexTaskStart;
    gbi.ucodeLoadHook = nullptr;
}

void setupS2DEX2(GBI& gbi) {
    auto& h = gbi.handlers;
    for (uint32_t command = 0x05; command <= 0x08; command++) {
        h[command] = objectTextureLoad;
    }
    h[0x09] = scaledBackground;
    h[0x0A] = backgroundCopy;
    h[0x0B] = objRenderMode;
    h[0xDB] = s2dex2MoveWord;
    h[0xDD] = loadMicrocode;
    h[0xDE] = displayList;
    h[0xDF] = endDisplayList;
    h[0xE0] = extendedSwitch;
    h[0xE1] = rdpHalf1;
    h[0xE2] = f3dex2OtherModeLow;
    h[0xE3] = f3dex2OtherModeHigh;
    h[0xE4] = s2dex2TexRect;
    h[0xEF] = f3dex2SetOtherMode;
    h[0xF1] = rdpHalf2;
    useImageCommandsOfTheRSP(gbi);
    setF3DEX2Constants(gbi);
    gbi.taskStartHook = s2dex2Reset;
    gbi.ucodeLoadHook = s2dex2Reset;
}

void f3dex2OtherMode(State* state, uint8_t*& cursor, bool high) {
    const uint32_t w0 = commandW0(cursor);
    const int32_t length = int32_t(bits(w0, 0, 8)) + 1;
    const int32_t shift = std::max(32 - int32_t(bits(w0, 8, 8)) - length, 0);
    if (high) {
        state->rsp->setOtherModeH(uint32_t(length), uint32_t(shift), commandW1(cursor));
    } else {
        state->rsp->setOtherModeL(uint32_t(length), uint32_t(shift), commandW1(cursor));
    }
}

void f3dex2OtherModeLow(State* state, uint8_t*& cursor) { f3dex2OtherMode(state, cursor, false); }
void f3dex2OtherModeHigh(State* state, uint8_t*& cursor) { f3dex2OtherMode(state, cursor, true); }

void f3dex2SetOtherMode(State* state, uint8_t*& cursor) {
    state->rsp->setOtherMode(bits(commandW0(cursor), 0, 24), commandW1(cursor));
}

void setF3DConstants(GBI& gbi) {
    gbi.constants.clear();
    gbi.constants[uint32_t(GBIConstant::MatrixModelView)] = 0x00;
    gbi.constants[uint32_t(GBIConstant::MatrixProjection)] = 0x01;
    gbi.constants[uint32_t(GBIConstant::MatrixMultiply)] = 0x00;
    gbi.constants[uint32_t(GBIConstant::MatrixLoad)] = 0x02;
    gbi.constants[uint32_t(GBIConstant::MatrixNoPush)] = 0x00;
    gbi.constants[uint32_t(GBIConstant::MatrixPush)] = 0x04;
    gbi.constants[uint32_t(GBIConstant::TextureEnable)] = 0x02;
    gbi.constants[uint32_t(GBIConstant::ShadingSmooth)] = 0x200;
    gbi.constants[uint32_t(GBIConstant::CullFront)] = 0x1000;
    gbi.constants[uint32_t(GBIConstant::CullBack)] = 0x2000;
    gbi.constants[uint32_t(GBIConstant::CullBoth)] = 0x3000;
}

void setF3DEX2Constants(GBI& gbi) {
    gbi.constants.clear();
    gbi.constants[uint32_t(GBIConstant::MatrixModelView)] = 0x00;
    gbi.constants[uint32_t(GBIConstant::MatrixProjection)] = 0x04;
    gbi.constants[uint32_t(GBIConstant::MatrixMultiply)] = 0x00;
    gbi.constants[uint32_t(GBIConstant::MatrixLoad)] = 0x02;
    gbi.constants[uint32_t(GBIConstant::MatrixNoPush)] = 0x00;
    gbi.constants[uint32_t(GBIConstant::MatrixPush)] = 0x01;
    gbi.constants[uint32_t(GBIConstant::TextureEnable)] = 0x00;
    gbi.constants[uint32_t(GBIConstant::ShadingSmooth)] = 0x200000;
    gbi.constants[uint32_t(GBIConstant::CullFront)] = 0x200;
    gbi.constants[uint32_t(GBIConstant::CullBack)] = 0x400;
    gbi.constants[uint32_t(GBIConstant::CullBoth)] = 0x600;
}

} // namespace Prism

namespace Prism {

namespace {

// A 16-bit field of a 64-bit RDP word, numbered from the most significant.
uint16_t half(const uint8_t* word, uint32_t index) {
    const uint32_t w = index < 2 ? commandW0(word) : commandW1(word);
    return uint16_t((index & 1) ? (w & 0xFFFF) : (w >> 16));
}

// An s15.16 value from the integer half at (word, index) and the fraction
// half at (fractionWord, index).
double fixed(const uint8_t* word, const uint8_t* fractionWord, uint32_t index) {
    return double(int32_t((uint32_t(half(word, index)) << 16) | half(fractionWord, index))) / 65536.0;
}

double fixed32(uint32_t value) { return double(int32_t(value)) / 65536.0; }

// An s11.2 coordinate in 14 bits.
double coordinate14(uint32_t value) { return double(int32_t(value << 18) >> 18) / 4.0; }

// Rebuilds one screen-space triangle from a raw triangle command's
// coefficients: the top and bottom vertices on the major edge, the middle
// one where the other two edges meet.
void rawTriangle(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    const uint32_t command = (w0 >> 24) & 0x3F;
    const double yl = coordinate14(w0 & 0x3FFF);
    const double ym = coordinate14((w1 >> 16) & 0x3FFF);
    const double yh = coordinate14(w1 & 0x3FFF);
    const double xl = fixed32(commandW0(cursor + 8));
    const double xh = fixed32(commandW0(cursor + 16));
    const double dxhdy = fixed32(commandW1(cursor + 16));
    const double top = std::floor(yh);
    auto majorX = [&](double y) { return xh + dxhdy * (y - top); };
    const double ys[3] = {yh, ym, yl};
    const double xs[3] = {majorX(yh), xl, majorX(yl)};
    // The middle vertex lies off the major edge by this much along x.
    const double middleDx = xl - majorX(ym);

    // Evaluates a coefficient set at the three vertices.
    auto evaluate = [&](const uint8_t* group, uint32_t index, double (&out)[3]) {
        const double v = fixed(group, group + 16, index);
        const double dX = fixed(group + 8, group + 24, index);
        const double dE = fixed(group + 32, group + 48, index);
        out[0] = v + dE * (yh - top);
        out[1] = v + dE * (ym - top) + dX * middleDx;
        out[2] = v + dE * (yl - top);
    };

    float positions[12] = {};
    float coordinates[6] = {};
    float colors[12] = {};
    for (uint32_t i = 0; i < 3; i++) {
        positions[i * 4] = float(xs[i]);
        positions[i * 4 + 1] = float(ys[i]);
        positions[i * 4 + 3] = 1.0f;
    }
    const uint8_t* group = cursor + 32;
    if (command & 4) {
        for (uint32_t c = 0; c < 4; c++) {
            double values[3];
            evaluate(group, c, values);
            for (uint32_t i = 0; i < 3; i++) {
                colors[i * 4 + c] = float(values[i] / 255.0);
            }
        }
        group += 64;
    }
    if (command & 2) {
        double s[3], t[3], w[3];
        evaluate(group, 0, s);
        evaluate(group, 1, t);
        evaluate(group, 2, w);
        const bool perspective = (state->rdp->otherModeHigh & (1u << 19)) != 0;
        for (uint32_t i = 0; i < 3; i++) {
            if (perspective) {
                coordinates[i * 2] = float(s[i] / w[i] * 1024.0);
                coordinates[i * 2 + 1] = float(t[i] / w[i] * 1024.0);
                positions[i * 4 + 3] = float(65536000.0 / w[i]);
            } else {
                coordinates[i * 2] = float(s[i] * 1024.0 / 16384.0);
                coordinates[i * 2 + 1] = float(t[i] * 1024.0 / 16384.0);
            }
        }
        group += 64;
    }
    if (command & 1) {
        const double z = fixed32(commandW0(group));
        const double dzdx = fixed32(commandW1(group));
        const double dzde = fixed32(commandW0(group + 8));
        const double depths[3] = {z + dzde * (yh - top), z + dzde * (ym - top) + dzdx * middleDx,
                                  z + dzde * (yl - top)};
        for (uint32_t i = 0; i < 3; i++) {
            positions[i * 4 + 2] = float(depths[i] * 65536.0 / 2147483648.0);
        }
    }
    state->rdp->drawScreenTriangles(1, positions, coordinates, colors, uint8_t(bits(w0, 16, 3)),
                                    uint8_t(bits(w0, 19, 3)));
}

} // namespace

void setupRawTriangles(GBI& gbi) {
    for (uint32_t command = 0x08; command <= 0x0F; command++) {
        gbi.handlers[command] = rawTriangle;
    }
}

} // namespace Prism

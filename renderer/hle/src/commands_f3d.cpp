// The command tables of the 3D microcodes: F3D, its three game-specific
// builds, F3DEX, F3DEX2 and the two families built on F3DEX2.
#include <algorithm>

#include "command_words.h"
#include "frame/state.h"
#include "hle/commands.h"

namespace Prism {

namespace {

void setGeometryMode(State* state, uint8_t*& cursor) { state->rsp->setGeometryMode(commandW1(cursor)); }
void clearGeometryMode(State* state, uint8_t*& cursor) { state->rsp->clearGeometryMode(commandW1(cursor)); }

void branchZ(State* state, uint8_t*& cursor) {
    state->rsp->branchZ(state->rdpHalf1, bits(commandW0(cursor), 1, 11), commandW1(cursor), cursor);
}

void branchW(State* state, uint8_t*& cursor) {
    state->rsp->branchW(state->rdpHalf1, bits(commandW0(cursor), 1, 7), commandW1(cursor), cursor);
}

// F3D.

void f3dMatrix(State* state, uint8_t*& cursor) {
    state->rsp->matrix(commandW1(cursor), uint8_t(bits(commandW0(cursor), 16, 8)));
}

void f3dMoveMemory(State* state, uint8_t*& cursor) {
    const uint32_t w1 = commandW1(cursor);
    RSP& rsp = *state->rsp;
    const uint32_t which = bits(commandW0(cursor), 16, 8);
    switch (which) {
    case 0x80:
        rsp.setViewport(w1);
        break;
    case 0x82:
        rsp.setLookAt(1, w1);
        break;
    case 0x84:
        rsp.setLookAt(0, w1);
        break;
    case 0x9E:
        rsp.forceMatrix(w1);
        // The three commands after it carry the rest of the matrix.
        if (state->inRDRAM(cursor, 32)) {
            cursor += 24;
        }
        break;
    default:
        if (which >= 0x86 && which <= 0x94 && (which & 1) == 0) {
            rsp.setLight((which - 0x86) / 2, w1);
        }
        break;
    }
}

void f3dPopMatrix(State* state, uint8_t*& cursor) {
    if (commandW1(cursor) == 0) {
        state->rsp->popMatrix(1);
    }
}

void f3dTexture(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    state->rsp->setTexture(uint8_t(bits(w0, 8, 3)), uint8_t(bits(w0, 11, 3)), uint8_t(bits(w0, 0, 8)),
                           uint16_t(w1 >> 16), uint16_t(w1 & 0xFFFF));
}

void f3dVertex(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    state->rsp->setVertex(commandW1(cursor), int32_t(bits(w0, 20, 4) + 1), int32_t(bits(w0, 16, 4)));
}

void f3dTriangle(State* state, uint8_t*& cursor) {
    const uint32_t w1 = commandW1(cursor);
    state->rsp->drawTriangle(bits(w1, 16, 8) / 10, bits(w1, 8, 8) / 10, bits(w1, 0, 8) / 10);
}

void quadrangle(State* state, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    state->rsp->drawTriangle(a, b, c);
    state->rsp->drawTriangle(a, c, d);
}

void f3dQuadrangle(State* state, uint8_t*& cursor) {
    const uint32_t w1 = commandW1(cursor);
    quadrangle(state, bits(w1, 24, 8) / 10, bits(w1, 16, 8) / 10, bits(w1, 8, 8) / 10, bits(w1, 0, 8) / 10);
}

// F3DEX.

void f3dexVertex(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    state->rsp->setVertex(commandW1(cursor), int32_t(bits(w0, 10, 6)), int32_t(bits(w0, 17, 7)));
}

void sevenBitTriangle(State* state, uint32_t word) {
    state->rsp->drawTriangle(bits(word, 17, 7), bits(word, 9, 7), bits(word, 1, 7));
}

void f3dexTriangle(State* state, uint8_t*& cursor) { sevenBitTriangle(state, commandW1(cursor)); }

void twoTriangles(State* state, uint8_t*& cursor) {
    sevenBitTriangle(state, commandW0(cursor));
    sevenBitTriangle(state, commandW1(cursor));
}

void f3dexQuadrangle(State* state, uint8_t*& cursor) {
    const uint32_t w1 = commandW1(cursor);
    quadrangle(state, bits(w1, 25, 7), bits(w1, 17, 7), bits(w1, 9, 7), bits(w1, 1, 7));
}

void modifyVertex(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    state->rsp->modifyVertex(bits(w0, 1, 15), bits(w0, 16, 8), commandW1(cursor));
}

// F3DEX2.

void f3dex2Vertex(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    const int32_t count = int32_t(bits(w0, 12, 8));
    state->rsp->setVertex(commandW1(cursor), count, int32_t(bits(w0, 1, 7)) - count);
}

void f3dex2Triangle(State* state, uint8_t*& cursor) { sevenBitTriangle(state, commandW0(cursor)); }

void f3dex2Matrix(State* state, uint8_t*& cursor) {
    // The push bit travels inverted in this family.
    const uint8_t params = uint8_t(bits(commandW0(cursor), 0, 8) ^ state->rsp->mtxPush);
    state->rsp->matrix(commandW1(cursor), params);
}

void f3dex2PopMatrix(State* state, uint8_t*& cursor) { state->rsp->popMatrix(commandW1(cursor) / 64); }

void f3dex2GeometryMode(State* state, uint8_t*& cursor) {
    state->rsp->modifyGeometryMode(bits(commandW0(cursor), 0, 24), commandW1(cursor));
}

void f3dex2Texture(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    state->rsp->setTexture(uint8_t(bits(w0, 8, 3)), uint8_t(bits(w0, 11, 3)), uint8_t(bits(w0, 1, 7)),
                           uint16_t(w1 >> 16), uint16_t(w1 & 0xFFFF));
}

void f3dex2MoveMemory(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    const uint32_t w1 = commandW1(cursor);
    RSP& rsp = *state->rsp;
    switch (bits(w0, 0, 8)) {
    case 8:
        rsp.setViewport(w1);
        break;
    case 14:
        rsp.forceMatrix(w1);
        break;
    case 10: {
        const uint32_t offset = (bits(w0, 8, 8) * 8) & 0xFF;
        if (offset < 48) {
            rsp.setLookAt(offset / 24, w1);
        } else {
            rsp.setLight(offset / 24 - 2, w1);
        }
        break;
    }
    default:
        break;
    }
}

void matrixRecompute(State* state, uint8_t*& cursor) {
    const Interpreter* interpreter = state->interpreter();
    const bool variant = interpreter != nullptr && interpreter->currentGBI != nullptr &&
                         (interpreter->currentGBI->flags & MicrocodeFlag::Variant208H) != 0;
    if (variant && bits(commandW0(cursor), 0, 8) == 1) {
        state->rsp->computeModelViewProj();
    }
}

// Game-specific builds.

void fourTriangles(State* state, uint8_t*& cursor) {
    uint32_t a = commandW1(cursor);
    uint32_t b = commandW0(cursor);
    while (a != 0) {
        state->rsp->drawTriangle(bits(a, 0, 4), bits(a, 4, 4), bits(b, 0, 4));
        a >>= 8;
        b >>= 4;
    }
}

void colorIndexedVertex(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    state->rsp->setVertexColorIndexed(commandW1(cursor), int32_t(bits(w0, 20, 4) + 1), int32_t(bits(w0, 16, 4)));
}

void vertexColorBase(State* state, uint8_t*& cursor) { state->rsp->setVertexColorBase(commandW1(cursor)); }

void titleWVertex(State* state, uint8_t*& cursor) {
    const uint32_t w0 = commandW0(cursor);
    state->rsp->setVertex(commandW1(cursor), int32_t(bits(w0, 9, 7)), int32_t(bits(w0, 16, 8) / 5));
}

void titleWTriangle(State* state, uint8_t*& cursor) {
    const uint32_t w1 = commandW1(cursor);
    state->rsp->drawTriangle(bits(w1, 16, 8) / 5, bits(w1, 8, 8) / 5, bits(w1, 0, 8) / 5);
}

void titleWTwoTriangles(State* state, uint8_t*& cursor) {
    for (const uint32_t word : {commandW0(cursor), commandW1(cursor)}) {
        state->rsp->drawTriangle(bits(word, 16, 8) / 5, bits(word, 8, 8) / 5, bits(word, 0, 8) / 5);
    }
}

void titleWQuadrangle(State* state, uint8_t*& cursor) {
    const uint32_t w1 = commandW1(cursor);
    quadrangle(state, bits(w1, 24, 8) / 5, bits(w1, 16, 8) / 5, bits(w1, 8, 8) / 5, bits(w1, 0, 8) / 5);
}

void f3dReset(State* state) {
    state->rsp->setLookAtVectors(0, 1, 0, 1, 0, 0);
    state->rsp->setFog(256, 0);
}

} // namespace

void setupF3D(GBI& gbi) {
    auto& h = gbi.handlers;
    h[0x00] = extendedSwitch;
    h[0x01] = f3dMatrix;
    h[0x03] = f3dMoveMemory;
    h[0x04] = f3dVertex;
    h[0x06] = displayList;
    h[0x09] = noOp;
    h[0xB3] = rdpHalf2;
    h[0xB4] = rdpHalf1;
    h[0xB5] = f3dQuadrangle;
    h[0xB6] = clearGeometryMode;
    h[0xB7] = setGeometryMode;
    h[0xB8] = endDisplayList;
    h[0xB9] = f3dOtherModeLow;
    h[0xBA] = f3dOtherModeHigh;
    h[0xBB] = f3dTexture;
    h[0xBC] = f3dMoveWord;
    h[0xBD] = f3dPopMatrix;
    h[0xBE] = noOp;
    h[0xBF] = f3dTriangle;
    h[0xC0] = noOp;
    useImageCommandsOfTheRSP(gbi);
    setF3DConstants(gbi);
    gbi.taskStartHook = f3dReset;
}

void setupF3DTitleG(GBI& gbi) {
    setupF3D(gbi);
    gbi.handlers[0xB1] = fourTriangles;
    gbi.handlers[0xBD] = f3dMoveWord;
}

void setupF3DTitleP(GBI& gbi) {
    setupF3D(gbi);
    gbi.handlers[0x04] = colorIndexedVertex;
    gbi.handlers[0x07] = vertexColorBase;
    gbi.handlers[0xB1] = fourTriangles;
}

void setupF3DTitleW(GBI& gbi) {
    setupF3D(gbi);
    gbi.handlers[0x04] = titleWVertex;
    gbi.handlers[0xBF] = titleWTriangle;
    gbi.handlers[0xB1] = titleWTwoTriangles;
    gbi.handlers[0xB5] = titleWQuadrangle;
    gbi.handlers[0xB3] = rdpHalf1;
    gbi.handlers[0xB2] = rdpHalf2;
    gbi.handlers[0xB4] = nullptr;
}

void setupF3DEX(GBI& gbi) {
    setupF3D(gbi);
    auto& h = gbi.handlers;
    h[0x04] = f3dexVertex;
    h[0xAF] = loadMicrocode;
    h[0xB0] = branchZ;
    h[0xB1] = twoTriangles;
    h[0xB2] = modifyVertex;
    h[0xB5] = f3dexQuadrangle;
    h[0xBF] = f3dexTriangle;
    gbi.taskStartHook = f3dReset;
    gbi.ucodeLoadHook = f3dReset;
}

void setupF3DEX2(GBI& gbi) {
    auto& h = gbi.handlers;
    h[0x01] = f3dex2Vertex;
    h[0x02] = modifyVertex;
    h[0x03] = noOp;
    h[0x04] = branchZ;
    h[0x05] = f3dex2Triangle;
    h[0x06] = twoTriangles;
    h[0x07] = twoTriangles;
    h[0x08] = noOp;
    h[0xD5] = matrixRecompute;
    h[0xD6] = noOp;
    h[0xD7] = f3dex2Texture;
    h[0xD8] = f3dex2PopMatrix;
    h[0xD9] = f3dex2GeometryMode;
    h[0xDA] = f3dex2Matrix;
    h[0xDB] = f3dex2MoveWord;
    h[0xDC] = f3dex2MoveMemory;
    h[0xDD] = loadMicrocode;
    h[0xDE] = displayList;
    h[0xDF] = endDisplayList;
    h[0xE0] = extendedSwitch;
    h[0xE1] = rdpHalf1;
    h[0xE2] = f3dex2OtherModeLow;
    h[0xE3] = f3dex2OtherModeHigh;
    h[0xEF] = f3dex2SetOtherMode;
    h[0xF1] = rdpHalf2;
    useImageCommandsOfTheRSP(gbi);
    setF3DEX2Constants(gbi);
}

void setupF3DZEX2(GBI& gbi) {
    setupF3DEX2(gbi);
    gbi.handlers[0x04] = branchW;
}

void setupL3DEX2(GBI& gbi) {
    setupF3DEX2(gbi);
    gbi.handlers[0x08] = noOp;
}

} // namespace Prism

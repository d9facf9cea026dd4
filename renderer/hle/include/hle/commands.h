// Command handlers shared between the microcode tables, and the setups that
// fill the tables of the families built so far.
#pragma once

#include <cstdint>

#include "hle/gbi.h"

namespace Prism {

class State;

// The command's two words, as plain loads: guest memory keeps words in host
// order.
uint32_t commandW0(const uint8_t* cursor);
uint32_t commandW1(const uint8_t* cursor);

void rdpHalf1(State* state, uint8_t*& cursor);
void rdpHalf2(State* state, uint8_t*& cursor);
void displayList(State* state, uint8_t*& cursor);
void endDisplayList(State* state, uint8_t*& cursor);
void loadMicrocode(State* state, uint8_t*& cursor);
void setColorImage(State* state, uint8_t*& cursor);
void setDepthImage(State* state, uint8_t*& cursor);
void setTextureImage(State* state, uint8_t*& cursor);
void f3dOtherModeLow(State* state, uint8_t*& cursor);
void f3dOtherModeHigh(State* state, uint8_t*& cursor);
void f3dMoveWord(State* state, uint8_t*& cursor);
void f3dex2MoveWord(State* state, uint8_t*& cursor);
void f3dex2OtherModeLow(State* state, uint8_t*& cursor);
void f3dex2OtherModeHigh(State* state, uint8_t*& cursor);
void f3dex2SetOtherMode(State* state, uint8_t*& cursor);
// The RSP no-op that carries the extended set's switch.
void extendedSwitch(State* state, uint8_t*& cursor);
void backgroundCopy(State* state, uint8_t*& cursor);
void scaledBackground(State* state, uint8_t*& cursor);

void setF3DConstants(GBI& gbi);
void setF3DEX2Constants(GBI& gbi);
void setupRDPCommandTable();
void setupExtendedCommandTable();
// The raw forms of the RDP-only table, on top of the RDP commands.
void setupRDPOnlyTable(GBI& gbi);
void setupF3D(GBI& gbi);
void setupF3DTitleG(GBI& gbi);
void setupF3DTitleP(GBI& gbi);
void setupF3DTitleW(GBI& gbi);
void setupF3DEX(GBI& gbi);
void setupF3DEX2(GBI& gbi);
void setupF3DZEX2(GBI& gbi);
void setupL3DEX2(GBI& gbi);
void setupS2DEX(GBI& gbi);
void setupS2DEX2(GBI& gbi);

} // namespace Prism

#include "hle/rdp.h"

#include "frame/state.h"

namespace Prism {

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
    reset();
}

void RDP::setGBI() {
    rdpGBI = state->interpreter()->gbiManager.getGBIForRDP();
}

void RDP::reset() {
    scissor.reset();
    scissorMode = 0;
    clearExtendedAlignment();
}

void RDP::clearExtendedAlignment() {
    rectangleAlignment = ExtendedAlignment();
    scissorAlignment = ExtendedAlignment();
}

} // namespace Prism

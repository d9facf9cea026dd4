// What the developer debugger asks of the frame state: whether it holds the
// frame on screen and which framebuffer it wants shown. Nothing changes it
// until the debugger's window exists; the defaults hold no frame and select
// nothing.
#pragma once

#include <cstdint>

namespace Prism {

struct Debugger {
    // 1: the debugger holds the frame, which screen updates replay.
    uint8_t pauseState = 0;
    // -1 when nothing is selected.
    int32_t selectionIndex = -1;
    uint32_t selectionValue = 0;
};

} // namespace Prism

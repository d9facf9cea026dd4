#include "hle/rdp.h"

namespace Prism {

RDP::RDP(State* state) : state(state) {
    reset();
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

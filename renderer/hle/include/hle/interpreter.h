// The display-list interpreter. Holds only what the frame state reads so far;
// the walk and the microcode tables come with it later.
#pragma once

#include <cstdint>

namespace Prism {

// The command table of one microcode family.
struct GBI {
    bool pointLighting = false;
};

class Interpreter {
public:
    // 0: the extended command set is off; any other value is the command byte
    // that carries extended commands.
    uint8_t extendedOpcode = 0;
    // None while no microcode is identified.
    const GBI* currentGBI = nullptr;
};

} // namespace Prism

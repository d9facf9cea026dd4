// The display-list interpreter: walks a graphics task's display list and hands
// every command to the handler that the current microcode's table gives its
// command byte.
#pragma once

#include <cstdint>

#include "hle/gbi.h"

namespace Prism {

class State;

class Interpreter {
public:
    // The console's microcodes keep ten to eighteen return addresses; a
    // deeper nest only comes from a list that calls itself.
    static constexpr uint32_t MaxDisplayListDepth = 64;
    // Far above any real frame; a list still running then is a branch loop
    // or a list without an end.
    static constexpr uint64_t MaxCommandsPerTask = 1u << 22;

    Interpreter();

    void setup();
    void setState(State* newState) { state = newState; }
    // Selects the table of the microcode whose text and data lie at these
    // physical addresses; identifies it only when the masked pair changes.
    void loadUCodeGBI(uint32_t textAddress, uint32_t dataAddress, bool taskStart);
    // Walks a display list from its first command, at this host address.
    void processDisplayLists(uint32_t displayListAddress, uint8_t* start);
    // Walks a raw RDP command buffer; a null end runs to the end of RDRAM.
    void processRDPLists(uint32_t displayListAddress, uint8_t* start, uint8_t* end);

    State* state = nullptr;
    GBIManager gbiManager;
    // None while no microcode is identified.
    GBI* currentGBI = nullptr;
    // 0: the extended command set is off; any other value is the command byte
    // that carries extended commands.
    uint8_t extendedOpcode = 0;
    CommandHandler extendedHandler = nullptr;
    uint32_t cachedTextAddress = 0;
    uint32_t cachedDataAddress = 0;
    // Whether the skipped lists of the unidentified cached pair were logged.
    bool unidentifiedReported = false;

private:
    void stopDisplayList(uint32_t displayListAddress, const char* reason);
};

} // namespace Prism

#include "hle/interpreter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/state.h"

namespace Prism {

namespace {

constexpr uint32_t CommandBytes = 8;
// The masked microcode addresses: below 16 MiB, 8-byte aligned.
constexpr uint32_t MicrocodeAddressMask = 0xFFFFF8;

uint32_t readWord(const uint8_t* at) {
    uint32_t word;
    memcpy(&word, at, sizeof(word));
    return word;
}

} // namespace

Interpreter::Interpreter() {
    setup();
}

void Interpreter::setup() {
    state = nullptr;
    currentGBI = nullptr;
    extendedOpcode = 0;
    cachedTextAddress = 0;
    cachedDataAddress = 0;
    unidentifiedReported = false;
    extendedHandler = gbiManager.getExtendedHandler();
}

void Interpreter::loadUCodeGBI(uint32_t textAddress, uint32_t dataAddress, bool taskStart) {
    if (!taskStart) {
        state->flushPending();
    }
    textAddress &= MicrocodeAddressMask;
    dataAddress &= MicrocodeAddressMask;
    if (textAddress != cachedTextAddress || dataAddress != cachedDataAddress) {
        currentGBI = gbiManager.getGBIForUCode(state->rdram, state->rdramBytes, textAddress, dataAddress);
        cachedTextAddress = textAddress;
        cachedDataAddress = dataAddress;
        unidentifiedReported = false;
        if (currentGBI == nullptr) {
            return;
        }
        state->rsp->setGBI(*currentGBI);
    }
    if (currentGBI != nullptr) {
        const GBIHook hook = taskStart ? currentGBI->taskStartHook : currentGBI->ucodeLoadHook;
        if (hook != nullptr) {
            hook(state);
        }
    }
}

void Interpreter::stopDisplayList(uint32_t displayListAddress, const char* reason) {
    fprintf(stderr, "[WARN] Display list 0x%08X stopped: %s\n", displayListAddress, reason);
    // The next task must not return into this one.
    state->displayListStack.clear();
}

void Interpreter::processDisplayLists(uint32_t displayListAddress, uint8_t* start) {
    state->displayListTimer.start();
    state->displayListCounter++;
    state->displayListAddress = displayListAddress;
    state->checkRAMWrites();
    // A list never returns into one that an earlier task left unfinished.
    state->displayListStack.clear();

    if (currentGBI == nullptr) {
        // Without a table no command can be read for what it means. The list's
        // full sync would have told the OS that the RDP finished; do that here.
        if (!unidentifiedReported) {
            fprintf(stderr,
                    "[WARN] Skipping the display lists of the unidentified microcode (text 0x%06X, data 0x%06X)\n",
                    cachedTextAddress, cachedDataAddress);
            unidentifiedReported = true;
        }
        state->raiseDPInterrupt();
        state->displayListTimer.end();
        return;
    }

    uint8_t* cursor = start;
    uint64_t commandCount = 0;
    while (cursor != nullptr) {
        if (!state->inRDRAM(cursor, CommandBytes)) {
            stopDisplayList(displayListAddress, "the next command lies outside RDRAM");
            break;
        }
        if (commandCount == MaxCommandsPerTask) {
            stopDisplayList(displayListAddress, "too many commands, the list has no end");
            break;
        }
        commandCount++;

        const uint8_t commandByte = uint8_t(readWord(cursor) >> 24);
        if (extendedOpcode != 0 && commandByte == extendedOpcode) {
            extendedHandler(state, cursor);
        } else {
            const CommandHandler handler = currentGBI->handlers[commandByte];
            if (handler == nullptr) {
                cursor += CommandBytes;
                continue;
            }
            handler(state, cursor);
        }
        if (cursor == nullptr) {
            break;
        }
        if (state->displayListStack.size() > MaxDisplayListDepth) {
            stopDisplayList(displayListAddress, "display-list calls nest too deep");
            break;
        }
        // Handlers that branch leave the cursor one command before the target.
        cursor += CommandBytes;
    }
    state->displayListTimer.end();
}

void Interpreter::processRDPLists(uint32_t displayListAddress, uint8_t* start, uint8_t* end) {
    state->displayListTimer.start();
    state->displayListCounter++;
    state->displayListAddress = displayListAddress;
    state->checkRAMWrites();

    uint8_t* const rdramEnd = state->rdram + state->rdramBytes;
    if (end == nullptr || !state->inRDRAM(end, 0)) {
        end = rdramEnd;
    } else if (end < start) {
        fprintf(stderr, "[WARN] RDP buffer 0x%08X ends below its start; it is read up to the end of RDRAM\n",
                displayListAddress);
        end = rdramEnd;
    }
    if (!state->inRDRAM(start, 0) || start >= end) {
        state->displayListTimer.end();
        return;
    }

    RDP& rdp = *state->rdp;
    if (rdp.rdpGBI == nullptr) {
        rdp.setGBI();
    }
    const GBI& table = *rdp.rdpGBI;
    uint8_t* cursor = start;

    if (rdp.pendingMissingBytes > 0) {
        const uint32_t copied = uint32_t(std::min<uint64_t>(rdp.pendingMissingBytes, uint64_t(end - cursor)));
        memcpy(reinterpret_cast<uint8_t*>(rdp.pendingCommand) + rdp.pendingStoredBytes, cursor, copied);
        rdp.pendingStoredBytes += copied;
        rdp.pendingMissingBytes -= copied;
        if (rdp.pendingMissingBytes > 0) {
            state->displayListTimer.end();
            return;
        }
        cursor += copied;
        uint8_t* pendingCursor = reinterpret_cast<uint8_t*>(rdp.pendingCommand);
        const CommandHandler handler = table.handlers[(readWord(pendingCursor) >> 24) & 0x3F];
        if (handler != nullptr) {
            handler(state, pendingCursor);
        }
        rdp.pendingStoredBytes = 0;
        rdp.pendingMissingBytes = 0;
    }

    uint64_t commandCount = 0;
    while (cursor != nullptr && cursor < end) {
        // An extended handler moves the real cursor and may move it anywhere.
        if (!state->inRDRAM(cursor, sizeof(uint32_t))) {
            stopDisplayList(displayListAddress, "the next command lies outside RDRAM");
            break;
        }
        if (commandCount == MaxCommandsPerTask) {
            stopDisplayList(displayListAddress, "too many commands, the list has no end");
            break;
        }
        commandCount++;

        const uint8_t command = (readWord(cursor) >> 24) & 0x3F;
        if (extendedOpcode != 0 && command == extendedOpcode) {
            if (!state->inRDRAM(cursor, CommandBytes)) {
                stopDisplayList(displayListAddress, "the next command lies outside RDRAM");
                break;
            }
            extendedHandler(state, cursor);
            if (cursor != nullptr) {
                cursor += CommandBytes;
            }
            continue;
        }
        const uint64_t length = uint64_t(rdp.commandWordCounts[command]) * CommandBytes;
        const uint64_t remaining = uint64_t(end - cursor);
        if (length > remaining) {
            // Kept until the next buffer brings the rest.
            memcpy(rdp.pendingCommand, cursor, remaining);
            rdp.pendingStoredBytes = uint32_t(remaining);
            rdp.pendingMissingBytes = uint32_t(length - remaining);
            break;
        }
        const CommandHandler handler = table.handlers[command];
        if (handler != nullptr) {
            // Raw commands have fixed lengths: a handler cannot move the walk.
            uint8_t* commandCursor = cursor;
            handler(state, commandCursor);
        }
        cursor += length;
    }
    state->displayListTimer.end();
}

} // namespace Prism

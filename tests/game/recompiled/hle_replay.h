// Interprets a display list that the game's graphics routines wrote with the
// renderer's table of the 2D sprite microcode, as the renderer does at run
// time: which command bytes the table has no handler for, and what the list
// drew and loaded.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/state.h"
#include "frame/workload_queue.h"
#include "hle/commands.h"
#include "hle/interpreter.h"

namespace zbc::test {

struct HLEReplay {
    // Command bytes without a handler, in list order; the object-sprite
    // commands 0x04 and 0x05 are skipped by design and not listed.
    std::vector<uint8_t> unknown;
    uint32_t commands = 0;
    uint32_t drawCalls = 0;
    uint32_t loads = 0;
};

// The list occupies guest addresses [begin, end) (KSEG0); the 8 bytes at end
// hold an end-of-list command while it runs and are restored afterwards.
inline HLEReplay replay_display_list(uint8_t* rdram, uint32_t begin, uint32_t end) {
    constexpr uint64_t rdramBytes = 0x800000;
    constexpr uint32_t physical = 0x1FFFFFFF;
    HLEReplay replay;
    Prism::GBI table;
    table.family = Prism::GBIFamily::S2DEX;
    Prism::installRDPHandlers(table, Prism::RDPLayout::Microcode);
    Prism::setupS2DEX(table);
    for (uint32_t at = begin; at + 8 <= end; at += 8) {
        uint32_t w0;
        memcpy(&w0, rdram + (at & physical), 4);
        const uint8_t command = uint8_t(w0 >> 24);
        replay.commands++;
        if (table.handlers[command] == nullptr && command != 0x04 && command != 0x05) {
            replay.unknown.push_back(command);
        }
    }

    uint32_t miInterrupt = 0;
    auto queue = std::make_unique<Prism::WorkloadQueue>();
    Prism::Interpreter interpreter;
    Prism::EmulatorConfiguration emulatorConfig;
    Prism::UserConfiguration userConfig;
    auto state = std::make_unique<Prism::State>(rdram, rdramBytes, &miInterrupt, nullptr);
    Prism::StateExternals externals;
    externals.interpreter = &interpreter;
    externals.workloadQueue = queue.get();
    externals.emulatorConfig = &emulatorConfig;
    externals.userConfig = &userConfig;
    state->setup(externals);
    interpreter.setState(state.get());
    interpreter.currentGBI = &table;
    state->rsp->setGBI(table);

    uint8_t saved[8];
    uint8_t* tail = rdram + (end & physical);
    memcpy(saved, tail, 8);
    const uint32_t endCommand[2] = {0xB8000000, 0};
    memcpy(tail, endCommand, 8);
    interpreter.processDisplayLists(begin & physical, rdram + (begin & physical));
    memcpy(tail, saved, 8);

    Prism::Workload& workload = queue->writeWorkload();
    replay.drawCalls = workload.drawCallCount + (state->drawCall.triangleCount > 0 ? 1 : 0);
    replay.loads = uint32_t(workload.drawData.loadOperations.size());
    return replay;
}

} // namespace zbc::test

// Interprets a display list that the game's graphics routines wrote with the
// renderer's table of the 2D sprite microcode, as the renderer does at run
// time: which command bytes the table has no handler for, and what the list
// drew and loaded.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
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

// Runs interpret with the list at guest addresses [begin, end) (KSEG0)
// ending at end, and with every called list that the test did not plant (zero
// words) empty; the words are restored afterwards.
template <typename Interpret>
void with_list_ended(uint8_t* rdram, uint32_t begin, uint32_t end, Interpret interpret) {
    constexpr uint64_t rdramBytes = 0x800000;
    constexpr uint32_t physical = 0x1FFFFFFF;
    const uint32_t endCommand[2] = {0xB8000000, 0};
    std::vector<std::pair<uint8_t*, std::vector<uint8_t>>> patched;
    auto endAt = [&](uint8_t* at) {
        patched.emplace_back(at, std::vector<uint8_t>(at, at + 8));
        memcpy(at, endCommand, 8);
    };
    endAt(rdram + (end & physical));
    for (uint32_t at = begin; at + 8 <= end; at += 8) {
        uint32_t words[2];
        memcpy(words, rdram + (at & physical), 8);
        const uint32_t target = words[1] & physical;
        if ((words[0] >> 24) == 0x06 && target + 8 <= rdramBytes) {
            uint32_t first[2];
            memcpy(first, rdram + target, 8);
            if (first[0] == 0 && first[1] == 0) {
                endAt(rdram + target);
            }
        }
    }
    interpret();
    for (auto it = patched.rbegin(); it != patched.rend(); ++it) {
        memcpy(it->first, it->second.data(), 8);
    }
}

// The list occupies guest addresses [begin, end) (KSEG0).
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

    with_list_ended(rdram, begin, end,
                    [&] { interpreter.processDisplayLists(begin & physical, rdram + (begin & physical)); });

    Prism::Workload& workload = queue->writeWorkload();
    replay.drawCalls = workload.drawCallCount + (state->drawCall.triangleCount > 0 ? 1 : 0);
    replay.loads = uint32_t(workload.drawData.loadOperations.size());
    return replay;
}

} // namespace zbc::test

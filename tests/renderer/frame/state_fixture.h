// A frame state over a small RDRAM of its own, wired to a workload queue, an
// interpreter and the emulator configuration, as the application wires it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frame/state.h"
#include "frame/workload_queue.h"
#include "hle/interpreter.h"

namespace frame_test {

class StateTest : public ::testing::Test {
protected:
    static constexpr uint64_t RDRAMSize = 0x10000;

    StateTest() : rdram(RDRAMSize), workloadQueue(std::make_unique<Prism::WorkloadQueue>()) {
        state = std::make_unique<Prism::State>(rdram.data(), rdram.size(), &miInterrupt, nullptr);
        Prism::StateExternals externals;
        externals.interpreter = &interpreter;
        externals.workloadQueue = workloadQueue.get();
        externals.emulatorConfig = &emulatorConfig;
        externals.userConfig = &userConfig;
        state->setup(externals);
    }

    Prism::Workload& workload() { return workloadQueue->writeWorkload(); }

    // A pair with one projection of the given type to submit draw calls into.
    Prism::FramebufferPair& startPair(Prism::ProjectionType type = Prism::ProjectionType::Perspective) {
        workload().addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        Prism::FramebufferPair& pair = workload().framebufferPairs[workload().currentFramebufferPairIndex()];
        pair.addProjection(0, type);
        return pair;
    }

    std::vector<uint8_t> rdram;
    uint32_t miInterrupt = 0;
    std::unique_ptr<Prism::WorkloadQueue> workloadQueue;
    Prism::Interpreter interpreter;
    Prism::EmulatorConfiguration emulatorConfig;
    Prism::UserConfiguration userConfig;
    std::unique_ptr<Prism::State> state;
};

} // namespace frame_test

// Synthetic workloads for the debugger's tests, and a headless ImGui frame
// to draw its windows in.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "frame/workload.h"
#include "imgui_platform/imgui_compat.h"
#include "tools/debugger.h"

namespace zbc::test {

// Appends a framebuffer pair with one projection per type given, each with
// drawCalls draw calls.
inline Prism::FramebufferPair& addPair(Prism::Workload& workload, std::initializer_list<Prism::ProjectionType> types,
                                       uint32_t drawCalls) {
    workload.framebufferPairs.resize(workload.framebufferPairCount + 1);
    Prism::FramebufferPair& pair = workload.framebufferPairs[workload.framebufferPairCount++];
    pair.projections.resize(types.size());
    pair.projectionCount = uint32_t(types.size());
    uint32_t j = 0;
    for (Prism::ProjectionType type : types) {
        Prism::Projection& projection = pair.projections[j];
        projection.type = type;
        projection.transformIndex = j;
        projection.drawCalls.resize(drawCalls);
        projection.drawCallCount = drawCalls;
        workload.drawCallCount += drawCalls;
        j++;
    }
    return pair;
}

inline Prism::DrawCall& callAt(Prism::Workload& workload, uint32_t i, uint32_t j, uint32_t k) {
    return workload.framebufferPairs[i].projections[j].drawCalls[k];
}

// A headless ImGui context of 1280 x 720; frame() runs one UI frame.
class HeadlessImGui : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 720);
        io.IniFilename = nullptr;
    }
    void TearDown() override { ImGui::DestroyContext(); }

    template <typename Draw>
    void frame(Draw draw) {
        ImGuiCompat::newFrame();
        draw();
        ImGui::Render();
    }
};

} // namespace zbc::test

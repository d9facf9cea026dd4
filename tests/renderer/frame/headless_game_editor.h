// The game editor as the user drives it, without a window or a GPU: an
// inspector with no drawing back end is opened on the frame state's present
// queue, and the editor's Debugger tab is brought to the front, so the
// state's own inspect() runs the debugger's UI frame at the points where the
// state calls it.
#pragma once

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <memory>

#include "app/present_queue.h"
#include "frame/state.h"
#include "imgui_platform/imgui_compat.h"
#include "tools/inspector.h"

namespace frame_test {

// Opens the inspector; the present queue's destructor closes it.
inline void openHeadlessInspector(Prism::PresentQueue& presents) {
    presents.inspector = std::make_unique<Prism::Inspector>();
    // Not the Vulkan API (configuration value 0) and no window: nothing to draw with.
    presents.inspector->setup(nullptr, nullptr, 0, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    io.IniFilename = nullptr;
}

// Runs one editor frame so that its tab bar exists, then asks for the
// Debugger tab from the next frame on, as a click on it would.
inline testing::AssertionResult bringDebuggerTabForward(Prism::State& state) {
    state.inspect();
    const ImGuiID window = ImHashStr("Game editor");
    const ImGuiID tabs = ImHashStr("##tabs", 0, window);
    ImGuiTabBar* bar = ImGui::GetCurrentContext()->TabBars.GetByKey(tabs);
    if (bar == nullptr) {
        return testing::AssertionFailure() << "the game editor drew no tab bar";
    }
    const ImGuiID debuggerTab = ImHashStr("Debugger", 0, tabs);
    if (ImGui::TabBarFindTabByID(bar, debuggerTab) == nullptr) {
        return testing::AssertionFailure() << "the tab bar has no Debugger tab";
    }
    bar->NextSelectedTabId = debuggerTab;
    return testing::AssertionSuccess();
}

// Holds F4 down through the next editor frame when pressed, releases it otherwise.
inline void holdF4(bool pressed) { ImGuiCompat::setKeyDown(ImGuiCompat::Key::F4, pressed); }

} // namespace frame_test

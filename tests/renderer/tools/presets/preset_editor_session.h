// A headless ImGui session for the preset editors: one fixed window, frames
// run on demand, and a mouse that moves to the widgets the editors announced
// in the previous frame and presses them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gizmo/gizmo.h"
#include "imgui_platform/imgui_compat.h"
#include "presets/preset_editor_probe.h"

namespace zbc::test {

struct SeenItem {
    std::string label;
    ImVec2 min;
    ImVec2 max;
    bool visible;
};

inline std::vector<SeenItem>& seenItems() {
    static std::vector<SeenItem> items;
    return items;
}

inline void recordSeenItem(const char* label) {
    seenItems().push_back({label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ImGui::IsItemVisible()});
}

class PresetEditorSession : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(900, 700);
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        // Presses in quick succession stay single clicks: a double click
        // would turn a drag field into a text field.
        io.MouseDoubleClickTime = 0.0f;
        Prism::PresetEditorProbe::observer = recordSeenItem;
    }
    void TearDown() override {
        Prism::PresetEditorProbe::observer = nullptr;
        ImGui::DestroyContext();
    }

    // One UI frame with draw() inside the host window, and the 3D layer's
    // frame around it.
    void frame() {
        previous = seenItems();
        seenItems().clear();
        Gizmo::newFrame();
        ImGuiCompat::newFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 700));
        ImGui::Begin("Presets");
        draw();
        ImGui::End();
        ImGui::Render();
        Gizmo::endFrame();
    }
    void frames(int count) {
        for (int i = 0; i < count; i++) {
            frame();
        }
    }

    // The nth widget of that label in the last frame, or null.
    const SeenItem* find(const std::string& label, int nth = 0) const {
        for (const SeenItem& item : seenItems()) {
            if (item.label == label && nth-- == 0) {
                return &item;
            }
        }
        return nullptr;
    }
    bool shown(const std::string& label) const { return find(label) != nullptr; }

    ImVec2 centreOf(const std::string& label, int nth) const {
        const SeenItem* item = find(label, nth);
        EXPECT_NE(item, nullptr) << label << " #" << nth << " is not on screen";
        if (item == nullptr) {
            return ImVec2(-1, -1);
        }
        return ImVec2((item->min.x + item->max.x) / 2, (item->min.y + item->max.y) / 2);
    }

    // Moves to the widget, presses and releases over three frames, and lets
    // one more frame show the outcome.
    void click(const std::string& label, int nth = 0) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = centreOf(label, nth);
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        frame();
    }

    // Presses the widget and moves the mouse dx pixels to the right in one
    // frame before letting go.
    void drag(const std::string& label, float dx, int nth = 0) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = centreOf(label, nth);
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MousePos.x += dx;
        frame();
        io.MouseDown[0] = false;
        frame();
    }

    std::function<void()> draw = [] {};
    std::vector<SeenItem> previous;
};

} // namespace zbc::test

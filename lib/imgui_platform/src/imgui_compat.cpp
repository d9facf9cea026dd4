#include "imgui_platform/imgui_compat.h"

namespace ImGuiCompat {

bool isKeyDown(Key key) { return ImGui::IsKeyDown(int(key)); }

bool isKeyPressed(Key key, bool repeat) { return ImGui::IsKeyPressed(int(key), repeat); }

void setKeyDown(Key key, bool down) { ImGui::GetIO().KeysDown[int(key)] = down; }

bool checkVersion() {
    return ImGui::DebugCheckVersionAndDataLayout(IMGUI_VERSION, sizeof(ImGuiIO), sizeof(ImGuiStyle), sizeof(ImVec2),
                                                 sizeof(ImVec4), sizeof(ImDrawVert), sizeof(ImDrawIdx));
}

void newFrame() {
    ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    if (!fonts->IsBuilt()) {
        fonts->Build();
    }
    ImGui::NewFrame();
}

} // namespace ImGuiCompat

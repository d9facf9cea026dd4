// The preset editors tell an observer about each widget a developer can press
// right after drawing it, while it is ImGui's last item: how a scripted
// session (the tests) finds where to move the mouse. Unset, it costs a test.
#pragma once

namespace Prism::PresetEditorProbe {

using Observer = void (*)(const char* label);
extern Observer observer;

inline void note(const char* label) {
    if (observer != nullptr) {
        observer(label);
    }
}

} // namespace Prism::PresetEditorProbe

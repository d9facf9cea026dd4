// The "Game editor" window: the one ImGui window of developer mode that the
// renderer opens itself, drawn in one UI frame of the inspector per call.
#include <mutex>

#include "app/application.h"
#include "app/present_queue.h"
#include "frame/state.h"
#include "imgui_platform/imgui_compat.h"
#include "tools/inspector.h"

namespace Prism {

void State::inspect() {
    if (externals.presentQueue == nullptr) {
        return;
    }
    PresentQueue& presents = *externals.presentQueue;
    std::unique_lock inspectorLock(presents.inspectorMutex);
    Inspector* inspector = presents.inspector.get();
    if (inspector == nullptr) {
        return;
    }
    inspector->newFrame();
    Application* application = externals.application;
    if (application != nullptr && application->inspectorOpened) {
        application->inspectorOpened = false;
    }
    if (ImGui::Begin("Game editor")) {
        if (ImGui::BeginTabBar("##tabs")) {
            ImGui::EndTabBar();
        }
    }
    ImGui::End();
    inspector->endFrame();
}

} // namespace Prism

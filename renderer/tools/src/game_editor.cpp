// The "Game editor" window: the one ImGui window of developer mode that the
// renderer opens itself, drawn in one UI frame of the inspector per call,
// with the free camera's mouse control and draw-call picking before it.
#include <array>
#include <mutex>

#include "app/application.h"
#include "app/present_queue.h"
#include "frame/state.h"
#include "frame/vi_renderer.h"
#include "imgui_platform/imgui_compat.h"
#include "tools/game_editor_configuration.h"
#include "tools/game_editor_tabs.h"
#include "tools/inspector.h"

namespace Prism {

namespace {

// The cursor in the 320 x 240 picking space, from where the VI output lies on
// the swap chain.
ImVec2 pickingPoint(const State& state, ImVec2 mouse) {
    std::array<float, 4> scale = {1.0f, 1.0f, 1.0f, 1.0f};
    if (state.externals.sharedQueueState != nullptr) {
        std::lock_guard lock(state.externals.sharedQueueState->mutex);
        scale[0] = state.externals.sharedQueueState->resolutionScale[0];
        scale[1] = state.externals.sharedQueueState->resolutionScale[1];
    }
    const uint32_t divisor =
        state.externals.userConfig != nullptr ? uint32_t(std::max(1, state.externals.userConfig->downsampleMultiplier)) : 1u;
    const uint32_t width = state.externals.swapChain != nullptr ? state.externals.swapChain->getWidth() : 0;
    const uint32_t height = state.externals.swapChain != nullptr ? state.externals.swapChain->getHeight() : 0;
    const VIViewport placed = VIRenderer::computeViewportAndScissor(width, height, state.lastVI, scale, divisor);
    const RenderViewport& v = placed.viewport;
    const float px = ((mouse.x - (v.x + v.width / 2.0f)) / v.width) * (scale[0] / scale[1]) * 320.0f + 160.0f;
    const float py = ((mouse.y - (v.y + v.height / 2.0f)) / v.height) * 240.0f + 120.0f;
    return ImVec2(px, py);
}

} // namespace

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
    const uint32_t previousSampleCount = externals.userConfig != nullptr ? externals.userConfig->msaaSampleCount() : 1;
    ConfigurationChanges changes;
    inspector->newFrame();
    Application* application = externals.application;
    if (application != nullptr && application->inspectorOpened) {
        // A newly opened inspector always starts without the free camera.
        debugger.camera.enabled = false;
        application->inspectorOpened = false;
    }
    const ImGuiIO& io = ImGui::GetIO();
    if (debugger.camera.enabled) {
        cameraController.update(debugger.camera, int32_t(io.MousePos.x), int32_t(io.MousePos.y), int32_t(io.DisplaySize.x),
                                int32_t(io.DisplaySize.y));
    }
    Workload& workload = inspectedWorkload();
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !io.WantCaptureMouse) {
        const ImVec2 point = pickingPoint(*this, io.MousePos);
        debugger.pickDrawCalls(workload, point.x, point.y);
    }
    const bool callChosen = debugger.callIndicesPopup(workload);

    if (ImGui::Begin("Game editor")) {
        if (ImGui::BeginTabBar("##tabs")) {
            if (ImGui::BeginTabItem("Configuration")) {
                if (externals.userConfig != nullptr && externals.emulatorConfig != nullptr && externals.enhancementConfig != nullptr) {
                    drawConfigurationTab(*this, inspector->graphicsAPI, changes);
                }
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Textures")) {
                drawTexturesTab(*this);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Debugger", nullptr, callChosen ? ImGuiTabItemFlags_SetSelected : 0)) {
                DrawCallKey drawCallKey;
                bool createDrawCallMod = false;
                debugger.inspect(lastVI, workload, framebufferManager, externals.textureCache, drawCallKey, createDrawCallMod);
                if (createDrawCallMod) {
                    drawCallPresetEditor.setDrawCall(drawCallKey);
                }
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Render")) {
                drawRenderTab(*this, inspector->graphicsAPI);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    ImGui::End();
    inspector->endFrame();
    inspectorLock.unlock();
    if (externals.userConfig != nullptr && externals.sharedQueueState != nullptr) {
        handOverConfigurationChanges(*this, changes, previousSampleCount);
    }
}

} // namespace Prism

#include "imgui_platform/sdl_backend.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

namespace ImGuiSDL {

bool initForVulkan(SDL_Window* window) { return ImGui_ImplSDL2_InitForVulkan(window); }

void newFrame() { ImGui_ImplSDL2_NewFrame(); }

void shutdown() { ImGui_ImplSDL2_Shutdown(); }

bool processEvent(const SDL_Event* event) {
    if (ImGui_ImplSDL2_ProcessEvent(event)) {
        return true;
    }
    return event->type == SDL_MOUSEMOTION || event->type == SDL_MOUSEBUTTONUP;
}

} // namespace ImGuiSDL

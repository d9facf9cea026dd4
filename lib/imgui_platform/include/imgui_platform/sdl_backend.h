// The ImGui SDL2 back end as later releases present it.
#pragma once

union SDL_Event;
struct SDL_Window;

namespace ImGuiSDL {

bool initForVulkan(SDL_Window* window);
void newFrame();
void shutdown();
// True when the back end takes the event. 1.86 polls the mouse position and
// buttons each frame instead of reading motion and button releases from
// events; it is told of them all the same, as later back ends take them.
bool processEvent(const SDL_Event* event);

} // namespace ImGuiSDL

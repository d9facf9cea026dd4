// The developer inspector drawn over presents in developer mode. Until the
// developer tools exist it draws nothing and wants no event, so F1 opens and
// closes an empty overlay.
#pragma once

#include <filesystem>

#include "rhi/render_interface.h"

union SDL_Event;

namespace Prism {

class Inspector {
public:
    void setup(RenderDevice* device, RenderSwapChain* swapChain, uint32_t graphicsAPI, SDL_Window* window);
    void shutdown();
    void setIniFilename(const std::filesystem::path& path) { iniFilename = path; }
    void draw(RenderCommandList* commandList);
    // True when the inspector wants the event (keyboard or mouse focus).
    bool handleEvent(SDL_Event* event);

    std::filesystem::path iniFilename;
};

namespace FileDialog {
void initialize();
void shutdown();
// Set while a native dialog is open; no event then reaches the inspector.
bool isOpen();
} // namespace FileDialog

} // namespace Prism

#include "app/inspector.h"

#include <atomic>

namespace Prism {

void Inspector::setup(RenderDevice*, RenderSwapChain*, uint32_t, SDL_Window*) {}

void Inspector::shutdown() {}

void Inspector::draw(RenderCommandList*) {}

bool Inspector::handleEvent(SDL_Event*) { return false; }

namespace FileDialog {

namespace {
std::atomic<bool> dialogOpen{false};
}

void initialize() {}

void shutdown() {}

bool isOpen() { return dialogOpen.load(); }

} // namespace FileDialog

} // namespace Prism

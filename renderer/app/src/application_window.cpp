#include "app/application_window.h"

#include <SDL.h>

#include <cstdio>

namespace Prism {

ApplicationWindow::~ApplicationWindow() { removeEventFilter(); }

void ApplicationWindow::findFilterWindow() {
    // The filter is tied to the front end's window, the first SDL creates.
    if (listener != nullptr && listener->usesEventFilter() && sdlWindow == nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        sdlWindow = SDL_GetWindowFromID(1);
    }
}

void ApplicationWindow::setup(SDL_Window* window, Listener* listener, uint64_t) {
    windowHandle = window;
    sdlWindow = window;
    this->listener = listener;
    findFilterWindow();
}

void ApplicationWindow::createWindow(const char* title, Listener* listener) {
    this->listener = listener;
    if (SDL_VideoInit(nullptr) != 0) {
        printf("Failed to init SDL2 video: %s\n", SDL_GetError());
        return;
    }
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        printf("Failed to get SDL2 desktop display mode: %s\n", SDL_GetError());
        return;
    }
    constexpr int Width = 1280;
    constexpr int Height = 720;
    windowHandle = SDL_CreateWindow(title, (desktop.w - Width) / 2, (desktop.h - Height) / 2, Width, Height,
                                    SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
    sdlWindow = windowHandle;
    findFilterWindow();
}

void ApplicationWindow::setFullScreen(bool) {}

void ApplicationWindow::detectRefreshRate() {
    int displayIndex = SDL_GetWindowDisplayIndex(windowHandle);
    if (displayIndex < 0) {
        fprintf(stderr, "SDL_GetWindowDisplayIndex failed. Error: %s.\n", SDL_GetError());
        return;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(displayIndex, &mode) != 0) {
        fprintf(stderr, "SDL_GetCurrentDisplayMode failed. Error: %s.\n", SDL_GetError());
        return;
    }
    refreshRate = uint32_t(mode.refresh_rate);
}

bool ApplicationWindow::detectWindowMoved() {
    int x = INT32_MAX;
    int y = INT32_MAX;
    SDL_GetWindowPosition(windowHandle, &x, &y);
    if (x == lastX && y == lastY) {
        return false;
    }
    lastX = x;
    lastY = y;
    return true;
}

void ApplicationWindow::installEventFilter() {
    if (listener == nullptr || !listener->usesEventFilter() || filterInstalled || sdlWindow == nullptr) {
        return;
    }
    SDL_EventFilter filter = nullptr;
    void* userdata = nullptr;
    if (SDL_GetEventFilter(&filter, &userdata) == SDL_TRUE) {
        previousFilter = filter;
        previousFilterUserdata = userdata;
    } else {
        previousFilter = nullptr;
        previousFilterUserdata = nullptr;
    }
    SDL_SetEventFilter(&ApplicationWindow::sdlEventFilter, this);
    filterInstalled = true;
}

void ApplicationWindow::removeEventFilter() {
    if (!filterInstalled) {
        return;
    }
    SDL_EventFilter filter = nullptr;
    void* userdata = nullptr;
    // A filter installed after ours chains to it on its own terms; replacing
    // it would cut that filter off.
    if (SDL_GetEventFilter(&filter, &userdata) == SDL_TRUE && filter == &ApplicationWindow::sdlEventFilter && userdata == this) {
        SDL_SetEventFilter(previousFilter, previousFilterUserdata);
    }
    filterInstalled = false;
}

int ApplicationWindow::sdlEventFilter(void* userdata, SDL_Event* event) {
    auto* window = static_cast<ApplicationWindow*>(userdata);
    if (window == nullptr) {
        return 1;
    }
    if (window->listener != nullptr && window->listener->filterEvent(event)) {
        return 0;
    }
    if (window->previousFilter != nullptr) {
        return window->previousFilter(window->previousFilterUserdata, event);
    }
    return 1;
}

} // namespace Prism

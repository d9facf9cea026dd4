// The renderer's view of the SDL window it draws into: adopted from the
// front end (created only as a fallback), the refresh rate of its display,
// whether it moved, and the renderer's event filter chained in front of the
// one installed before it.
#pragma once

#include <climits>
#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace Prism {

class ApplicationWindow {
public:
    class Listener {
    public:
        virtual bool usesEventFilter() = 0;
        // True when the event was consumed.
        virtual bool filterEvent(SDL_Event* event) = 0;
        virtual ~Listener() = default;
    };

    // The SDL filter convention: 0 drops the event, 1 keeps it.
    using EventFilter = int (*)(void* userdata, SDL_Event* event);

    SDL_Window* windowHandle = nullptr;
    Listener* listener = nullptr;
    uint32_t refreshRate = 0;
    int32_t lastX = INT32_MAX;
    int32_t lastY = INT32_MAX;
    SDL_Window* sdlWindow = nullptr;
    EventFilter previousFilter = nullptr;
    void* previousFilterUserdata = nullptr;
    bool filterInstalled = false;

    ApplicationWindow() = default;
    // Takes the filter out first: SDL must not call into a freed window or listener.
    ~ApplicationWindow();
    ApplicationWindow(const ApplicationWindow&) = delete;
    ApplicationWindow& operator=(const ApplicationWindow&) = delete;

    void setup(SDL_Window* window, Listener* listener, uint64_t threadId);
    void createWindow(const char* title, Listener* listener);
    // The front end switches full screen itself.
    void setFullScreen(bool fullScreen);
    void detectRefreshRate();
    uint32_t getRefreshRate() const { return refreshRate; }
    // True when the position differs from the last one seen; the first call always is.
    bool detectWindowMoved();
    // Idempotent; only for a listener that uses the filter and a known window.
    void installEventFilter();
    // Puts the previous filter back, when ours is still the one installed.
    void removeEventFilter();
    static int sdlEventFilter(void* userdata, SDL_Event* event);

private:
    void findFilterWindow();
};

} // namespace Prism

#include "window_system.h"

#include <SDL_syswm.h>

#include <atomic>

namespace zbc {

namespace {

struct XWindow {
    Display* display = nullptr;
    Window window = 0;
};

// The X window behind an SDL window; window 0 when SDL runs on another
// window system.
XWindow x_window_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return {};
    }
    return {info.info.x11.display, info.info.x11.window};
}

// The game window's X id, and the error handler that was there before ours.
std::atomic<Window> watched_window{0};
XErrorHandler previous_error_handler = nullptr;

// SDL goes on asking things of its window after another program destroyed it
// (for the focus and the pointer that went with it), and Xlib's default
// handler would end the program for the failed requests before the quit.
int ignore_errors_about_a_destroyed_window(Display* display, XErrorEvent* error) {
    const bool about_the_window = error->resourceid == watched_window.load();
    if (about_the_window && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        return 0;
    }
    return previous_error_handler != nullptr ? previous_error_handler(display, error) : 0;
}

} // namespace

void listen_to_window_system(SDL_Window* window) {
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    const XWindow x_window = x_window_of(window);
    if (x_window.window == 0) {
        return;
    }
    watched_window = x_window.window;
    // SDL puts its own handler back when it shuts down, and a new start of
    // SDL puts its own in front again.
    const XErrorHandler previous = XSetErrorHandler(ignore_errors_about_a_destroyed_window);
    if (previous != ignore_errors_about_a_destroyed_window) {
        previous_error_handler = previous;
    }
}

void destroy_window(SDL_Window* window) {
    const XWindow x_window = x_window_of(window);
    SDL_DestroyWindow(window);
    // Destroying a window that another program destroyed already fails, and
    // the failure has to come back while the handler that expects it is in
    // place: SDL's shut-down puts Xlib's default back.
    if (x_window.display != nullptr) {
        XSync(x_window.display, False);
    }
}

bool is_destruction_of(const SDL_Event& event, SDL_Window* window) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const XEvent& x_event = event.syswm.msg->msg.x11.event;
    return x_event.type == DestroyNotify && x_event.xdestroywindow.window == x_window_of(window).window;
}

} // namespace zbc

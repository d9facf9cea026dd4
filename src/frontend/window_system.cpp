#include "window_system.h"

#include <SDL_syswm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <iterator>
#include <mutex>

#include "recomp/host_thread.h"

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

// Requests about a window that does not exist, failed while the game window
// was being made, before its id was known. Main thread only, as SDL's
// requests and so their errors are.
struct ErrorsWhileTheWindowIsMade {
    // More than the making of one window asks: any beyond are dropped.
    XErrorEvent errors[32] = {};
    int count = 0;
};
ErrorsWhileTheWindowIsMade errors_while_made;

// SDL may wait for good for the window to be shown once it is gone (the
// server never tells of a window it no longer has): a window whose making
// failed requests and has not ended this long after is taken as lost. The
// wait only guards against that hang; a making that ends is never cut short.
constexpr auto stuck_making_limit = std::chrono::seconds(5);

struct MakingWatch {
    std::mutex mutex;
    std::condition_variable changed;
    bool making = false;
    bool failed_requests = false;
    recomp::HostThread watcher;
};
MakingWatch making_watch;

void watch_the_making(void (*on_stuck)()) {
    MakingWatch& watch = making_watch;
    std::unique_lock lock{watch.mutex};
    watch.changed.wait(lock, [&] { return !watch.making || watch.failed_requests; });
    if (watch.making && !watch.changed.wait_for(lock, stuck_making_limit, [&] { return !watch.making; })) {
        on_stuck();
    }
}

bool is_about_a_missing_window(const XErrorEvent& error) {
    return error.error_code == BadWindow || error.error_code == BadDrawable;
}

// SDL goes on asking things of its window after another program destroyed it
// (for the focus and the pointer that went with it), and Xlib's default
// handler would end the program for the failed requests before the quit. One
// destroyed within a moment of its making fails SDL's own requests that make
// it: those errors wait until it is known whether they were about the game
// window.
int ignore_errors_about_a_destroyed_window(Display* display, XErrorEvent* error) {
    if (is_about_a_missing_window(*error)) {
        if (error->resourceid == watched_window.load()) {
            return 0;
        }
        std::lock_guard lock{making_watch.mutex};
        if (making_watch.making) {
            ErrorsWhileTheWindowIsMade& kept = errors_while_made;
            if (kept.count < static_cast<int>(std::size(kept.errors))) {
                kept.errors[kept.count++] = *error;
            }
            making_watch.failed_requests = true;
            making_watch.changed.notify_all();
            return 0;
        }
    }
    return previous_error_handler != nullptr ? previous_error_handler(display, error) : 0;
}

void put_our_error_handler_in_front() {
    // SDL puts its own handler back when it shuts down, and a new start of
    // SDL puts its own in front again.
    const XErrorHandler previous = XSetErrorHandler(ignore_errors_about_a_destroyed_window);
    if (previous != ignore_errors_about_a_destroyed_window) {
        previous_error_handler = previous;
    }
}

// Whether a Wayland compositor listens where a Wayland client looks for one:
// WAYLAND_DISPLAY (by default "wayland-0"), a path of its own or a name in
// XDG_RUNTIME_DIR.
bool wayland_display_answers() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        name = "wayland-0";
    }
    std::string path = name;
    if (name[0] != '/') {
        const char* runtime_folder = std::getenv("XDG_RUNTIME_DIR");
        if (runtime_folder == nullptr || runtime_folder[0] == '\0') {
            return false;
        }
        path = std::string(runtime_folder) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return answers;
}

// The check's own X connection, held until SDL has made its own. An X server
// resets when its last client leaves and drops the connections made while it
// does: closed at once, on a server with no other client, the check's
// connection would take SDL's down with it.
Display* display_check_connection = nullptr;

bool x_display_answers() {
    if (display_check_connection == nullptr) {
        display_check_connection = XOpenDisplay(nullptr);
    }
    return display_check_connection != nullptr;
}

} // namespace

bool a_display_answers() {
    return x_display_answers() || wayland_display_answers();
}

void end_the_display_check() {
    if (display_check_connection != nullptr) {
        XCloseDisplay(display_check_connection);
        display_check_connection = nullptr;
    }
}

void expect_the_game_window(void (*on_stuck)()) {
    errors_while_made = {};
    put_our_error_handler_in_front();
    making_watch.making = true;
    making_watch.failed_requests = false;
    making_watch.watcher = recomp::start_host_thread("Window Watch", watch_the_making, on_stuck);
}

bool listen_to_window_system(SDL_Window* window) {
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    ErrorsWhileTheWindowIsMade kept = errors_while_made;
    errors_while_made = {};
    {
        std::lock_guard lock{making_watch.mutex};
        making_watch.making = false;
        making_watch.changed.notify_all();
    }
    if (making_watch.watcher.joinable()) {
        making_watch.watcher.join();
    }
    const XWindow x_window = x_window_of(window);
    if (x_window.window == 0) {
        return true;
    }
    watched_window = x_window.window;
    put_our_error_handler_in_front();
    bool exists = true;
    for (int i = 0; i < kept.count; i++) {
        if (kept.errors[i].resourceid == x_window.window) {
            exists = false;
        } else if (previous_error_handler != nullptr) {
            // Not about the game window: what would have become of it at once.
            previous_error_handler(x_window.display, &kept.errors[i]);
        }
    }
    return exists;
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

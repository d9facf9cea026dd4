// Another program that destroys the game's window the moment it is made: it
// watches the X server's top-level windows from before the game starts and
// destroys the first one of the game window's size as soon as the server
// tells of it, while the game is still making it. It creates the file named
// by its argument once it watches, and ends once it has destroyed the window
// or the X server has gone.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Its requests race the game's own about the same window.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

int end_quietly(Display*) {
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file to create once watching>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "[destroyer] no X display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    XSetIOErrorHandler(end_quietly);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    if (std::FILE* ready = std::fopen(argv[1], "w")) {
        std::fclose(ready);
    }
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && event.xcreatewindow.width == 960 && event.xcreatewindow.height == 720) {
            XDestroyWindow(display, event.xcreatewindow.window);
            XSync(display, False);
            std::printf("[destroyer] destroyed the window 0x%lx as it was made\n", event.xcreatewindow.window);
            std::fflush(stdout);
            return 0;
        }
    }
}

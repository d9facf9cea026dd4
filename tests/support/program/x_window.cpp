#include "x_window.h"

#include <unistd.h>

#include <thread>

// Xlib's macros (None, Bool, ...) clash with names of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace zbc::test {

namespace {

// Other tests open windows of the same titles on the same X server and close
// them at any moment: a request about a window that has just gone
// (BadWindow) gives no result instead of ending the test process, as Xlib's
// own handler would.
int ignore_vanished_windows(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

bool save_png(const Screenshot& shot, const std::filesystem::path& path) {
    return !shot.empty() &&
           stbi_write_png(path.c_str(), shot.width, shot.height, 3, shot.rgb.data(), shot.width * 3) != 0;
}

std::optional<Screenshot> load_png(const std::filesystem::path& path) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (pixels == nullptr) {
        return std::nullopt;
    }
    Screenshot shot{width, height, {pixels, pixels + size_t(width) * height * 3}};
    stbi_image_free(pixels);
    return shot;
}

XSession::XSession() : display_(XOpenDisplay(nullptr)) {
    XSetErrorHandler(ignore_vanished_windows);
}

XSession::~XSession() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

XWindowId XSession::find_window(const std::string& title, pid_t pid) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
        return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; i++) {
        // Read as bytes: SDL's error box stores its title as UTF-8 text,
        // which XFetchName refuses.
        XTextProperty name{};
        if (XGetWMName(display_, children[i], &name) != 0 && name.value != nullptr) {
            if (title == std::string(reinterpret_cast<const char*>(name.value), name.nitems)) {
                const std::optional<pid_t> owner = window_owner(children[i]);
                if (owner == pid || owner == 0) {
                    found = children[i];
                }
            }
            XFree(name.value);
        }
    }
    XFree(children);
    return found;
}

std::optional<pid_t> XSession::window_owner(XWindowId window) {
    const Atom property = XInternAtom(display_, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining,
                           &data) != Success) {
        return std::nullopt;
    }
    pid_t pid = 0;
    if (data != nullptr) {
        if (format == 32 && items == 1) {
            pid = pid_t(*reinterpret_cast<unsigned long*>(data));
        }
        XFree(data);
    }
    return pid;
}

XWindowId XSession::wait_for_window(const std::string& title, pid_t pid, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < give_up) {
        if (XWindowId window = find_window(title, pid); window != 0) {
            return window;
        }
        usleep(10000);
    }
    return 0;
}

std::optional<XWindowGeometry> XSession::geometry(XWindowId window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) {
        return std::nullopt;
    }
    XWindowGeometry geometry{0, 0, attributes.width, attributes.height};
    Window child = 0;
    if (XTranslateCoordinates(display_, window, attributes.root, 0, 0, &geometry.x, &geometry.y, &child) == 0) {
        return std::nullopt;
    }
    return geometry;
}

bool XSession::keep_contents_off_screen(XWindowId window) {
    int event_base = 0;
    int error_base = 0;
    if (!XCompositeQueryExtension(display_, &event_base, &error_base)) {
        return false;
    }
    XCompositeRedirectWindow(display_, window, CompositeRedirectAutomatic);
    XSync(display_, False);
    return true;
}

Screenshot XSession::screenshot(XWindowId window) {
    Screenshot shot;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) {
        return shot;
    }
    XImage* image = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return shot;
    }
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.rgb.resize(size_t(shot.width) * shot.height * 3);
    for (int y = 0; y < shot.height; y++) {
        for (int x = 0; x < shot.width; x++) {
            const unsigned long value = XGetPixel(image, x, y);
            uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
            p[0] = uint8_t(value >> 16);
            p[1] = uint8_t(value >> 8);
            p[2] = uint8_t(value);
        }
    }
    XDestroyImage(image);
    return shot;
}

int XSession::wait_for_damage(XWindowId window, int count, std::chrono::milliseconds limit) {
    int event_base = 0;
    int error_base = 0;
    if (!XDamageQueryExtension(display_, &event_base, &error_base)) {
        return 0;
    }
    // Drawn while other tests' windows lie over it, an unredirected window
    // takes in only its visible parts, and a covered one reports no change.
    keep_contents_off_screen(window);
    Damage damage = XDamageCreate(display_, window, XDamageReportNonEmpty);
    int seen = 0;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (seen < count && std::chrono::steady_clock::now() < give_up) {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == event_base + XDamageNotify) {
                seen++;
                XDamageSubtract(display_, damage, 0, 0);
            }
        }
        XFlush(display_);
        usleep(5000);
    }
    XDamageDestroy(display_, damage);
    return seen;
}

void XSession::request_close(XWindowId window) {
    XEvent close_request{};
    close_request.xclient.type = ClientMessage;
    close_request.xclient.window = window;
    close_request.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    close_request.xclient.format = 32;
    close_request.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    XSendEvent(display_, window, False, NoEventMask, &close_request);
    XFlush(display_);
}

void XSession::resize(XWindowId window, int width, int height) {
    XResizeWindow(display_, window, unsigned(width), unsigned(height));
    XSync(display_, False);
}

bool key_held_on_server(const std::string& key) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    bool held = false;
    const KeySym symbol = XStringToKeysym(key.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    char keys[32] = {};
    if (code != 0 && XQueryKeymap(display, keys) != 0) {
        held = (keys[code / 8] >> (code % 8)) & 1;
    }
    XCloseDisplay(display);
    return held;
}

namespace {

// A key's event sent to the window alone, as its own client would see a
// user's. The server's keyboard is left as it was: a key that went down
// there (a press through the server while the window has the focus) stays
// down when the window goes before it is let go (Esc ends the program), and
// SDL reads the server's held keys whenever a window takes the focus, so
// another test's program whose window was shown meanwhile would read a held
// Esc and quit at once, with no line.
void send_key_event(Display* display, Window window, KeyCode code, bool press) {
    XKeyEvent event{};
    event.type = press ? KeyPress : KeyRelease;
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.same_screen = True;
    event.keycode = code;
    // SDL takes a release and a press of the same key less than 2 ms apart
    // for the server's key repeat; the events carry times as apart as they
    // were sent.
    event.time = Time(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    XSendEvent(display, window, False, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
    XFlush(display);
}

} // namespace

HeldKey::HeldKey(XWindowId window, const std::string& key, const std::function<bool()>& until_ready)
    : display_(XOpenDisplay(nullptr)), window_(window) {
    if (display_ == nullptr) {
        return;
    }
    XSetErrorHandler(ignore_vanished_windows);
    const KeySym symbol = XStringToKeysym(key.c_str());
    code_ = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
    if (!until_ready()) {
        code_ = 0;
    }
    if (code_ != 0) {
        send_key_event(display_, window_, KeyCode(code_), true);
    }
}

HeldKey::~HeldKey() {
    if (display_ == nullptr) {
        return;
    }
    if (code_ != 0) {
        send_key_event(display_, window_, KeyCode(code_), false);
        // A window gone meanwhile is an error the server reports here.
        XSync(display_, False);
    }
    XCloseDisplay(display_);
}

void press_key(XWindowId window, const std::string& key, std::chrono::milliseconds hold) {
    const HeldKey held(window, key);
    std::this_thread::sleep_for(hold);
}

} // namespace zbc::test

// The X server's view of a program's windows: found by title and owner,
// watched for changes, read back as screenshots, sent keys as a user types
// them and asked to close, all as a window manager or a person would.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Xlib's own names (None, Bool, Status, ...) stay out of the tests that
// include this header.
struct _XDisplay;

namespace zbc::test {

using XWindowId = unsigned long;

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    uint32_t pixel(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    bool empty() const { return rgb.empty(); }
};

struct XWindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const XWindowGeometry&) const = default;
};

// Writes or reads an RGB PNG; false or nothing on failure.
bool save_png(const Screenshot& shot, const std::filesystem::path& path);
std::optional<Screenshot> load_png(const std::filesystem::path& path);

// One connection to the test's X server ($DISPLAY).
class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool connected() const { return display_ != nullptr; }
    _XDisplay* display() const { return display_; }

    // The top-level window of process pid with this exact title; 0 while
    // there is none. A window that names no process (SDL's message box) is
    // taken by its title alone; one that is gone before its owner could be
    // read is nobody's (see window_owner).
    XWindowId find_window(const std::string& title, pid_t pid);
    // The process that owns the window, as the window manager protocol
    // records it: 0 when the window does not say, nothing when the window
    // is gone. Other tests' programs open windows of the game's title on the
    // same server and close them at any moment, also between the read of a
    // title and the read of its owner.
    std::optional<pid_t> window_owner(XWindowId window);
    // Waits for that window; 0 when the limit passed.
    XWindowId wait_for_window(const std::string& title, pid_t pid, std::chrono::milliseconds limit);

    // The window's place on the screen and its size, as the X server has
    // them; nothing when the window is gone.
    std::optional<XWindowGeometry> geometry(XWindowId window);
    // Keeps the window's contents off screen, where a screenshot finds them
    // whatever other tests' windows lie over it on the shared X server.
    bool keep_contents_off_screen(XWindowId window);
    Screenshot screenshot(XWindowId window);
    // Counts the times the window's contents change until there are count
    // of them, or the limit passes; returns the number seen.
    int wait_for_damage(XWindowId window, int count, std::chrono::milliseconds limit);
    // Asks the window to close, as a window manager's close button does.
    void request_close(XWindowId window);
    // Gives the window a new size, as a user's drag does without a window
    // manager in the way.
    void resize(XWindowId window, int width, int height);

private:
    _XDisplay* display_ = nullptr;
};

// A key (an X key name such as "Return", "x" or "Escape") held down in the
// window from the making of this to its end, with events sent to that window
// alone: no other window sees the key, whichever has the focus. The key goes
// down once until_ready has returned true, at once after it (the connection
// to the server is open by then); where it returns false the key is never
// pressed.
class HeldKey {
public:
    HeldKey(XWindowId window, const std::string& key, const std::function<bool()>& until_ready = [] { return true; });
    ~HeldKey();
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;
    bool pressed() const { return code_ != 0; }

private:
    _XDisplay* display_ = nullptr;
    XWindowId window_ = 0;
    unsigned code_ = 0;
};

// Presses the key in the window and releases it after hold (see HeldKey).
// A game reads its pads once a frame, so a press shorter than a frame or
// two may not be seen.
void press_key(XWindowId window, const std::string& key,
               std::chrono::milliseconds hold = std::chrono::milliseconds(120));

// Whether the X server's keyboard has this key (an X key name) down.
bool key_held_on_server(const std::string& key);

} // namespace zbc::test

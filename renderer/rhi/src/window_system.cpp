#include "rhi/window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace Prism {

namespace {

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// A connection of our own to the X server of an X11 window, or none (another
// window system, or no connection), with the window's id.
Connection connectionOfItsOwn(RenderWindow window, xcb_window_t& id) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return {nullptr, xcb_disconnect};
    }
    id = xcb_window_t(info.info.x11.window);
    Connection connection{xcb_connect(DisplayString(info.info.x11.display), nullptr), xcb_disconnect};
    if (xcb_connection_has_error(connection.get()) != 0) {
        return {nullptr, xcb_disconnect};
    }
    return connection;
}

} // namespace

bool windowSystemHas(RenderWindow window) {
    // SDL's own connection would hand the error of a missing window to Xlib's
    // error handler, which ends the process; a connection of our own gets it
    // back as the answer.
    xcb_window_t id = 0;
    Connection connection = connectionOfItsOwn(window, id);
    if (connection == nullptr) {
        return true;
    }
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection.get(), xcb_get_window_attributes(connection.get(), id), &error);
    const bool missing = error != nullptr && error->error_code == XCB_WINDOW;
    free(reply);
    free(error);
    return !missing;
}

// SDL's own connection belongs to the thread that pumps its events.
bool windowSystemResize(RenderWindow window, uint32_t width, uint32_t height) {
    xcb_window_t id = 0;
    Connection connection = connectionOfItsOwn(window, id);
    if (connection == nullptr) {
        return false;
    }
    const uint32_t size[] = {width, height};
    xcb_generic_error_t* error = xcb_request_check(
        connection.get(), xcb_configure_window_checked(connection.get(), id,
                                                       XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size));
    const bool asked = error == nullptr;
    free(error);
    return asked;
}

} // namespace Prism

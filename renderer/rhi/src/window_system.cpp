#include "rhi/window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace Prism {

bool windowSystemHas(RenderWindow window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return true;
    }
    // SDL's own connection would hand the error of a missing window to Xlib's
    // error handler, which ends the process; a connection of our own gets it
    // back as the answer.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection{
        xcb_connect(DisplayString(info.info.x11.display), nullptr), xcb_disconnect};
    if (xcb_connection_has_error(connection.get()) != 0) {
        return true;
    }
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection.get(), xcb_get_window_attributes(connection.get(), xcb_window_t(info.info.x11.window)), &error);
    const bool missing = error != nullptr && error->error_code == XCB_WINDOW;
    free(reply);
    free(error);
    return !missing;
}

} // namespace Prism

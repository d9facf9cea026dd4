// The game window, SDL start-up, the main thread's event pump and the error
// message box: the gfx and error callbacks of the front end. SDL stays behind
// the sources; the window travels as the OS layer's opaque handle.
#pragma once

#include <string>

#include "oslayer/callbacks.h"

namespace zbc {

// The title of error message boxes.
inline constexpr const char* game_title = "Zorvane Blokko Crucibles";
inline constexpr const char* game_window_title = "Zorvane Blokko Crucibles - Recompiled";
constexpr int game_window_width = 960;
constexpr int game_window_height = 720;

// Ends the process with one line on standard error and status 1 where no
// display answers, unless SDL_VIDEODRIVER names the driver SDL is to use.
// Main thread, before anything that may speak of a missing device (audio)
// has started, and before init_sdl.
void require_a_display();

// Gfx callbacks (main thread). SDL start-up and window failures print one line
// on standard error and end the process with status 1, and so does a start
// where no display answers, or where SDL, left to choose, chose a driver that
// shows nothing.
oslayer::GfxData init_sdl();
oslayer::WindowHandle create_game_window(oslayer::GfxData gfx_data);
// Drains every pending SDL event, then rebuilds the pads. A quit signal
// received so far is a quit.
void pump_sdl_events(oslayer::GfxData gfx_data);

// Makes the quit signals, SIGTERM, SIGINT and SIGHUP (the terminal closed), a
// quit from this moment on (also when the process was started with them
// blocked), except SIGHUP when it comes ignored (nohup); the first thing the
// program does. The first one is said in one line on standard error: the
// signal and its sender (a process by pid and name, or the terminal). Once a
// fatal error has begun (its box is up), any of them ends the process at once
// with that error's status, and that error's line says why.
void install_quit_signal_handlers();
// Whether a quit signal has come since then.
bool quit_signal_received();

// Error callback: shows the text in a box parented to the window (when there
// is one) until the user closes it or a quit comes. A quit signal, and a
// close of the game window, which are quits of the user's, end the program
// at once while a fatal error's box is up (with that error's status), close
// every other box that is up, and after one no box is shown. Up to four
// boxes, from as many threads, are up at once; a fifth waits for one of them
// to close. On the thread that made the window, once it exists, the box is
// shown from a thread of its own while the caller takes the window's quits. The box's own process takes the quit signals' default action. The
// OS layer's report has already put the text on standard error, so the box
// prints nothing.
void show_error_message_box(const std::string& text);

// The window, null until create_game_window has run.
oslayer::WindowHandle game_window();
bool is_fullscreen();

// A window that another program destroyed (a window manager's kill, a crashed
// compositor) leaves nothing to draw into and nothing to read input from:
// that is a quit, said once on standard error, from whichever thread notices
// first (the event pump, the renderer), and it does not wait for the error
// boxes that are up, as a close of the window does not.
void quit_for_lost_game_window();
// Whether the window system still has window, asked from any thread; true
// where it cannot tell.
bool game_window_exists(oslayer::WindowHandle window);

// Destroys the window and clears the fullscreen flag (tests only).
void close_game_window();

} // namespace zbc

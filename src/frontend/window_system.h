// What the window system itself says about the game window, beside what SDL
// makes of it: another program can destroy the window at any moment, and
// SDL turns that into no event of its own.
#pragma once

#include <SDL.h>

namespace zbc {

// Whether an X server (DISPLAY) or a Wayland compositor (WAYLAND_DISPLAY)
// takes a connection. Without either SDL falls back to drivers that show
// nothing, and fails later for reasons that do not say so. An X connection
// that answered stays open (and answers again) until end_the_display_check,
// which comes once SDL holds a connection of its own. Main thread.
bool a_display_answers();
void end_the_display_check();

// Takes the errors of the requests that make the game window, which another
// program may destroy at any moment of its making, as expected (Xlib's
// default ends the process for them). A making that failed requests and then
// never ends (SDL may wait for good to see a window shown that is gone) calls
// on_stuck, from another thread. Main thread, once SDL has started and just
// before the window is made; listen_to_window_system ends the watch.
void expect_the_game_window(void (*on_stuck)());

// Asks SDL to pass on the window system's own events, which
// is_destruction_of reads, and takes the errors of requests that SDL makes
// for window once another program has destroyed it as expected. Main thread,
// once the window exists. False when the window was destroyed while it was
// made (only its failed requests tell then).
bool listen_to_window_system(SDL_Window* window);

// SDL_DestroyWindow, also for a window that another program destroyed.
void destroy_window(SDL_Window* window);

// Whether event is the window system's notice that window was destroyed.
bool is_destruction_of(const SDL_Event& event, SDL_Window* window);

} // namespace zbc

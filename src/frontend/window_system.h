// What the window system itself says about the game window, beside what SDL
// makes of it: another program can destroy the window at any moment, and
// SDL turns that into no event of its own.
#pragma once

#include <SDL.h>

namespace zbc {

// Asks SDL to pass on the window system's own events, which
// is_destruction_of reads, and takes the errors of requests that SDL makes
// for window once another program has destroyed it as expected (Xlib's
// default ends the process for them). Main thread, once the window exists.
void listen_to_window_system(SDL_Window* window);

// SDL_DestroyWindow, also for a window that another program destroyed.
void destroy_window(SDL_Window* window);

// Whether event is the window system's notice that window was destroyed.
bool is_destruction_of(const SDL_Event& event, SDL_Window* window);

} // namespace zbc

// What the window system itself says about a window, beside what SDL makes of
// it: another program can destroy a window at any moment, and SDL does not
// notice.
#pragma once

#include <cstdint>

#include "rhi/render_types.h"

namespace Prism {

// Whether the window system still has window, asked over a connection of its
// own (safe from any thread); true where it cannot tell.
bool windowSystemHas(RenderWindow window);

// Asks the window system to give window this size, over a connection of its
// own (safe from any thread): the window's owner sees the change as it sees
// a user's. False where the window system cannot be asked.
bool windowSystemResize(RenderWindow window, uint32_t width, uint32_t height);

} // namespace Prism

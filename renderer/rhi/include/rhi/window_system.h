// What the window system itself says about a window, beside what SDL makes of
// it: another program can destroy a window at any moment, and SDL does not
// notice.
#pragma once

#include "rhi/render_types.h"

namespace Prism {

// Whether the window system still has window, asked over a connection of its
// own (safe from any thread); true where it cannot tell.
bool windowSystemHas(RenderWindow window);

} // namespace Prism

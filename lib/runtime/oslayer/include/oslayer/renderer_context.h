// The renderer as the OS layer sees it: one abstract context, created on the
// Gfx Thread by the front end's callback and owned by that thread.
#pragma once

namespace oslayer::renderer {

class RendererContext {
public:
    virtual ~RendererContext() = default;
};

} // namespace oslayer::renderer

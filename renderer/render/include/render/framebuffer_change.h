// Pixels of a console framebuffer converted from emulated memory, with a mask
// of those to draw: what a render target draws when the game's CPU wrote into
// a framebuffer the GPU owns. Entries are pooled by a framebuffer storage map.
#pragma once

#include <cstdint>
#include <memory>

#include "render/descriptor_sets.h"
#include "rhi/render_interface.h"

namespace Prism {

struct FramebufferChange {
    enum Usage : uint32_t {
        Color = 0,
        Depth = 1,
    };

    uint64_t id = 0;
    uint32_t usage = Color;
    // Rounded up to multiples of 32.
    uint32_t width = 0;
    uint32_t height = 0;
    // The colour format of the library for colour, R32_FLOAT for depth.
    std::unique_ptr<RenderTexture> valueTexture;
    // Non-zero where a pixel changed.
    std::unique_ptr<RenderTexture> maskTexture;
    // Read by the change-drawing passes: value at 1 and 2, mask at 3.
    std::unique_ptr<DescriptorSetDefinition> drawSet;
    // Written by the conversion passes: value at 0 and 1, mask at 2.
    std::unique_ptr<DescriptorSetDefinition> writeSet;
    bool inUse = false;

    FramebufferChange() = default;
    FramebufferChange(FramebufferChange&&) = default;
    FramebufferChange& operator=(FramebufferChange&&) = default;
    // The sets refer to the textures, so they go first.
    ~FramebufferChange() {
        writeSet.reset();
        drawSet.reset();
        maskTexture.reset();
        valueTexture.reset();
    }
};

} // namespace Prism

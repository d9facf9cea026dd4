// Stand-in for the part of the renderer's shader library that the texture
// cache uses: the pipeline that decodes texture memory into RGBA texels.
// Same names as the library's, so users need no change when it goes.
#pragma once

#include <memory>

#include "rhi/render_interface.h"

namespace Prism {

struct LibraryPipeline {
    std::unique_ptr<RenderPipeline> pipeline;
    std::unique_ptr<RenderPipelineLayout> pipelineLayout;

    ~LibraryPipeline() {
        pipelineLayout.reset();
        pipeline.reset();
    }
};

class ShaderLibrary {
public:
    ShaderLibrary() = default;
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // Push constants: eight 32-bit values {width, height, fmt, siz, TMEM start
    // in bytes, row stride in bytes, TLUT mode, palette}; set 0 holds the TMEM
    // bytes at binding 1 and the RGBA output at binding 2; groups of 8 x 8.
    LibraryPipeline textureDecode;
};

} // namespace Prism

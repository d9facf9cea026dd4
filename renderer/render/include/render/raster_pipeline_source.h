// What the framebuffer renderer asks of the raster shader cache: the uber
// shader and, per draw, a specialised pipeline when one is ready.
#pragma once

#include "render/render_params.h"

namespace Prism {

class RasterShaderUber;
class RenderPipeline;

class RasterPipelineSource {
public:
    virtual ~RasterPipelineSource() = default;
    virtual RasterShaderUber* getShaderUber() = 0;
    // The compiled specialised pipeline of params, or null while there is none.
    // Never waits for a compilation.
    virtual RenderPipeline* getSpecializedPipeline(const RenderParams& params) = 0;
};

} // namespace Prism

// Where draw calls get their raster pipelines. Holds the uber raster shader,
// which can draw any draw call; specialised shaders are not compiled yet, so
// every submitted description is dropped and every draw is drawn with the
// uber pipelines.
#pragma once

#include <cstdint>
#include <memory>

#include "render/raster_pipeline_source.h"
#include "render/raster_shader_uber.h"

namespace Prism {

class RasterShaderCache final : public RasterPipelineSource {
public:
    // uberThreadCount builder threads make the uber pipelines in the background.
    RasterShaderCache(RenderDevice* device, RenderShaderFormat shaderFormat, const RenderMultisampling& multisampling,
                      const ShaderLibrary* shaderLibrary, uint32_t uberThreadCount);

    // A draw's shader description, handed over at the full sync.
    void submit(const RenderParams& params);
    uint64_t submittedCount() const { return submitted; }

    RasterShaderUber* getShaderUber() override { return uber.get(); }
    RenderPipeline* getSpecializedPipeline(const RenderParams& params) override;

    std::unique_ptr<RasterShaderUber> uber;

private:
    uint64_t submitted = 0;
};

} // namespace Prism

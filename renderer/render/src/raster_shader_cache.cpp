#include "render/raster_shader_cache.h"

namespace Prism {

RasterShaderCache::RasterShaderCache(RenderDevice* device, RenderShaderFormat shaderFormat,
                                     const RenderMultisampling& multisampling, const ShaderLibrary* shaderLibrary,
                                     uint32_t uberThreadCount)
    : uber(std::make_unique<RasterShaderUber>(device, shaderFormat, multisampling, shaderLibrary, uberThreadCount)) {}

void RasterShaderCache::submit(const RenderParams&) {
    submitted++;
}

RenderPipeline* RasterShaderCache::getSpecializedPipeline(const RenderParams&) {
    return nullptr;
}

} // namespace Prism

// The vertex input every raster pipeline shares: position, texture coordinate
// and colour, each in a slot of its own at offset 0.
#pragma once

#include "rhi/render_types.h"

namespace Prism {

inline constexpr RenderInputSlot RasterInputSlots[3] = {
    {0, 16, RenderInputSlotClassification::PER_VERTEX},
    {1, 8, RenderInputSlotClassification::PER_VERTEX},
    {2, 16, RenderInputSlotClassification::PER_VERTEX},
};

inline constexpr RenderInputElement RasterInputElements[3] = {
    {"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
    {"TEXCOORD", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0},
    {"COLOR", 0, 2, RenderFormat::R32G32B32A32_FLOAT, 2, 0},
};

} // namespace Prism

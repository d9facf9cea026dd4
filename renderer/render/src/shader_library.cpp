#include "render/shader_library.h"

#include <cfloat>

namespace Prism {

void SamplerSet::setup(RenderDevice* device, RenderFilter filter, bool anisotropy) {
    auto create = [&](RenderTextureAddressMode u, RenderTextureAddressMode v) {
        RenderSamplerDesc desc;
        desc.minFilter = filter;
        desc.magFilter = filter;
        desc.mipmapMode = RenderMipmapMode::LINEAR;
        desc.addressU = u;
        desc.addressV = v;
        desc.addressW = RenderTextureAddressMode::CLAMP;
        desc.mipLODBias = -0.25f;
        desc.maxAnisotropy = 16;
        desc.anisotropyEnabled = anisotropy;
        desc.comparisonFunc = RenderComparisonFunction::LESS_EQUAL;
        desc.comparisonEnabled = false;
        desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
        desc.minLOD = 0.0f;
        desc.maxLOD = FLT_MAX;
        return device->createSampler(desc);
    };
    using Mode = RenderTextureAddressMode;
    wrapWrap = create(Mode::WRAP, Mode::WRAP);
    wrapMirror = create(Mode::WRAP, Mode::MIRROR);
    wrapClamp = create(Mode::WRAP, Mode::CLAMP);
    mirrorWrap = create(Mode::MIRROR, Mode::WRAP);
    mirrorMirror = create(Mode::MIRROR, Mode::MIRROR);
    mirrorClamp = create(Mode::MIRROR, Mode::CLAMP);
    clampWrap = create(Mode::CLAMP, Mode::WRAP);
    clampMirror = create(Mode::CLAMP, Mode::MIRROR);
    clampClamp = create(Mode::CLAMP, Mode::CLAMP);
    borderBorder = create(Mode::BORDER, Mode::BORDER);
}

} // namespace Prism

// The scene values of a scene preset: the ambient, eye-light, global
// illumination and tone-mapping settings handed to the framebuffer renderer.
//
// Stands in for the developer tools' scene preset until those are built: it
// holds only the value members with their constructed values. The preset
// base, JSON reading and writing and the editor belong to the tools; the
// renderer only ever uses a default-constructed preset.
#pragma once

#include "frame/matrix.h"

namespace Prism {

struct PresetScene {
    bool enabled = true;
    bool estimateAmbientLight = true;
    float ambientLightIntensity = 0.03f;
    Vec3 ambientBaseColor{0.03f, 0.03f, 0.03f};
    Vec3 ambientNoGIColor{0.03f, 0.03f, 0.03f};
    Vec3 eyeLightDiffuseColor{0.008f, 0.008f, 0.008f};
    Vec3 eyeLightSpecularColor{0.004f, 0.004f, 0.004f};
    float giDiffuseStrength = 1.5f;
    float giBackgroundStrength = 0.5f;
    float tonemapExposure = 0.35f;
    float tonemapWhite = 1.05f;
    float tonemapBlack = 0.0f;
    float minLuminance = 0.3f;
    float luminanceRange = 0.0f;
    float lumaUpdateTime = 1.1f;

    bool operator==(const PresetScene&) const = default;
};

} // namespace Prism

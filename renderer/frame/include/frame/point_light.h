// A scene light: the record of a light preset's light and of the lights the
// renderer adds to a projection.
#pragma once

#include <cstdint>

#include "frame/matrix.h"

namespace Prism {

struct PointLight {
    Vec3 position;
    Vec3 direction;
    Vec3 diffuseColor;
    float attenuationRadius = 0.0f;
    float pointRadius = 0.0f;
    float spotMaxCosine = 0.0f;
    float spotFalloffCosine = 0.0f;
    Vec3 specularColor;
    float shadowOffset = 0.0f;
    float attenuationExponent = 0.0f;
    float flickerIntensity = 0.0f;
    uint32_t groupBits = 0;
};

} // namespace Prism

// Statistics of the RSP lights a projection's draw calls were lit with, and
// the one distant light that can stand for the dominant light of the scene.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/matrix.h"
#include "frame/point_light.h"

namespace Prism {

class State;

// One distinct light direction.
struct GatheredLight {
    // As recorded, each component a signed byte / 127: not normalised.
    Vec3 direction;
    // Sum of colour x weight over every recording.
    Vec3 weightedColor;
    float weight = 0.0f;
};

struct ProjectionLights {
    // In order of first recording, one element per distinct direction.
    std::vector<GatheredLight> directionalLights;
    // Red, green, blue; the fourth component stays 0.
    Vec4 ambientSum;
    uint32_t ambientCount = 0;

    void reset();
    // A point light (non-zero kc under point lighting) is not recorded.
    void addLight(const State& state, uint32_t slot, bool pointLighting);
    void addDirectional(const State& state, uint32_t slot);
    void addAmbient(const State& state, uint32_t slot);
    // The heaviest direction, placed at distance along it, with colour x
    // intensity. A light without direction cannot be placed and is never chosen.
    PointLight dominantLight(float intensity, float distance) const;
};

} // namespace Prism

#include "frame/projection_lights.h"

#include <bit>

#include "frame/state.h"

namespace Prism {

namespace {

// The light count comes from the game: a slot past the last one names no light.
const RSPLightSlot* lightSlot(const State& state, uint32_t slot) {
    if (slot >= RSP::LightSlotCount) {
        return nullptr;
    }
    return &state.rsp->lights[slot];
}

Vec3 slotColor(const RSPLightSlot& light) {
    return Vec3{float(light.colorRed), float(light.colorGreen), float(light.colorBlue)} / 255.0f;
}

} // namespace

void ProjectionLights::reset() {
    directionalLights.clear();
    ambientSum = Vec4();
    ambientCount = 0;
}

void ProjectionLights::addLight(const State& state, uint32_t slot, bool pointLighting) {
    const RSPLightSlot* light = lightSlot(state, slot);
    if (light == nullptr || (pointLighting && light->kc != 0)) {
        return;
    }
    addDirectional(state, slot);
}

void ProjectionLights::addDirectional(const State& state, uint32_t slot) {
    const RSPLightSlot* light = lightSlot(state, slot);
    if (light == nullptr) {
        return;
    }
    const Vec3 color = slotColor(*light);
    const float weight = dot(color, color);
    const Vec3 direction = Vec3{float(light->directionX), float(light->directionY), float(light->directionZ)} / 127.0f;
    for (GatheredLight& gathered : directionalLights) {
        if (gathered.direction == direction) {
            gathered.weightedColor = gathered.weightedColor + color * weight;
            gathered.weight += weight;
            return;
        }
    }
    directionalLights.push_back({direction, color * weight, weight});
}

void ProjectionLights::addAmbient(const State& state, uint32_t slot) {
    const RSPLightSlot* light = lightSlot(state, slot);
    if (light == nullptr) {
        return;
    }
    const Vec3 color = slotColor(*light);
    ambientSum.x += color.x;
    ambientSum.y += color.y;
    ambientSum.z += color.z;
    ambientCount++;
}

PointLight ProjectionLights::dominantLight(float intensity, float distance) const {
    const GatheredLight* chosen = nullptr;
    float bestWeight = 0.0f;
    for (const GatheredLight& gathered : directionalLights) {
        if (gathered.weight > bestWeight && length(gathered.direction) > 0.0f) {
            chosen = &gathered;
            bestWeight = gathered.weight;
        }
    }

    Vec3 direction{0.5f, 1.0f, 0.0f};
    Vec3 color{0.8f, 0.7f, 0.6f};
    if (chosen != nullptr) {
        direction = chosen->direction;
        color = chosen->weightedColor / chosen->weight;
    }

    PointLight light;
    light.position = direction / length(direction) * distance;
    light.direction = direction;
    light.diffuseColor = color * intensity;
    // 1e11: far enough that the light does not fade over the scene.
    light.attenuationRadius = std::bit_cast<float>(0x51BA43B7u);
    light.pointRadius = distance * 0.01f;
    light.spotMaxCosine = 1.0f;
    light.spotFalloffCosine = 1.0f;
    light.specularColor = color * intensity * 0.5f;
    light.shadowOffset = 0.0f;
    light.attenuationExponent = 1.0f;
    light.flickerIntensity = 0.0f;
    light.groupBits = 1;
    return light;
}

} // namespace Prism

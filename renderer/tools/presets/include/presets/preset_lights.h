// Light presets: named sets of named lights, switchable as a whole and light
// by light. The frame state copies the enabled lights of its enabled light
// presets into every frame, and a material preset may bring the lights of
// one with it.
#pragma once

#include <map>
#include <string>

#include "frame/point_light.h"
#include "presets/preset_base.h"

namespace Prism {

// A light of a preset is the frame's own light record.
using LightDescription = PointLight;

void to_json(nlohmann::json& j, const LightDescription& description);
// Missing members take the values a light has when its file does not say.
void from_json(const nlohmann::json& j, LightDescription& description);

struct PresetLight {
    LightDescription description;
    bool enabled = false;
};

class PresetLights : public PresetBase {
public:
    // Returns false, and the preset is dropped, when j has no "lights".
    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;

    std::map<std::string, PresetLight> lights;
};

// Adds the light presets of a parsed library file to presets.
void loadLightLibrary(std::map<std::string, PresetLights>& presets, const nlohmann::json& root);

} // namespace Prism

// Scene presets: the scene-wide lighting and tone-mapping values. A
// default-constructed one holds the values the renderer draws every frame
// with; the presets kept by name are the developer's own records.
#pragma once

#include <map>
#include <string>

#include "frame/matrix.h"
#include "presets/preset_base.h"

namespace Prism {

class PresetScene : public PresetBase {
public:
    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;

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

    bool operator==(const PresetScene& other) const;
};

// Adds the scene presets of a parsed library file to presets.
void loadSceneLibrary(std::map<std::string, PresetScene>& presets, const nlohmann::json& root);

} // namespace Prism

#include "presets/preset_scene.h"

#include "presets/preset_json.h"

namespace Prism {

using PresetJson::json;

bool PresetScene::readJson(const json& j) {
    using namespace PresetJson;
    if (!PresetBase::readJson(j)) {
        return false;
    }
    // Apart from the ambient switch and intensity, a missing key reads as
    // zero, not as the constructed value.
    const Vec3 zero;
    estimateAmbientLight = member(j, "estimateAmbientLight", true, toBool);
    ambientLightIntensity = member(j, "ambientLightIntensity", 0.03f, toFloat);
    ambientBaseColor = member(j, "ambientBaseColor", zero, toFloat3);
    ambientNoGIColor = member(j, "ambientNoGIColor", zero, toFloat3);
    eyeLightDiffuseColor = member(j, "eyeLightDiffuseColor", zero, toFloat3);
    eyeLightSpecularColor = member(j, "eyeLightSpecularColor", zero, toFloat3);
    giDiffuseStrength = member(j, "giDiffuseStrength", 0.0f, toFloat);
    giBackgroundStrength = member(j, "giBackgroundStrength", 0.0f, toFloat);
    tonemapExposure = member(j, "tonemapExposure", 0.0f, toFloat);
    tonemapWhite = member(j, "tonemapWhite", 0.0f, toFloat);
    tonemapBlack = member(j, "tonemapBlack", 0.0f, toFloat);
    minLuminance = member(j, "minLuminance", 0.0f, toFloat);
    luminanceRange = member(j, "luminanceRange", 0.0f, toFloat);
    lumaUpdateTime = member(j, "lumaUpdateTime", 0.0f, toFloat);
    return true;
}

bool PresetScene::writeJson(json& j) const {
    using namespace PresetJson;
    const bool written = PresetBase::writeJson(j);
    if (!written) {
        return written;
    }
    j["estimateAmbientLight"] = estimateAmbientLight;
    j["ambientLightIntensity"] = double(ambientLightIntensity);
    j["ambientBaseColor"] = fromFloat3(ambientBaseColor);
    j["ambientNoGIColor"] = fromFloat3(ambientNoGIColor);
    j["eyeLightDiffuseColor"] = fromFloat3(eyeLightDiffuseColor);
    j["eyeLightSpecularColor"] = fromFloat3(eyeLightSpecularColor);
    j["giDiffuseStrength"] = double(giDiffuseStrength);
    j["giBackgroundStrength"] = double(giBackgroundStrength);
    j["tonemapExposure"] = double(tonemapExposure);
    j["tonemapWhite"] = double(tonemapWhite);
    j["tonemapBlack"] = double(tonemapBlack);
    j["minLuminance"] = double(minLuminance);
    j["luminanceRange"] = double(luminanceRange);
    j["lumaUpdateTime"] = double(lumaUpdateTime);
    return written;
}

bool PresetScene::operator==(const PresetScene& o) const {
    return enabled == o.enabled && estimateAmbientLight == o.estimateAmbientLight &&
           ambientLightIntensity == o.ambientLightIntensity && ambientBaseColor == o.ambientBaseColor &&
           ambientNoGIColor == o.ambientNoGIColor && eyeLightDiffuseColor == o.eyeLightDiffuseColor &&
           eyeLightSpecularColor == o.eyeLightSpecularColor && giDiffuseStrength == o.giDiffuseStrength &&
           giBackgroundStrength == o.giBackgroundStrength && tonemapExposure == o.tonemapExposure &&
           tonemapWhite == o.tonemapWhite && tonemapBlack == o.tonemapBlack && minLuminance == o.minLuminance &&
           luminanceRange == o.luminanceRange && lumaUpdateTime == o.lumaUpdateTime;
}

void loadSceneLibrary(std::map<std::string, PresetScene>& presets, const json& root) {
    using namespace PresetJson;
    for (const json& element : object(root).at("presets")) {
        const std::string name = toString(object(element).at("name"));
        if (name.empty()) {
            continue;
        }
        PresetScene preset;
        if (preset.readJson(element)) {
            presets[name] = preset;
        }
    }
}

} // namespace Prism

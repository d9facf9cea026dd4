#include "presets/preset_material.h"

#include "presets/preset_json.h"

namespace Prism {

using PresetJson::json;

void to_json(json& j, const MaterialDescription& d) {
    using namespace PresetJson;
    j = json::object();
    j["ignoreNormalFactor"] = double(d.ignoreNormalFactor);
    j["uvDetailScale"] = double(d.uvDetailScale);
    j["reflectionFactor"] = double(d.reflectionFactor);
    j["reflectionFresnelFactor"] = double(d.reflectionFresnelFactor);
    j["roughnessFactor"] = double(d.roughnessFactor);
    j["refractionFactor"] = double(d.refractionFactor);
    j["shadowCatcherFactor"] = double(d.shadowCatcherFactor);
    j["specularColor"] = fromFloat3(d.specularColor);
    j["specularExponent"] = double(d.specularExponent);
    j["solidAlphaMultiplier"] = double(d.solidAlphaMultiplier);
    j["shadowAlphaMultiplier"] = double(d.shadowAlphaMultiplier);
    j["depthOrderBias"] = double(d.depthOrderBias);
    j["depthDecalBias"] = double(d.depthDecalBias);
    j["shadowRayBias"] = double(d.shadowRayBias);
    j["selfLight"] = fromFloat3(d.selfLight);
    j["lightGroupMaskBits"] = d.lightGroupMaskBits;
    j["diffuseColorMix"] = fromFloat4(d.diffuseColorMix);
    j["rspLightDiffuseMix"] = double(d.rspLightDiffuseMix);
    j["enabledAttributes"] = d.enabledAttributes;
}

void from_json(const json& j, MaterialDescription& d) {
    using namespace PresetJson;
    d.rspLightDiffuseMix = member(j, "rspLightDiffuseMix", 0.0f, toFloat);
    d.ignoreNormalFactor = member(j, "ignoreNormalFactor", 0.0f, toFloat);
    d.uvDetailScale = member(j, "uvDetailScale", 0.0f, toFloat);
    d.reflectionFactor = member(j, "reflectionFactor", 0.0f, toFloat);
    d.reflectionFresnelFactor = member(j, "reflectionFresnelFactor", 0.0f, toFloat);
    d.roughnessFactor = member(j, "roughnessFactor", 0.0f, toFloat);
    d.refractionFactor = member(j, "refractionFactor", 0.0f, toFloat);
    d.shadowCatcherFactor = member(j, "shadowCatcherFactor", 0.0f, toFloat);
    d.specularColor = member(j, "specularColor", Vec3{1.0f, 1.0f, 1.0f}, toFloat3);
    d.specularExponent = member(j, "specularExponent", 1.0f, toFloat);
    d.solidAlphaMultiplier = member(j, "solidAlphaMultiplier", 1.0f, toFloat);
    d.shadowAlphaMultiplier = member(j, "shadowAlphaMultiplier", 1.0f, toFloat);
    d.depthOrderBias = member(j, "depthOrderBias", 0.0f, toFloat);
    d.depthDecalBias = member(j, "depthDecalBias", 0.0f, toFloat);
    d.shadowRayBias = member(j, "shadowRayBias", 0.0f, toFloat);
    d.selfLight = member(j, "selfLight", Vec3{0.0f, 0.0f, 0.0f}, toFloat3);
    d.lightGroupMaskBits = member(j, "lightGroupMaskBits", uint32_t(0), toUint32NoBool);
    d.diffuseColorMix = member(j, "diffuseColorMix", Vec4{0.0f, 0.0f, 0.0f, 0.0f}, toFloat4);
    d.enabledAttributes = member(j, "enabledAttributes", uint32_t(0), toUint32NoBool);
}

bool PresetMaterial::readJson(const json& j) {
    using namespace PresetJson;
    if (!PresetBase::readJson(j)) {
        return false;
    }
    auto descriptionMember = j.find("description");
    if (descriptionMember == j.end()) {
        return false;
    }
    MaterialDescription read;
    from_json(*descriptionMember, read);
    description = read;
    lightPresetName = member(j, "lightPresetName", std::string(), toString);
    lightPrimColorTint = member(j, "lightPrimColorTint", 0.0f, toFloat);
    lightPrimAlphaAttenuation = member(j, "lightPrimAlphaAttenuation", 0.0f, toFloat);
    lightEnvColorTint = member(j, "lightEnvColorTint", 0.0f, toFloat);
    lightEnvAlphaAttenuation = member(j, "lightEnvAlphaAttenuation", 0.0f, toFloat);
    lightScale = member(j, "lightScale", 1.0f, toFloat);
    interpolationEnabled = member(j, "interpolationEnabled", true, toBool);
    return true;
}

bool PresetMaterial::writeJson(json& j) const {
    const bool written = PresetBase::writeJson(j);
    if (!written) {
        return written;
    }
    j["description"] = description;
    j["lightPresetName"] = lightPresetName;
    j["lightPrimColorTint"] = double(lightPrimColorTint);
    j["lightPrimAlphaAttenuation"] = double(lightPrimAlphaAttenuation);
    j["lightEnvColorTint"] = double(lightEnvColorTint);
    j["lightEnvAlphaAttenuation"] = double(lightEnvAlphaAttenuation);
    j["lightScale"] = double(lightScale);
    j["interpolationEnabled"] = interpolationEnabled;
    return written;
}

void loadMaterialLibrary(std::map<std::string, PresetMaterial>& presets, const json& root) {
    using namespace PresetJson;
    for (const json& element : object(root).at("presets")) {
        const std::string name = toString(object(element).at("name"));
        if (name.empty()) {
            continue;
        }
        PresetMaterial preset;
        if (preset.readJson(element)) {
            presets[name] = preset;
        }
    }
}

} // namespace Prism

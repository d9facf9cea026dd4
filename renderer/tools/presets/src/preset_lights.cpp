#include "presets/preset_lights.h"

#include "presets/preset_json.h"

namespace Prism {

using PresetJson::json;

void to_json(json& j, const LightDescription& d) {
    using namespace PresetJson;
    j = json::object();
    j["position"] = fromFloat3(d.position);
    j["direction"] = fromFloat3(d.direction);
    j["diffuseColor"] = fromFloat3(d.diffuseColor);
    j["attenuationRadius"] = double(d.attenuationRadius);
    j["pointRadius"] = double(d.pointRadius);
    j["spotFalloffCosine"] = double(d.spotFalloffCosine);
    j["spotMaxCosine"] = double(d.spotMaxCosine);
    j["specularColor"] = fromFloat3(d.specularColor);
    j["shadowOffset"] = double(d.shadowOffset);
    j["attenuationExponent"] = double(d.attenuationExponent);
    j["flickerIntensity"] = double(d.flickerIntensity);
    j["groupBits"] = d.groupBits;
}

void from_json(const json& j, LightDescription& d) {
    using namespace PresetJson;
    d.position = member(j, "position", Vec3{0.0f, 0.0f, 0.0f}, toFloat3);
    d.direction = member(j, "direction", Vec3{0.0f, -10.0f, 0.0f}, toFloat3);
    d.diffuseColor = member(j, "diffuseColor", Vec3{1.0f, 1.0f, 1.0f}, toFloat3);
    d.attenuationRadius = member(j, "attenuationRadius", 500.0f, toFloat);
    d.pointRadius = member(j, "pointRadius", 5.0f, toFloat);
    d.spotFalloffCosine = member(j, "spotFalloffCosine", 1.0f, toFloat);
    d.spotMaxCosine = member(j, "spotMaxCosine", 1.0f, toFloat);
    d.specularColor = member(j, "specularColor", Vec3{0.5f, 0.5f, 0.5f}, toFloat3);
    d.shadowOffset = member(j, "shadowOffset", 5.0f, toFloat);
    d.attenuationExponent = member(j, "attenuationExponent", 1.0f, toFloat);
    d.flickerIntensity = member(j, "flickerIntensity", 0.0f, toFloat);
    d.groupBits = member(j, "groupBits", uint32_t(1), toUint32);
}

bool PresetLights::readJson(const json& j) {
    using namespace PresetJson;
    if (!PresetBase::readJson(j)) {
        return false;
    }
    auto entries = j.find("lights");
    if (entries == j.end()) {
        return false;
    }
    for (const json& entry : *entries) {
        // A light entry holds all three members; one that lacks any is not a
        // light and the library is refused.
        const std::string name = toString(object(entry).at("name"));
        if (name.empty()) {
            continue;
        }
        PresetLight light;
        from_json(entry.at("description"), light.description);
        light.enabled = toBool(entry.at("enabled"));
        lights[name] = light;
    }
    return true;
}

bool PresetLights::writeJson(json& j) const {
    const bool written = PresetBase::writeJson(j);
    if (!written) {
        return written;
    }
    // Always written, empty too: a preset without the member is not read back.
    json& entries = j["lights"];
    if (entries.is_null()) {
        entries = json::array();
    } else if (!entries.is_array()) {
        throw json::type_error::create(308, std::string("cannot append lights to ") + entries.type_name(), &entries);
    }
    for (const auto& [name, light] : lights) {
        json entry = json::object();
        entry["name"] = name;
        entry["description"] = light.description;
        entry["enabled"] = light.enabled;
        entries.push_back(std::move(entry));
    }
    return written;
}

void loadLightLibrary(std::map<std::string, PresetLights>& presets, const json& root) {
    using namespace PresetJson;
    for (const json& element : object(root).at("presets")) {
        const std::string name = toString(object(element).at("name"));
        if (name.empty()) {
            continue;
        }
        PresetLights preset;
        if (preset.readJson(element)) {
            PresetLights& stored = presets[name];
            stored.enabled = preset.enabled;
            stored.lights = preset.lights;
        }
    }
}

} // namespace Prism

// The light preset editor: collapsing rows with the lights of each preset,
// markers in the 3D view that pick a light, and the selected light's fields
// with its range spheres and spot guides.
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstring>
#include <cmath>

#include "gizmo/gizmo.h"
#include "preset_editor_widgets.h"

namespace Prism {

using namespace PresetEditorWidgets;

namespace {

Gizmo::Vec3 toGizmo(const Vec3& v) { return {v.x, v.y, v.z}; }

Vec3 fromGizmo(const Gizmo::Vec3& v) { return {v.x, v.y, v.z}; }

// The light's diffuse colour at full brightness. A black light has no hue to
// keep: it is shown white rather than with a division by zero.
Gizmo::Color markerColor(const LightDescription& light) {
    const Vec3& c = light.diffuseColor;
    const float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    if (!(length > 0.0f)) {
        return {1.0f, 1.0f, 1.0f, 1.0f};
    }
    return {c.x / length, c.y / length, c.z / length, 1.0f};
}

PresetLight newLight() {
    const Gizmo::FrameData& frame = Gizmo::context().frame;
    PresetLight light;
    LightDescription& d = light.description;
    d.position = fromGizmo(frame.viewOrigin - frame.viewDirection * 150.0f);
    d.direction = {0.0f, -1.0f, 0.0f};
    d.diffuseColor = {1.0f, 1.0f, 1.0f};
    d.attenuationRadius = 500.0f;
    d.pointRadius = 15.0f;
    d.spotFalloffCosine = 1.0f;
    d.spotMaxCosine = 1.0f;
    d.specularColor = {0.5f, 0.5f, 0.5f};
    d.shadowOffset = 5.0f;
    d.attenuationExponent = 1.0f;
    d.flickerIntensity = 0.0f;
    d.groupBits = 1;
    light.enabled = true;
    return light;
}

} // namespace

std::string nextFreeName(const std::string& base, const std::map<std::string, PresetLight>& m) {
    std::string name = base;
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back()))) {
        size_t runStart = name.size();
        while (runStart > 0 && std::isdigit(static_cast<unsigned char>(name[runStart - 1]))) {
            runStart--;
        }
        while (true) {
            size_t i = name.size();
            while (true) {
                if (i == runStart) {
                    name.insert(runStart, 1, '1');
                    break;
                }
                i--;
                if (name[i] == '9') {
                    name[i] = '0';
                } else {
                    name[i]++;
                    break;
                }
            }
            if (m.count(name) == 0) {
                return name;
            }
        }
    }
    for (unsigned i = 0;; i++) {
        std::string number = std::to_string(i);
        if (number.size() < 3) {
            number.insert(0, 3 - number.size(), '0');
        }
        std::string candidate = base + "_" + number;
        if (m.count(candidate) == 0) {
            return candidate;
        }
    }
}

void PresetLightsEditor::inspect(std::map<std::string, PresetLights>& presets) {
    Gizmo::pushSorting(true);
    beginList("##lightPresets");
    for (auto& [presetName, preset] : presets) {
        ImGui::PushID(presetName.c_str());
        ImGui::Checkbox("##enabled", &preset.enabled);
        note("##enabled");
        ImGui::SameLine();
        const bool open = ImGui::CollapsingHeader(presetName.c_str(), ImGuiTreeNodeFlags_AllowOverlap);
        note("header");
        rowButtons(*this, presetName);
        if (open) {
            ImGui::Indent();
            const Gizmo::Ray ray = Gizmo::context().frame.cursorRay;
            for (auto& [lightName, light] : preset.lights) {
                const Gizmo::Vec3 position = toGizmo(light.description.position);
                Gizmo::setColor(markerColor(light.description));
                const float radius = Gizmo::pixelsToWorldSize(position, Gizmo::context().frame.viewportHeight * 0.01f);
                if (Gizmo::intersectRaySphere(ray, position, radius)) {
                    Gizmo::setAlpha(1.0f);
                    if (ImGui::IsMouseClicked(0)) {
                        selectedPresetName = presetName;
                        selectedLightName = lightName;
                        skipGizmo = true;
                    }
                } else {
                    Gizmo::setAlpha(0.5f);
                }
                Gizmo::drawSphereFilled(position, radius, -1);
                Gizmo::setAlpha(1.0f);

                ImGui::PushID(lightName.c_str());
                ImGui::Checkbox("##enabled", &light.enabled);
                note("##enabled");
                ImGui::SameLine();
                const bool selected = presetName == selectedPresetName && lightName == selectedLightName;
                if (ImGui::Selectable(lightName.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
                    selectedPresetName = presetName;
                    selectedLightName = lightName;
                }
                note("light");
                ImGui::PopID();
            }

            if (ImGui::Button("New##light")) {
                const std::string name = nextFreeName("point_00", preset.lights);
                preset.lights[name] = newLight();
                selectedLightName = name;
                selectedPresetName = presetName;
            }
            note("New##light");
            auto selectedLight = preset.lights.end();
            if (selectedPresetName == presetName) {
                selectedLight = preset.lights.find(selectedLightName);
            }
            ImGui::BeginDisabled(selectedLight == preset.lights.end());
            ImGui::SameLine();
            if (ImGui::Button("Duplicate##light") && selectedLight != preset.lights.end()) {
                const std::string name = nextFreeName(selectedLightName, preset.lights);
                const PresetLight copy = selectedLight->second;
                preset.lights[name] = copy;
                selectedLightName = name;
                selectedPresetName = presetName;
                selectedLight = preset.lights.find(name);
            }
            note("Duplicate##light");
            ImGui::SameLine();
            if (ImGui::Button("Delete##light") && selectedLight != preset.lights.end()) {
                preset.lights.erase(selectedLight);
                selectedLightName.clear();
                selectedPresetName.clear();
            }
            note("Delete##light");
            ImGui::EndDisabled();
            ImGui::Unindent();
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    Gizmo::popSorting();
    PresetLights templatePreset;
    inspectLibrary(presets, templatePreset);
}

bool PresetLightsEditor::inspectLibrary(std::map<std::string, PresetLights>& presets,
                                        const PresetLights& templatePreset) {
    return libraryStep(*this, presets, templatePreset);
}

void PresetLightsEditor::drawSpotCone(const LightDescription& light, float cosine) {
    const float t = std::tan(std::acos(-cosine));
    const Gizmo::Vec3 position = toGizmo(light.position);
    const Gizmo::Vec3 direction = toGizmo(light.direction);
    const float length = Gizmo::length(direction);
    for (int i = 0; i < 20; i++) {
        Gizmo::drawCircle(position + direction * (0.15f * float(i)), direction, float(i) * 0.15f * length * t, -1);
    }
}

void PresetLightsEditor::inspectLight(std::map<std::string, PresetLights>& presets) {
    if (selectedPresetName.empty() || selectedLightName.empty()) {
        return;
    }
    auto preset = presets.find(selectedPresetName);
    if (preset == presets.end()) {
        return;
    }
    std::map<std::string, PresetLight>& lights = preset->second.lights;
    auto found = lights.find(selectedLightName);
    if (found == lights.end()) {
        return;
    }
    const std::string id = selectedPresetName + "_" + selectedLightName;

    char nameBuffer[NameBytes] = {};
    const size_t bytes = std::min(selectedLightName.size(), NameBytes - 1);
    std::memcpy(nameBuffer, selectedLightName.data(), bytes);
    ImGui::InputText("Name", nameBuffer, NameBytes);
    note("Name");
    const std::string edited = nameBuffer;
    if (edited != selectedLightName) {
        if (lights.count(edited) != 0) {
            ImGui::Text("That name is already being used.");
        } else if (edited.empty()) {
            ImGui::Text("Please enter a valid name.");
        } else {
            auto node = lights.extract(found);
            node.key() = edited;
            found = lights.insert(std::move(node)).position;
            selectedLightName = edited;
        }
    }
    LightDescription& light = found->second.description;

    ImGui::PushID(id.c_str());
    const auto drag3 = [](const char* label, Vec3& value, float speed) {
        ImGui::DragFloat3(label, &value.x, speed, 0.0f, 0.0f, "%.3f");
        note(label);
    };
    const auto drag = [](const char* label, float& value, float speed, float minimum, float maximum) {
        ImGui::DragFloat(label, &value, speed, minimum, maximum, "%.3f");
        note(label);
    };
    drag3("Position", light.position, 1.0f);
    drag3("Direction", light.direction, 1.0f);
    drag3("Diffuse color", light.diffuseColor, 0.01f);
    drag("Attenuation radius", light.attenuationRadius, 1.0f, 0.0f, FLT_MAX);
    drag("Point radius", light.pointRadius, 1.0f, 0.0f, FLT_MAX);
    drag("Spot maximum cosine", light.spotMaxCosine, 0.005f, -1.0f, 1.0f);
    drag("Spot falloff cosine", light.spotFalloffCosine, 0.005f, -1.0f, light.spotMaxCosine);
    drag3("Specular color", light.specularColor, 0.01f);
    drag("Shadow offset", light.shadowOffset, 1.0f, 0.0f, FLT_MAX);
    drag("Attenuation exponent", light.attenuationExponent, 0.01f, 0.0f, 256.0f);
    drag("Flicker intensity", light.flickerIntensity, 0.01f, 0.0f, 1.0f);
    int groupBits = int(int32_t(light.groupBits));
    ImGui::InputInt("Group bits", &groupBits, 1, 100);
    note("Group bits");
    light.groupBits = uint32_t(int32_t(groupBits));

    light.spotFalloffCosine = std::min(light.spotFalloffCosine, light.spotMaxCosine);

    Gizmo::Vec3 position = toGizmo(light.position);
    if (skipGizmo) {
        skipGizmo = false;
    } else {
        Gizmo::setAlpha(1.0f);
        Gizmo::gizmoTranslation("GizmoPosition", position, false);
        light.position = fromGizmo(position);
        if (light.spotFalloffCosine < 1.0f || light.spotMaxCosine < 1.0f) {
            const Gizmo::Vec3 end = position + toGizmo(light.direction);
            const float size = Gizmo::pixelsToWorldSize(end, Gizmo::context().frame.viewportHeight * 0.01f);
            Gizmo::drawLine(position, end, 5.0f, {0.6f, 0.75f, 0.9f, 1.0f});
            Gizmo::setColor({0.9f, 0.75f, 0.6f, 1.0f});
            Gizmo::drawSphereFilled(end, size, -1);
            if (light.spotMaxCosine < 0.0f) {
                Gizmo::setColor({1.0f, 0.6f, 0.6f, 1.0f});
                drawSpotCone(light, light.spotMaxCosine);
            }
            if (light.spotFalloffCosine < 0.0f) {
                Gizmo::setColor({0.6f, 1.0f, 0.6f, 1.0f});
                drawSpotCone(light, light.spotFalloffCosine);
            }
        }
    }
    Gizmo::setColor(markerColor(light));
    Gizmo::setAlpha(1.0f);
    Gizmo::drawSphere(position, light.attenuationRadius, 64);
    Gizmo::setAlpha(0.75f);
    Gizmo::drawSphere(position, light.pointRadius, 64);
    Gizmo::setAlpha(0.5f);
    Gizmo::drawSphere(position, light.shadowOffset, 64);
    ImGui::PopID();
}

} // namespace Prism

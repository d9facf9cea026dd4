// The list, draw-call, material and scene editors.
#include <cfloat>

#include "preset_editor_widgets.h"

namespace Prism {

namespace PresetEditorProbe {
Observer observer = nullptr;
}

using namespace PresetEditorWidgets;

void PresetDrawCallEditor::inspectList(PresetDrawCallLibrary& library) {
    beginList("##drawCallPresets");
    const bool listChanged = selectableRows(*this, library.presets, &scrollToSelected);
    ImGui::EndChild();
    if (newPresetRequested) {
        ImGui::OpenPopup(newPresetPopupId);
        startNewPreset();
        newPresetRequested = false;
    }
    const bool libraryChanged = inspectLibrary(library.presets, editedPreset);
    finishListStep(library, libraryChanged, listChanged);
}

bool PresetDrawCallEditor::inspectLibrary(std::map<std::string, PresetDrawCall>& presets,
                                          const PresetDrawCall& templatePreset) {
    return libraryStep(*this, presets, templatePreset);
}

namespace {

// A checkbox on one bit of the mask and the section's label, dimmed while
// the bit is clear. True when the bit changed.
bool maskSection(const char* label, uint64_t bit, uint64_t& attribute) {
    bool on = (attribute & bit) != 0;
    ImGui::PushID(label);
    const bool changed = ImGui::Checkbox("##Checkbox", &on);
    note(label);
    ImGui::PopID();
    attribute = on ? (attribute | bit) : (attribute & ~bit);
    ImGui::SameLine();
    if (on) {
        ImGui::Text("%s", label);
    } else {
        ImGui::TextDisabled("%s", label);
    }
    return changed;
}

bool dragWord(const char* id, uint32_t& word) {
    const bool changed = ImGui::DragScalar(id, ImGuiDataType_U32, &word);
    note(id);
    return changed;
}

constexpr uint64_t CombineBit = 1ull << 7;
constexpr uint64_t TextureBit = 1ull << 8;
constexpr uint64_t OtherModeBit = 1ull << 9;
constexpr uint64_t GeometryModeBit = 1ull << 11;

} // namespace

void PresetDrawCallEditor::inspectPreset(PresetDrawCallLibrary& library,
                                         const std::map<std::string, PresetMaterial>& materialPresets) {
    auto found = library.presets.find(selectedPresetName);
    if (selectedPresetName.empty() || found == library.presets.end()) {
        return;
    }
    // The selection may change below; the panel finishes with this preset.
    const std::string name = found->first;
    PresetDrawCall& preset = found->second;
    bool changed = false;
    ImGui::PushID(name.c_str());

    uint64_t& attribute = preset.mask.attribute;
    changed |= maskSection("Texture hashes", TextureBit, attribute);
    if ((attribute & TextureBit) != 0) {
        ImGui::Indent();
        for (int slot = 0; slot < 2; slot++) {
            ImGui::PushID(slot);
            changed |= ImGui::DragScalar("Hash", ImGuiDataType_U64, &preset.key.tmemHashes[slot], 1.0f);
            note("Hash");
            ImGui::PopID();
        }
        ImGui::Unindent();
    }
    changed |= maskSection("Combine", CombineBit, attribute);
    if ((attribute & CombineBit) != 0) {
        ImGui::SameLine();
        changed |= dragWord("##colorCombinerL", preset.key.combineL);
        ImGui::SameLine();
        changed |= dragWord("##colorCombinerH", preset.key.combineH);
    }
    changed |= maskSection("Other mode", OtherModeBit, attribute);
    if ((attribute & OtherModeBit) != 0) {
        ImGui::SameLine();
        changed |= dragWord("##otherModeL", preset.key.otherModeL);
        ImGui::SameLine();
        changed |= dragWord("##otherModeH", preset.key.otherModeH);
    }
    changed |= maskSection("Geometry mode", GeometryModeBit, attribute);
    if ((attribute & GeometryModeBit) != 0) {
        ImGui::SameLine();
        changed |= dragWord("##geometryMode", preset.key.geometryMode);
    }

    const bool comboOpen = ImGui::BeginCombo("Material preset", preset.materialPresetName.c_str());
    note("Material preset");
    if (comboOpen) {
        if (ImGui::Selectable("Clear")) {
            preset.materialPresetName.clear();
        }
        note("Clear");
        for (const auto& [materialName, material] : materialPresets) {
            const bool selected = materialName == preset.materialPresetName;
            if (ImGui::Selectable(materialName.c_str(), selected)) {
                preset.materialPresetName = materialName;
                changed = true;
            }
            note(materialName.c_str());
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }

    ImGui::NewLine();
    ImGui::Text("Duplicate calls:");
    ImGui::Indent();
    for (const auto& [otherName, other] : library.presets) {
        if (otherName == name || !(other.key == preset.key)) {
            continue;
        }
        const bool chosen = ImGui::Selectable(otherName.c_str());
        note(otherName.c_str());
        if (chosen) {
            selectedPresetName = otherName;
            scrollToSelected = true;
            break;
        }
    }
    ImGui::Unindent();

    ImGui::PopID();
    if (changed) {
        library.clearMatches();
    }
}

void PresetMaterialEditor::inspectList(std::map<std::string, PresetMaterial>& presets) {
    beginList("##materialPresets");
    selectableRows(*this, presets, nullptr);
    ImGui::EndChild();
    inspectLibrary(presets, PresetMaterial());
}

bool PresetMaterialEditor::inspectLibrary(std::map<std::string, PresetMaterial>& presets,
                                          const PresetMaterial& templatePreset) {
    return libraryStep(*this, presets, templatePreset);
}

namespace {

// One attribute row: its enable bit, its label and, while the bit is set,
// the widget drawValue draws (labelled "##value"). The value itself stays
// when the bit is cleared.
template <typename DrawValue>
void attributeRow(const char* label, uint32_t bit, uint32_t* mask, bool* changed, DrawValue drawValue) {
    bool on = (*mask & bit) != 0;
    ImGui::PushID(label);
    if (ImGui::Checkbox("", &on)) {
        *changed = true;
    }
    note(label);
    *mask = on ? (*mask | bit) : (*mask & ~bit);
    ImGui::SameLine();
    if (on) {
        ImGui::Text("%s", label);
    } else {
        ImGui::TextDisabled("%s", label);
    }
    if (on) {
        ImGui::SameLine();
        if (drawValue()) {
            *changed = true;
        }
        note("##value");
    }
    ImGui::PopID();
}

} // namespace

void PresetMaterialEditor::attributeDragFloat(const char* label, uint32_t bit, float* value, uint32_t* mask,
                                              bool* changed, float speed, float minimum, float maximum) {
    attributeRow(label, bit, mask, changed,
                 [&] { return ImGui::DragFloat("##value", value, speed, minimum, maximum, "%.3f"); });
}

bool PresetMaterialEditor::inspectMaterial(std::map<std::string, PresetMaterial>& presets,
                                           const std::map<std::string, PresetLights>& lightPresets) {
    auto found = presets.find(selectedPresetName);
    if (selectedPresetName.empty() || found == presets.end()) {
        return false;
    }
    PresetMaterial& preset = found->second;
    MaterialDescription& d = preset.description;
    uint32_t* mask = &d.enabledAttributes;
    bool changed = false;
    ImGui::PushID(found->first.c_str());

    const auto bit = [](MaterialAttribute attribute) { return materialAttributeBit(attribute); };
    const auto drag = [&](const char* label, MaterialAttribute attribute, float* value, float speed, float minimum,
                          float maximum) {
        attributeDragFloat(label, bit(attribute), value, mask, &changed, speed, minimum, maximum);
    };
    const auto dragN = [&](const char* label, MaterialAttribute attribute, float* values, int count, float speed,
                           float minimum, float maximum) {
        attributeRow(label, bit(attribute), mask, &changed, [&] {
            return count == 3 ? ImGui::DragFloat3("##value", values, speed, minimum, maximum, "%.3f")
                              : ImGui::DragFloat4("##value", values, speed, minimum, maximum, "%.3f");
        });
    };
    using A = MaterialAttribute;
    drag("Ignore normal factor", A::IgnoreNormalFactor, &d.ignoreNormalFactor, 1.0f, 0.0f, 1.0f);
    drag("UV detail scale", A::UVDetailScale, &d.uvDetailScale, 0.01f, -50.0f, 50.0f);
    drag("Reflection factor", A::ReflectionFactor, &d.reflectionFactor, 0.01f, 0.0f, 1.0f);
    drag("Reflection fresnel factor", A::ReflectionFresnelFactor, &d.reflectionFresnelFactor, 0.01f, 0.0f, 1.0f);
    drag("Roughness factor", A::RoughnessFactor, &d.roughnessFactor, 0.001f, 0.0f, 1.0f);
    drag("Refraction factor", A::RefractionFactor, &d.refractionFactor, 0.01f, 0.0f, 2.0f);
    drag("Shadow catcher factor", A::ShadowCatcherFactor, &d.shadowCatcherFactor, 0.01f, 0.0f, 1.0f);
    dragN("Specular color", A::SpecularColor, &d.specularColor.x, 3, 0.01f, 0.0f, 100.0f);
    drag("Specular exponent", A::SpecularExponent, &d.specularExponent, 0.1f, 0.0f, 1000.0f);
    drag("Solid alpha multiplier", A::SolidAlphaMultiplier, &d.solidAlphaMultiplier, 0.01f, 0.0f, 10.0f);
    drag("Shadow alpha multiplier", A::ShadowAlphaMultiplier, &d.shadowAlphaMultiplier, 0.01f, 0.0f, 10.0f);
    drag("Depth order bias", A::DepthOrderBias, &d.depthOrderBias, 0.01f, -10000.0f, 10000.0f);
    drag("Depth decal bias", A::DepthDecalBias, &d.depthDecalBias, 0.01f, 0.0f, 1000.0f);
    drag("Shadow ray bias", A::ShadowRayBias, &d.shadowRayBias, 1.0f, 0.0f, 1000.0f);
    dragN("Self light", A::SelfLight, &d.selfLight.x, 3, 0.01f, 0.0f, 10.0f);
    dragN("Diffuse color mix", A::DiffuseColorMix, &d.diffuseColorMix.x, 4, 0.01f, 0.0f, 1.0f);
    attributeRow("Light group mask bits", bit(A::LightGroupMaskBits), mask, &changed, [&] {
        int bits = int(int32_t(d.lightGroupMaskBits));
        const bool edited = ImGui::InputInt("##value", &bits, 1, 100);
        if (edited) {
            d.lightGroupMaskBits = uint32_t(int32_t(bits));
        }
        return edited;
    });

    ImGui::NewLine();
    const bool comboOpen = ImGui::BeginCombo("Light preset", preset.lightPresetName.c_str());
    note("Light preset");
    if (comboOpen) {
        if (ImGui::Selectable("Clear")) {
            preset.lightPresetName.clear();
            changed = true;
        }
        note("Clear");
        for (const auto& [lightName, lights] : lightPresets) {
            const bool selected = !preset.lightPresetName.empty() && lightName == preset.lightPresetName;
            if (ImGui::Selectable(lightName.c_str(), selected)) {
                preset.lightPresetName = lightName;
                changed = true;
            }
            note(lightName.c_str());
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }

    if (!preset.lightPresetName.empty()) {
        struct LightRow {
            const char* text;
            const char* id;
            float* value;
            float speed;
            float maximum;
        };
        const LightRow rows[] = {
            {"Light scale", "##lightScale", &preset.lightScale, 0.5f, FLT_MAX},
            {"Light prim color tint", "##lightPrimColorTint", &preset.lightPrimColorTint, 0.01f, 1.0f},
            {"Light prim alpha attenuation", "##lightPrimAlphaAttenuation", &preset.lightPrimAlphaAttenuation, 0.01f, 1.0f},
            {"Light env color tint", "##lightEnvColorTint", &preset.lightEnvColorTint, 0.01f, 1.0f},
            {"Light env alpha attenuation", "##lightEnvAlphaAttenuation", &preset.lightEnvAlphaAttenuation, 0.01f, 1.0f},
        };
        for (const LightRow& row : rows) {
            ImGui::Text("%s", row.text);
            ImGui::SameLine();
            if (ImGui::DragFloat(row.id, row.value, row.speed, 0.0f, row.maximum, "%.3f")) {
                changed = true;
            }
            note(row.id);
        }
    }

    ImGui::Text("Interpolation");
    ImGui::SameLine();
    if (ImGui::Checkbox("##enabled", &preset.interpolationEnabled)) {
        changed = true;
    }
    note("Interpolation");
    ImGui::PopID();
    return changed;
}

void PresetSceneEditor::inspectList(std::map<std::string, PresetScene>& presets) {
    beginList("##scenePresets");
    selectableRows(*this, presets, nullptr);
    ImGui::EndChild();
    inspectLibrary(presets, PresetScene());
}

void PresetSceneEditor::inspectLibrary(std::map<std::string, PresetScene>& presets, const PresetScene& templatePreset) {
    libraryStep(*this, presets, templatePreset);
}

void PresetSceneEditor::inspectScene(std::map<std::string, PresetScene>& presets) {
    auto found = presets.find(selectedPresetName);
    if (selectedPresetName.empty() || found == presets.end()) {
        return;
    }
    PresetScene& scene = found->second;
    ImGui::PushID(found->first.c_str());
    ImGui::Checkbox("Estimate Ambient", &scene.estimateAmbientLight);
    note("Estimate Ambient");
    const auto drag = [](const char* label, float* value, float minimum, float maximum) {
        ImGui::DragFloat(label, value, 0.01f, minimum, maximum, "%.3f");
        note(label);
    };
    const auto drag3 = [](const char* label, Vec3& value) {
        ImGui::DragFloat3(label, &value.x, 0.01f, 0.0f, 100.0f, "%.3f");
        note(label);
    };
    if (scene.estimateAmbientLight) {
        drag("Ambient Intensity", &scene.ambientLightIntensity, 0.0f, FLT_MAX);
    } else {
        drag3("Ambient Base Color", scene.ambientBaseColor);
        drag3("Ambient No GI Color", scene.ambientNoGIColor);
    }
    drag3("Eye Light Diffuse Color", scene.eyeLightDiffuseColor);
    drag3("Eye Light Specular Color", scene.eyeLightSpecularColor);
    drag("GI Diffuse Strength", &scene.giDiffuseStrength, 0.0f, 100.0f);
    drag("GI Background Strength", &scene.giBackgroundStrength, 0.0f, 100.0f);
    drag("Exposure", &scene.tonemapExposure, 0.0f, 20.0f);
    drag("White Point", &scene.tonemapWhite, 0.0f, 10.0f);
    drag("Black Level", &scene.tonemapBlack, 0.0f, 10.0f);
    drag("Eye Adaption Minimum", &scene.minLuminance, -20.0f, 20.0f);
    drag("Eye Adaption Range", &scene.luminanceRange, -20.0f, 20.0f);
    drag("Eye Adaption Update Time", &scene.lumaUpdateTime, 0.0f, 4.0f);
    ImGui::PopID();
}

} // namespace Prism

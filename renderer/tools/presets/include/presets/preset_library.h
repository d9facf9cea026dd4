// Preset library files and the state of the library editors: the list, the
// library buttons and the name popup, without the widgets that draw them.
// Each operation is what one button or popup does once the developer has
// pressed it; the editor windows call them.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "presets/preset_base.h"
#include "presets/preset_draw_call.h"
#include "presets/preset_lights.h"
#include "presets/preset_material.h"
#include "presets/preset_scene.h"

namespace Prism {

// A library file's text for the presets in name order: an object with one
// "presets" array, or null for none, indented by 4 spaces, with a newline.
std::string libraryFileText(const std::vector<std::pair<std::string, const PresetBase*>>& presets);

// Parses one JSON value from the start of text (trailing text is ignored)
// and hands it to loader. A null root is an empty library. A file that is
// not a preset library (bad JSON, or a value of the wrong kind anywhere)
// raises the JSON library's error.
void parseLibraryFile(const std::string& text, const std::function<void(const nlohmann::json&)>& loader);

// Reads the library file at path into whatever loader fills, after clear
// emptied it. A file that cannot be opened or read as a library prints one
// line on standard error and leaves the library empty.
void loadLibraryFile(const std::filesystem::path& path, const std::function<void()>& clear,
                     const std::function<void(const nlohmann::json&)>& loader);
// Writes the library file at path; failures print one line on standard error.
void saveLibraryFile(const std::filesystem::path& path,
                     const std::vector<std::pair<std::string, const PresetBase*>>& presets);

template <typename Preset>
std::vector<std::pair<std::string, const PresetBase*>> presetsInNameOrder(const std::map<std::string, Preset>& library) {
    std::vector<std::pair<std::string, const PresetBase*>> presets;
    for (const auto& [name, preset] : library) {
        presets.emplace_back(name, &preset);
    }
    return presets;
}

// The kind's loader of a parsed library file.
inline void loadLibrary(std::map<std::string, PresetDrawCall>& presets, const nlohmann::json& root) {
    loadDrawCallLibrary(presets, root);
}
inline void loadLibrary(std::map<std::string, PresetLights>& presets, const nlohmann::json& root) {
    loadLightLibrary(presets, root);
}
inline void loadLibrary(std::map<std::string, PresetMaterial>& presets, const nlohmann::json& root) {
    loadMaterialLibrary(presets, root);
}
inline void loadLibrary(std::map<std::string, PresetScene>& presets, const nlohmann::json& root) {
    loadSceneLibrary(presets, root);
}

// What every library editor keeps between frames.
class PresetLibraryEditor {
public:
    static constexpr size_t NameBytes = 256;

    // The popup that asks for a name, for a new preset (no selection) or for
    // renaming the selected one.
    const char* newPresetPopupId = "New preset name";
    const char* deletePopupId = "Delete preset";
    std::string selectedPresetName;
    std::string pendingDeleteName;
    char newPresetName[NameBytes] = {};
    bool openNamePopup = false;
    std::filesystem::path libraryPath;

    // "New preset": the name popup creates.
    void startNewPreset() {
        selectedPresetName.clear();
        newPresetName[0] = '\0';
    }
    // "Rename##preset" on a row: the name popup renames that preset.
    void startRename(const std::string& name) {
        openNamePopup = true;
        selectedPresetName = name;
        const size_t bytes = std::min(name.size(), NameBytes - 1);
        std::memcpy(newPresetName, name.data(), bytes);
        newPresetName[bytes] = '\0';
    }
    bool nameIsValid() const { return newPresetName[0] != '\0'; }
    template <typename Preset> bool nameIsDuplicate(const std::map<std::string, Preset>& library) const {
        const std::string name = newPresetName;
        return name != selectedPresetName && library.count(name) != 0;
    }

    // The start of the library step: erases the preset whose deletion was
    // confirmed. True when it did.
    template <typename Preset> bool erasePending(std::map<std::string, Preset>& library) {
        if (pendingDeleteName.empty()) {
            return false;
        }
        library.erase(pendingDeleteName);
        if (selectedPresetName == pendingDeleteName) {
            selectedPresetName.clear();
        }
        pendingDeleteName.clear();
        return true;
    }

    // "OK" of the name popup, enabled only for a valid name that is not a
    // duplicate: renames the selected preset or adds a copy of templatePreset.
    // True when the library changed; the popup closes either way.
    template <typename Preset>
    bool confirmName(std::map<std::string, Preset>& library, const Preset& templatePreset) {
        const std::string name = newPresetName;
        if (!nameIsValid() || nameIsDuplicate(library) || name == selectedPresetName) {
            return false;
        }
        if (!selectedPresetName.empty()) {
            auto node = library.extract(selectedPresetName);
            if (node.empty()) {
                return false;
            }
            node.key() = name;
            library.insert(std::move(node));
            selectedPresetName = name;
        } else {
            library[name] = templatePreset;
        }
        return true;
    }

    // "Load library" with the path the open dialog gave (empty: cancelled).
    // True when the library may have changed.
    template <typename Preset> bool loadLibraryFrom(std::map<std::string, Preset>& library, const std::filesystem::path& path) {
        libraryPath = path;
        if (path.empty()) {
            return false;
        }
        loadLibraryFile(
            path, [&] { library.clear(); }, [&](const nlohmann::json& root) { loadLibrary(library, root); });
        return true;
    }

    // "Save library" with the path the save dialog gave (empty: cancelled).
    template <typename Preset> bool saveLibraryTo(const std::map<std::string, Preset>& library, const std::filesystem::path& path) {
        libraryPath = path;
        if (path.empty()) {
            return false;
        }
        saveLibraryFile(path, presetsInNameOrder(library));
        return true;
    }
};

class PresetDrawCallEditor : public PresetLibraryEditor {
public:
    const char* windowTitle = "Draw call library";
    // The template of "New preset".
    PresetDrawCall editedPreset;
    bool newPresetRequested = false;
    bool scrollToSelected = false;

    // Prepares a new preset for the described draw call: the next list step
    // asks for its name. Bringing the library window forward is the window's.
    void setDrawCall(const DrawCallKey& key);

    // The end of a list step: after a library step that may have changed the
    // library, the template's key starts from zero again; whatever may have
    // changed the library drops the match results worked out from it.
    void finishListStep(PresetDrawCallLibrary& library, bool libraryStepChanged, bool listChanged);

    // The widgets, drawn into the current ImGui window once per frame (the
    // preset editors' library links ImGui; this one does not).
    void inspectList(PresetDrawCallLibrary& library);
    // True when the library may have changed.
    bool inspectLibrary(std::map<std::string, PresetDrawCall>& presets, const PresetDrawCall& templatePreset);
    void inspectPreset(PresetDrawCallLibrary& library, const std::map<std::string, PresetMaterial>& materialPresets);
};

class PresetLightsEditor : public PresetLibraryEditor {
public:
    // With selectedPresetName, the selected light; nothing keeps the pair
    // valid, so every use looks both names up.
    std::string selectedLightName;
    // A light picked in the 3D view: its next editor frame leaves out the
    // gizmo, which would otherwise take the same click.
    bool skipGizmo = false;

    void inspect(std::map<std::string, PresetLights>& presets);
    void inspectLight(std::map<std::string, PresetLights>& presets);
    bool inspectLibrary(std::map<std::string, PresetLights>& presets, const PresetLights& templatePreset);
    static void drawSpotCone(const LightDescription& light, float cosine);
};

class PresetMaterialEditor : public PresetLibraryEditor {
public:
    void inspectList(std::map<std::string, PresetMaterial>& presets);
    bool inspectLibrary(std::map<std::string, PresetMaterial>& presets, const PresetMaterial& templatePreset);
    // True when the developer changed anything.
    bool inspectMaterial(std::map<std::string, PresetMaterial>& presets,
                         const std::map<std::string, PresetLights>& lightPresets);
    static void attributeDragFloat(const char* label, uint32_t bit, float* value, uint32_t* mask, bool* changed,
                                   float speed, float minimum, float maximum);
};

class PresetSceneEditor : public PresetLibraryEditor {
public:
    void inspectList(std::map<std::string, PresetScene>& presets);
    void inspectLibrary(std::map<std::string, PresetScene>& presets, const PresetScene& templatePreset);
    void inspectScene(std::map<std::string, PresetScene>& presets);
};

// A name for a new light that m does not hold: base's trailing number counted
// up, or base with "_000", "_001"... when it has none. Never base itself.
std::string nextFreeName(const std::string& base, const std::map<std::string, PresetLight>& m);

} // namespace Prism

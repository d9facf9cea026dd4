// The list rows and the library step that the four preset editors share.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "imgui_platform/imgui_compat.h"
#include "presets/preset_editor_probe.h"
#include "presets/preset_library.h"
#include "tools/file_dialog.h"

namespace Prism::PresetEditorWidgets {

using PresetEditorProbe::note;

inline std::vector<FileFilter> libraryFilters() { return {{"JSON", "json"}}; }

// The list region: full width, 64 pixels short of the available height.
inline void beginList(const char* id) {
    ImGui::BeginChild(id, ImVec2(0.0f, ImGui::GetContentRegionAvail().y - 64.0f));
}

// "Rename##preset", "Delete##preset" and the delete confirmation of one row,
// inside the row's id scope. True when they count as a change of the library.
inline bool rowButtons(PresetLibraryEditor& editor, const std::string& name) {
    bool changed = false;
    ImGui::SameLine(ImGui::GetWindowWidth() - 130.0f);
    if (ImGui::Button("Rename##preset")) {
        editor.startRename(name);
        changed = true;
    }
    note("Rename##preset");
    ImGui::SameLine();
    if (ImGui::Button("Delete##preset")) {
        ImGui::OpenPopup(editor.deletePopupId);
    }
    note("Delete##preset");
    if (ImGui::BeginPopupModal(editor.deletePopupId)) {
        ImGui::Text("Are you sure you want to delete this preset?");
        if (ImGui::Button("OK##deletePopup")) {
            ImGui::CloseCurrentPopup();
            editor.pendingDeleteName = name;
            changed = true;
        }
        note("OK##deletePopup");
        ImGui::SameLine();
        if (ImGui::Button("Cancel##deletePopup")) {
            ImGui::CloseCurrentPopup();
        }
        note("Cancel##deletePopup");
        ImGui::EndPopup();
    }
    return changed;
}

// The buttons under the list and the name popup. True when the library may
// have changed.
template <typename Preset>
bool libraryStep(PresetLibraryEditor& editor, std::map<std::string, Preset>& presets, const Preset& templatePreset) {
    bool result = editor.erasePending(presets);
    ImGui::NewLine();
    const bool newPressed = ImGui::Button("New preset");
    note("New preset");
    ImGui::SameLine();
    const bool loadPressed = ImGui::Button("Load library");
    note("Load library");
    ImGui::SameLine();
    const bool savePressed = ImGui::Button("Save library");
    note("Save library");
    if (newPressed) {
        ImGui::OpenPopup(editor.newPresetPopupId);
        editor.startNewPreset();
    }
    if (editor.openNamePopup) {
        ImGui::OpenPopup(editor.newPresetPopupId);
        editor.openNamePopup = false;
    }
    if (loadPressed) {
        result |= editor.loadLibraryFrom(presets, FileDialog::openFile(libraryFilters()));
    }
    if (savePressed) {
        result |= editor.saveLibraryTo(presets, FileDialog::saveFile(libraryFilters()));
    }
    if (ImGui::BeginPopupModal(editor.newPresetPopupId)) {
        ImGui::InputText("##newPresetName", editor.newPresetName, PresetLibraryEditor::NameBytes);
        note("##newPresetName");
        const bool valid = editor.nameIsValid();
        const bool duplicate = editor.nameIsDuplicate(presets);
        ImGui::BeginDisabled(!valid || duplicate);
        if (ImGui::Button("OK")) {
            result |= editor.confirmName(presets, templatePreset);
            ImGui::CloseCurrentPopup();
        }
        note("OK");
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) {
            ImGui::CloseCurrentPopup();
        }
        note("Cancel");
        if (!valid) {
            ImGui::Text("Please enter a valid name.");
        } else if (duplicate) {
            ImGui::Text("That name is already being used.");
        }
        ImGui::EndPopup();
    }
    return result;
}

// The list of the kinds whose rows are plain selectable names.
template <typename Preset>
bool selectableRows(PresetLibraryEditor& editor, std::map<std::string, Preset>& presets, bool* scrollToSelected) {
    bool changed = false;
    for (auto& [name, preset] : presets) {
        ImGui::PushID(name.c_str());
        if (ImGui::Checkbox("##enabled", &preset.enabled)) {
            changed = true;
        }
        note("##enabled");
        ImGui::SameLine();
        if (ImGui::Selectable(name.c_str(), name == editor.selectedPresetName, ImGuiSelectableFlags_AllowOverlap)) {
            editor.selectedPresetName = name;
        }
        note("row");
        if (scrollToSelected != nullptr && *scrollToSelected && name == editor.selectedPresetName) {
            ImGui::SetScrollHereY(0.0f);
            *scrollToSelected = false;
        }
        changed |= rowButtons(editor, name);
        ImGui::PopID();
    }
    return changed;
}

} // namespace Prism::PresetEditorWidgets

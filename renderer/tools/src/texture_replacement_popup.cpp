#include "tools/texture_replacement_popup.h"

#include <cinttypes>
#include <filesystem>
#include <mutex>
#include <optional>

#include "imgui_platform/imgui_compat.h"
#include "textures/texture_cache.h"
#include "tools/file_dialog.h"

namespace Prism {

namespace {

// Hash versions up to this one predate manual replacements.
constexpr uint32_t OutdatedHashVersion = 4;

struct PackState {
    bool singleDirectory = false;
    uint32_t hashVersion = 0;
    std::string firstSource;
    std::optional<ResolvedPath> record;
};

// What the popup reads of the cache, copied under its lock: the last loaded
// source that knows the hash gives the record.
PackState readPack(TextureCache& cache, uint64_t hash) {
    PackState state;
    std::lock_guard lock(cache.textureMapMutex);
    const ReplacementMap& map = cache.textureMap.replacementMap;
    state.singleDirectory = map.singleDirectoryLoaded;
    state.hashVersion = map.db.config.hashVersion;
    if (!map.replacementDirectories.empty()) {
        state.firstSource = map.replacementDirectories.front().dirOrZipPath.string();
    }
    for (auto it = map.resolvedPathMaps.rbegin(); it != map.resolvedPathMaps.rend(); ++it) {
        auto found = it->find(hash);
        if (found != it->end()) {
            state.record = found->second;
            break;
        }
    }
    return state;
}

void messagePopup(const std::string& name, const char* text, const char* button) {
    if (ImGui::BeginPopupModal(name.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::Text("%s", text);
        if (ImGui::Button(button)) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

} // namespace

std::string TextureReplacementPopup::relativeReplacementPath(const std::string& file, const std::string& packFolder) {
    std::error_code error;
    const std::filesystem::path canonicalFile = std::filesystem::weakly_canonical(file, error);
    const std::filesystem::path canonicalFolder = std::filesystem::weakly_canonical(packFolder, error);
    return canonicalFile.lexically_relative(canonicalFolder).string();
}

void TextureReplacementPopup::inspect(uint64_t hash, ReplacementShift newShift) {
    char digits[17];
    snprintf(digits, sizeof(digits), "%016" PRIx64, hash);
    ImGui::Text("Hash: 0x%s", digits);
    const PackState pack = readPack(*textureCache, hash);

    ImGui::SameLine();
    if (ImGui::Button("Replace")) {
        if (!pack.singleDirectory) {
            ImGui::OpenPopup(directoryOnlyPopup.c_str());
        } else if (pack.hashVersion > OutdatedHashVersion) {
            const std::filesystem::path chosen = FileDialog::openFile({{"Image Files", "dds,png"}});
            if (!chosen.empty()) {
                const std::string relative = relativeReplacementPath(chosen.string(), pack.firstSource);
                if (!relative.empty()) {
                    textureCache->addReplacement(hash, relative, newShift);
                } else {
                    ImGui::OpenPopup(errorPopup.c_str());
                }
            }
        } else {
            ImGui::OpenPopup(outdatedPopup.c_str());
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("Copy hash")) {
        ImGui::SetClipboardText(digits);
    }

    messagePopup(errorPopup, "The texture must be relative to the current texture pack's directory.", "Close##replaceError");
    messagePopup(outdatedPopup,
                 "The texture database must be upgraded before being able to do manual replacements (use the texture hasher tool).",
                 "Close##replaceOutdated");
    messagePopup(directoryOnlyPopup, "Textures can only be replaced when loading a texture pack as a single directory.",
                 "Close##replaceDirectoryOnly");

    if (!pack.record.has_value() || pack.record->hash == 0) {
        return;
    }
    const ResolvedPath& record = *pack.record;
    ImGui::BeginDisabled(!pack.singleDirectory);
    ImGui::Text("Replacement: %s", record.relativePath.c_str());
    static const char* const ShiftNames[] = {"None", "Half"};
    static const char* const OperationNames[] = {"Preload", "Stream", "Stall"};
    // Auto has no entry: its preview is empty.
    int shift = int(record.shift);
    if (ImGui::Combo("Shift", &shift, ShiftNames, IM_ARRAYSIZE(ShiftNames))) {
        textureCache->setReplacementShift(hash, ReplacementShift(shift));
    }
    int operation = int(record.operation);
    if (ImGui::Combo("Operation", &operation, OperationNames, IM_ARRAYSIZE(OperationNames))) {
        textureCache->setReplacementOperation(hash, ReplacementOperation(operation));
    }
    ImGui::EndDisabled();
    if (!pack.singleDirectory) {
        ImGui::Text("Properties can only be edited when loading a texture pack as a single directory.");
    }
}

} // namespace Prism

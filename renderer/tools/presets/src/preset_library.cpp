#include "presets/preset_library.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "presets/preset_json.h"
#include "recomp/crash_safe_file.h"
#include "recomp/log_text.h"

namespace Prism {

using PresetJson::json;

std::string libraryFileText(const std::vector<std::pair<std::string, const PresetBase*>>& presets) {
    json root;
    for (const auto& [name, preset] : presets) {
        json object = json::object();
        object["name"] = name;
        preset->writeJson(object);
        root["presets"].push_back(object);
    }
    return root.dump(4) + "\n";
}

void parseLibraryFile(const std::string& text, const std::function<void(const json&)>& loader) {
    std::istringstream stream(text);
    json root;
    stream >> root;
    // An empty library is saved as null.
    if (root.is_null()) {
        return;
    }
    loader(root);
}

void loadLibraryFile(const std::filesystem::path& path, const std::function<void()>& clear,
                     const std::function<void(const json&)>& loader) {
    clear();
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        fprintf(stderr, "Unable to open file at %s.\n", path.c_str());
        return;
    }
    std::ostringstream text;
    text << file.rdbuf();
    try {
        parseLibraryFile(text.str(), loader);
    } catch (const json::exception& error) {
        // Half a library is not what the file holds: keep none of it.
        clear();
        fprintf(stderr, "Unable to read the library at %s: %s\n", path.c_str(), recomp::log_text(error.what()).c_str());
    }
}

void saveLibraryFile(const std::filesystem::path& path,
                     const std::vector<std::pair<std::string, const PresetBase*>>& presets) {
    // Written beside the file and renamed over it, so a save cut short (a
    // crash, a full disk) leaves the previous library whole.
    const std::string text = libraryFileText(presets);
    std::error_code error;
    if (!recomp::write_output(path, text, error)) {
        fprintf(stderr, "Unable to save file to %s: %s.\n", recomp::log_text(path.string()).c_str(),
                error.message().c_str());
    } else if (!recomp::replace_with_output(path, error)) {
        fprintf(stderr, "Error when saving file to %s: %s.\n", recomp::log_text(path.string()).c_str(),
                error.message().c_str());
    }
}

void PresetDrawCallEditor::setDrawCall(const DrawCallKey& key) {
    editedPreset.key = key;
    editedPreset.mask.otherModeL = 0xFFFFFFFF;
    editedPreset.mask.otherModeH = 0xFFFFFFFF;
    editedPreset.mask.geometryMode = 0xFFFFFFFF;
    editedPreset.mask.attribute = UINT64_MAX;
    newPresetRequested = true;
}

void PresetDrawCallEditor::finishListStep(PresetDrawCallLibrary& library, bool libraryStepChanged, bool listChanged) {
    if (libraryStepChanged) {
        editedPreset.key = DrawCallKey();
    }
    if (libraryStepChanged || listChanged) {
        library.clearMatches();
    }
}

} // namespace Prism

// The manifest of a mod package ("mod.json"): what the mod is, which game and
// mods it needs, the native libraries it brings and the options it offers.
// The file is read strictly: the first failure ends the parse with a code and
// a parameter naming the key, value or string at fault.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "recomp/config.h"
#include "recomp/mod_file_handle.h"
#include "recomp/mod_open_error.h"
#include "recomp/mods.h"
#include "recomp/version.h"

namespace recomp::mods {

// A library beside the package, loaded as name + ".so".
struct NativeLibraryManifest {
    std::string name;
    std::vector<std::string> exports;
};

struct ModManifest {
    // The package file or folder; empty for a mod opened from memory.
    std::filesystem::path mod_root_path;
    std::vector<std::string> mod_game_ids;
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    // Required and optional, in manifest order.
    std::vector<Dependency> dependencies;
    // Position in dependencies of the first entry of each id.
    std::unordered_map<std::string, size_t> dependencies_by_id;
    Version minimum_recomp_version;
    Version version;
    bool enabled_by_default = true;
    bool custom_gamemode = false;
    // In ascending byte order of their names.
    std::vector<NativeLibraryManifest> native_libraries;
    std::unique_ptr<ModFileHandle> file_handle;
};

// Fills the manifest and adds the options of "config_schema" to the
// configuration. On failure both may be partly filled; the caller drops them.
ModOpenError parse_manifest(ModManifest& manifest, std::span<const char> bytes, std::string& error_param,
                            config::Config& config);

// "id" or "id:version"; the id is "*", "." or a letter or '_' followed by
// letters, digits and '_'. Sets mod_id and version; optional is the caller's.
bool parse_dependency_string(const std::string& text, Dependency& dependency);

// Whether an id can name the mod's own files and folders (its configuration
// file, its save folder): not empty, not "." or "..", no separator, no NUL.
bool is_valid_mod_id(const std::string& mod_id);

// Whether a native library's name is a plain file name beside the package.
bool is_valid_native_library_name(const std::string& name);

} // namespace recomp::mods

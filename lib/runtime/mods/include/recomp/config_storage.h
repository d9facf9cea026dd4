// Where and how option values persist: one JSON file per configuration, a
// mod's in the data folder's "mod_config" folder, named by its id plus ".json".
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "recomp/config.h"
#include "recomp/version.h"

namespace recomp::config {

// The data folder, or its "mod_config" folder for mod configurations.
std::filesystem::path get_config_folder(bool mod_storage);

// Loads a mod's stored values, accepting only a file that names this mod; a
// file that cannot be used gives way to its backup. The options keep their
// defaults when neither copy can be used; false only when the file was
// rejected and its backup could not stand in.
bool parse_mod_config_storage(const std::string& mod_id, Config& config);
// An object whose "mod_id" is exactly the mod id and whose "storage" is an object.
bool accept_mod_config_json(const std::string& mod_id, const nlohmann::json& document);

// The value stored for the option; its default when the stored value does not
// fit the option's type.
ConfigValue config_value_from_json(const Config& config, const nlohmann::json& stored, const ConfigOption& option);

// Writes a mod's document with the given values object.
bool write_mod_config_storage(const std::string& mod_id, const Version& mod_version, const Config& config,
                              const nlohmann::json& values_object);

} // namespace recomp::config

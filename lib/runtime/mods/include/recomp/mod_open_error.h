// Why a mod package could not be opened, and the fixed text of each reason.
#pragma once

#include <cstdint>
#include <string>

namespace recomp::mods {

enum class ModOpenError : uint32_t {
    Good = 0,
    DoesNotExist = 1,
    NotFileOrFolder = 2,
    FileError = 3,
    InvalidZip = 4,
    NoManifest = 5,
    FailedToParseManifest = 6,
    InvalidManifestSchema = 7,
    IncorrectManifestFieldType = 8,
    MissingConfigSchemaField = 9,
    IncorrectConfigSchemaType = 10,
    InvalidConfigSchemaDefault = 11,
    InvalidVersionString = 12,
    InvalidMinimumRecompVersionString = 13,
    InvalidDependencyString = 14,
    MissingManifestField = 15,
    DuplicateMod = 16,
    WrongGame = 17,
    InvalidDisableOptionDependency = 18,
    InvalidHideOptionDependency = 19,
    DuplicateEnumStrings = 20,
};

// Any code, also one outside the enumeration.
std::string mod_open_error_to_string(uint32_t error);
inline std::string mod_open_error_to_string(ModOpenError error) {
    return mod_open_error_to_string(static_cast<uint32_t>(error));
}

} // namespace recomp::mods

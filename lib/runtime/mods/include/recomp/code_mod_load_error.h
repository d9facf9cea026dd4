// Why a mod's code could not be loaded or linked, and the fixed text of each
// reason.
#pragma once

#include <cstdint>
#include <string>

namespace recomp::mods {

enum class CodeModLoadError : uint32_t {
    Good = 0,
    InternalError = 1,
    HasSymsButNoBinary = 2,
    HasBinaryButNoSyms = 3,
    FailedToParseSyms = 4,
    MissingDependencyInManifest = 5,
    FailedToLoadNativeCode = 6,
    FailedToLoadNativeLibrary = 7,
    FailedToFindNativeExport = 8,
    FailedToRecompile = 9,
    InvalidReferenceSymbol = 10,
    InvalidImport = 11,
    InvalidCallbackEvent = 12,
    InvalidFunctionReplacement = 13,
    HooksUnavailable = 14,
    InvalidHook = 15,
    CannotBeHooked = 16,
    FailedToFindReplacement = 17,
    BaseRecompConflict = 18,
    ModConflict = 19,
    DuplicateExport = 20,
    OfflineModHooked = 21,
    NoSpecifiedApiVersion = 22,
    UnsupportedApiVersion = 23,
};

// Any code, also one outside the enumeration.
std::string code_mod_load_error_to_string(CodeModLoadError error);

// 1 is the only version a library may declare; -1 means it declares none.
// Another value is written to error_param in decimal.
CodeModLoadError check_native_library_api_version(int32_t api_version, std::string& error_param);

} // namespace recomp::mods

// A mod's native library runs with the program's rights, like the mod's own
// MIPS code: it is opened only when its mod is activated for a game, never
// while the mods folder is scanned, and only from the folder beside the
// package under the plain file name its manifest was checked to give.
#include "recomp/native_library.h"

#include <dlfcn.h>

#include <array>
#include <memory>

#include "recomp/mod_context.h"

namespace recomp::mods {

namespace {

constexpr std::array<const char*, 24> code_mod_load_error_texts{
    "Good",
    "Code mod loading internal error",
    "Mod has a symbol file but no binary file",
    "Mod has a binary file but no symbol file",
    "Failed to parse mod symbol file",
    "Dependency is present in mod symbols but not in the manifest",
    "Failed to load offline mod library",
    "Failed to load mod library",
    "Failed to find native export",
    "Failed to recompile mod",
    "Reference symbol does not exist",
    "Imported function not found",
    "Event for callback not found",
    "Function to be replaced does not exist",
    "Function hooks are currently unavailable in this project",
    "Function to be hooked does not exist",
    "Function is not hookable",
    "Failed to find replacement function",
    "Attempted to replace a function that's been patched by the base recomp",
    "Conflicts with other mod",
    "Duplicate exports in mod",
    "Offline recompiled mod has a function hooked by another mod",
    "Mod DLL does not specify an API version",
    "Mod DLL has an unsupported API version",
};

} // namespace

std::string code_mod_load_error_to_string(CodeModLoadError error) {
    const uint32_t code = static_cast<uint32_t>(error);
    if (code < code_mod_load_error_texts.size()) {
        return code_mod_load_error_texts[code];
    }
    return "Unknown code mod loading error " + std::to_string(code);
}

CodeModLoadError check_native_library_api_version(int32_t api_version, std::string& error_param) {
    if (api_version == 1) {
        return CodeModLoadError::Good;
    }
    if (api_version == -1) {
        return CodeModLoadError::NoSpecifiedApiVersion;
    }
    error_param = std::to_string(api_version);
    return CodeModLoadError::UnsupportedApiVersion;
}

NativeLibrary::NativeLibrary(const std::filesystem::path& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) {
        if (const auto* version = static_cast<const int32_t*>(dlsym(handle_, "recomp_api_version"))) {
            api_version_ = *version;
        }
    }
}

NativeLibrary::~NativeLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

void* NativeLibrary::find_symbol(const std::string& name) const {
    return handle_ != nullptr ? dlsym(handle_, name.c_str()) : nullptr;
}

CodeModLoadError load_native_library(ModHandle& mod, const NativeLibraryManifest& library, std::string& error_param) {
    const std::string file_name = library.name + ".so";
    // A mod held in memory has no folder: the loader's own search path applies.
    const std::filesystem::path folder = mod.manifest.mod_root_path.parent_path();
    const std::filesystem::path path = folder.empty() ? std::filesystem::path{file_name} : folder / file_name;
    mod.native_libraries.push_back(std::make_unique<NativeLibrary>(path));
    const NativeLibrary& opened = *mod.native_libraries.back();
    if (opened.handle() == nullptr) {
        error_param = file_name;
        return CodeModLoadError::FailedToLoadNativeLibrary;
    }
    if (opened.api_version() == -1) {
        error_param = file_name;
        return CodeModLoadError::NoSpecifiedApiVersion;
    }
    if (opened.api_version() != 1) {
        error_param = file_name + ":" + std::to_string((uint32_t)opened.api_version());
        return CodeModLoadError::UnsupportedApiVersion;
    }
    for (const std::string& export_name : library.exports) {
        if (mod.native_library_exports.contains(export_name)) {
            error_param = export_name;
            return CodeModLoadError::DuplicateExport;
        }
        void* function = opened.find_symbol(export_name);
        if (function == nullptr) {
            error_param = library.name + ":" + export_name;
            return CodeModLoadError::FailedToFindNativeExport;
        }
        mod.native_library_exports.emplace(export_name, reinterpret_cast<recomp_func_t*>(function));
    }
    return CodeModLoadError::Good;
}

} // namespace recomp::mods

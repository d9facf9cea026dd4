// Host libraries that a code mod brings beside its package and whose
// functions its MIPS code imports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "recomp/code_mod_load_error.h"
#include "recomp/mod_manifest.h"

namespace recomp::mods {

class ModHandle;

// An opened shared library; closed when the object goes.
class NativeLibrary {
public:
    // dlopen with every symbol bound at once; handle() is null on failure.
    explicit NativeLibrary(const std::filesystem::path& path);
    ~NativeLibrary();
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;

    void* handle() const { return handle_; }
    // "recomp_api_version", or -1 when the library does not define it.
    int32_t api_version() const { return api_version_; }
    // The symbol's address, or null.
    void* find_symbol(const std::string& name) const;

private:
    void* handle_ = nullptr;
    int32_t api_version_ = -1;
};

// Opens the library name + ".so" in the folder of the mod's package and adds
// its listed exports to the mod's native export table. The library is kept
// by the mod whatever the outcome.
CodeModLoadError load_native_library(ModHandle& mod, const NativeLibraryManifest& library, std::string& error_param);

} // namespace recomp::mods

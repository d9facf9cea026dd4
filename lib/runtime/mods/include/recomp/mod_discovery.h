// Opening mod packages: a scan of the mods folder turns each package file or
// mod folder into an opened mod of the context, or into a reported failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "recomp/mod_context.h"
#include "recomp/mod_manifest.h"
#include "recomp/mod_open_error.h"

namespace recomp::mods {

// A package file or a folder. content_types empty: every registered type.
ModOpenError open_mod_from_path(ModContext& context, const std::filesystem::path& path, std::string& error_param,
                                const std::vector<ModContentTypeId>& content_types, bool requires_manifest);
// A zip archive held in memory; the bytes must outlive the mod.
ModOpenError open_mod_from_memory(ModContext& context, const uint8_t* data, size_t size, std::string& error_param,
                                  const std::vector<ModContentTypeId>& content_types, bool requires_manifest);
// The manifest holds only its root path and file handle; Good means the mod
// was added to the context.
ModOpenError open_mod_with_handle(ModContext& context, ModManifest&& manifest, std::string& error_param,
                                  const std::vector<ModContentTypeId>& content_types, bool requires_manifest);

} // namespace recomp::mods

// The replacement controls the debugger draws for a texture's hash: the hash,
// "Replace" (adopt an image file as the texture's replacement in the loaded
// pack), "Copy hash", three message popups, and the shift and load operation
// of an existing replacement. Edits go through the texture cache.
#pragma once

#include <cstdint>
#include <string>

#include "textures/replacement_database.h"

namespace Prism {

class TextureCache;

struct TextureReplacementPopup {
    TextureCache* textureCache = nullptr;
    std::string directoryOnlyPopup;
    std::string outdatedPopup;
    std::string errorPopup;

    // Inside an ImGui window of the inspector's UI frame.
    void inspect(uint64_t hash, ReplacementShift newShift);

    // The chosen file's path relative to the pack's folder, or empty.
    static std::string relativeReplacementPath(const std::string& file, const std::string& packFolder);
};

} // namespace Prism

// Any bytes as a texture pack's low-mip cache: no read outside the file, and
// every copy it records lies inside the staging buffer that holds the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "recording_device.h"
#include "texture_upload_bounds.h"
#include "textures/texture_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbc::test::RecordingLog log;
    zbc::test::RecordingDevice device(&log);
    device.capabilities.maxTextureSize = 1024;
    zbc::test::RecordingCommandList list;
    std::unique_ptr<Prism::RenderBuffer> staging;
    std::unordered_map<std::string, Prism::LowMipTexture> textures;
    uint64_t total = 0;
    const bool loaded = Prism::TextureCache::loadLowMipCache(&device, &list, data, size, staging, textures, total);
    const bool inside = !loaded || size == 0 || zbc::test::copiesLieInside(list, staging.get());
    for (auto& [path, lowMip] : textures) {
        delete lowMip.texture;
    }
    if (!inside) {
        abort();
    }
    return 0;
}

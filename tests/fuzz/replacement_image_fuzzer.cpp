// Any bytes as a texture pack's replacement image (DDS, or PNG through the
// library): no read outside the file, and every copy the upload records
// lies inside its staging buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "recording_device.h"
#include "texture_upload_bounds.h"
#include "textures/texture_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbc::test::RecordingLog log;
    zbc::test::RecordingDevice device(&log);
    // Small enough that the largest image the fuzzer can announce stays cheap.
    device.capabilities.maxTextureSize = 1024;
    zbc::test::RecordingCommandList list;
    std::unique_ptr<Prism::RenderBuffer> staging;
    const std::vector<uint8_t> bytes(data, data + size);
    std::unique_ptr<Prism::Texture> texture(Prism::TextureCache::loadTextureFromBytes(&device, &list, bytes, staging));
    if (texture != nullptr && !zbc::test::copiesLieInside(list, staging.get())) {
        abort();
    }
    return 0;
}

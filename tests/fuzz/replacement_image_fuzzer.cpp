// Any bytes as a texture pack's replacement image (DDS, or PNG through the
// library): no read outside the file, and every copy the upload records
// lies inside its staging buffer. The header alone judges how much of the
// file is read: for a DDS it refuses exactly what does not decode, and what
// it lets be read decodes to the same texture as the whole file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "recording_device.h"
#include "texture_upload_bounds.h"
#include "textures/replacement_image.h"
#include "textures/texture_cache.h"

namespace {

// Small enough that the largest image the fuzzer can announce stays cheap.
constexpr uint64_t FuzzMaxTextureSize = 1024;

struct Decoded {
    std::unique_ptr<Prism::Texture> texture;
    std::unique_ptr<Prism::RenderBuffer> staging;
};

Decoded decode(zbc::test::RecordingDevice& device, const std::vector<uint8_t>& bytes) {
    zbc::test::RecordingCommandList list;
    Decoded decoded;
    decoded.texture.reset(Prism::TextureCache::loadTextureFromBytes(&device, &list, bytes, decoded.staging));
    if (decoded.texture != nullptr && !zbc::test::copiesLieInside(list, decoded.staging.get())) {
        abort();
    }
    return decoded;
}

const std::vector<uint8_t>& stagedBytes(const Decoded& decoded) {
    return static_cast<const zbc::test::RecordingBuffer*>(decoded.staging.get())->bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zbc::test::RecordingLog log;
    zbc::test::RecordingDevice device(&log);
    device.capabilities.maxTextureSize = FuzzMaxTextureSize;
    const std::vector<uint8_t> bytes(data, data + size);
    const Decoded whole = decode(device, bytes);

    const char* refusal = nullptr;
    const uint64_t readSize = Prism::replacementImageReadSize(
        data, std::min(size, Prism::ReplacementImageHeaderSize), size, FuzzMaxTextureSize, &refusal);
    if (readSize > size || (readSize == 0) != (refusal != nullptr)) {
        abort();
    }
    if (size < 4 || std::memcmp(data, "DDS ", 4) != 0) {
        return 0;
    }
    if ((readSize != 0) != (whole.texture != nullptr)) {
        abort();
    }
    if (whole.texture != nullptr) {
        const Decoded part = decode(device, std::vector<uint8_t>(data, data + readSize));
        if (part.texture == nullptr || part.texture->width != whole.texture->width ||
            part.texture->height != whole.texture->height || part.texture->mipmaps != whole.texture->mipmaps ||
            part.texture->format != whole.texture->format || stagedBytes(part) != stagedBytes(whole)) {
            abort();
        }
    }
    return 0;
}

// Replacement images (DDS and PNG files of a texture pack) turned into GPU
// textures: the image data goes once into upload memory, laid out the way
// the buffer-to-texture copy expects, and the copies are recorded for the
// caller to execute.
#include <algorithm>
#include <cstring>

#include <stb_image.h>

#include "file_words.h"
#include "textures/dds.h"
#include "textures/replacement_image.h"
#include "textures/texture_cache.h"

namespace Prism {

namespace {

constexpr uint32_t PNGMagic = 0x474E5089;

std::unique_ptr<RenderBuffer> createStagingBuffer(RenderDevice* device, uint64_t size) {
    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = RenderHeapType::UPLOAD;
    desc.flags = 0;
    desc.committed = false;
    return device->createBuffer(desc);
}

uint64_t maxTextureSizeOf(const RenderDevice* device) {
    const RenderDeviceCapabilities* capabilities = device->getCapabilities();
    return capabilities != nullptr && capabilities->maxTextureSize != 0 ? capabilities->maxTextureSize
                                                                        : DefaultMaxTextureSize;
}

} // namespace

uint64_t TextureCache::replacementFileMaxSize(const RenderDevice* device) {
    // A PNG at the largest size (16-bit RGBA, stored uncompressed) is smaller.
    return largestDDSFileSize(maxTextureSizeOf(device));
}

bool TextureCache::readReplacementFile(const PackFileSystem& fileSystem, const std::string& path,
                                       const RenderDevice* device, std::vector<uint8_t>& bytes) {
    return readReplacementImage(fileSystem, path, maxTextureSizeOf(device), bytes);
}

Texture* TextureCache::loadTextureFromBytes(RenderDevice* device, RenderCommandList* commandList,
                                            const std::vector<uint8_t>& bytes,
                                            std::unique_ptr<RenderBuffer>& uploadBuffer) {
    if (bytes.size() < 4) {
        return nullptr;
    }

    Texture* texture = new Texture();
    const uint32_t magic = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                           (uint32_t(bytes[3]) << 24);
    if (magic == DDSMagic) {
        if (loadTextureFromDDS(texture, device, commandList, bytes.data(), bytes.size(), uploadBuffer)) {
            return texture;
        }
    } else if (magic == PNGMagic && bytes.size() <= size_t(INT32_MAX)) {
        // The size is checked before stb_image allocates for the pixels.
        int width = 0;
        int height = 0;
        int channels = 0;
        const uint64_t maxSize = maxTextureSizeOf(device);
        if (stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels) != 0 && width > 0 &&
            height > 0 && uint64_t(width) <= maxSize && uint64_t(height) <= maxSize) {
            stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
            if (pixels != nullptr) {
                const uint32_t rowPitch = uint32_t(width) * 4;
                loadTextureFromPNG(texture, device, commandList, pixels, uint64_t(rowPitch) * uint32_t(height),
                                   uint32_t(width), uint32_t(height), rowPitch, uploadBuffer);
                stbi_image_free(pixels);
                return texture;
            }
        }
    }

    delete texture;
    return nullptr;
}

void TextureCache::loadTextureFromPNG(Texture* texture, RenderDevice* device, RenderCommandList* commandList,
                                      const uint8_t* pixels, uint64_t byteCount, uint32_t width, uint32_t height,
                                      uint32_t rowPitch, std::unique_ptr<RenderBuffer>& uploadBuffer) {
    texture->format = RenderFormat::R8G8B8A8_UNORM;
    texture->mipmaps = 1;
    texture->width = width;
    texture->height = height;

    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.multisampling.sampleCount = 1;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    desc.flags = 0;
    texture->texture = device->createTexture(desc);

    const uint64_t alignedPitch = (uint64_t(rowPitch) + DDSRowAlignment - 1) / DDSRowAlignment * DDSRowAlignment;
    const uint64_t stagingSize = uint64_t(height) * alignedPitch;
    uploadBuffer = createStagingBuffer(device, stagingSize);
    texture->memorySize = stagingSize;

    uint8_t* mapped = static_cast<uint8_t*>(uploadBuffer->map());
    if (alignedPitch == rowPitch) {
        std::memcpy(mapped, pixels, std::min<uint64_t>(byteCount, stagingSize));
    } else {
        for (uint32_t row = 0; row < height && uint64_t(row + 1) * rowPitch <= byteCount; row++) {
            std::memcpy(mapped + row * alignedPitch, pixels + uint64_t(row) * rowPitch, rowPitch);
        }
    }
    uploadBuffer->unmap();

    const RenderTextureBarrier barrier{texture->texture.get(), RenderTextureLayout::COPY_DEST};
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    RenderTextureFootprint footprint;
    footprint.format = RenderFormat::R8G8B8A8_UNORM;
    footprint.width = width;
    footprint.height = height;
    footprint.depth = 1;
    footprint.rowWidth = uint32_t(alignedPitch / 4);
    footprint.offset = 0;
    commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture->texture.get(), 0),
                                   RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), footprint));
}

bool TextureCache::loadTextureFromDDS(Texture* texture, RenderDevice* device, RenderCommandList* commandList,
                                      const uint8_t* bytes, size_t byteCount,
                                      std::unique_ptr<RenderBuffer>& uploadBuffer) {
    DDSDescription description;
    DDSUploadPlan plan;
    if (!readDDSHeader(bytes, byteCount, description) ||
        !planDDSUpload(description, byteCount, maxTextureSizeOf(device), plan)) {
        return false;
    }

    RenderTextureDesc desc;
    desc.dimension = plan.dimension;
    desc.width = plan.width;
    desc.height = plan.height;
    desc.depth = 1;
    desc.mipLevels = uint16_t(plan.mips.size());
    desc.multisampling.sampleCount = 1;
    desc.format = plan.format;
    desc.flags = 0;
    texture->texture = device->createTexture(desc);
    texture->width = plan.width;
    texture->height = plan.height;
    texture->mipmaps = uint32_t(plan.mips.size());
    texture->format = plan.format;
    texture->memorySize = plan.stagingSize;

    uploadBuffer = createStagingBuffer(device, plan.stagingSize);
    uint8_t* mapped = static_cast<uint8_t*>(uploadBuffer->map());
    std::memset(mapped, 0, plan.stagingSize);
    for (const DDSMipPlan& mip : plan.mips) {
        const uint8_t* source = bytes + mip.sourceOffset;
        uint8_t* destination = mapped + mip.stagingOffset;
        if (mip.rowBytes == mip.rowPitch) {
            std::memcpy(destination, source, mip.sourceBytes);
        } else {
            for (uint64_t row = 0; row < mip.rows && row * mip.rowBytes < mip.sourceBytes; row++) {
                const uint64_t start = row * mip.rowBytes;
                std::memcpy(destination + row * mip.rowPitch, source + start,
                            std::min(mip.rowBytes, mip.sourceBytes - start));
            }
        }
    }
    uploadBuffer->unmap();

    const RenderTextureBarrier barrier{texture->texture.get(), RenderTextureLayout::COPY_DEST};
    commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    for (uint32_t i = 0; i < plan.mips.size(); i++) {
        const DDSMipPlan& mip = plan.mips[i];
        RenderTextureFootprint footprint;
        footprint.format = plan.format;
        footprint.width = mip.width;
        footprint.height = mip.height;
        footprint.depth = 1;
        footprint.rowWidth = uint32_t((mip.rowPitch + plan.bytesPerBlock - 1) / plan.bytesPerBlock) * plan.blockSize;
        footprint.offset = mip.stagingOffset;
        commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture->texture.get(), i),
                                       RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), footprint));
    }
    return true;
}

} // namespace Prism

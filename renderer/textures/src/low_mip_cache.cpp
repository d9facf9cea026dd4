#include "textures/low_mip_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "file_words.h"
#include "textures/dds.h"
#include "textures/texture_cache.h"

namespace Prism {

bool parseLowMipCache(const uint8_t* bytes, size_t size, uint64_t maxTextureSize, std::vector<LowMipRecord>& records) {
    records.clear();
    if (maxTextureSize == 0) {
        maxTextureSize = DefaultMaxTextureSize;
    }

    uint64_t cursor = 0;
    while (cursor < size) {
        if (size - cursor < LowMipCacheHeaderBytes || readWord(bytes, cursor) != LowMipCacheMagic ||
            readWord(bytes, cursor + 4) > LowMipCacheLatestVersion) {
            return false;
        }
        LowMipRecord record;
        record.width = readWord(bytes, cursor + 8);
        record.height = readWord(bytes, cursor + 12);
        const uint32_t format = readWord(bytes, cursor + 16);
        const uint64_t mipCount = readWord(bytes, cursor + 20);
        const uint64_t pathLength = readWord(bytes, cursor + 24);
        const uint64_t arrays = cursor + LowMipCacheHeaderBytes;
        const uint64_t pathStart = arrays + 8 * mipCount;
        if (pathStart > size || pathLength > size - pathStart) {
            return false;
        }
        record.path.assign(reinterpret_cast<const char*>(bytes + pathStart), pathLength);
        std::replace(record.path.begin(), record.path.end(), '\\', '/');
        record.format = format >= 1 && format <= 99 ? renderFormatFromDXGI(format) : RenderFormat::UNKNOWN;

        const bool blockCompressed = RenderFormatIsBlockCompressed(record.format);
        const uint64_t blockSize = blockCompressed ? 4 : 1;
        const uint64_t bytesPerBlock = RenderFormatSize(record.format);
        const uint64_t longestChain = std::bit_width(std::max<uint64_t>(record.width, record.height));
        record.unusable = mipCount == 0 || record.format == RenderFormat::UNKNOWN || bytesPerBlock == 0 ||
                          record.width == 0 || record.height == 0 || record.width > maxTextureSize ||
                          record.height > maxTextureSize || mipCount > longestChain;

        cursor = pathStart + pathLength;
        for (uint64_t i = 0; i < mipCount; i++) {
            LowMipLevel level;
            level.size = readWord(bytes, arrays + 4 * i);
            const uint64_t rowPitch = readWord(bytes, arrays + 4 * mipCount + 4 * i);
            level.offset = alignUp(cursor, LowMipCacheLevelAlignment);
            if (level.offset > size || level.size > size - level.offset) {
                return false;
            }
            cursor = level.offset + level.size;
            if (record.unusable) {
                continue;
            }

            level.width = std::max(1u, uint32_t(record.width >> i));
            level.height = std::max(1u, uint32_t(record.height >> i));
            const uint64_t blocksPerRow = (rowPitch + bytesPerBlock - 1) / bytesPerBlock;
            const uint64_t levelBlocksWide = (level.width + blockSize - 1) / blockSize;
            const uint64_t levelBlockRows = (level.height + blockSize - 1) / blockSize;
            // The copy reads every row at its pitch: a pitch shorter than one
            // row of the level, or rows past the level's place in the file,
            // make the record invalid.
            if (blocksPerRow < levelBlocksWide || blocksPerRow * blockSize > UINT32_MAX) {
                return false;
            }
            const uint64_t copyBytes = (levelBlockRows - 1) * blocksPerRow * bytesPerBlock + levelBlocksWide * bytesPerBlock;
            if (copyBytes > size - level.offset) {
                return false;
            }
            level.rowWidth = uint32_t(blocksPerRow * blockSize);
            record.levels.push_back(level);
        }
        records.push_back(std::move(record));
    }
    return true;
}

bool TextureCache::loadLowMipCache(RenderDevice* device, RenderCommandList* commandList, const uint8_t* bytes,
                                   size_t size, std::unique_ptr<RenderBuffer>& uploadBuffer,
                                   std::unordered_map<std::string, LowMipTexture>& lowMipCacheTextures,
                                   uint64_t& totalMemory) {
    // A buffer of no bytes cannot be made; an empty file holds no record.
    if (size == 0) {
        return true;
    }

    const RenderDeviceCapabilities* capabilities = device->getCapabilities();
    std::vector<LowMipRecord> records;
    if (!parseLowMipCache(bytes, size, capabilities != nullptr ? capabilities->maxTextureSize : 0, records)) {
        return false;
    }

    RenderBufferDesc bufferDesc;
    bufferDesc.size = size;
    bufferDesc.heapType = RenderHeapType::UPLOAD;
    bufferDesc.flags = 0;
    bufferDesc.committed = false;
    uploadBuffer = device->createBuffer(bufferDesc);
    void* mapped = uploadBuffer->map();
    std::memcpy(mapped, bytes, size);
    uploadBuffer->unmap();

    struct Created {
        const LowMipRecord* record;
        Texture* texture;
    };
    std::vector<Created> created;
    // Two records of one file with one path: the later one is kept, and the
    // earlier texture is released rather than left unreachable.
    std::unordered_map<std::string, size_t> createdByPath;
    for (const LowMipRecord& record : records) {
        if (record.unusable || lowMipCacheTextures.contains(record.path)) {
            continue;
        }
        Texture* texture = new Texture();
        texture->format = record.format;
        texture->width = record.width;
        texture->height = record.height;
        texture->mipmaps = uint32_t(record.levels.size());
        texture->memorySize = 0;
        for (const LowMipLevel& level : record.levels) {
            texture->memorySize += level.size;
        }
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = record.width;
        desc.height = record.height;
        desc.depth = 1;
        desc.mipLevels = uint16_t(record.levels.size());
        desc.multisampling.sampleCount = 1;
        desc.format = record.format;
        desc.flags = 0;
        texture->texture = device->createTexture(desc);

        const auto [it, inserted] = createdByPath.try_emplace(record.path, created.size());
        if (!inserted) {
            delete created[it->second].texture;
            created[it->second].texture = nullptr;
            it->second = created.size();
        }
        created.push_back({&record, texture});
    }

    std::vector<RenderTextureBarrier> barriers;
    for (const Created& entry : created) {
        if (entry.texture == nullptr) {
            continue;
        }
        lowMipCacheTextures[entry.record->path] = {entry.texture, false};
        totalMemory += entry.texture->memorySize;
        // One barrier covers every level of the texture.
        barriers.push_back({entry.texture->texture.get(), RenderTextureLayout::COPY_DEST});
    }
    if (!barriers.empty()) {
        commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    }
    for (const Created& entry : created) {
        if (entry.texture == nullptr) {
            continue;
        }
        for (size_t i = 0; i < entry.record->levels.size(); i++) {
            const LowMipLevel& level = entry.record->levels[i];
            RenderTextureFootprint footprint;
            footprint.format = entry.record->format;
            footprint.width = level.width;
            footprint.height = level.height;
            footprint.depth = 1;
            footprint.rowWidth = level.rowWidth;
            footprint.offset = level.offset;
            commandList->copyTextureRegion(RenderTextureCopyLocation::Subresource(entry.texture->texture.get(), uint32_t(i)),
                                           RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), footprint));
        }
    }
    return true;
}

} // namespace Prism

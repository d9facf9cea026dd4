#include "textures/replacement_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "file_words.h"
#include "textures/dds.h"

namespace Prism {

namespace {

constexpr uint8_t PNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t PNGHeaderEnd = 8 + 8 + 13;

uint32_t readBigEndianWord(const uint8_t* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// Samples per pixel by colour type, 0 for a type the format does not define.
uint32_t pngSamples(uint8_t colorType) {
    switch (colorType) {
    case 0: return 1; // grey
    case 2: return 3; // RGB
    case 3: return 1; // palette index
    case 4: return 2; // grey and alpha
    case 6: return 4; // RGBA
    default: return 0;
    }
}

bool pngBitDepthAllowed(uint8_t colorType, uint8_t bitDepth) {
    switch (colorType) {
    case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    default: return bitDepth == 8 || bitDepth == 16;
    }
}

uint64_t pngRowsBytes(uint64_t width, uint64_t height, uint64_t bitsPerPixel) {
    if (width == 0 || height == 0) {
        return 0;
    }
    return height * (1 + (width * bitsPerPixel + 7) / 8);
}

} // namespace

bool readPNGHeader(const uint8_t* bytes, size_t size, PNGHeader& header, const char** refusal) {
    if (size < sizeof(PNGSignature) || std::memcmp(bytes, PNGSignature, sizeof(PNGSignature)) != 0) {
        return refuse(refusal, "it is not a PNG image");
    }
    if (size < PNGHeaderEnd) {
        return refuse(refusal, "its PNG header is incomplete");
    }
    if (readBigEndianWord(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        return refuse(refusal, "its PNG header is damaged");
    }
    header.width = readBigEndianWord(bytes + 16);
    header.height = readBigEndianWord(bytes + 20);
    header.bitDepth = bytes[24];
    header.colorType = bytes[25];
    header.interlaced = bytes[28] == 1;
    if (header.width == 0 || header.height == 0 || header.width > INT32_MAX || header.height > INT32_MAX ||
        pngSamples(header.colorType) == 0 || !pngBitDepthAllowed(header.colorType, header.bitDepth) ||
        bytes[26] != 0 || bytes[27] != 0 || bytes[28] > 1) {
        return refuse(refusal, "its PNG header is damaged");
    }
    return true;
}

uint64_t pngImageDataSize(const PNGHeader& header) {
    const uint64_t bitsPerPixel = uint64_t(pngSamples(header.colorType)) * header.bitDepth;
    if (!header.interlaced) {
        return pngRowsBytes(header.width, header.height, bitsPerPixel);
    }
    // The seven passes of the interlaced form, each a small image of its own.
    struct Pass {
        uint32_t x, y, xStep, yStep;
    };
    constexpr Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t size = 0;
    for (const Pass& pass : passes) {
        const uint64_t width = header.width > pass.x ? (header.width - pass.x + pass.xStep - 1) / pass.xStep : 0;
        const uint64_t height = header.height > pass.y ? (header.height - pass.y + pass.yStep - 1) / pass.yStep : 0;
        size += pngRowsBytes(width, height, bitsPerPixel);
    }
    return size;
}

uint64_t replacementImageReadSize(const uint8_t* header, size_t headerSize, uint64_t fileSize, uint64_t maxTextureSize,
                                  const char** refusal) {
    if (maxTextureSize == 0) {
        maxTextureSize = DefaultMaxTextureSize;
    }
    headerSize = size_t(std::min<uint64_t>(headerSize, fileSize));
    if (headerSize >= 4 && std::memcmp(header, "DDS ", 4) == 0) {
        DDSDescription description;
        DDSUploadPlan plan;
        if (!readDDSHeader(header, headerSize, description, refusal) ||
            !planDDSUpload(description, fileSize, maxTextureSize, plan, refusal)) {
            return 0;
        }
        return plan.sourceEnd;
    }
    if (headerSize >= 4 && std::memcmp(header, PNGSignature, 4) == 0) {
        PNGHeader png;
        if (!readPNGHeader(header, headerSize, png, refusal)) {
            return 0;
        }
        if (png.width > maxTextureSize || png.height > maxTextureSize) {
            refuse(refusal, "it is larger than the largest texture of the device");
            return 0;
        }
        // The decoder takes the whole file. Even stored without compression
        // the image data need less than twice their size, so what lies
        // beyond that and the room for other chunks is no image.
        if (fileSize > 2 * pngImageDataSize(png) + PNGOtherChunksAllowance) {
            refuse(refusal, "it is larger than a PNG image of its size can be");
            return 0;
        }
        return fileSize;
    }
    refuse(refusal, "it is neither a DDS nor a PNG image");
    return 0;
}

bool readReplacementImage(const PackFileSystem& fileSystem, const std::string& path, uint64_t maxTextureSize,
                          std::vector<uint8_t>& bytes) {
    const size_t fileSize = fileSystem.getSize(path);
    if (fileSize == 0) {
        return false;
    }
    std::array<uint8_t, ReplacementImageHeaderSize> header{};
    const size_t headerSize = std::min(fileSize, header.size());
    if (!fileSystem.load(path, header.data(), headerSize)) {
        return false;
    }
    const char* refusal = nullptr;
    const uint64_t readSize = replacementImageReadSize(header.data(), headerSize, fileSize, maxTextureSize, &refusal);
    if (readSize == 0) {
        fileSystem.reportOnce(path, "[WARN] The texture pack file ", std::string(" was skipped: ") + refusal + ".\n");
        return false;
    }
    try {
        bytes.resize(size_t(readSize));
    } catch (const std::bad_alloc&) {
        const std::string before =
            "[WARN] No memory for the " + std::to_string(readSize) + " bytes of the texture pack file ";
        fileSystem.reportOnce(path, before, "; it was skipped.\n");
        return false;
    }
    return fileSystem.load(path, bytes.data(), bytes.size());
}

} // namespace Prism

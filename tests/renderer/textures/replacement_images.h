// Replacement images the tests write themselves: DDS files from a header
// description, PNG files encoded with stb_image_write, and low-mip cache
// records.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <stb_image_write.h>

namespace zbc::test {

struct DDSFileSpec {
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t depth = 0;
    uint32_t mipCount = 1;
    uint32_t flags = 0x1007;
    uint32_t pixelFlags = 0x4; // FourCC
    std::string fourCC = "DXT1";
    uint32_t numericFourCC = 0;
    uint32_t bitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    uint32_t caps2 = 0;
    // The DX10 extension header, written when fourCC is "DX10".
    uint32_t dxgiFormat = 0;
    uint32_t resourceDimension = 3;
    uint32_t miscFlags = 0;
    uint32_t arraySize = 1;
    // Bytes after the header, each the low byte of its index.
    size_t dataBytes = 0;
};

inline void putWord(std::string& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        bytes[offset + i] = char(value >> (8 * i));
    }
}

inline std::string ddsFile(const DDSFileSpec& spec) {
    const bool extended = spec.fourCC == "DX10";
    std::string bytes(extended ? 148 : 128, '\0');
    std::memcpy(bytes.data(), "DDS ", 4);
    putWord(bytes, 4, 124);
    putWord(bytes, 8, spec.flags);
    putWord(bytes, 12, spec.height);
    putWord(bytes, 16, spec.width);
    putWord(bytes, 24, spec.depth);
    putWord(bytes, 28, spec.mipCount);
    putWord(bytes, 76, 32);
    putWord(bytes, 80, spec.pixelFlags);
    if (spec.numericFourCC != 0) {
        putWord(bytes, 84, spec.numericFourCC);
    } else if (spec.fourCC.size() == 4) {
        std::memcpy(bytes.data() + 84, spec.fourCC.data(), 4);
    }
    putWord(bytes, 88, spec.bitCount);
    for (int i = 0; i < 4; i++) {
        putWord(bytes, 92 + 4 * i, spec.masks[i]);
    }
    putWord(bytes, 108, 0x1000);
    putWord(bytes, 112, spec.caps2);
    if (extended) {
        putWord(bytes, 128, spec.dxgiFormat);
        putWord(bytes, 132, spec.resourceDimension);
        putWord(bytes, 136, spec.miscFlags);
        putWord(bytes, 140, spec.arraySize);
    }
    for (size_t i = 0; i < spec.dataBytes; i++) {
        bytes.push_back(char(i));
    }
    return bytes;
}

// An RGBA PNG whose texel (x, y) is color(x, y) as 0xAABBGGRR.
inline std::string pngFile(uint32_t width, uint32_t height, const std::function<uint32_t(uint32_t, uint32_t)>& color) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            pixels[size_t(y) * width + x] = color(x, y);
        }
    }
    std::string encoded;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &encoded, int(width), int(height), 4, pixels.data(), int(width * 4));
    return encoded;
}

inline std::string solidPNG(uint32_t width, uint32_t height, uint32_t color) {
    return pngFile(width, height, [color](uint32_t, uint32_t) { return color; });
}

struct LowMipSpec {
    std::string magic = "LOMC";
    uint32_t version = 3;
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t format = 71; // BC1_UNORM
    std::vector<uint32_t> sizes = {8};
    std::vector<uint32_t> pitches = {8};
    std::string path = "tex/a.dds";
};

inline void appendWord(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        bytes.push_back(char(value >> (8 * i)));
    }
}

// Appends one low-mip cache record; level bytes are the level's number plus one.
inline void appendRecord(std::string& file, const LowMipSpec& spec) {
    file += spec.magic;
    appendWord(file, spec.version);
    appendWord(file, spec.width);
    appendWord(file, spec.height);
    appendWord(file, spec.format);
    appendWord(file, uint32_t(spec.sizes.size()));
    appendWord(file, uint32_t(spec.path.size()));
    for (uint32_t size : spec.sizes) {
        appendWord(file, size);
    }
    for (uint32_t pitch : spec.pitches) {
        appendWord(file, pitch);
    }
    file += spec.path;
    for (size_t i = 0; i < spec.sizes.size(); i++) {
        file.resize((file.size() + 511) / 512 * 512, '\0');
        file.append(spec.sizes[i], char(i + 1));
    }
}

inline std::vector<uint8_t> toBytes(const std::string& text) { return {text.begin(), text.end()}; }

} // namespace zbc::test

#include "textures/dds.h"
#include "file_words.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Prism {

namespace {

constexpr uint32_t HeaderBytes = 128;
constexpr uint32_t ExtendedHeaderBytes = 148;

constexpr uint32_t FlagDepth = 0x800000;
constexpr uint32_t PixelAlpha = 0x2;
constexpr uint32_t PixelFourCC = 0x4;
constexpr uint32_t PixelRGB = 0x40;
constexpr uint32_t PixelLuminance = 0x20000;
constexpr uint32_t PixelBump = 0x80000;
constexpr uint32_t Caps2CubeMap = 0x200;
constexpr uint32_t Caps2AllFaces = 0xFE00;
constexpr uint32_t Caps2Volume = 0x200000;

constexpr uint32_t fourCC(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | (uint32_t(uint8_t(text[1])) << 8) | (uint32_t(uint8_t(text[2])) << 16) |
           (uint32_t(uint8_t(text[3])) << 24);
}

struct FourCCFormat {
    uint32_t code;
    uint32_t dxgi;
};

// FourCC codes and the numeric format codes older writers put in their place.
constexpr FourCCFormat FourCCFormats[] = {
    {fourCC("DXT1"), 71}, {fourCC("DXT2"), 74}, {fourCC("DXT3"), 74}, {fourCC("DXT4"), 77}, {fourCC("DXT5"), 77},
    {fourCC("ATI1"), 80}, {fourCC("BC4U"), 80}, {fourCC("BC4S"), 81}, {fourCC("ATI2"), 83}, {fourCC("BC5U"), 83},
    {fourCC("BC5S"), 84}, {fourCC("RGBG"), 68}, {fourCC("GRGB"), 69}, {fourCC("YUY2"), 107},
    {23, 85},  {25, 86},  {26, 115}, {28, 61},  {31, 24},  {36, 11},  {110, 13},
    {111, 54}, {112, 34}, {113, 10}, {114, 41}, {115, 16}, {116, 2},
};

struct MaskFormat {
    uint32_t flag;
    uint32_t bits;
    uint32_t red, green, blue, alpha;
    bool anyAlpha;
    uint32_t dxgi;
};

constexpr MaskFormat MaskFormats[] = {
    {PixelRGB, 24, 0xFF0000, 0xFF00, 0xFF, 0, true, 88},
    {PixelRGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, false, 28},
    {PixelRGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false, 87},
    {PixelRGB, 32, 0xFF0000, 0xFF00, 0xFF, 0, false, 88},
    {PixelRGB, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, false, 24},
    {PixelRGB, 32, 0xFFFF, 0xFFFF0000, 0, 0, false, 35},
    {PixelRGB, 32, 0xFFFFFFFF, 0, 0, 0, false, 41},
    {PixelRGB, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, false, 86},
    {PixelRGB, 16, 0xF800, 0x7E0, 0x1F, 0, false, 85},
    {PixelRGB, 16, 0xF00, 0xF0, 0xF, 0xF000, false, 115},
    {PixelLuminance, 8, 0xFF, 0, 0, 0, false, 61},
    {PixelLuminance, 8, 0xFF, 0, 0, 0xFF00, false, 49},
    {PixelLuminance, 16, 0xFF, 0, 0, 0xFF00, false, 49},
    {PixelLuminance, 16, 0xFFFF, 0, 0, 0, false, 56},
    {PixelBump, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, false, 31},
    {PixelBump, 32, 0xFFFF, 0xFFFF0000, 0, 0, false, 37},
    {PixelBump, 16, 0xFF, 0xFF00, 0, 0, false, 51},
};

struct DXGIFormatRow {
    RenderFormat format;
    uint16_t bits;
};

// Indexed by DXGI format number, 0 to 99; the formats above 99 that the
// header tables name (YUY2, B4G4R4A4) have no render format.
constexpr DXGIFormatRow DXGIFormats[100] = {
    {RenderFormat::UNKNOWN, 0},
    {RenderFormat::R32G32B32A32_TYPELESS, 128}, {RenderFormat::R32G32B32A32_FLOAT, 128},
    {RenderFormat::R32G32B32A32_UINT, 128}, {RenderFormat::R32G32B32A32_SINT, 128},
    {RenderFormat::R32G32B32_TYPELESS, 96}, {RenderFormat::R32G32B32_FLOAT, 96},
    {RenderFormat::R32G32B32_UINT, 96}, {RenderFormat::R32G32B32_SINT, 96},
    {RenderFormat::R16G16B16A16_TYPELESS, 64}, {RenderFormat::R16G16B16A16_FLOAT, 64},
    {RenderFormat::R16G16B16A16_UNORM, 64}, {RenderFormat::R16G16B16A16_UINT, 64},
    {RenderFormat::R16G16B16A16_SNORM, 64}, {RenderFormat::R16G16B16A16_SINT, 64},
    {RenderFormat::R32G32_TYPELESS, 64}, {RenderFormat::R32G32_FLOAT, 64},
    {RenderFormat::R32G32_UINT, 64}, {RenderFormat::R32G32_SINT, 64},
    // 19-22: depth-stencil and planar forms.
    {RenderFormat::UNKNOWN, 64}, {RenderFormat::UNKNOWN, 64}, {RenderFormat::UNKNOWN, 64}, {RenderFormat::UNKNOWN, 64},
    // 23-26: ten- and eleven-bit packed forms.
    {RenderFormat::UNKNOWN, 32}, {RenderFormat::UNKNOWN, 32}, {RenderFormat::UNKNOWN, 32}, {RenderFormat::UNKNOWN, 32},
    {RenderFormat::R8G8B8A8_TYPELESS, 32}, {RenderFormat::R8G8B8A8_UNORM, 32},
    {RenderFormat::UNKNOWN, 32}, // R8G8B8A8_UNORM_SRGB
    {RenderFormat::R8G8B8A8_UINT, 32}, {RenderFormat::R8G8B8A8_SNORM, 32}, {RenderFormat::R8G8B8A8_SINT, 32},
    {RenderFormat::R16G16_TYPELESS, 32}, {RenderFormat::R16G16_FLOAT, 32}, {RenderFormat::R16G16_UNORM, 32},
    {RenderFormat::R16G16_UINT, 32}, {RenderFormat::R16G16_SNORM, 32}, {RenderFormat::R16G16_SINT, 32},
    {RenderFormat::R32_TYPELESS, 32}, {RenderFormat::D32_FLOAT, 32}, {RenderFormat::R32_FLOAT, 32},
    {RenderFormat::R32_UINT, 32}, {RenderFormat::R32_SINT, 32},
    // 44-47: 24-bit depth forms.
    {RenderFormat::UNKNOWN, 32}, {RenderFormat::UNKNOWN, 32}, {RenderFormat::UNKNOWN, 32}, {RenderFormat::UNKNOWN, 32},
    {RenderFormat::R8G8_TYPELESS, 16}, {RenderFormat::R8G8_UNORM, 16}, {RenderFormat::R8G8_UINT, 16},
    {RenderFormat::R8G8_SNORM, 16}, {RenderFormat::R8G8_SINT, 16},
    {RenderFormat::R16_TYPELESS, 16}, {RenderFormat::R16_FLOAT, 16}, {RenderFormat::D16_UNORM, 16},
    {RenderFormat::R16_UNORM, 16}, {RenderFormat::R16_UINT, 16}, {RenderFormat::R16_SNORM, 16},
    {RenderFormat::R16_SINT, 16},
    {RenderFormat::R8_TYPELESS, 8}, {RenderFormat::R8_UNORM, 8}, {RenderFormat::R8_UINT, 8},
    {RenderFormat::R8_SNORM, 8}, {RenderFormat::R8_SINT, 8},
    {RenderFormat::UNKNOWN, 8},  // A8_UNORM
    {RenderFormat::UNKNOWN, 1},  // R1_UNORM
    {RenderFormat::UNKNOWN, 32}, // R9G9B9E5_SHAREDEXP
    {RenderFormat::UNKNOWN, 32}, // R8G8_B8G8_UNORM
    {RenderFormat::UNKNOWN, 32}, // G8R8_G8B8_UNORM
    {RenderFormat::BC1_TYPELESS, 64}, {RenderFormat::BC1_UNORM, 64}, {RenderFormat::BC1_UNORM_SRGB, 64},
    {RenderFormat::BC2_TYPELESS, 128}, {RenderFormat::BC2_UNORM, 128}, {RenderFormat::BC2_UNORM_SRGB, 128},
    {RenderFormat::BC3_TYPELESS, 128}, {RenderFormat::BC3_UNORM, 128}, {RenderFormat::BC3_UNORM_SRGB, 128},
    {RenderFormat::BC4_TYPELESS, 64}, {RenderFormat::BC4_UNORM, 64}, {RenderFormat::BC4_SNORM, 64},
    // The typeless BC5 form is laid out one texel per block, which no
    // texture of its render format can take.
    {RenderFormat::UNKNOWN, 32}, {RenderFormat::BC5_UNORM, 128}, {RenderFormat::BC5_SNORM, 128},
    {RenderFormat::UNKNOWN, 16}, // B5G6R5_UNORM
    {RenderFormat::UNKNOWN, 16}, // B5G5R5A1_UNORM
    {RenderFormat::B8G8R8A8_UNORM, 32},
    // 88-93: the X and SRGB forms of B8G8R8.
    {RenderFormat::UNKNOWN, 32}, {RenderFormat::UNKNOWN, 32}, {RenderFormat::UNKNOWN, 32}, {RenderFormat::UNKNOWN, 32},
    {RenderFormat::UNKNOWN, 32}, {RenderFormat::UNKNOWN, 32},
    {RenderFormat::UNKNOWN, 32}, {RenderFormat::BC6H_UF16, 128}, {RenderFormat::BC6H_SF16, 128},
    {RenderFormat::UNKNOWN, 32}, {RenderFormat::BC7_UNORM, 128}, {RenderFormat::BC7_UNORM_SRGB, 128},
};

bool isSRGB(uint32_t dxgi) {
    switch (dxgi) {
    case 29: case 72: case 75: case 78: case 91: case 93: case 99: return true;
    default: return false;
    }
}

uint32_t formatFromPixelFormat(const uint8_t* bytes) {
    const uint32_t flags = readWord(bytes, 80);
    if ((flags & PixelFourCC) != 0) {
        const uint32_t code = readWord(bytes, 84);
        for (const FourCCFormat& row : FourCCFormats) {
            if (row.code == code) {
                return row.dxgi;
            }
        }
        return 0;
    }
    const uint32_t bits = readWord(bytes, 88);
    const uint32_t red = readWord(bytes, 92);
    const uint32_t green = readWord(bytes, 96);
    const uint32_t blue = readWord(bytes, 100);
    const uint32_t alpha = readWord(bytes, 104);
    for (const MaskFormat& row : MaskFormats) {
        if ((flags & row.flag) != 0 && bits == row.bits && red == row.red && green == row.green && blue == row.blue &&
            (row.anyAlpha || alpha == row.alpha)) {
            return row.dxgi;
        }
    }
    if ((flags & PixelAlpha) != 0 && bits == 8) {
        return 65;
    }
    return 0;
}

uint64_t ceilDivide(uint64_t value, uint64_t divisor) { return (value + divisor - 1) / divisor; }

} // namespace

RenderFormat renderFormatFromDXGI(uint32_t dxgiFormat) {
    return dxgiFormat < std::size(DXGIFormats) ? DXGIFormats[dxgiFormat].format : RenderFormat::UNKNOWN;
}

uint32_t dxgiBitsPerBlock(uint32_t dxgiFormat) {
    if (dxgiFormat < std::size(DXGIFormats)) {
        return DXGIFormats[dxgiFormat].bits;
    }
    return dxgiFormat == 107 ? 32 : dxgiFormat == 115 ? 16 : 0;
}

bool dxgiIsBlockCompressed(uint32_t dxgiFormat) {
    return (dxgiFormat >= 70 && dxgiFormat <= 81) || dxgiFormat == 83 || dxgiFormat == 84 || dxgiFormat == 95 ||
           dxgiFormat == 96 || dxgiFormat == 98 || dxgiFormat == 99;
}

bool readDDSHeader(const uint8_t* bytes, size_t size, DDSDescription& description, const char** refusal) {
    if (size < 4 || readWord(bytes, 0) != DDSMagic) {
        return refuse(refusal, "it is not a DDS image");
    }
    if (size < HeaderBytes) {
        return refuse(refusal, "its DDS header is incomplete");
    }

    description = DDSDescription();
    const uint32_t flags = readWord(bytes, 8);
    description.height = std::max(readWord(bytes, 12), 1u);
    description.width = std::max(readWord(bytes, 16), 1u);
    description.depth = std::max(readWord(bytes, 24), 1u);
    description.mipCount = std::max(readWord(bytes, 28), 1u);
    const uint32_t caps2 = readWord(bytes, 112);

    const bool extended = (readWord(bytes, 80) & PixelFourCC) != 0 && readWord(bytes, 84) == fourCC("DX10");
    if (extended) {
        if (size < ExtendedHeaderBytes) {
            return refuse(refusal, "its DDS header is incomplete");
        }
        description.headerSize = ExtendedHeaderBytes;
        description.format = readWord(bytes, 128);
        description.arraySize = std::max(readWord(bytes, 140), 1u);
        switch (readWord(bytes, 132)) {
        case 2:
            description.type = DDSType::Texture1D;
            description.depth = 1;
            break;
        case 3:
            // A cube map of this form carries the texture-cube bit in its misc flags.
            description.type = (readWord(bytes, 136) & 0x4) != 0 ? DDSType::Cube : DDSType::Texture2D;
            description.depth = 1;
            break;
        case 4:
            description.type = DDSType::Texture3D;
            description.arraySize = 1;
            break;
        default:
            return refuse(refusal, "its DDS header names no known dimension");
        }
    } else {
        description.format = formatFromPixelFormat(bytes);
        if ((flags & FlagDepth) != 0 || (caps2 & Caps2Volume) != 0) {
            description.type = DDSType::Texture3D;
        } else if ((caps2 & Caps2CubeMap) != 0) {
            if ((caps2 & Caps2AllFaces) != Caps2AllFaces) {
                return refuse(refusal, "it is a cube map without all six faces");
            }
            description.type = DDSType::Cube;
            description.depth = 1;
        } else {
            description.type = DDSType::Texture2D;
            description.depth = 1;
        }
    }

    description.bitsPerBlock = dxgiBitsPerBlock(description.format);
    description.compressed = dxgiIsBlockCompressed(description.format);
    description.blockWidth = description.compressed ? 4 : 1;
    description.blockHeight = description.blockWidth;
    description.srgb = isSRGB(description.format);
    return true;
}

uint64_t largestDDSFileSize(uint64_t maxTextureSize) {
    uint64_t widestBitsPerTexel = 0;
    for (uint32_t format = 0; format < std::size(DXGIFormats); format++) {
        if (DXGIFormats[format].format != RenderFormat::UNKNOWN) {
            const uint64_t blockTexels = dxgiIsBlockCompressed(format) ? 16 : 1;
            widestBitsPerTexel = std::max(widestBitsPerTexel, ceilDivide(DXGIFormats[format].bits, blockTexels));
        }
    }
    uint64_t chainTexels = 0;
    for (uint64_t side = maxTextureSize; side > 0; side >>= 1) {
        chainTexels += side * side;
    }
    return ExtendedHeaderBytes + ceilDivide(chainTexels * widestBitsPerTexel, 8);
}

bool planDDSUpload(const DDSDescription& description, uint64_t fileSize, uint64_t maxTextureSize, DDSUploadPlan& plan,
                   const char** refusal) {
    plan = DDSUploadPlan();
    plan.format = renderFormatFromDXGI(description.format);
    if (plan.format == RenderFormat::UNKNOWN || description.bitsPerBlock == 0) {
        return refuse(refusal, "its pixel format has no texture format");
    }

    // Texture packs hold two-dimensional images; a one-dimensional one is a
    // single row.
    if (description.type == DDSType::Texture2D) {
        plan.dimension = RenderTextureDimension::TEXTURE_2D;
    } else if (description.type == DDSType::Texture1D && description.height == 1) {
        plan.dimension = RenderTextureDimension::TEXTURE_1D;
    } else {
        return refuse(refusal, "it is not a two-dimensional image");
    }

    if (maxTextureSize == 0) {
        maxTextureSize = DefaultMaxTextureSize;
    }
    plan.blockSize = dxgiIsBlockCompressed(description.format) ? 4 : 1;
    const uint64_t width = alignUp(description.width, plan.blockSize);
    const uint64_t height = alignUp(description.height, plan.blockSize);
    if (width > maxTextureSize || height > maxTextureSize) {
        return refuse(refusal, "it is larger than the largest texture of the device");
    }
    // The full chain of the texture as created, down to 1 x 1.
    const uint32_t longestChain = uint32_t(std::bit_width(std::max(width, height)));
    if (description.mipCount > longestChain) {
        return refuse(refusal, "it announces more mips than its size has");
    }
    plan.width = uint32_t(width);
    plan.height = uint32_t(height);
    plan.bytesPerBlock = std::max(RenderFormatSize(plan.format), 1u);

    const uint64_t bits = description.bitsPerBlock;
    uint64_t sourceBits = 0;
    uint64_t stagingOffset = 0;
    plan.mips.resize(description.mipCount);
    for (uint32_t i = 0; i < description.mipCount; i++) {
        DDSMipPlan& mip = plan.mips[i];
        const uint64_t w = std::max<uint64_t>(1, description.width >> i);
        const uint64_t h = std::max<uint64_t>(1, height >> i);
        mip.rowBytes = ceilDivide(ceilDivide(w, description.blockWidth) * bits, 8);
        mip.rowPitch = alignUp(mip.rowBytes, DDSRowAlignment);
        mip.rows = ceilDivide(h, plan.blockSize);
        mip.stagingOffset = stagingOffset;
        mip.sourceOffset = description.headerSize + sourceBits / 8;
        mip.width = uint32_t(std::max<uint64_t>(1, width >> i));
        mip.height = uint32_t(std::max<uint64_t>(1, height >> i));

        const uint64_t headerW = std::max<uint64_t>(1, description.width >> i);
        const uint64_t headerH = std::max<uint64_t>(1, description.height >> i);
        sourceBits += ceilDivide(headerH, description.blockHeight) * ceilDivide(headerW, description.blockWidth) * bits;

        stagingOffset += mip.rowPitch * mip.rows;
        plan.stagingSize = stagingOffset;
        stagingOffset = alignUp(stagingOffset, DDSMipAlignment);
    }

    // The file must hold every mip its header announces. The rows of a mip
    // are counted from the rounded height, so the last mip's rows can still
    // reach past that: what lies past the file's end stays zero.
    const uint64_t announcedEnd = description.headerSize + sourceBits / 8;
    if (announcedEnd > fileSize) {
        return refuse(refusal, "it is shorter than its header announces");
    }
    plan.sourceEnd = announcedEnd;
    for (DDSMipPlan& mip : plan.mips) {
        mip.sourceBytes = std::min(mip.rows * mip.rowBytes, fileSize - mip.sourceOffset);
        plan.sourceEnd = std::max(plan.sourceEnd, mip.sourceOffset + mip.sourceBytes);
    }
    return true;
}

} // namespace Prism

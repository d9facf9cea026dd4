// The DDS image file as texture packs carry it: the header (with its DX10
// extension), the DXGI formats it names, and the plan of how its mips go into
// a staging buffer for the GPU copy. Everything here is checked against the
// file's length and the device's limits, since pack files are outside bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rhi/render_types.h"

namespace Prism {

struct DDSDescription {
    // DXGI format number; 0 when not recognised.
    uint32_t format = 0;
    // 0 one-dimensional, 1 two-dimensional, 2 three-dimensional, 3 cube map.
    uint32_t type = 1;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipCount = 1;
    uint32_t arraySize = 1;
    // Bits of one texel, or of one block for block-compressed formats.
    uint32_t bitsPerBlock = 0;
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    bool compressed = false;
    bool srgb = false;
    uint32_t headerSize = 128;
};

namespace DDSType {
enum : uint32_t { Texture1D = 0, Texture2D = 1, Texture3D = 2, Cube = 3 };
}

// False for a wrong magic, bytes shorter than the header, and a cube map
// without all six faces; `refusal`, when given, then says why in words.
bool readDDSHeader(const uint8_t* bytes, size_t size, DDSDescription& description, const char** refusal = nullptr);

// The RenderFormat of the same name; UNKNOWN when there is none.
RenderFormat renderFormatFromDXGI(uint32_t dxgiFormat);
// Bits per texel, or per block for the block-compressed formats; 0 when unknown.
uint32_t dxgiBitsPerBlock(uint32_t dxgiFormat);
// The formats the loader lays out in 4 x 4 blocks.
bool dxgiIsBlockCompressed(uint32_t dxgiFormat);

struct DDSMipPlan {
    // Where the mip's rows are read in the file and written in the staging buffer.
    uint64_t sourceOffset = 0;
    uint64_t stagingOffset = 0;
    uint64_t rowBytes = 0;
    uint64_t rowPitch = 0;
    uint64_t rows = 0;
    // Bytes of the mip's rows that lie inside the file.
    uint64_t sourceBytes = 0;
    // The copy's extent in texels.
    uint32_t width = 0;
    uint32_t height = 0;
};

struct DDSUploadPlan {
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureDimension dimension = RenderTextureDimension::UNKNOWN;
    // Rounded up to whole blocks.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t blockSize = 1;
    uint32_t bytesPerBlock = 1;
    std::vector<DDSMipPlan> mips;
    uint64_t stagingSize = 0;
    // The end of the file's bytes that the copies read (at most the file's
    // size): nothing past it is used, so nothing past it need be read.
    uint64_t sourceEnd = 0;
};

// Staging rows are padded to this many bytes and mips start on multiples of
// twice it, as the render interface's buffer-to-texture copies require.
inline constexpr uint64_t DDSRowAlignment = 256;
inline constexpr uint64_t DDSMipAlignment = 512;
// Used when the device does not tell its largest texture.
inline constexpr uint64_t DefaultMaxTextureSize = 16384;

// The size of the largest DDS file planDDSUpload accepts at that largest
// texture size: the extended header and a full mip chain of a square image
// in the widest format.
uint64_t largestDDSFileSize(uint64_t maxTextureSize);

// False when the image cannot be uploaded safely: a format without a render
// format (the typeless BC5, BC6H and BC7 forms among them), a cube map or a
// three-dimensional image, sizes or a mip count beyond the device's limits,
// or a file that does not hold every mip its header announces; `refusal`,
// when given, then says why in words.
bool planDDSUpload(const DDSDescription& description, uint64_t fileSize, uint64_t maxTextureSize, DDSUploadPlan& plan,
                   const char** refusal = nullptr);

} // namespace Prism

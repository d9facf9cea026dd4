// Reading a texture pack's replacement image (a DDS or PNG file) by its
// header: the first bytes of the file say how much of it the decoder can
// use, so no file is read further than that, whatever its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "textures/pack_file_system.h"

namespace Prism {

// Enough of a file for either header: the DDS header with its extension
// (the PNG signature with its header chunk is shorter).
inline constexpr size_t ReplacementImageHeaderSize = 148;
// Room a PNG file may take beyond its image data: palette, transparency,
// colour profile and text chunks.
inline constexpr uint64_t PNGOtherChunksAllowance = uint64_t(1) << 20;

struct PNGHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colorType = 0;
    bool interlaced = false;
};

// False unless the bytes begin with the PNG signature and a header chunk of
// a form the format defines; `refusal` then says why in words.
bool readPNGHeader(const uint8_t* bytes, size_t size, PNGHeader& header, const char** refusal = nullptr);
// The bytes of the image data before compression: each row with its filter
// byte, each pass of an interlaced image on its own.
uint64_t pngImageDataSize(const PNGHeader& header);

// How many leading bytes of a file of `fileSize` bytes the decoder reads,
// judged from the file's first bytes (at most ReplacementImageHeaderSize of
// them): the mips a DDS header announces, or the whole of a PNG file that is
// no larger than twice its image data plus the allowance. 0 when the file
// is refused, with `refusal` saying why in words: neither format, a header
// that is damaged or names a format or size the device cannot take, or a
// file shorter (DDS) or larger (PNG) than its header allows.
uint64_t replacementImageReadSize(const uint8_t* header, size_t headerSize, uint64_t fileSize, uint64_t maxTextureSize,
                                  const char** refusal);

// Reads the part of a pack's image file that replacementImageReadSize
// allows into `bytes`; true when it was read. A refused file is not read
// past its header, and one line names it with the reason the first time
// the pack is asked for it.
bool readReplacementImage(const PackFileSystem& fileSystem, const std::string& path, uint64_t maxTextureSize,
                          std::vector<uint8_t>& bytes);

} // namespace Prism

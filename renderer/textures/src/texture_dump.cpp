// Texture dumps for texture-pack makers: the TMEM a texture was decoded from,
// its tile, and the RDRAM image and palette its loads read, named by hash.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "recomp/crash_safe_file.h"
#include "recomp/log_text.h"
#include "textures/texture_manager.h"

namespace Prism {

namespace {

using json = nlohmann::json;

// The palette's load record sits at this TMEM word address (8-bit textures),
// or 16 words further per palette (4-bit textures).
constexpr uint16_t PaletteWordAddress = 256;

struct RDRAMRange {
    uint64_t start = 0;
    uint64_t size = 0;
};

const char* loadTypeText(LoadOperationKind kind) {
    switch (kind) {
    case LoadOperationKind::Block:
        return "Block";
    case LoadOperationKind::TLUT:
        return "TLUT";
    case LoadOperationKind::Tile:
        break;
    }
    return "Tile";
}

const char* tlutText(uint32_t tlut) {
    switch (tlut) {
    case 0x8000:
        return "RGBA16";
    case 0xC000:
        return "IA16";
    default:
        return "None";
    }
}

int64_t texelBytes(int64_t texels, uint8_t siz) {
    return (texels << siz) >> 1;
}

// The RDRAM bytes the load behind a texture read. Nothing when the load's
// coordinates run backwards: the sizes would wrap.
std::optional<RDRAMRange> sourceImageRange(const LoadOperation& load, const TileDescriptor& textureTile, uint16_t width,
                                           uint16_t height) {
    const TileDescriptor& tile = load.tile;
    const TextureImage& image = load.texture;
    int64_t rowBytes = texelBytes(image.width, image.siz);
    const int64_t xOffset = texelBytes(tile.uls / 4, image.siz);
    int64_t loadBytes = 0;
    int64_t start = image.address;
    switch (load.kind) {
    case LoadOperationKind::Block: {
        const int64_t texels = int64_t(tile.lrs) - int64_t(tile.uls);
        if (texels < 0 || tile.siz > 4) {
            return std::nullopt;
        }
        loadBytes = (texels >> (4 - tile.siz)) * 8 + 8;
        start = image.address + xOffset + rowBytes * tile.ult;
        rowBytes = std::max<int64_t>(rowBytes, 8 * int64_t(textureTile.line));
        break;
    }
    case LoadOperationKind::TLUT:
        break;
    case LoadOperationKind::Tile:
    default: {
        const int64_t firstRow = tile.ult >> 2;
        const int64_t rows = int64_t(tile.lrt / 4) - firstRow + 1;
        if (rows < 0) {
            return std::nullopt;
        }
        loadBytes = rows * rowBytes;
        start = image.address + xOffset + rowBytes * firstRow;
        break;
    }
    }
    const int64_t textureRowBytes = texelBytes(width, textureTile.siz);
    const int64_t size = std::max(std::max(textureRowBytes, rowBytes) * int64_t(height), loadBytes);
    return RDRAMRange{uint64_t(start), uint64_t(size)};
}

std::optional<RDRAMRange> paletteLoadRange(const LoadOperation& load) {
    const TileDescriptor& tile = load.tile;
    const TextureImage& image = load.texture;
    const int64_t rowBytes = texelBytes(image.width, image.siz);
    const int64_t columns = int64_t(tile.lrs / 4) - int64_t(tile.uls / 4);
    const int64_t rows = int64_t(tile.lrt / 4) - int64_t(tile.ult / 4);
    if (columns < 0 || rows < 0) {
        return std::nullopt;
    }
    const int64_t size = columns * 8 + rowBytes * rows + 8;
    const int64_t start = image.address + texelBytes(tile.uls / 4, image.siz) + (tile.ult / 4) * rowBytes;
    return RDRAMRange{uint64_t(start), uint64_t(size)};
}

// Written beside the file and renamed over it, so a dump cut short (a crash,
// a full disk) never leaves a short file under the texture's name. A failure
// is told once per folder and reason: a full disk would fail every texture
// met after it.
void writeDumpFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code error;
    if (recomp::write_output(path, bytes, error) && recomp::replace_with_output(path, error)) {
        return;
    }
    if (recomp::first_write_failure(path.parent_path(), error)) {
        fprintf(stderr, "[gfx] Could not write the texture dump %s: %s\n", recomp::log_text(path.string()).c_str(),
                error.message().c_str());
    }
}

void writeRaw(const std::filesystem::path& path, const uint8_t* bytes, uint64_t size) {
    writeDumpFile(path, std::string_view(reinterpret_cast<const char*>(bytes), size_t(size)));
}

void writeJson(const std::filesystem::path& path, const json& document) {
    writeDumpFile(path, document.dump(4) + "\n");
}

json loadRecordToJson(const LoadOperation& load) {
    return {{"tile", loadTileToJson(load.tile)},
            {"type", loadTypeText(load.kind)},
            {"texture", textureImageToJson(load.texture)}};
}

template <typename T> T numberOr0(const json& j, const char* key) {
    const auto found = j.find(key);
    return found == j.end() ? T(0) : found->get<T>();
}

} // namespace

json loadTileToJson(const TileDescriptor& tile) {
    return {{"fmt", tile.fmt},         {"siz", tile.siz},       {"line", tile.line},     {"tmem", tile.tmem},
            {"palette", tile.palette}, {"cms", tile.cms},       {"cmt", tile.cmt},       {"masks", tile.masks},
            {"maskt", tile.maskt},     {"shifts", tile.shifts}, {"shiftt", tile.shiftt}, {"uls", tile.uls},
            {"ult", tile.ult},         {"lrs", tile.lrs},       {"lrt", tile.lrt}};
}

TileDescriptor loadTileFromJson(const json& j) {
    TileDescriptor tile;
    tile.fmt = numberOr0<uint8_t>(j, "fmt");
    tile.siz = numberOr0<uint8_t>(j, "siz");
    tile.line = numberOr0<uint16_t>(j, "line");
    tile.tmem = numberOr0<uint16_t>(j, "tmem");
    tile.palette = numberOr0<uint8_t>(j, "palette");
    tile.cms = numberOr0<uint8_t>(j, "cms");
    tile.cmt = numberOr0<uint8_t>(j, "cmt");
    tile.masks = numberOr0<uint8_t>(j, "masks");
    tile.maskt = numberOr0<uint8_t>(j, "maskt");
    tile.shifts = numberOr0<uint8_t>(j, "shifts");
    tile.shiftt = numberOr0<uint8_t>(j, "shiftt");
    tile.uls = numberOr0<uint16_t>(j, "uls");
    tile.ult = numberOr0<uint16_t>(j, "ult");
    tile.lrs = numberOr0<uint16_t>(j, "lrs");
    tile.lrt = numberOr0<uint16_t>(j, "lrt");
    return tile;
}

json textureImageToJson(const TextureImage& image) {
    return {{"address", image.address}, {"fmt", image.fmt}, {"siz", image.siz}, {"width", image.width}};
}

TextureImage textureImageFromJson(const json& j) {
    TextureImage image;
    image.address = numberOr0<uint32_t>(j, "address");
    image.fmt = numberOr0<uint8_t>(j, "fmt");
    image.siz = numberOr0<uint8_t>(j, "siz");
    image.width = numberOr0<uint16_t>(j, "width");
    return image;
}

void TextureManager::dumpTexture(uint64_t hash, const uint8_t* tmem, const TileDescriptor& loadTile, uint16_t width,
                                 uint16_t height, uint32_t tlut) {
    if (!dumpedHashSet.insert(hash).second) {
        return;
    }
    char baseName[32];
    std::snprintf(baseName, sizeof(baseName), "%016" PRIx64 ".v%u", hash, LatestTMEMHashVersion);
    const std::filesystem::path base = *dumpSource.folder / baseName;
    const auto file = [&](const char* suffix) { return std::filesystem::path(base.string() + suffix); };
    // A range that leaves RDRAM is not written: the game controls these addresses.
    const auto inRDRAM = [&](const RDRAMRange& range) {
        return dumpSource.rdram != nullptr && range.start <= dumpSource.rdramSize &&
               range.size <= dumpSource.rdramSize - range.start;
    };
    const auto loadAt = [&](uint32_t word) -> const LoadOperation* {
        const std::vector<LoadOperation>* loads = dumpSource.loadOperationsByTMEM;
        return loads != nullptr && word < loads->size() ? &(*loads)[word] : nullptr;
    };

    writeRaw(file(".tmem"), tmem, TMEMBytes);

    if (const LoadOperation* load = loadAt(loadTile.tmem)) {
        const std::optional<RDRAMRange> range = sourceImageRange(*load, loadTile, width, height);
        if (range && range->size != 0 && inRDRAM(*range)) {
            writeRaw(file(".rice.rdram"), dumpSource.rdram + range->start, range->size);
            writeJson(file(".rice.json"), loadRecordToJson(*load));
        }
    }

    if (tlut != 0) {
        const uint32_t word = loadTile.siz != 0 ? PaletteWordAddress : PaletteWordAddress + 16u * loadTile.palette;
        if (const LoadOperation* palette = loadAt(word)) {
            const std::optional<RDRAMRange> range = paletteLoadRange(*palette);
            if (range && range->size != 0 && inRDRAM(*range)) {
                writeRaw(file(".rice.palette.rdram"), dumpSource.rdram + range->start, range->size);
            }
            writeJson(file(".rice.palette.json"), loadRecordToJson(*palette));
        }
    }

    writeJson(file(".tile.json"),
              {{"tile", loadTileToJson(loadTile)}, {"width", width}, {"height", height}, {"tlut", tlutText(tlut)}});
}

} // namespace Prism

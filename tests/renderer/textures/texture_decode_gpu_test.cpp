// Every texture format of the console through the texture cache's upload pass
// on the machine's Vulkan driver: texture memory copied, decoded on the GPU,
// read back and compared with a decode on the CPU.
#include <gtest/gtest.h>

#include <random>

#include "hang_guard.h"
#include "pack_fixture.h"
#include "replacement_images.h"
#include "textures/texture_cache.h"
#include "vulkan_fixture.h"
#include "zip_writer.h"

namespace {

using namespace Prism;

struct DecodeCase {
    const char* name;
    uint8_t fmt;
    uint8_t siz;
    uint32_t tlut;
    uint8_t palette;
};

constexpr uint32_t DecodeWidth = 16;
constexpr uint32_t DecodeHeight = 12;
constexpr uint16_t DecodeTMEMWord = 8;

uint32_t rowBytes(uint8_t siz) {
    // 32-bit texels take two bytes in each half of texture memory.
    const uint32_t bits[] = {4, 8, 16, 16};
    return DecodeWidth * bits[siz] / 8;
}

uint8_t expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
uint8_t expand4(uint32_t v) { return uint8_t(v * 17); }
uint8_t expand3(uint32_t v) { return uint8_t((v << 5) | (v << 2) | (v >> 1)); }

std::array<uint8_t, 4> fromRGBA16(uint32_t v) {
    return {expand5((v >> 11) & 31), expand5((v >> 6) & 31), expand5((v >> 1) & 31), uint8_t((v & 1) * 255)};
}
std::array<uint8_t, 4> fromIA16(uint32_t v) {
    return {uint8_t(v >> 8), uint8_t(v >> 8), uint8_t(v >> 8), uint8_t(v)};
}

// The texel (x, y) as the console would show it.
std::array<uint8_t, 4> decodeOnCPU(const std::vector<uint8_t>& tmem, const DecodeCase& c, uint32_t x, uint32_t y) {
    auto byteAt = [&](uint32_t address) { return uint32_t(tmem[address & 4095]); };
    auto halfAt = [&](uint32_t address) { return (byteAt(address) << 8) | byteAt(address + 1); };
    auto paletteColor = [&](uint32_t index) {
        const uint32_t v = halfAt(2048 + index * 8);
        return c.tlut == 0xC000 ? fromIA16(v) : fromRGBA16(v);
    };
    const uint32_t row = DecodeTMEMWord * 8 + y * rowBytes(c.siz);
    // Odd rows hold each 64-bit word with its 32-bit halves exchanged.
    const uint32_t swap = (y & 1) * 4;
    auto texelByte = [&](uint32_t address) { return byteAt(address ^ swap); };
    auto texelHalf = [&](uint32_t address) { return (texelByte(address) << 8) | texelByte(address + 1); };
    if (c.siz == 0) {
        const uint32_t n = (texelByte(row + x / 2) >> ((x & 1) == 0 ? 4 : 0)) & 15;
        if (c.fmt == 2) {
            return paletteColor((uint32_t(c.palette) << 4) | n);
        }
        if (c.fmt == 3) {
            const uint8_t i = expand3(n >> 1);
            return {i, i, i, uint8_t((n & 1) * 255)};
        }
        const uint8_t i = expand4(n);
        return {i, i, i, i};
    }
    if (c.siz == 1) {
        const uint32_t v = texelByte(row + x);
        if (c.fmt == 2) {
            return paletteColor(v);
        }
        if (c.fmt == 3) {
            const uint8_t i = expand4(v >> 4);
            return {i, i, i, expand4(v & 15)};
        }
        return {uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v)};
    }
    if (c.siz == 2) {
        const uint32_t v = texelHalf(row + x * 2);
        return c.fmt == 3 ? fromIA16(v) : fromRGBA16(v);
    }
    const uint32_t rg = texelHalf(row + x * 2);
    const uint32_t ba = texelHalf(row + x * 2 + 2048);
    return {uint8_t(rg >> 8), uint8_t(rg), uint8_t(ba >> 8), uint8_t(ba)};
}

// fmt: 0 RGBA, 2 CI, 3 IA, 4 I. siz: 0 4-bit, 1 8-bit, 2 16-bit, 3 32-bit.
const DecodeCase DecodeCases[] = {
    {"RGBA16", 0, 2, 0, 0},          {"RGBA32", 0, 3, 0, 0},      {"CI4RGBA16Palette", 2, 0, 0x8000, 11},
    {"CI4IA16Palette", 2, 0, 0xC000, 15}, {"CI8RGBA16Palette", 2, 1, 0x8000, 0}, {"CI8IA16Palette", 2, 1, 0xC000, 0},
    {"IA4", 3, 0, 0, 0},             {"IA8", 3, 1, 0, 0},         {"IA16", 3, 2, 0, 0},
    {"I4", 4, 0, 0, 0},              {"I8", 4, 1, 0, 0},
};

class TextureDecodeGPUTest : public zbc::test::VulkanCommandTest {
protected:
    void SetUp() override {
        VulkanCommandTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The renderer's own decode program, as the application builds it.
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());

        directWorker = std::make_unique<RenderWorker>(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
        copyWorker = std::make_unique<RenderWorker>(device.get(), "Texture Copy", RenderCommandListType::COPY);
        cache = std::make_unique<TextureCache>(directWorker.get(), copyWorker.get(), 1, library.get());
    }

    void TearDown() override {
        cache.reset();
        copyWorker.reset();
        directWorker.reset();
        library.reset();
        VulkanCommandTest::TearDown();
    }

    std::vector<uint8_t> readTexels(Texture* texture) {
        const uint64_t size = uint64_t(texture->width) * texture->height * 4;
        auto readback = createBuffer(size, RenderHeapType::READBACK);
        submit([&](RenderCommandList& commands) {
            RenderTextureBarrier toCopy{texture->texture.get(), RenderTextureLayout::COPY_SOURCE};
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            RenderTextureFootprint footprint;
            footprint.format = RenderFormat::R8G8B8A8_UNORM;
            footprint.width = texture->width;
            footprint.height = texture->height;
            footprint.rowWidth = texture->width;
            commands.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                       RenderTextureCopyLocation::Subresource(texture->texture.get()));
            barrierToHost(commands, readback.get());
        });
        return read<uint8_t>(*readback, size);
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderWorker> directWorker;
    std::unique_ptr<RenderWorker> copyWorker;
    std::unique_ptr<TextureCache> cache;
};

TEST_F(TextureDecodeGPUTest, EveryFormatRoundTripsThroughOnePass) {
    std::mt19937 random(0x7E57);
    std::vector<std::vector<uint8_t>> memories;
    for (size_t i = 0; i < std::size(DecodeCases); i++) {
        std::vector<uint8_t> tmem(4096);
        for (uint8_t& byte : tmem) {
            byte = uint8_t(random());
        }
        const DecodeCase& c = DecodeCases[i];
        TileDescriptor tile;
        tile.fmt = c.fmt;
        tile.siz = c.siz;
        tile.tmem = DecodeTMEMWord;
        tile.line = uint16_t(rowBytes(c.siz) / 8);
        tile.palette = c.palette;
        cache->queueGPUUploadTMEM(0x100 + i, 1, tmem.data(), int32_t(tmem.size()), DecodeWidth, DecodeHeight, c.tlut,
                                  tile, true);
        memories.push_back(std::move(tmem));
    }
    cache->waitForGPUUploads();

    for (size_t i = 0; i < std::size(DecodeCases); i++) {
        const DecodeCase& c = DecodeCases[i];
        SCOPED_TRACE(c.name);
        uint32_t index = 0;
        ASSERT_TRUE(cache->useTextureIndex(0x100 + i, 1, index));
        Texture* texture = cache->getTexture(index);
        ASSERT_NE(texture->texture, nullptr);
        const std::vector<uint8_t> texels = readTexels(texture);
        size_t mismatches = 0;
        for (uint32_t y = 0; y < DecodeHeight; y++) {
            for (uint32_t x = 0; x < DecodeWidth; x++) {
                const auto expected = decodeOnCPU(memories[i], c, x, y);
                for (uint32_t k = 0; k < 4; k++) {
                    const int got = texels[(y * DecodeWidth + x) * 4 + k];
                    // Within one step, for a decode program that rounds another way.
                    if (std::abs(got - int(expected[k])) > 1 && mismatches++ < 4) {
                        ADD_FAILURE() << "texel " << x << "," << y << " channel " << k << ": " << got << " not "
                                      << int(expected[k]);
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// A pack the test writes, once as a folder with a PNG image and once as a zip
// archive with a DDS image, replaces a texture of the cache on the device:
// the replacement decodes, uploads and reads back as the image's colour.
TEST_F(TextureDecodeGPUTest, PacksOfBothKindsReplaceATexture) {
    const uint64_t hash = 0x5EED;
    std::vector<uint8_t> tmem(4096, 0x5A);
    TileDescriptor tile;
    tile.siz = 2;
    tile.line = 2;
    cache->queueGPUUploadTMEM(hash, 1, tmem.data(), int32_t(tmem.size()), 8, 4, 0, tile, true);
    cache->waitForGPUUploads();

    const std::string database = "{\"textures\":[{\"path\":\"tex/a\",\"hashes\":{\"prism\":\"" +
                                 ReplacementDatabase::hashToString(hash) + "\"},\"operation\":\"stall\"}]}";
    zbc::test::PackFolder folder("gpu-pack");
    folder.write("prism.json", database);
    folder.write("tex/a.png", zbc::test::solidPNG(6, 3, 0xFF336699));

    zbc::test::DDSFileSpec spec;
    spec.fourCC = "DX10";
    spec.dxgiFormat = 28; // R8G8B8A8_UNORM
    spec.width = 5;
    spec.height = 2;
    std::string dds = zbc::test::ddsFile(spec);
    for (int i = 0; i < 10; i++) {
        dds += std::string("\x10\x80\xF0\xFF", 4);
    }
    zbc::test::ZipWriter zip;
    zip.add("prism.json", database, zbc::test::zip_deflate);
    zip.add("tex/a.dds", dds, zbc::test::zip_deflate);
    const std::vector<uint8_t> archive = zip.bytes();
    folder.write("pack.ptz", std::string(archive.begin(), archive.end()));

    struct Source {
        const char* name;
        ReplacementDirectory directory;
        uint32_t width;
        std::array<uint8_t, 4> color;
    };
    const Source sources[] = {
        {"Folder", {folder.root(), ""}, 6, {0x99, 0x66, 0x33, 0xFF}},
        {"Zip", {folder.root() / "pack.ptz", ""}, 5, {0x10, 0x80, 0xF0, 0xFF}},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        ASSERT_TRUE(cache->loadReplacementDirectory(source.directory));
        // The load queued a check of the cached texture; the next pass applies it.
        Texture* replacement = nullptr;
        ASSERT_TRUE(zbc::test::eventually([&] {
            std::lock_guard<std::mutex> lock(cache->textureMapMutex);
            replacement = cache->textureMap.replacements[cache->textureMap.hashMap.at(hash)];
            return replacement != nullptr;
        }));
        EXPECT_EQ(replacement->width, source.width);
        const std::vector<uint8_t> texels = readTexels(replacement);
        for (size_t i = 0; i < texels.size(); i += 4) {
            ASSERT_EQ((std::array<uint8_t, 4>{texels[i], texels[i + 1], texels[i + 2], texels[i + 3]}), source.color)
                << "texel " << i / 4;
        }
    }
}

} // namespace

// Texture copies and resolves recorded by the command list, read back through
// copies into buffer footprints.
#include <numeric>

#include "vulkan_fixture.h"

namespace {

using namespace Prism;
using zbc::test::VulkanCommandTest;

class VulkanCopyTest : public VulkanCommandTest {
protected:
    std::unique_ptr<RenderTexture> createTexture(uint32_t width, uint32_t height, RenderFormat format, uint16_t mipLevels = 1,
                                                 uint32_t flags = 0, uint32_t sampleCount = 1) {
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = width;
        desc.height = height;
        desc.mipLevels = mipLevels;
        desc.format = format;
        desc.flags = flags;
        desc.multisampling.sampleCount = sampleCount;
        return device->createTexture(desc);
    }

    static RenderTextureFootprint footprint(RenderFormat format, uint32_t width, uint32_t height, uint64_t offset = 0) {
        RenderTextureFootprint footprint;
        footprint.format = format;
        footprint.width = width;
        footprint.height = height;
        footprint.rowWidth = width;
        footprint.offset = offset;
        return footprint;
    }

    static void barrier(RenderCommandList& commands, RenderTexture* texture, RenderTextureLayout layout) {
        RenderTextureBarrier textureBarrier{texture, layout};
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &textureBarrier, 1);
    }

    // Copies one level, whose rows are rowWidth texels apart in the buffer, into
    // the readback buffer and makes it visible to the host; the texture must be
    // in COPY_SOURCE.
    static void copyOut(RenderCommandList& commands, RenderTexture* texture, RenderBuffer* readback, uint32_t mipLevel, uint32_t width,
                        uint32_t height, uint32_t rowWidth = 0) {
        RenderBufferBarrier toCopy{readback};
        commands.barriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
        RenderTextureFootprint out = footprint(static_cast<VulkanTexture*>(texture)->desc.format, width, height);
        out.rowWidth = rowWidth != 0 ? rowWidth : width;
        commands.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback, out),
                                   RenderTextureCopyLocation::Subresource(texture, mipLevel));
        barrierToHost(commands, readback);
    }

    static std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) {
            bytes[i] = uint8_t(i * 7 + seed);
        }
        return bytes;
    }
};

TEST_F(VulkanCopyTest, BlockCompressedFootprintRowsSpanWholeBlocks) {
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(vulkan->physicalDevice, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, &properties);
    if ((properties.optimalTilingFeatures & VK_FORMAT_FEATURE_TRANSFER_DST_BIT) == 0) {
        GTEST_SKIP() << "the device has no BC1 textures";
    }
    // 30 x 10 texels are 8 x 3 blocks of 8 bytes; the footprint names 30 texels a row.
    constexpr uint64_t size = 8 * 3 * 8;
    std::vector<uint8_t> blocks = pattern(size, 3);
    auto upload = uploadBuffer(blocks);
    auto texture = createTexture(30, 10, RenderFormat::BC1_UNORM);
    auto readback = createBuffer(size, RenderHeapType::READBACK);
    submit([&](RenderCommandList& commands) {
        barrier(commands, texture.get(), RenderTextureLayout::COPY_DEST);
        commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                   RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint(RenderFormat::BC1_UNORM, 30, 10)));
        barrier(commands, texture.get(), RenderTextureLayout::COPY_SOURCE);
        copyOut(commands, texture.get(), readback.get(), 0, 30, 10, 32);
    });
    EXPECT_EQ(read<uint8_t>(*readback, size), blocks);
}

TEST_F(VulkanCopyTest, CopyTextureCopiesEveryLevelAtItsOwnSize) {
    // Levels of 16, 8 and 4 texels square, one after another in the upload buffer.
    const uint64_t offsets[] = {0, 16 * 16 * 4, 16 * 16 * 4 + 8 * 8 * 4};
    std::vector<uint8_t> texels = pattern(offsets[2] + 4 * 4 * 4, 1);
    auto upload = uploadBuffer(texels);
    auto source = createTexture(16, 16, RenderFormat::R8G8B8A8_UNORM, 3);
    auto destination = createTexture(16, 16, RenderFormat::R8G8B8A8_UNORM, 3);
    auto readback = createBuffer(4 * 4 * 4, RenderHeapType::READBACK);
    submit([&](RenderCommandList& commands) {
        barrier(commands, source.get(), RenderTextureLayout::COPY_DEST);
        for (uint32_t level = 0; level < 3; ++level) {
            uint32_t width = 16 >> level;
            commands.copyTextureRegion(
                RenderTextureCopyLocation::Subresource(source.get(), level),
                RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint(RenderFormat::R8G8B8A8_UNORM, width, width, offsets[level])));
        }
        barrier(commands, source.get(), RenderTextureLayout::COPY_SOURCE);
        barrier(commands, destination.get(), RenderTextureLayout::COPY_DEST);
        commands.copyTexture(destination.get(), source.get());
        barrier(commands, destination.get(), RenderTextureLayout::COPY_SOURCE);
        copyOut(commands, destination.get(), readback.get(), 2, 4, 4);
    });
    std::vector<uint8_t> levelTwo(texels.begin() + offsets[2], texels.end());
    EXPECT_EQ(read<uint8_t>(*readback, levelTwo.size()), levelTwo);
}

TEST_F(VulkanCopyTest, TextureRegionCopyMovesTheBoxToTheDestinationOffset) {
    std::vector<uint32_t> sourceTexels(8 * 8);
    std::iota(sourceTexels.begin(), sourceTexels.end(), 1);
    auto sourceUpload = uploadBuffer(sourceTexels);
    auto zeroUpload = uploadBuffer(std::vector<uint32_t>(8 * 8, 0));
    auto source = createTexture(8, 8, RenderFormat::R32_UINT);
    auto destination = createTexture(8, 8, RenderFormat::R32_UINT);
    auto readback = createBuffer(8 * 8 * 4, RenderHeapType::READBACK);
    submit([&](RenderCommandList& commands) {
        barrier(commands, source.get(), RenderTextureLayout::COPY_DEST);
        barrier(commands, destination.get(), RenderTextureLayout::COPY_DEST);
        commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(source.get()),
                                   RenderTextureCopyLocation::PlacedFootprint(sourceUpload.get(), footprint(RenderFormat::R32_UINT, 8, 8)));
        commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(destination.get()),
                                   RenderTextureCopyLocation::PlacedFootprint(zeroUpload.get(), footprint(RenderFormat::R32_UINT, 8, 8)));
        barrier(commands, source.get(), RenderTextureLayout::COPY_SOURCE);
        barrier(commands, destination.get(), RenderTextureLayout::COPY_DEST);
        const RenderBox box{2, 3, 0, 5, 5, 1};
        commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(destination.get()),
                                   RenderTextureCopyLocation::Subresource(source.get()), 4, 6, 0, &box);
        barrier(commands, destination.get(), RenderTextureLayout::COPY_SOURCE);
        copyOut(commands, destination.get(), readback.get(), 0, 8, 8);
    });
    std::vector<uint32_t> texels = read<uint32_t>(*readback, 8 * 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool moved = x >= 4 && x < 7 && y >= 6 && y < 8;
            uint32_t expected = moved ? sourceTexels[(y - 6 + 3) * 8 + (x - 4 + 2)] : 0;
            EXPECT_EQ(texels[y * 8 + x], expected) << "texel (" << x << ", " << y << ")";
        }
    }
}

TEST_F(VulkanCopyTest, ResolveAveragesSamplesIntoTheDestinationRegion) {
    if ((device->getSupportedSampleCounts(RenderFormat::R8G8B8A8_UNORM) & 4) == 0) {
        GTEST_SKIP() << "the device has no 4-sample render targets";
    }
    auto multisampled = createTexture(8, 8, RenderFormat::R8G8B8A8_UNORM, 1, RenderTextureFlag::RENDER_TARGET, 4);
    const RenderTexture* attachments[] = {multisampled.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    auto zeroUpload = uploadBuffer(std::vector<uint32_t>(8 * 8, 0));
    auto resolved = createTexture(8, 8, RenderFormat::R8G8B8A8_UNORM);
    auto readback = createBuffer(8 * 8 * 4, RenderHeapType::READBACK);
    submit([&](RenderCommandList& commands) {
        RenderTextureBarrier toTarget{multisampled.get(), RenderTextureLayout::COLOR_WRITE};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
        commands.setFramebuffer(framebuffer.get());
        commands.clearColor(0, {1.0f, 0.2f, 0.0f, 1.0f});
        barrier(commands, resolved.get(), RenderTextureLayout::COPY_DEST);
        commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(resolved.get()),
                                   RenderTextureCopyLocation::PlacedFootprint(zeroUpload.get(), footprint(RenderFormat::R8G8B8A8_UNORM, 8, 8)));
        RenderTextureBarrier toResolve[] = {{multisampled.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                            {resolved.get(), RenderTextureLayout::RESOLVE_DEST}};
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, toResolve, 2);
        const RenderRect quarter{0, 0, 4, 4};
        commands.resolveTextureRegion(resolved.get(), 4, 4, multisampled.get(), &quarter);
        barrier(commands, resolved.get(), RenderTextureLayout::COPY_SOURCE);
        copyOut(commands, resolved.get(), readback.get(), 0, 8, 8);
    });
    std::vector<uint32_t> texels = read<uint32_t>(*readback, 8 * 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            uint32_t expected = x >= 4 && y >= 4 ? 0xFF0033FFu : 0;
            EXPECT_EQ(texels[y * 8 + x], expected) << "texel (" << x << ", " << y << ")";
        }
    }
}

TEST_F(VulkanCopyTest, ReadbackOfABoxLandsAtTheFootprintsOffset) {
    std::vector<uint32_t> texels(8 * 8);
    std::iota(texels.begin(), texels.end(), 1);
    auto upload = uploadBuffer(texels);
    auto texture = createTexture(8, 8, RenderFormat::R32_UINT);
    // Rows of 4 texels after 16 bytes that nothing writes.
    auto readback = createBuffer(16 + 4 * 3 * 4, RenderHeapType::READBACK);
    submit([&](RenderCommandList& commands) {
        barrier(commands, texture.get(), RenderTextureLayout::COPY_DEST);
        commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                   RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint(RenderFormat::R32_UINT, 8, 8)));
        barrier(commands, texture.get(), RenderTextureLayout::COPY_SOURCE);
        RenderBufferBarrier toCopy{readback.get()};
        commands.barriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
        const RenderBox box{2, 3, 0, 5, 6, 1};
        RenderTextureFootprint out = footprint(RenderFormat::R32_UINT, 3, 3, 16);
        out.rowWidth = 4;
        commands.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), out),
                                   RenderTextureCopyLocation::Subresource(texture.get()), 0, 0, 0, &box);
        barrierToHost(commands, readback.get());
    });
    std::vector<uint32_t> words = read<uint32_t>(*readback, 4 + 4 * 3);
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t column = 0; column < 3; ++column) {
            EXPECT_EQ(words[4 + row * 4 + column], texels[(3 + row) * 8 + 2 + column]) << "texel (" << column << ", " << row << ")";
        }
    }
}

// Copies that name no texture, or a place inside a footprint destination, are
// refused with one line and record nothing.
TEST_F(VulkanCopyTest, CopiesItCannotPlaceAreRefused) {
    auto texture = createTexture(4, 4, RenderFormat::R32_UINT);
    auto buffer = createBuffer(64, RenderHeapType::READBACK);
    const RenderTextureCopyLocation footprintSide =
        RenderTextureCopyLocation::PlacedFootprint(buffer.get(), footprint(RenderFormat::R32_UINT, 4, 4));
    const RenderTextureCopyLocation textureSide = RenderTextureCopyLocation::Subresource(texture.get());
    testing::internal::CaptureStderr();
    submit([&](RenderCommandList& commands) {
        barrier(commands, texture.get(), RenderTextureLayout::COPY_SOURCE);
        commands.copyTextureRegion(footprintSide, footprintSide);
        commands.copyTextureRegion(footprintSide, textureSide, 1, 0, 0);
        commands.copyTextureRegion(textureSide, RenderTextureCopyLocation{});
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unsupported texture copy from location type 2 to location type 2.\n"
              "A texture copy into a buffer footprint starts at its offset, not at (1, 0, 0).\n"
              "Unsupported texture copy from location type 0 to location type 1.\n");
}

} // namespace

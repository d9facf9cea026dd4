// The VI renderer's draw on the machine's Vulkan driver: a small picture
// fitted into a wider image, read back pixel by pixel.
#include <cmath>

#include "frame/vi_renderer.h"
#include "render/shader_library.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;
using zbc::test::VulkanCommandTest;

// Only the size of the image drawn into is read.
class SizeOnlySwapChain : public RenderSwapChain {
public:
    SizeOnlySwapChain(uint32_t width, uint32_t height) : width(width), height(height) {}
    bool present(uint32_t, RenderCommandSemaphore**, uint32_t) override { return false; }
    void wait() override {}
    bool resize() override { return false; }
    bool needsResize() const override { return false; }
    void setVsyncEnabled(bool) override {}
    bool isVsyncEnabled() const override { return false; }
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    RenderTexture* getTexture(uint32_t) override { return nullptr; }
    uint32_t getTextureCount() const override { return 0; }
    bool acquireTexture(RenderCommandSemaphore*, uint32_t*) override { return false; }
    RenderWindow getWindow() const override { return {}; }
    bool isEmpty() const override { return false; }
    uint32_t getRefreshRate() const override { return 0; }

    uint32_t width;
    uint32_t height;
};

// 8 × 8 pixels of 16 bits: vertical video 0x010..0x01C is 6 lines, which
// round up to 8.
VI smallPicture(bool gamma) {
    VI vi;
    vi.status = 0x3002 | (gamma ? 0x8 : 0);
    vi.origin = 0x1000;
    vi.width = 8;
    vi.horizontalVideo = (0x06C << 16) | 0x2EC;
    vi.verticalVideo = (0x010 << 16) | 0x01C;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

constexpr uint32_t PictureSize = 8;
// Three times as wide as tall: the picture's 4:3 area is 32 × 24 in the
// middle, with 20-pixel bars left and right.
constexpr uint32_t ImageWidth = 72;
constexpr uint32_t ImageHeight = 24;
constexpr uint32_t BarWidth = 20;
const RenderColor BarColor{0.0f, 0.0f, 1.0f, 1.0f};

uint32_t texelColor(uint32_t x, uint32_t y) {
    // R, G, B, A in memory order.
    return uint32_t(x * 30 + 10) | (uint32_t(y * 30 + 20) << 8) | (uint32_t(200 - x * 10 - y * 5) << 16) | 0xFF000000u;
}

class VIRendererGPU : public VulkanCommandTest {
protected:
    void SetUp() override {
        VulkanCommandTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());

        source = createTexture(PictureSize, PictureSize, RenderFormat::R8G8B8A8_UNORM, 0);
        target = createTexture(ImageWidth, ImageHeight, RenderFormat::B8G8R8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        const RenderTexture* attachment = target.get();
        RenderFramebufferDesc framebufferDesc;
        framebufferDesc.colorAttachments = &attachment;
        framebufferDesc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(framebufferDesc);

        std::vector<uint32_t> texels;
        for (uint32_t y = 0; y < PictureSize; y++) {
            for (uint32_t x = 0; x < PictureSize; x++) {
                texels.push_back(texelColor(x, y));
            }
        }
        upload = uploadBuffer(texels);
        readback = createBuffer(uint64_t(ImageWidth) * ImageHeight * 4, RenderHeapType::READBACK);
    }

    void TearDown() override {
        renderer.reset();
        framebuffer.reset();
        target.reset();
        source.reset();
        upload.reset();
        readback.reset();
        library.reset();
        VulkanCommandTest::TearDown();
    }

    std::unique_ptr<RenderTexture> createTexture(uint32_t width, uint32_t height, RenderFormat format, uint32_t flags) {
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = width;
        desc.height = height;
        desc.mipLevels = 1;
        desc.format = format;
        desc.flags = flags;
        return device->createTexture(desc);
    }

    static RenderTextureFootprint footprint(RenderFormat format, uint32_t width, uint32_t height) {
        RenderTextureFootprint result;
        result.format = format;
        result.width = width;
        result.height = height;
        result.rowWidth = width;
        return result;
    }

    // Draws the picture as the present step does and returns the image's
    // pixels as B, G, R, A words.
    std::vector<uint32_t> draw(const VI& vi, uint32_t filtering) {
        SizeOnlySwapChain swapChain(ImageWidth, ImageHeight);
        submit([&](RenderCommandList& commands) {
            RenderTextureBarrier toCopy{source.get(), RenderTextureLayout::COPY_DEST};
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            commands.copyTextureRegion(
                RenderTextureCopyLocation::Subresource(source.get()),
                RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint(RenderFormat::R8G8B8A8_UNORM, PictureSize, PictureSize)));
            RenderTextureBarrier toDraw[] = {{source.get(), RenderTextureLayout::SHADER_READ},
                                             {target.get(), RenderTextureLayout::COLOR_WRITE}};
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 2);
            commands.setFramebuffer(framebuffer.get());
            commands.clearColor(0, BarColor);

            VIRenderParams params;
            params.device = device.get();
            params.commandList = &commands;
            params.texture = source.get();
            params.swapChain = &swapChain;
            params.shaderLibrary = library.get();
            params.textureWidth = PictureSize;
            params.textureHeight = PictureSize;
            params.filtering = filtering;
            params.vi = vi;
            renderer->render(params);

            RenderTextureBarrier toCopyOut{target.get(), RenderTextureLayout::COPY_SOURCE};
            RenderBufferBarrier toCopyBuffer{readback.get()};
            commands.barriers(RenderBarrierStage::COPY, &toCopyBuffer, 1, &toCopyOut, 1);
            commands.copyTextureRegion(
                RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint(RenderFormat::B8G8R8A8_UNORM, ImageWidth, ImageHeight)),
                RenderTextureCopyLocation::Subresource(target.get()));
            barrierToHost(commands, readback.get());
        });
        return read<uint32_t>(*readback, size_t(ImageWidth) * ImageHeight);
    }

    static uint32_t asBGRA(uint32_t rgba) {
        return (rgba & 0xFF00FF00u) | ((rgba >> 16) & 0xFF) | ((rgba & 0xFF) << 16);
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<VIRenderer> renderer = std::make_unique<VIRenderer>();
    std::unique_ptr<RenderTexture> source;
    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::unique_ptr<RenderBuffer> upload;
    std::unique_ptr<RenderBuffer> readback;
};

TEST_F(VIRendererGPU, NearestFilteringShowsEachTexelPillarBoxed) {
    const std::vector<uint32_t> pixels = draw(smallPicture(false), 0);
    const uint32_t bar = 0xFF0000FFu;
    for (uint32_t y = 0; y < ImageHeight; y++) {
        for (uint32_t x = 0; x < ImageWidth; x++) {
            const uint32_t pixel = pixels[y * ImageWidth + x];
            if (x < BarWidth || x >= ImageWidth - BarWidth) {
                ASSERT_EQ(pixel, bar) << "bar pixel " << x << ", " << y;
            } else {
                // 32 × 24 pixels show 8 × 8 texels: 4 pixels a texel across, 3
                // down, the last texels' as whole as the others.
                ASSERT_EQ(pixel, asBGRA(texelColor((x - BarWidth) / 4, y / 3))) << "picture pixel " << x << ", " << y;
            }
        }
    }
}

TEST_F(VIRendererGPU, GammaBrightensEveryChannel) {
    const std::vector<uint32_t> pixels = draw(smallPicture(true), 0);
    for (uint32_t ty = 0; ty < PictureSize; ty++) {
        for (uint32_t tx = 0; tx < PictureSize; tx++) {
            const uint32_t pixel = pixels[(ty * 3) * ImageWidth + BarWidth + tx * 4 + 1];
            const uint32_t texel = asBGRA(texelColor(tx, ty));
            for (uint32_t shift : {0u, 8u, 16u}) {
                const double expected = std::pow(double((texel >> shift) & 0xFF) / 255.0, 0.45454544) * 255.0;
                EXPECT_NEAR(double((pixel >> shift) & 0xFF), expected, 1.0) << tx << ", " << ty << " shift " << shift;
            }
        }
    }
}

TEST_F(VIRendererGPU, AChangeOfFilterMakesANewSetOnlyForANewSampler) {
    draw(smallPicture(false), 1);
    const DescriptorSetDefinition* linearSet = renderer->descriptorSet.get();
    draw(smallPicture(false), 2);
    EXPECT_EQ(renderer->descriptorSet.get(), linearSet) << "linear and pixel scaling share the linear sampler";
    EXPECT_EQ(renderer->descriptorSetSampler, library->linearSamplers.borderBorder.get());
    const std::vector<uint32_t> pixels = draw(smallPicture(false), 0);
    EXPECT_EQ(renderer->descriptorSetSampler, library->nearestSamplers.borderBorder.get());
    EXPECT_EQ(pixels[1 * ImageWidth + BarWidth + 1], asBGRA(texelColor(0, 0)));
}

} // namespace

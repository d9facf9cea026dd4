// What the present thread puts in the window, read back from the X server:
// the game's picture reaches the window's last row and last column, at every
// scale and with every filter, and nothing beyond the picture shows there.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/present_queue.h"
#include "frame/framebuffer_manager.h"
#include "render/render_target.h"
#include "render/render_target_manager.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "present_rig.h"
#include "validation_log.h"

// Xlib's macros (None, Bool, ...) clash with names of the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace Prism;

constexpr uint32_t PictureAddress = 0x1C0000;
constexpr uint32_t PictureWidth = 320;
constexpr uint32_t PictureHeight = 240;

// 0xRRGGBB, as the X server gives a pixel. Each part of the picture has a
// colour of its own, so a row or column shown from the wrong place shows.
constexpr uint32_t InsideColor = 0x4080C0;
constexpr uint32_t LastRowColor = 0xE06020;
// The bottom-right corner belongs to the last column.
constexpr uint32_t LastColumnColor = 0x30D050;
// Texels a target holds beyond the VI's picture.
constexpr uint32_t BeyondColor = 0xFF00FF;

// The console's 320 × 240 picture at the VI's usual registers.
VI consolePicture() {
    VI vi;
    vi.status = 0x3002;
    vi.origin = PictureAddress + PictureWidth * 2;
    vi.width = PictureWidth;
    vi.horizontalVideo = (0x06C << 16) | 0x2EC;
    vi.verticalVideo = (0x025 << 16) | 0x1FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

uint32_t consoleColor(uint32_t x, uint32_t y) {
    if (x >= PictureWidth || y >= PictureHeight) {
        return BeyondColor;
    }
    if (x == PictureWidth - 1) {
        return LastColumnColor;
    }
    return y == PictureHeight - 1 ? LastRowColor : InsideColor;
}

struct PictureCase {
    const char* name;
    uint32_t windowWidth;
    uint32_t windowHeight;
    // The resolution scale the target was drawn at.
    uint32_t scale;
    // Console pixels the target holds beyond the picture, right and below.
    uint32_t spareColumns;
    uint32_t spareRows;
    Filtering filtering;
};

// With the window's pixels one to one on the target's texels, the centre of
// the last pixel lies exactly half a texel inside the picture's edge.
const PictureCase PictureCases[] = {
    {"OneToOneNearest", 320, 240, 1, 0, 0, Filtering::Nearest},
    {"OneToOneLinear", 320, 240, 1, 0, 0, Filtering::Linear},
    {"OneToOnePixelScaling", 320, 240, 1, 0, 0, Filtering::AntiAliasedPixelScaling},
    {"ThreeTimesScaleOneToOne", 960, 720, 3, 0, 0, Filtering::AntiAliasedPixelScaling},
    {"MagnifiedThreeTimesLinear", 960, 720, 1, 0, 0, Filtering::Linear},
    {"TargetLargerThanThePictureMagnifiedLinear", 640, 480, 1, 16, 8, Filtering::Linear},
};

std::string caseName(const ::testing::TestParamInfo<PictureCase>& info) { return info.param.name; }

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

bool channelsClose(uint32_t a, uint32_t b) {
    for (uint32_t shift : {0u, 8u, 16u}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) {
            return false;
        }
    }
    return true;
}

class PresentPicture : public ::testing::TestWithParam<PictureCase> {
protected:
    void SetUp() override {
        const PictureCase& c = GetParam();
        validation = std::make_unique<zbc::test::ValidationLog>();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Rect bounds;
        ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0) << SDL_GetError();
        if (uint32_t(bounds.w) < c.windowWidth || uint32_t(bounds.h) < c.windowHeight) {
            GTEST_SKIP() << "the screen is smaller than the window, whose pixels the X server must hold";
        }
        window = SDL_CreateWindow("Prism picture", bounds.x, bounds.y, int(c.windowWidth), int(c.windowHeight),
                                  SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(rig.open(window)) << "no Vulkan device for the window";
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(rig.renderInterface.get(), rig.device.get());

        shared.framebufferManager = &framebuffers;
        shared.renderTargetManager = &targets;
        shared.userConfig.filtering = c.filtering;
        framebuffers.getOrCreate(PictureAddress, 2, PictureWidth, PictureHeight);
        drawTarget(c);

        queue = std::make_unique<PresentQueue>();
        PresentQueueExternals externals = rig.externals(shared);
        externals.shaderLibrary = library.get();
        queue->setup(externals);
    }

    void TearDown() override {
        queue.reset();
        targets.destroyAll();
        library.reset();
        rig.close();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
        EXPECT_EQ(validation->reports(), "");
    }

    // The framebuffer's colour target as the workload thread leaves it: the
    // picture at the case's scale, with the spare texels beyond it.
    void drawTarget(const PictureCase& c) {
        RenderTarget* target =
            targets.get(RenderTargetKey(PictureAddress, PictureWidth, 2, RenderTargetUsage::Color), true);
        target->resolutionScale = {float(c.scale), float(c.scale), 0.0f, 0.0f};
        const uint32_t width = (PictureWidth + c.spareColumns) * c.scale;
        const uint32_t height = (PictureHeight + c.spareRows) * c.scale;
        target->setupColor(rig.worker.get(), width, height);

        std::vector<uint32_t> texels;
        texels.reserve(size_t(width) * height);
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                // R, G, B, A in memory order.
                const uint32_t rgb = consoleColor(x / c.scale, y / c.scale);
                texels.push_back(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16) | 0xFF000000u);
            }
        }
        RenderBufferDesc desc;
        desc.size = texels.size() * sizeof(uint32_t);
        desc.heapType = RenderHeapType::UPLOAD;
        std::unique_ptr<RenderBuffer> upload = rig.device->createBuffer(desc);
        memcpy(upload->map(), texels.data(), desc.size);
        upload->unmap();

        RenderTextureFootprint footprint;
        footprint.format = target->format;
        footprint.width = width;
        footprint.height = height;
        footprint.rowWidth = width;
        RenderCommandList* list = rig.worker->commandList.get();
        list->begin();
        RenderTextureBarrier toCopy{target->texture.get(), RenderTextureLayout::COPY_DEST};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(target->texture.get()),
                                RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint));
        list->end();
        rig.worker->execute();
        rig.worker->wait();
    }

    void present(uint64_t presentId) {
        PresentQueue::Present& entry = queue->writePresent();
        entry.screenVI = consolePicture();
        entry.presentId = presentId;
        queue->advanceWriteCursor();
        queue->waitForPresentId(presentId);
        queue->waitForIdle();
    }

    // The window's pixels as 0xRRGGBB, row by row; empty when the X server
    // cannot give them.
    std::vector<uint32_t> windowPixels() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
            ADD_FAILURE() << "not an X11 window: " << SDL_GetError();
            return {};
        }
        const PictureCase& c = GetParam();
        Display* display = info.info.x11.display;
        XSync(display, False);
        XImage* image = XGetImage(display, info.info.x11.window, 0, 0, c.windowWidth, c.windowHeight, AllPlanes, ZPixmap);
        if (image == nullptr) {
            return {};
        }
        std::vector<uint32_t> pixels;
        pixels.reserve(size_t(c.windowWidth) * c.windowHeight);
        for (uint32_t y = 0; y < c.windowHeight; y++) {
            for (uint32_t x = 0; x < c.windowWidth; x++) {
                pixels.push_back(uint32_t(XGetPixel(image, int(x), int(y)) & 0xFFFFFF));
            }
        }
        XDestroyImage(image);
        return pixels;
    }

    // The window's last row and column where they do not show the game's
    // last row and column, as text; empty when they all do.
    std::string edgeMismatches(const std::vector<uint32_t>& pixels) {
        const PictureCase& c = GetParam();
        const auto pixel = [&](uint32_t x, uint32_t y) { return pixels[size_t(y) * c.windowWidth + x]; };
        // The last row holds its own colour up to the last column's pixels,
        // and with magnified texels up to the half texel before them, where
        // filtering blends the two.
        const uint32_t lastColumnPixels = c.windowWidth / PictureWidth;
        const uint32_t blended = c.windowWidth / (PictureWidth * c.scale) / 2;
        std::ostringstream wrong;
        for (uint32_t x = 0; x + lastColumnPixels + blended < c.windowWidth; x++) {
            const uint32_t shown = pixel(x, c.windowHeight - 1);
            if (!channelsClose(shown, LastRowColor)) {
                wrong << " (" << std::dec << x << ", " << c.windowHeight - 1 << ") " << std::hex << shown;
            }
        }
        for (uint32_t y = 0; y < c.windowHeight; y++) {
            const uint32_t shown = pixel(c.windowWidth - 1, y);
            if (!channelsClose(shown, LastColumnColor)) {
                wrong << " (" << std::dec << c.windowWidth - 1 << ", " << y << ") " << std::hex << shown;
            }
        }
        return wrong.str();
    }

    // The X server shows a present some time after it was queued, only once
    // the window is mapped, and the first presents may still be sized for
    // the window as it was created: present until the window shows the
    // picture with its edges, or far more presents than a working queue ever
    // needs. The last window read is returned.
    std::vector<uint32_t> shownPicture() {
        const PictureCase& c = GetParam();
        const size_t middle = size_t(c.windowHeight / 2) * c.windowWidth + c.windowWidth / 2;
        std::vector<uint32_t> pixels;
        for (uint64_t presentId = 1; presentId <= 2000; presentId++) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
            }
            present(presentId);
            pixels = windowPixels();
            if (pixels.size() == size_t(c.windowWidth) * c.windowHeight && channelsClose(pixels[middle], InsideColor) &&
                edgeMismatches(pixels).empty()) {
                break;
            }
        }
        return pixels;
    }

    std::unique_ptr<zbc::test::ValidationLog> validation;
    SDL_Window* window = nullptr;
    app_test::PresentRig rig;
    std::unique_ptr<ShaderLibrary> library;
    SharedQueueState shared;
    FramebufferManager framebuffers;
    RenderTargetManager targets;
    std::unique_ptr<PresentQueue> queue;
};

TEST_P(PresentPicture, TheLastRowAndColumnOfTheWindowShowTheGamesEdge) {
    const PictureCase& c = GetParam();
    const std::vector<uint32_t> pixels = shownPicture();
    ASSERT_EQ(pixels.size(), size_t(c.windowWidth) * c.windowHeight) << "the X server gave no picture";
    const uint32_t middle = pixels[size_t(c.windowHeight / 2) * c.windowWidth + c.windowWidth / 2];
    ASSERT_TRUE(channelsClose(middle, InsideColor)) << std::hex << "the picture never arrived: " << middle;
    const std::string text = edgeMismatches(pixels);
    EXPECT_EQ(text, "") << "edge pixels not the game's, first of them:" << text.substr(0, 400);
}

INSTANTIATE_TEST_SUITE_P(Scales, PresentPicture, ::testing::ValuesIn(PictureCases), caseName);

} // namespace

// Frame interpolation end to end under the X server: the renderer context with
// a target refresh rate three times the game's, a square that moves at a
// steady pace from game frame to game frame, and the frames the present
// thread shows between two game frames, read back from the targets they were
// drawn into.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/present_queue.h"
#include "app/timing.h"
#include "frame/state.h"
#include "frame/workload_queue.h"
#include "frontend/platform_callbacks.h"
#include "frontend/prism_context.h"
#include "guest_memory_fixture.h"
#include "hle/commands.h"
#include "oslayer/video_interface.h"
#include "render/raster_shader_cache.h"
#include "render/render_target.h"
#include "render/render_worker.h"
#include "validation_log.h"

namespace zbc::interpolation_e2e {

std::atomic<int> shownFrames{0};

void countShownFrame(Prism::RenderCommandList*, Prism::RenderFramebuffer*) { shownFrames++; }

// The game's two framebuffers, drawn and shown in turns.
constexpr uint32_t ImageAt[2] = {0x200000, 0x240000};
constexpr uint32_t ProjectionAt = 0x100000;
constexpr uint32_t ModelViewAt = 0x100040;
constexpr uint32_t ViewportAt = 0x100100;
constexpr uint32_t VerticesAt = 0x100200;
constexpr uint32_t Width = 320;
constexpr uint32_t Height = 240;
constexpr uint16_t GameRate = 1;
constexpr int32_t TargetRate = 3;
// Screen pixels per model unit: the projection takes 128 units to the
// viewport's half width of 160 pixels.
constexpr float PixelsPerUnit = 160.0f / 128.0f;

class InterpolationE2E : public ::testing::Test {
protected:
    void SetUp() override {
        validation = std::make_unique<test::ValidationLog>();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("Prism interpolation test", 0, 0, Width, Height, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        shownFrames = 0;
    }

    void TearDown() override {
        context.reset();
        Prism::setRenderHooks(nullptr, nullptr, nullptr);
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
        EXPECT_EQ(validation->reports(), "");
    }

    void create(int32_t antialiasing) {
        oslayer::renderer::GraphicsConfig config = default_graphics_config();
        config.refresh_rate_mode = 2;
        config.refresh_rate_target = TargetRate;
        config.antialiasing = antialiasing;
        // 8-bit targets, read back as they are.
        config.color_format = 2;
        oslayer::renderer::set_graphics_config(config);
        Prism::setRenderHooks(nullptr, countShownFrame, nullptr);
        context = std::make_unique<PrismContext>(memory.rdram(), window, false, &Prism::createVulkanInterface);
    }

    void putWord(uint32_t address, uint32_t value) { memory.set_u32(0x80000000u + address, value); }

    // Guest matrix rows (the axes, then the translation) in 16.16 fixed point.
    void putMatrix(uint32_t address, const float (&rows)[4][4]) {
        int32_t fixed[16];
        for (int i = 0; i < 16; i++) {
            fixed[i] = int32_t(std::lround(double(rows[i / 4][i % 4]) * 65536.0));
        }
        for (uint32_t k = 0; k < 8; k++) {
            putWord(address + k * 4, (uint32_t(fixed[2 * k]) & 0xFFFF0000u) | (uint32_t(fixed[2 * k + 1]) >> 16));
            putWord(address + 32 + k * 4, (uint32_t(fixed[2 * k]) << 16) | (uint32_t(fixed[2 * k + 1]) & 0xFFFFu));
        }
    }

    // One game frame into an image: a grey background and a white square of
    // 32 units centred at x = offset, closed with a full sync at the game's rate.
    void drawFrame(uint32_t image, float offset) {
        Prism::State& state = *context->app->state;
        Prism::RSP& rsp = *state.rsp;
        Prism::RDP& rdp = *state.rdp;
        const float projection[4][4] = {{1.0f / 128, 0, 0, 0}, {0, 1.0f / 128, 0, 0}, {0, 0, 1.0f / 1024, 0}, {0, 0, 0, 1}};
        const float modelView[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {offset, 0, 0, 1}};
        putMatrix(ProjectionAt, projection);
        putMatrix(ModelViewAt, modelView);
        putWord(ViewportAt, (640u << 16) | 480u);
        putWord(ViewportAt + 4, 511u << 16);
        putWord(ViewportAt + 8, (640u << 16) | 480u);
        putWord(ViewportAt + 12, 511u << 16);
        const int16_t corners[4][2] = {{-16, -16}, {16, -16}, {16, 16}, {-16, 16}};
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t at = VerticesAt + i * 16;
            putWord(at, (uint32_t(uint16_t(corners[i][0])) << 16) | uint16_t(corners[i][1]));
            putWord(at + 4, 0);
            putWord(at + 8, 0);
            putWord(at + 12, 0xFFFFFFFFu);
        }

        rsp.reset();
        rdp.setColorImage(0, 2, uint16_t(Width), image);
        rdp.setScissor(0, 0, 0, int32_t(Width) << 2, int32_t(Height) << 2);
        // Fill mode: a dark grey background.
        rdp.setOtherMode(0x00300000, 0);
        rdp.setFillColor(0x18C718C7);
        rdp.fillRect(0, 0, int32_t(Width - 1) << 2, int32_t(Height - 1) << 2);
        // One cycle, an opaque surface, the shade colour alone.
        rdp.setOtherMode(0, 0x0F0A4000);
        // The command's words: w0 in the low half, w1 in the high half.
        rdp.setCombine(uint64_t(0xFCFFFFFFu) | (uint64_t(0xFFFE793Cu) << 32));
        rsp.setViewport(ViewportAt);
        rsp.matrix(ProjectionAt, uint8_t(rsp.mtxProjection | rsp.mtxLoad));
        rsp.matrix(ModelViewAt, rsp.mtxLoad);
        // Shade with the vertices' colours, smooth shading, no lighting.
        rsp.clearGeometryMode(0xFFFFFFFFu);
        rsp.setGeometryMode(0x00200004);
        rsp.setVertex(VerticesAt, 4, 0);
        rsp.drawTriangle(0, 1, 2);
        rsp.drawTriangle(0, 2, 3);
        state.setRefreshRate(GameRate);
        state.fullSync();
    }

    // The VI shows the image at 320 x 240, 16-bit, without gamma; the present
    // is awaited to its last frame.
    void present(uint32_t image, uint64_t id) {
        auto* registers = const_cast<oslayer::ViRegisters*>(oslayer::get_vi_regs());
        *registers = {};
        registers->status = 0x3002;
        registers->origin = image + Width * 2;
        registers->width = Width;
        registers->h_start = 0x006C02EC;
        registers->v_start = 0x002501FF;
        registers->x_scale = 0x200;
        registers->y_scale = 0x400;
        context->update_screen();
        *registers = {};
        context->app->presentQueue->waitForPresentId(id);
        context->app->presentQueue->waitForIdle();
        context->app->workloadQueue->waitForIdle();
    }

    // The centre of the square's pixels on the middle row of a target: those
    // that differ from the background at the row's left end.
    float squareCentre(Prism::RenderTarget* target) {
        Prism::Application& app = *context->app;
        if (target == nullptr || target->texture == nullptr) {
            ADD_FAILURE() << "no target";
            return -1.0f;
        }
        const uint32_t width = target->width;
        const uint32_t height = target->height;
        Prism::RenderWorker reader(app.device.get(), "Interpolation readback", Prism::RenderCommandListType::DIRECT);
        Prism::RenderBufferDesc desc;
        desc.size = uint64_t(width) * height * 4;
        desc.heapType = Prism::RenderHeapType::READBACK;
        auto readback = app.device->createBuffer(desc);
        Prism::RenderCommandList& commands = *reader.commandList;
        commands.begin();
        Prism::RenderTextureBarrier toCopy{target->texture.get(), Prism::RenderTextureLayout::COPY_SOURCE};
        commands.barriers(Prism::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        Prism::RenderTextureFootprint footprint{Prism::RenderFormat::R8G8B8A8_UNORM, width, height, 1, width, 0};
        Prism::RenderBox box{0, 0, 0, int32_t(width), int32_t(height), 1};
        commands.copyTextureRegion(Prism::RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                   Prism::RenderTextureCopyLocation::Subresource(target->texture.get()), 0, 0, 0, &box);
        Prism::RenderBufferBarrier toHost{readback.get()};
        commands.barriers(Prism::RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        commands.end();
        reader.execute();
        reader.wait();
        std::vector<uint8_t> pixels(desc.size);
        memcpy(pixels.data(), readback->map(), pixels.size());
        readback->unmap();
        // Each pixel counts by how much of it the white square covers, as
        // its red channel tells between the background and white: a
        // multisampled edge pixel counts in part, a single-sample one wholly
        // or not at all.
        const uint32_t row = Height / 2;
        double sum = 0.0;
        double covered = 0.0;
        int brightest = 0;
        const int background = pixels[(size_t(row) * width) * 4];
        for (uint32_t x = 0; x < Width; x++) {
            const int red = pixels[(size_t(row) * width + x) * 4];
            brightest = std::max(brightest, red);
            if (std::abs(red - background) > 8) {
                const double coverage = std::clamp(double(red - background) / double(255 - background), 0.0, 1.0);
                sum += (x + 0.5) * coverage;
                covered += coverage;
            }
        }
        EXPECT_GT(brightest, 200) << "the square is white";
        EXPECT_NEAR(covered, 40.0, 2.0);
        return covered != 0.0 ? float(sum / covered) : -1.0f;
    }

    // The square's one description is compiled in the background once the
    // first frame has submitted it; until then its draws take the uber
    // pipeline. Waiting for it makes the frames read back drawn with the
    // specialised pipeline, however long the compilation takes here.
    void awaitSpecialisedPipeline() {
        Prism::RasterShaderCache& cache = *context->app->rasterShaderCache;
        while (cache.shaderCount() == 0) {
            Prism::sleepMilliseconds(1);
        }
        std::lock_guard lock(cache.shaderMapMutex);
        ASSERT_EQ(cache.shaderMap.size(), 1u);
        ASSERT_NE(cache.shaderMap.begin()->second->pipeline, nullptr) << "the specialised pipeline was not built";
    }

    std::unique_ptr<test::ValidationLog> validation;
    test::GuestMemory memory;
    SDL_Window* window = nullptr;
    std::unique_ptr<PrismContext> context;
};

struct SampleCase {
    const char* name;
    uint32_t sampleCount;
    // Every draw through the uber shader, none through the pipelines
    // specialised per draw.
    bool ubershadersOnly;
};

// Test names carry the row's name, not the record's bytes.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class InterpolationSamples : public InterpolationE2E, public ::testing::WithParamInterface<SampleCase> {};

// The square moves 20 units from game frame to game frame across the
// screen, in two framebuffers taken in turns. The first two game frames are
// shown once (their framebuffer had not been shown before); from the third on
// each is shown three times, at a third, two thirds and all of the way from
// the game frame before (the second step of a steady motion is the first one
// interpolated; a step back or a jump would not be). Multisampled, every
// frame shown is an interpolation target resolved from the samples, the
// workload's own frame included, and the square is where the single-sample
// frames have it.
//
// The renderer drops the frames after a game frame's first once their share
// of the game frame's time has passed (a whole second at this game rate): on
// a loaded machine, or while the first interpolated frame builds its
// pipelines, a game frame may show one or two frames only. So the square
// moves on until a game frame is shown with all three, and that game
// frame's frames are read back.
TEST_P(InterpolationSamples, AMovingSquareIsShownAtThreeTimesTheGameRateWithFramesInBetween) {
    const SampleCase& c = GetParam();
    // The program asks for multisampling only with programmable sample
    // locations, which the CPU driver lacks: a multisampled setting is made
    // here by hand, with the samples at their standard positions.
    create(0);
    ASSERT_TRUE(context->is_valid());
    Prism::Application& app = *context->app;
    if (c.sampleCount > 1) {
        const uint32_t supported = app.device->getSupportedSampleCounts(Prism::RenderTarget::colorBufferFormat(false)) &
                                   app.device->getSupportedSampleCounts(Prism::RenderFormat::D32_FLOAT);
        ASSERT_NE(supported & c.sampleCount, 0u) << "the device cannot draw with " << c.sampleCount << " samples";
        Prism::RenderMultisampling setting;
        setting.sampleCount = c.sampleCount;
        app.applyMultisampling(setting);
    }
    Prism::GBI& table = app.interpreter->gbiManager.gbis[uint32_t(Prism::GBIFamily::F3DEX2)];
    table.family = Prism::GBIFamily::F3DEX2;
    Prism::installRDPHandlers(table, Prism::RDPLayout::Microcode);
    Prism::setupF3DEX2(table);
    app.interpreter->currentGBI = &table;
    app.state->rsp->setGBI(table);
    const bool multisampled = app.sharedQueueResources->multisampling.sampleCount > 1;
    ASSERT_EQ(multisampled, c.sampleCount > 1);
    app.workloadQueue->ubershadersOnly = c.ubershadersOnly;

    // From -100 to 100: the square, 32 units wide, stays on the screen.
    const auto offset = [](uint64_t frame) { return -100.0f + 20.0f * float(frame); };
    // Far more game frames than a loaded machine drops, with each a second
    // to show its frames in; a renderer that never shows the frames in
    // between fails here.
    constexpr uint64_t interpolated_game_frames = 9;
    std::vector<int> shownPerGameFrame;
    uint64_t frame = 0;
    for (; frame < 2 + interpolated_game_frames; frame++) {
        const int before = shownFrames.load();
        drawFrame(ImageAt[frame % 2], offset(frame));
        present(ImageAt[frame % 2], frame + 1);
        const int shown = shownFrames.load() - before;
        shownPerGameFrame.push_back(shown);
        if (frame < 2) {
            EXPECT_EQ(shown, 1) << "frames shown for game frame " << frame;
        } else {
            // The game frame's own frame always, the two after it unless late.
            ASSERT_GE(shown, 1) << "frames shown for game frame " << frame;
            ASSERT_LE(shown, 3) << "frames shown for game frame " << frame;
        }
        if (frame == 0 && !c.ubershadersOnly) {
            ASSERT_NO_FATAL_FAILURE(awaitSpecialisedPipeline());
        }
        if (frame >= 2 && shown == 3) {
            break;
        }
    }
    std::printf("Frames shown per game frame: %s\n", ::testing::PrintToString(shownPerGameFrame).c_str());
    ASSERT_LT(frame, 2 + interpolated_game_frames)
        << "no game frame was shown with the frames in between; frames shown per game frame: "
        << ::testing::PrintToString(shownPerGameFrame);
    EXPECT_EQ(app.workloadQueue->pacing.lastRefreshRate, uint32_t(GameRate));
    EXPECT_EQ(app.workloadQueue->pacing.lastTargetRate, uint32_t(TargetRate));

    // The frames of that game frame: the workload's own target and two
    // interpolation targets, or three interpolation targets with
    // multisampling.
    std::vector<Prism::RenderTarget*> frames;
    {
        Prism::SharedQueueState& shared = *app.sharedQueueResources;
        std::lock_guard resourceLock(shared.resourceMutex);
        ASSERT_EQ(shared.interpolationTargets.size(), multisampled ? 3u : 2u);
        if (!multisampled) {
            frames.push_back(app.sharedRenderTargetManager->get(
                Prism::RenderTargetKey(ImageAt[frame % 2], Width, 2, Prism::RenderTargetUsage::Color), true));
        }
        for (const auto& target : shared.interpolationTargets) {
            frames.push_back(target.get());
        }
    }
    const float from = offset(frame - 1);
    const float step = offset(frame) - from;
    for (uint32_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const float at = from + step * float(k + 1) / 3.0f;
        EXPECT_NEAR(squareCentre(frames[k]), float(Width) / 2 + at * PixelsPerUnit, 1.0f);
    }
    context->shutdown();
}

INSTANTIATE_TEST_SUITE_P(Samples, InterpolationSamples,
                         ::testing::Values(SampleCase{"SingleSample", 1, false}, SampleCase{"FourSamples", 4, false},
                                           SampleCase{"FourSamplesThroughTheUberShader", 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace zbc::interpolation_e2e

// Render to RAM on the machine's Vulkan driver: the frame state renders the
// frame's pairs itself at the full sync and writes the pixels into the
// game's images in RDRAM before the display list returns; and pixels the CPU
// writes into a drawn image reach the targets that stand for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "app/present_queue.h"
#include "app/render_values.h"
#include "render/framebuffer_renderer.h"
#include "render/raster_shader_cache.h"
#include "s2dex_builder.h"
#include "workload_rig_fixture.h"

namespace render_to_ram_gpu {

using frame_test::fill;
using frame_test::WorkloadRig;
using zbc::test::S2DEXListBuilder;

constexpr uint32_t ListAt = 0x1000;
constexpr uint32_t ImageAt = 0x100000;
constexpr uint32_t Width = 320;
constexpr uint32_t Height = 240;
constexpr uint32_t RowBytes = Width * 2;
constexpr uint16_t Background = 0x3A4F;
constexpr uint16_t Square = 0xF801;
constexpr uint16_t Written = 0x07C1;
constexpr uint32_t FillMode = 3u << 20;
// Neither colour nor alpha dither: fills and readbacks keep 16-bit colours exact.
constexpr uint32_t NoDither = (3u << 6) | (3u << 4);

// A 16-bit pixel of an image in emulated memory: halfwords live at their address XOR 2.
uint16_t pixelAt(const uint8_t* memory, uint32_t image, uint32_t x, uint32_t y) {
    uint16_t value;
    memcpy(&value, memory + ((image + (y * Width + x) * 2) ^ 2), 2);
    return value;
}

void putPixel(uint8_t* memory, uint32_t image, uint32_t x, uint32_t y, uint16_t value) {
    memcpy(memory + ((image + (y * Width + x) * 2) ^ 2), &value, 2);
}

// Starts a frame of fills into the 16-bit image.
void fillFrame(S2DEXListBuilder& list, uint32_t image) {
    list.setColorImage(0, 2, Width, image);
    list.setScissor(0, 0, Width << 2, Height << 2);
    list.setOtherMode(FillMode | NoDither, 0);
}

// An 8-bit RGBA texel of a target read back in rows of Width, against a 16-bit colour.
void expectTexel(const std::vector<uint8_t>& texels, uint32_t x, uint32_t y, uint16_t color) {
    ASSERT_GE(texels.size(), (size_t(y) * Width + x + 1) * 4);
    const Prism::Color4 want = Prism::rgba5551ToFloat4(color);
    const float channels[4] = {want.r, want.g, want.b, want.a};
    for (uint32_t c = 0; c < 4; c++) {
        const float got = float(texels[(y * Width + x) * 4 + c]) / 255.0f;
        EXPECT_NEAR(got, channels[c], 1.5f / 255.0f) << "pixel " << x << "," << y << " channel " << c;
    }
}

class RenderToRAM : public frame_test::WorkloadRigTest {
protected:
    uint8_t* memory() { return rig->rdram.data(); }

    // One frame that fills the whole image with the background, rendered.
    void drawBackgroundFrame() {
        S2DEXListBuilder list(rig->rdram, ListAt);
        fillFrame(list, ImageAt);
        fill(list, 0, 0, Width - 1, Height - 1, Background);
        list.fullSync();
        list.end();
        rig->run(ListAt);
        rig->waitForFrames();
    }
};

struct SwitchCase {
    const char* name;
    bool configuration;
    uint8_t override;
    bool rendered;
};

class RenderToRAMSwitch : public RenderToRAM, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(RenderToRAMSwitch, DrawnPixelsAreInRDRAMInTheConsolesOrderWhenTheFullSyncReturns) {
    const SwitchCase& c = GetParam();
    rig->emulatorConfig.framebuffer.renderToRAM = c.configuration;
    rig->state->setRenderToRAMOverride(c.override);
    S2DEXListBuilder list(rig->rdram, ListAt);
    fillFrame(list, ImageAt);
    fill(list, 0, 0, Width - 1, Height - 1, Background);
    fill(list, 100, 10, 109, 19, Square);
    list.fullSync();
    list.end();
    rig->run(ListAt);

    // Checked before the workload thread is waited for: it writes no RDRAM.
    uint32_t mismatches = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const bool inSquare = x >= 100 && x < 110 && y >= 10 && y < 20;
            const uint16_t want = !c.rendered ? 0 : inSquare ? Square : Background;
            const uint16_t got = pixelAt(memory(), ImageAt, x, y);
            if (got != want && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " for " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // The big-endian bytes at the image's first address are the first pixel's.
    if (c.rendered) {
        EXPECT_EQ(memory()[ImageAt ^ 3], Background >> 8);
        EXPECT_EQ(memory()[(ImageAt + 1) ^ 3], Background & 0xFF);
    }
    rig->waitForFrames();
    // The extended override lasts one frame.
    EXPECT_EQ(rig->state->renderToRAMOverride, Prism::State::RenderToRAMFromConfiguration);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, RenderToRAMSwitch,
    ::testing::Values(SwitchCase{"ConfigurationOn", true, Prism::State::RenderToRAMFromConfiguration, true},
                      SwitchCase{"ConfigurationOff", false, Prism::State::RenderToRAMFromConfiguration, false},
                      SwitchCase{"OverrideOnOverConfigurationOff", false, 1, true},
                      SwitchCase{"OverrideOffOverConfigurationOn", true, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderToRAM, TheGamesPixelsAroundTheDrawComeBackUnchanged) {
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            putPixel(memory(), ImageAt, x, y, uint16_t((x * 7 + y * 131) | 1));
        }
    }
    S2DEXListBuilder list(rig->rdram, ListAt);
    fillFrame(list, ImageAt);
    fill(list, 100, 10, 109, 19, Square);
    list.fullSync();
    list.end();
    rig->run(ListAt);
    // The rows drawn were read back whole: the image's own pixels, loaded
    // into the target before the draw, are in them again.
    uint32_t mismatches = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const bool inSquare = x >= 100 && x < 110 && y >= 10 && y < 20;
            const uint16_t want = inSquare ? Square : uint16_t((x * 7 + y * 131) | 1);
            const uint16_t got = pixelAt(memory(), ImageAt, x, y);
            if (got != want && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " for " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    rig->waitForFrames();
}

// The depth image goes through the depth target and back: the rows a frame
// draws are written back as the GPU converts depth, which leaves the two low
// bits of every pixel clear whatever the game had put there.
TEST_F(RenderToRAM, TheDepthRowsOfTheFrameComeBackWithTheirLowTwoBitsClear) {
    constexpr uint32_t DepthAt = 0x180000;
    constexpr uint32_t SetDepthImage = 0xFE000000;
    constexpr uint32_t DepthUpdate = 1u << 5;
    auto seeded = [](uint32_t x, uint32_t y) { return uint16_t(((x * 37 + y * 101) << 2) | 3); };
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            putPixel(memory(), DepthAt, x, y, seeded(x, y));
        }
    }
    S2DEXListBuilder list(rig->rdram, ListAt);
    list.command(SetDepthImage, DepthAt);
    fillFrame(list, ImageAt);
    list.setOtherMode(FillMode | NoDither, DepthUpdate);
    fill(list, 100, 10, 109, 19, Square);
    list.fullSync();
    list.end();
    rig->run(ListAt);

    // Only the pixels beside the square: what the fill does to depth inside it
    // is no matter here.
    uint32_t mismatches = 0;
    for (uint32_t y = 9; y <= 20; y++) {
        const bool drawnRow = y >= 10 && y < 20;
        for (uint32_t x = 0; x < Width; x++) {
            if (x >= 100 && x < 110) {
                continue;
            }
            const uint16_t want = drawnRow ? uint16_t(seeded(x, y) & ~3u) : seeded(x, y);
            const uint16_t got = pixelAt(memory(), DepthAt, x, y);
            if (got != want && ++mismatches <= 5) {
                ADD_FAILURE() << "depth " << x << "," << y << ": " << std::hex << got << " for " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    rig->waitForFrames();
}

struct RowsCase {
    const char* name;
    // Whether the first frame already reached the second frame's rows.
    bool firstFrameTall;
    // Whether rows the target took in the first frame are taken again.
    bool takenAgain;
};

class TargetRows : public RenderToRAM, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(TargetRows, ATargetTakesFromRDRAMOnlyRowsItDoesNotHold) {
    const RowsCase& c = GetParam();
    auto pattern = [](uint32_t x, uint32_t y) { return uint16_t((x * 7 + y * 131) | 1); };
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            putPixel(memory(), ImageAt, x, y, pattern(x, y));
        }
    }
    {
        S2DEXListBuilder list(rig->rdram, ListAt);
        fillFrame(list, ImageAt);
        fill(list, 100, 10, 109, 19, Square);
        if (c.firstFrameTall) {
            fill(list, 300, 59, 300, 59, Square);
        }
        list.fullSync();
        list.end();
        rig->run(ListAt);
        rig->waitForFrames();
    }
    // After the CPU-write check of the next frame, and before its full
    // sync, the game writes two rows of the image.
    constexpr uint32_t SecondListAt = 0x3000;
    S2DEXListBuilder list(rig->rdram, SecondListAt);
    fillFrame(list, ImageAt);
    fill(list, 200, 50, 209, 59, Square);
    list.end();
    rig->run(SecondListAt);
    putPixel(memory(), ImageAt, 5, 5, Written);
    putPixel(memory(), ImageAt, 5, 30, Written);
    rig->state->fullSync();
    rig->waitForFrames();

    // The frame state's target is as tall as the rows drawn into the image.
    const std::vector<uint8_t> own = rig->readColorTarget(ImageAt, Width, 2, 60, &rig->state->renderTargetManager);
    // A target rebuilt taller has lost its pixels and takes every row again;
    // one that holds the rows already keeps them.
    expectTexel(own, 5, 5, c.takenAgain ? Written : pattern(5, 5));
    expectTexel(own, 5, 30, c.takenAgain ? Written : pattern(5, 30));
    expectTexel(own, 100, 10, Square);
    expectTexel(own, 200, 50, Square);
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetRows,
                         ::testing::Values(RowsCase{"HoldingTheRows", true, false},
                                           RowsCase{"RebuiltTaller", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Guest memory followed by bytes that are not guest memory, and an image
// whose first rows lie in it and whose others run past its end.
class RenderToRAMAtTheEnd : public RenderToRAM {
protected:
    static constexpr uint32_t RowsInside = 10;
    static constexpr uint32_t Guard = 0x1000;
    static constexpr uint32_t EndImage = uint32_t(WorkloadRig::RDRAMSize) - RowBytes * RowsInside;

    void SetUp() override {
        RenderToRAM::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        std::fill(memoryWithGuard.begin() + WorkloadRig::RDRAMSize, memoryWithGuard.end(), 0xCD);
        rig.reset();
        rig = std::make_unique<WorkloadRig>(renderInterface.get(), device.get(), memoryWithGuard.data(),
                                            WorkloadRig::RDRAMSize);
    }

    void drawEndImage(uint32_t listAt) {
        S2DEXListBuilder list(memoryWithGuard, listAt);
        fillFrame(list, EndImage);
        fill(list, 0, 0, Width - 1, Height - 1, Background);
        list.fullSync();
        list.end();
        rig->run(listAt);
        rig->waitForFrames();
    }

    void expectOnlyTheRowsInsideWritten() {
        for (uint32_t y = 0; y < RowsInside; y++) {
            EXPECT_EQ(pixelAt(memoryWithGuard.data(), EndImage, 0, y), Background) << y;
            EXPECT_EQ(pixelAt(memoryWithGuard.data(), EndImage, Width - 1, y), Background) << y;
        }
        size_t touched = 0;
        for (size_t i = WorkloadRig::RDRAMSize; i < memoryWithGuard.size(); i++) {
            touched += memoryWithGuard[i] != 0xCD ? 1 : 0;
        }
        EXPECT_EQ(touched, 0u);
    }

    std::vector<uint8_t> memoryWithGuard = std::vector<uint8_t>(WorkloadRig::RDRAMSize + Guard, 0);
};

TEST_F(RenderToRAMAtTheEnd, AnImageRunningPastTheEndOfRDRAMIsWrittenOnlyUpToIt) {
    drawEndImage(ListAt);
    expectOnlyTheRowsInsideWritten();
}

// The CPU rewrites a drawn image wholly, so its record is discarded; the next
// frame's new image past the end of RDRAM takes that record, whose rows
// nothing uploads before the readback.
TEST_F(RenderToRAMAtTheEnd, ARecordLeftByADiscardedImageServesTheNextImage) {
    S2DEXListBuilder first(memoryWithGuard, ListAt);
    fillFrame(first, ImageAt);
    fill(first, 0, 0, Width - 1, Height - 1, Background);
    first.fullSync();
    first.end();
    rig->run(ListAt);
    rig->waitForFrames();
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            putPixel(memoryWithGuard.data(), ImageAt, x, y, Written);
        }
    }
    drawEndImage(0x3000);
    EXPECT_EQ(rig->state->framebufferManager.find(ImageAt), nullptr);
    expectOnlyTheRowsInsideWritten();
    EXPECT_EQ(pixelAt(memoryWithGuard.data(), ImageAt, 10, 10), Written);
}

struct WriteCase {
    const char* name;
    bool renderToRAM;
};

class CPUWrites : public RenderToRAM, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(CPUWrites, PixelsTheCPUWroteIntoADrawnImageReachItsTargets) {
    const bool renderToRAM = GetParam().renderToRAM;
    rig->emulatorConfig.framebuffer.renderToRAM = renderToRAM;
    drawBackgroundFrame();
    // The game writes a few pixels of the image with the CPU.
    for (uint32_t x = 60; x < 65; x++) {
        putPixel(memory(), ImageAt, x, 100, Written);
    }
    // The next frame draws elsewhere into the same image, down to a row
    // below the written ones.
    constexpr uint32_t SecondListAt = 0x3000;
    constexpr uint32_t SquareRow = 120;
    S2DEXListBuilder list(rig->rdram, SecondListAt);
    fillFrame(list, ImageAt);
    fill(list, 0, SquareRow, 3, SquareRow + 3, Square);
    list.fullSync();
    list.end();
    rig->run(SecondListAt);
    rig->waitForFrames();

    const std::vector<uint8_t> shown = rig->readColorTarget(ImageAt, Width, 2, Height);
    for (uint32_t x = 60; x < 65; x++) {
        expectTexel(shown, x, 100, Written);
    }
    expectTexel(shown, 0, SquareRow, Square);
    if (!renderToRAM) {
        return;
    }
    // Only the written pixels changed: the image was patched, not reloaded.
    expectTexel(shown, 65, 100, Background);
    const std::vector<uint8_t> own = rig->readColorTarget(ImageAt, Width, 2, Height, &rig->state->renderTargetManager);
    for (uint32_t x = 60; x < 65; x++) {
        expectTexel(own, x, 100, Written);
        EXPECT_EQ(pixelAt(memory(), ImageAt, x, 100), Written);
    }
    expectTexel(own, 65, 100, Background);
    expectTexel(own, 0, SquareRow, Square);
    EXPECT_EQ(pixelAt(memory(), ImageAt, 0, SquareRow), Square);
}

INSTANTIATE_TEST_SUITE_P(Paths, CPUWrites,
                         ::testing::Values(WriteCase{"RenderToRAM", true}, WriteCase{"WorkloadThreadOnly", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The VI registers of a 320 x 240 16-bit picture of the image.
Prism::VI showing(uint32_t image) {
    Prism::VI vi;
    vi.status = 0x3002;
    vi.origin = image + RowBytes;
    vi.width = Width;
    vi.horizontalVideo = 0x006C02EC;
    vi.verticalVideo = 0x002501FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

// The game draws into the shown image with the CPU after the frame: the next
// screen update brings the written pixels into the frame state's target and
// hands the present side the same change for the target it presents.
TEST_F(RenderToRAM, CPUDrawingBetweenFramesIsInThePresentedPictureAtTheNextScreenUpdate) {
    drawBackgroundFrame();
    Prism::PresentQueue& presents = *rig->presentQueue;
    rig->state->updateScreen(showing(ImageAt), false);
    EXPECT_TRUE(presents.presents[presents.previousWriteCursor()].framebufferOperations.empty());

    for (uint32_t x = 60; x < 65; x++) {
        putPixel(memory(), ImageAt, x, 100, Written);
    }
    const uint64_t presentId = rig->state->presentIdCounter;
    rig->state->updateScreen(showing(ImageAt), false);
    EXPECT_EQ(rig->state->presentIdCounter, presentId + 1);
    const Prism::PresentQueue::Present& entry = presents.presents[presents.previousWriteCursor()];
    ASSERT_EQ(entry.framebufferOperations.size(), 1u);
    EXPECT_EQ(entry.framebufferOperations[0].type, Prism::FramebufferOperationType::WriteChanges);
    EXPECT_EQ(entry.framebufferOperations[0].writeChanges.address, ImageAt);
    const std::vector<uint8_t> own = rig->readColorTarget(ImageAt, Width, 2, Height, &rig->state->renderTargetManager);
    for (uint32_t x = 60; x < 65; x++) {
        expectTexel(own, x, 100, Written);
    }
    expectTexel(own, 65, 100, Background);

    presents.performFramebufferOperations(entry);
    const std::vector<uint8_t> shown = rig->readColorTarget(ImageAt, Width, 2, Height);
    for (uint32_t x = 60; x < 65; x++) {
        expectTexel(shown, x, 100, Written);
    }
    expectTexel(shown, 65, 100, Background);
    expectTexel(shown, 59, 100, Background);

    // Nothing written since: the next update carries no change.
    rig->state->updateScreen(showing(ImageAt), false);
    EXPECT_EQ(rig->state->presentIdCounter, presentId + 1);
}

// Without render to RAM the image's memory keeps what the CPU left there; the
// full sync takes that as the state to compare with, so that a screen update
// does not paint it over what the GPU drew.
TEST_F(RenderToRAM, WithoutRenderToRAMAnUntouchedImageGivesTheScreenUpdateNoChange) {
    rig->emulatorConfig.framebuffer.renderToRAM = false;
    drawBackgroundFrame();
    rig->state->updateScreen(showing(ImageAt), false);
    Prism::PresentQueue& presents = *rig->presentQueue;
    EXPECT_TRUE(presents.presents[presents.previousWriteCursor()].framebufferOperations.empty());
}

TEST_F(RenderToRAM, WithoutCopiesOnTheGPUEachLaterPairIsRenderedAfterTheOnesBefore) {
    rig->emulatorConfig.framebuffer.copyWithGPU = false;
    constexpr uint32_t SecondImageAt = ImageAt + 0x40000;
    S2DEXListBuilder list(rig->rdram, ListAt);
    fillFrame(list, ImageAt);
    fill(list, 0, 0, Width - 1, Height - 1, Background);
    fillFrame(list, SecondImageAt);
    fill(list, 0, 0, Width - 1, Height - 1, Square);
    list.fullSync();
    list.end();
    rig->run(ListAt);
    const Prism::Workload& closed = rig->queue->workloads[0];
    ASSERT_EQ(closed.framebufferPairCount, 2u);
    EXPECT_EQ(closed.framebufferPairs[0].syncRequired, 0);
    EXPECT_EQ(closed.framebufferPairs[1].syncRequired, 1);
    EXPECT_EQ(pixelAt(memory(), ImageAt, Width - 1, Height - 1), Background);
    EXPECT_EQ(pixelAt(memory(), SecondImageAt, Width - 1, Height - 1), Square);
    rig->waitForFrames();
}

TEST_F(RenderToRAM, AMultisamplingChangeDropsTheStatesTargets) {
    drawBackgroundFrame();
    Prism::State& state = *rig->state;
    ASSERT_FALSE(state.renderTargetManager.targets.empty());
    ASSERT_NE(state.dummyDepthTarget, nullptr);

    rig->userConfig.antialiasing = Prism::Antialiasing::MSAA4X;
    state.updateMultisampling();
    const Prism::RenderMultisampling expected =
        Prism::RasterShader::multisamplingPattern(4, device->getCapabilities()->sampleLocations);
    EXPECT_TRUE(state.renderTargetManager.targets.empty());
    EXPECT_TRUE(state.renderFramebufferManager->entries.empty());
    EXPECT_EQ(state.dummyDepthTarget, nullptr);
    EXPECT_EQ(state.framebufferRenderer->colorDummy, nullptr);
    EXPECT_EQ(state.renderTargetManager.multisampling.sampleCount, expected.sampleCount);
    EXPECT_EQ(state.multisamplingIndex, expected.sampleCount == 4 ? 2u : 0u);
}

} // namespace render_to_ram_gpu

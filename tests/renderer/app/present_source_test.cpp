// Which render target the present thread shows for an entry, on a queue whose
// thread never runs and targets that hold a texture in name only.
#include <gtest/gtest.h>

#include "app/present_queue.h"
#include "render/render_target.h"
#include "render/render_target_manager.h"

namespace {

using namespace Prism;

class NamedTexture : public RenderTexture {
public:
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc&) override { return nullptr; }
    void setName(const std::string&) override {}
};

constexpr uint32_t ImageA = 0x100000;
constexpr uint32_t ImageB = 0x200000;
constexpr uint32_t ImageC = 0x300000;

VI showing(uint32_t address) {
    VI vi;
    vi.status = 0x3002;
    vi.origin = address + 640;
    vi.width = 320;
    vi.horizontalVideo = (0x06C << 16) | 0x2EC;
    vi.verticalVideo = (0x025 << 16) | 0x1FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

class PresentSource : public ::testing::Test {
protected:
    PresentSource() {
        queue.ext.sharedQueueState = &shared;
        shared.framebufferManager = &framebuffers;
        shared.renderTargetManager = &targets;
        for (uint32_t address : {ImageA, ImageB, ImageC}) {
            framebuffers.getOrCreate(address, 2, 320, 240);
            target(address)->texture = std::make_unique<NamedTexture>();
        }
    }

    RenderTarget* target(uint32_t address) {
        return targets.get(RenderTargetKey(address, 320, 2, RenderTargetUsage::Color), true);
    }

    RenderTarget* choose(const VI& vi, PresentationMode mode = PresentationMode::Console, bool paused = false) {
        PresentQueue::Present entry;
        entry.screenVI = vi;
        entry.paused = paused;
        entry.debuggerFramebufferSet = debuggerAddress != 0;
        entry.debuggerFramebufferAddress = debuggerAddress;
        return queue.chooseSource(entry, mode);
    }

    PresentQueue queue;
    SharedQueueState shared;
    FramebufferManager framebuffers;
    RenderTargetManager targets;
    uint32_t debuggerAddress = 0;
};

TEST_F(PresentSource, TheFramebufferAtTheVIsAddressIsShown) {
    EXPECT_EQ(choose(showing(ImageA)), target(ImageA));
    EXPECT_EQ(queue.viHistory.current().vi, showing(ImageA));
    EXPECT_EQ(queue.viHistory.current().value, 320u);
    EXPECT_EQ(choose(showing(ImageB)), target(ImageB));
}

TEST_F(PresentSource, ABlankScreenOrAnUndrawnFramebufferShowsNothing) {
    VI blank = showing(ImageA);
    blank.status = 0x3000;
    EXPECT_EQ(choose(blank), nullptr);
    EXPECT_EQ(queue.viHistory.current().vi, VI()) << "a blank screen is no picture";
    // Known to the manager, but its target has no texture yet: black, not RAM.
    target(ImageA)->texture.reset();
    EXPECT_EQ(choose(showing(ImageA)), nullptr);
    // Unknown to the manager: shown from guest memory, which is not converted yet.
    EXPECT_EQ(choose(showing(0x400000)), nullptr);
    queue.presentFromRAM = true;
    EXPECT_EQ(choose(showing(ImageB)), nullptr);
}

TEST_F(PresentSource, SkippingTheBufferingShowsADrawnFramebufferTheVIShowedBefore) {
    choose(showing(ImageA));
    choose(showing(ImageB));
    // The last workload drew A again while the VI still shows B.
    shared.workloadFramebuffers = {ImageC, ImageA};
    EXPECT_EQ(choose(showing(ImageB), PresentationMode::SkipBuffering), target(ImageA));
    EXPECT_EQ(choose(showing(ImageB), PresentationMode::Console), target(ImageB));

    // Another display area is another picture.
    VI moved = showing(ImageB);
    moved.verticalVideo = (0x030 << 16) | 0x1FF;
    EXPECT_EQ(choose(moved, PresentationMode::SkipBuffering), target(ImageB));
}

TEST_F(PresentSource, TheDebuggersFramebufferComesFirst) {
    choose(showing(ImageA));
    shared.workloadFramebuffers = {ImageA};
    debuggerAddress = ImageC;
    EXPECT_EQ(choose(showing(ImageB), PresentationMode::SkipBuffering), target(ImageC));
    debuggerAddress = 0x500000;
    EXPECT_EQ(choose(showing(ImageB)), target(ImageB)) << "a selection without a framebuffer is ignored";
}

TEST_F(PresentSource, AReplayedEntryLeavesTheHistory) {
    choose(showing(ImageA));
    choose(showing(ImageB), PresentationMode::Console, true);
    EXPECT_EQ(queue.viHistory.current().vi, showing(ImageA));
}

} // namespace

// The render-target cache and the device-framebuffer cache: hits, misses and
// overrides.
#include <gtest/gtest.h>

#include "render/render_target_manager.h"
#include "rhi/vulkan_framebuffer.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;

const RenderTargetKey ColorKey(0x100000, 320, 2, RenderTargetUsage::Color);
const RenderTargetKey OtherColorKey(0x180000, 320, 2, RenderTargetUsage::Color);
const RenderTargetKey DepthKey(0x200000, 320, 2, RenderTargetUsage::Depth);

TEST(RenderTargetManager, AKeyGetsOneTargetCreatedOnFirstUse) {
    RenderTargetManager manager;
    RenderTarget* target = manager.get(ColorKey);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->address, 0x100000u);
    EXPECT_EQ(target->usage, uint32_t(RenderTargetUsage::Color));
    EXPECT_TRUE(target->isEmpty());
    EXPECT_EQ(manager.get(ColorKey), target);
    EXPECT_NE(manager.get(OtherColorKey), target);
    RenderTargetKey otherSiz = ColorKey;
    otherSiz.siz = 3;
    EXPECT_NE(manager.get(otherSiz), target);
    EXPECT_EQ(manager.targets.size(), 3u);
}

TEST(RenderTargetManager, OverridesWinUnlessIgnoredAndAreNeverReleased) {
    RenderTargetManager manager;
    RenderTarget* owned = manager.get(ColorKey);
    RenderTarget substitute(0x500000, uint32_t(RenderTargetUsage::Color), RenderMultisampling(), false);
    manager.setOverride(ColorKey, &substitute);
    EXPECT_EQ(manager.get(ColorKey), &substitute);
    EXPECT_EQ(manager.get(ColorKey, true), owned);

    RenderTarget later(0x600000, uint32_t(RenderTargetUsage::Color), RenderMultisampling(), false);
    manager.setOverride(ColorKey, &later);
    EXPECT_EQ(manager.get(ColorKey), &later);

    manager.removeOverride(ColorKey);
    EXPECT_EQ(manager.get(ColorKey), owned);
    EXPECT_EQ(later.address, 0x600000u);

    manager.setOverride(DepthKey, &substitute);
    manager.destroyAll();
    EXPECT_TRUE(manager.targets.empty());
    EXPECT_EQ(manager.get(DepthKey), &substitute);
    EXPECT_NE(manager.get(ColorKey), nullptr);
}

TEST(RenderTargetManager, NewSettingsReachOnlyTargetsCreatedAfterThem) {
    RenderTargetManager manager;
    EXPECT_EQ(manager.multisampling.sampleCount, 1u);
    EXPECT_FALSE(manager.usesHDR);
    RenderTarget* before = manager.get(ColorKey);
    RenderMultisampling four;
    four.sampleCount = 4;
    manager.setMultisampling(four);
    manager.setUsesHDR(true);
    RenderTarget* after = manager.get(OtherColorKey);
    EXPECT_EQ(before->multisampling.sampleCount, 1u);
    EXPECT_FALSE(before->usesHDR);
    EXPECT_EQ(after->multisampling.sampleCount, 4u);
    EXPECT_TRUE(after->usesHDR);
}

class RenderFramebufferManagerTest : public zbc::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        worker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
        manager = std::make_unique<RenderFramebufferManager>(device.get());
        for (const RenderTargetKey& key : {ColorKey, OtherColorKey, DepthKey}) {
            targets.get(key)->resize(worker.get(), 64, 32);
        }
    }

    void TearDown() override {
        manager.reset();
        targets.destroyAll();
        worker.reset();
        VulkanTest::TearDown();
    }

    static RenderFramebufferKey key(const RenderTargetKey& color, const RenderTargetKey& depth, uint32_t interpolation = 0) {
        RenderFramebufferKey k;
        k.colorTargetKey = color;
        k.depthTargetKey = depth;
        k.interpolationTarget = interpolation;
        return k;
    }

    std::unique_ptr<RenderWorker> worker;
    RenderTargetManager targets;
    std::unique_ptr<RenderFramebufferManager> manager;
};

TEST_F(RenderFramebufferManagerTest, AColourOnlyEntryHasNoReadOnlyFramebuffer) {
    RenderTarget* color = targets.get(ColorKey);
    RenderFramebufferStorage& entry = manager->get(key(ColorKey, RenderTargetKey()), color, nullptr);
    ASSERT_NE(entry.framebuffer, nullptr);
    EXPECT_EQ(entry.readOnlyDepthFramebuffer, nullptr);
    const auto& vulkanFramebuffer = static_cast<const VulkanFramebuffer&>(*entry.framebuffer);
    EXPECT_EQ(vulkanFramebuffer.colorAttachments.size(), 1u);
    EXPECT_EQ(vulkanFramebuffer.depthAttachment, nullptr);
    EXPECT_EQ(entry.colorTargetRevision, 1u);
    EXPECT_EQ(entry.depthTargetRevision, 0u);
    EXPECT_EQ(entry.key.colorTargetKey, ColorKey);
}

TEST_F(RenderFramebufferManagerTest, AnEntryWithDepthHasBothFramebuffers) {
    RenderTarget* depth = targets.get(DepthKey);
    RenderFramebufferStorage& entry = manager->get(key(ColorKey, DepthKey), targets.get(ColorKey), depth);
    ASSERT_NE(entry.readOnlyDepthFramebuffer, nullptr);
    EXPECT_FALSE(static_cast<const VulkanFramebuffer&>(*entry.framebuffer).depthAttachmentReadOnly);
    EXPECT_TRUE(static_cast<const VulkanFramebuffer&>(*entry.readOnlyDepthFramebuffer).depthAttachmentReadOnly);
    EXPECT_EQ(entry.depthTarget, depth);
}

TEST_F(RenderFramebufferManagerTest, ASecondGetReturnsTheFirstEntryWhateverTheTargets) {
    RenderFramebufferKey k = key(ColorKey, DepthKey, 2);
    RenderFramebufferStorage& first = manager->get(k, targets.get(ColorKey), targets.get(DepthKey));
    RenderFramebuffer* framebuffer = first.framebuffer.get();
    RenderFramebufferStorage& second = manager->get(k, targets.get(OtherColorKey), nullptr);
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(second.colorTarget, targets.get(ColorKey));
    EXPECT_EQ(second.framebuffer.get(), framebuffer);
    RenderFramebufferStorage& otherInterpolation = manager->get(key(ColorKey, DepthKey, 3), targets.get(ColorKey),
                                                                targets.get(DepthKey));
    EXPECT_NE(&otherInterpolation, &first);
    EXPECT_EQ(manager->entries.size(), 2u);

    RenderFramebufferKey depthOnly = key(RenderTargetKey(), DepthKey);
    RenderFramebufferStorage& depthEntry = manager->get(depthOnly, nullptr, targets.get(DepthKey));
    RenderFramebuffer* depthFramebuffer = depthEntry.framebuffer.get();
    manager->get(depthOnly, targets.get(ColorKey), targets.get(DepthKey));
    EXPECT_EQ(depthEntry.colorTarget, nullptr);
    EXPECT_EQ(depthEntry.framebuffer.get(), depthFramebuffer);
}

TEST_F(RenderFramebufferManagerTest, DestroyingByTargetRemovesOnlyTheEntriesThatUseIt) {
    RenderTarget* depth = targets.get(DepthKey);
    manager->get(key(ColorKey, DepthKey), targets.get(ColorKey), depth);
    manager->get(key(OtherColorKey, DepthKey), targets.get(OtherColorKey), depth);
    manager->get(key(OtherColorKey, RenderTargetKey()), targets.get(OtherColorKey), nullptr);
    manager->destroyAllWithRenderTarget(depth);
    ASSERT_EQ(manager->entries.size(), 1u);
    EXPECT_EQ(manager->entries.begin()->second.depthTarget, nullptr);
    manager->get(key(ColorKey, DepthKey), targets.get(ColorKey), depth);
    manager->destroyAllWithRenderTarget(targets.get(ColorKey));
    EXPECT_EQ(manager->entries.size(), 1u);
    manager->destroyAll();
    EXPECT_TRUE(manager->entries.empty());
}

} // namespace

#include <gtest/gtest.h>

#include "rhi/vulkan_swap_chain.h"

namespace {

TEST(SwapChainRules, TextureCountFollowsTheSurfaceLimits) {
    struct Case {
        uint32_t requested;
        uint32_t minimum;
        uint32_t maximum;
        uint32_t expected;
    };
    const Case cases[] = {
        {2, 3, 8, 3},
        // A maximum of 0 sets no limit.
        {5, 2, 0, 5},
        {1, 2, 0, 2},
        {5, 2, 8, 5},
        {9, 2, 8, 8},
        {3, 3, 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Prism::swapChainTextureCount(c.requested, c.minimum, c.maximum), c.expected)
            << c.requested << " in [" << c.minimum << ", " << c.maximum << "]";
    }
}

TEST(SwapChainRules, CompositeAlphaPrefersOpaqueThenInherit) {
    EXPECT_EQ(Prism::chooseCompositeAlpha(VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR | VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR),
              VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
    EXPECT_EQ(Prism::chooseCompositeAlpha(VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR | VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR),
              VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR);
    EXPECT_EQ(Prism::chooseCompositeAlpha(VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR), VkCompositeAlphaFlagBitsKHR(0));
}

TEST(SwapChainRules, RefreshCycleRoundsToWholeHertz) {
    EXPECT_EQ(Prism::refreshRateFromCycle(16666667), 60u);
    EXPECT_EQ(Prism::refreshRateFromCycle(6944444), 144u);
    EXPECT_EQ(Prism::refreshRateFromCycle(0), 0u);
}

} // namespace

// The game's translucent sprites, drawn with the words its sprite list emits
// for them, on the machine's Vulkan driver: the primitive level is the
// sprite's share of the pixel, and what lies beneath keeps the rest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "case_names.h"
#include "s2dex_builder.h"
#include "workload_rig_fixture.h"

namespace translucent_sprite_gpu {

using frame_test::PrintTo;
using zbc::test::S2DEXListBuilder;

constexpr uint32_t ListAt = 0x1000;
constexpr uint32_t TextureAt = 0x20000;
constexpr uint32_t ColorImageAt = 0x100000;
constexpr uint32_t FrameWidth = 16;
constexpr uint32_t FrameHeight = 4;
constexpr uint32_t TextureSize = 8;
// Opaque texel (5-bit 20, 10, 6): each channel a level of its own.
constexpr uint16_t SpriteTexel = (20 << 11) | (10 << 6) | (6 << 1) | 1;
constexpr uint16_t White = 0xFFFF, Black = 0x0001;

struct BlendCase {
    const char* name;
    uint8_t level;
};

class TranslucentSprite : public frame_test::WorkloadRigTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(TranslucentSprite, TheLevelIsTheSpritesShareOverWhiteAndOverBlack) {
    for (uint32_t i = 0; i < TextureSize * TextureSize; i++) {
        uint16_t texel = SpriteTexel;
        memcpy(rig->rdram.data() + ((TextureAt + i * 2) ^ 2), &texel, 2);
    }
    const uint8_t level = GetParam().level;
    S2DEXListBuilder list(rig->rdram, ListAt);
    list.setColorImage(0, 2, FrameWidth, ColorImageAt);
    list.setScissor(0, 0, FrameWidth << 2, FrameHeight << 2);
    // Left half white, right half black.
    list.setOtherMode(3u << 20, 0);
    frame_test::fill(list, 0, 0, FrameWidth / 2 - 1, FrameHeight - 1, White);
    frame_test::fill(list, FrameWidth / 2, 0, FrameWidth - 1, FrameHeight - 1, Black);
    // The sprite list's translucent state: the level in all four primitive
    // bytes, texel 0 times the primitive for colour and alpha, and the
    // input blended by its alpha over memory.
    list.setOtherMode(0, 0x00404240);
    list.command(0xFA000000, uint32_t(level) * 0x01010101u);
    list.setCombine(0x119623, 0xFF2FFFFF);
    frame_test::loadTexture16(list, TextureAt, TextureSize);
    list.textureRectangle((FrameWidth / 2 - TextureSize / 2) << 2, 0, (FrameWidth / 2 + TextureSize / 2) << 2,
                          FrameHeight << 2, 0, 0, 0, 1 << 10, 1 << 10);
    list.fullSync();
    list.end();
    rig->run(ListAt);
    rig->waitForFrames();
    const std::vector<uint8_t> pixels = rig->readColorTarget(ColorImageAt, FrameWidth, 2, FrameHeight);
    ASSERT_EQ(pixels.size(), size_t(FrameWidth) * FrameHeight * 4);

    // Over black the pixel is the sprite's part alone, the texel times the
    // level twice (colour and share); over white the beneath adds exactly
    // 255 - level levels to it, none at 255.
    const float share = float(level) / 255.0f;
    const uint32_t texelLevels[3] = {(20 << 3) | (20 >> 2), (10 << 3) | (10 >> 2), (6 << 3) | (6 >> 2)};
    const auto at = [&](uint32_t x, uint32_t c) { return int(pixels[(FrameWidth + x) * 4 + c]); };
    for (uint32_t c = 0; c < 3; c++) {
        const int overWhite = at(FrameWidth / 2 - 1, c), overBlack = at(FrameWidth / 2, c);
        EXPECT_NEAR(overBlack, float(texelLevels[c]) * share * share, 1.0f) << "channel " << c;
        EXPECT_EQ(overWhite - overBlack, 255 - int(level)) << "channel " << c;
    }
}

const BlendCase BlendCases[] = {
    {"EndOfTheEffectsFade", 0xFC},
    {"Opaque", 0xFF},
    {"Half", 0x80},
};

INSTANTIATE_TEST_SUITE_P(Levels, TranslucentSprite, ::testing::ValuesIn(BlendCases),
                         [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

} // namespace translucent_sprite_gpu

#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace {

using namespace zbc::test;

constexpr uint32_t palette = 0x80340000;

uint16_t colour(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (uint16_t)(r << 11 | g << 6 | b << 1 | a);
}

struct ScaleCase {
    const char* name;
    float factor;
    uint16_t before, after;
};

const ScaleCase scale_cases[] = {
    {"HalfOfOpaqueWhite", 0.5f, 0xFFFF, 0x7BDF},
    {"OneKeepsTheColour", 1.0f, colour(17, 9, 30, 1), colour(17, 9, 30, 1)},
    {"ZeroKeepsOnlyAlpha", 0.0f, colour(31, 31, 31, 1), colour(0, 0, 0, 1)},
    {"ZeroOfATransparentColour", 0.0f, colour(31, 2, 3, 0), 0x0000},
    {"ThreeQuartersOfSixteen", 0.75f, colour(16, 16, 16, 1), colour(12, 12, 12, 1)},
    {"ComponentsTruncate", 0.4f, colour(31, 7, 3, 0), colour(12, 2, 1, 0)},
};

class PaletteScale : public GameTest {};

TEST_F(PaletteScale, ScalesRedGreenAndBlueOfAll256ColoursAndKeepsAlpha) {
    for (const ScaleCase& c : scale_cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < 256; i++) {
            mem.set_u16(palette + 2 * i, c.before);
        }
        mem.set_u16(palette + 512, 0xFFFF);
        call(gfx::palette_scale, {palette, float_bits(c.factor)});
        for (uint32_t i = 0; i < 256; i++) {
            ASSERT_EQ(mem.u16(palette + 2 * i), c.after) << i;
        }
        EXPECT_EQ(mem.u16(palette + 512), 0xFFFF);
    }
}

TEST_F(PaletteScale, EachColourIsScaledOnItsOwn) {
    for (uint32_t i = 0; i < 256; i++) {
        mem.set_u16(palette + 2 * i, colour(i % 32, (i / 2) % 32, (i / 8) % 32, i & 1));
    }
    call(gfx::palette_scale, {palette, float_bits(0.5f)});
    for (uint32_t i = 0; i < 256; i++) {
        ASSERT_EQ(mem.u16(palette + 2 * i), colour(i % 32 / 2, (i / 2) % 32 / 2, (i / 8) % 32 / 2, i & 1)) << i;
    }
}

} // namespace

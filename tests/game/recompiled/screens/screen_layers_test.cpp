#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;
using namespace screens;
using Log = std::vector<std::string>;

constexpr uint32_t screen_layer_setup = 0x80057388, screen_layers_setup = 0x800572E0;
constexpr uint32_t records_bg_setup = 0x80057350, screen_bg3_queue = 0x80056FF0, records_bg_queue = 0x80057330;

class ScreenLayers : public ScreensTest {
protected:
    ScreenLayers() {
        // What bg_object_init leaves: marks that tell its values from ours.
        log.spy(bg_object_init, "bg_init", 1, [this](uint8_t*, recomp_context* ctx) {
            uint32_t r = (uint32_t)ctx->r4;
            mem.set_u32(r + 16, 0x80E0E0E0);
            mem.set_u32(r + 48, 0x80F0F0F0);
            mem.set_u16(r + 2, 0x111);
            mem.set_u16(r + 10, 0x222);
            mem.set_u16(r + 28, 0x333);
            mem.set_u8(r + 47, 0x44);
        });
        log.spy(s2d_bg_init, "s2d_init", 1);
        log.spy(bg_object_queue, "bg_queue", 1);
        log.spy(rom_load_compressed, "load", 4, [this](uint8_t*, recomp_context* ctx) {
            stack_sizes.push_back(mem.u32((uint32_t)ctx->r29 + 16));
        });
        const uint32_t sizes[][2] = {{0x800A5EF0, 0x1100}, {0x800A5F00, 0x3300}, {0x800A5F08, 0x5500}};
        for (const auto& s : sizes) {
            mem.set_u32(s[0], s[1]);
            mem.set_u32(s[0] + 4, s[1] + 0x22);
        }
    }
    std::vector<uint32_t> stack_sizes;
};

TEST_F(ScreenLayers, SetUpGivesEachLayerItsPictureSizeAndAlpha) {
    mem.fill(layer(0), 112 * 8, 0xCC);
    call(screen_layers_setup);
    Log expected;
    for (uint32_t n = 0; n < 7; n++) {
        char text[32];
        std::snprintf(text, sizeof(text), "bg_init(%08X)", layer(n));
        expected.push_back(text);
        if (n < 3) {
            std::snprintf(text, sizeof(text), "s2d_init(%08X)", layer(n));
            expected.push_back(text);
        }
    }
    expected.insert(expected.end(), {"load(006DC230, 801CDCC8, 80128A40, 4352)",
                                     "load(006E93E0, 801CDAC8, 8014E240, 21760)",
                                     "load(006E77A0, 801D1018, 80173A40, 13056)"});
    EXPECT_EQ(log.take(), expected);
    EXPECT_EQ(stack_sizes, (std::vector<uint32_t>{0x1122, 0x5522, 0x3322}));

    const struct {
        uint32_t image, palette, height;
        uint8_t kind, alpha;
    } layers[] = {{0x80128A40, 0x801CDCC8, 0x3C0, 0, 0x44},   {0x8014E240, 0x801CDAC8, 0x3C0, 0, 0x44},
                  {0x80173A40, 0x801D1018, 0x280, 0, 0x44},   {0x80173A40, 0x801D1018, 0x280, 2, 220},
                  {0x80173A40, 0x801D1018, 0x280, 2, 185},    {0x80173A40, 0x801D1018, 0x280, 2, 150},
                  {0x80173A40, 0x801D1018, 0x280, 2, 115}};
    for (uint32_t n = 0; n < 7; n++) {
        SCOPED_TRACE(n);
        uint32_t r = layer(n);
        EXPECT_EQ(mem.u32(r + 16), layers[n].image);
        EXPECT_EQ(mem.u32(r + 48), layers[n].palette);
        EXPECT_EQ(mem.u8(r + 42), layers[n].kind);
        EXPECT_EQ(mem.u8(r + 47), layers[n].alpha);
        EXPECT_EQ(mem.u16(r + 2), 0x500);
        EXPECT_EQ(mem.u16(r + 6), 0x500);
        EXPECT_EQ(mem.u16(r + 4), 0);
        EXPECT_EQ(mem.u16(r + 12), 0);
        EXPECT_EQ(mem.u16(r + 10), layers[n].height);
        EXPECT_EQ(mem.u16(r + 14), layers[n].height);
        EXPECT_EQ(mem.u8(r + 22), 2);
        EXPECT_EQ(mem.u8(r + 23), 1);
        EXPECT_EQ(mem.u16(r + 24), 0);
        EXPECT_EQ(mem.u32(r + 68), 0u);
        EXPECT_EQ(mem.u32(r + 72), 0u);
        bool translucent = layers[n].kind == 2;
        EXPECT_EQ(mem.u16(r + 28), translucent ? 0x400 : 0x333);
        EXPECT_EQ(mem.u16(r + 30), translucent ? 0x400 : 0xCCCC);
        EXPECT_EQ(mem.u32(r + 32), translucent ? 0u : 0xCCCCCCCCu);
    }
    EXPECT_EQ(mem.u8(layer(7)), 0xCC);
}

TEST_F(ScreenLayers, LayerSevenKeepsWhatTheInitSetButTakesFormatAndWords) {
    uint32_t r = layer(7);
    mem.fill(r, 112, 0xCC);
    call(screen_layer_setup, {7});
    EXPECT_EQ(log.take(), (Log{"bg_init(801D6DB0)", "s2d_init(801D6DB0)"}));
    EXPECT_EQ(mem.u32(r + 16), 0x80E0E0E0u);
    EXPECT_EQ(mem.u32(r + 48), 0x80F0F0F0u);
    EXPECT_EQ(mem.u16(r + 2), 0x111);
    EXPECT_EQ(mem.u16(r + 10), 0x222);
    EXPECT_EQ(mem.u16(r + 6), 0xCCCC);
    EXPECT_EQ(mem.u8(r + 42), 0);
    EXPECT_EQ(mem.u8(r + 22), 2);
    EXPECT_EQ(mem.u8(r + 23), 1);
    EXPECT_EQ(mem.u32(r + 68), 0u);
    EXPECT_EQ(mem.u32(r + 72), 0u);
}

TEST_F(ScreenLayers, RecordsBackgroundIsLayerZeroAtFortyPercentKeepingAlpha) {
    constexpr uint32_t palette = 0x801CDCC8;
    const uint16_t colours[] = {0xFFFF, 0xFFFE, 0x0001, 0xF801, 0x07C0, 0x003E, 0x8421, 0x5294};
    for (uint32_t i = 0; i < 256; i++) {
        mem.set_u16(palette + 2 * i, colours[i % 8]);
    }
    call(records_bg_setup);
    EXPECT_EQ(log.take(), (Log{"bg_init(801D6AA0)", "s2d_init(801D6AA0)", "load(006DC230, 801CDCC8, 80128A40, 4352)"}));
    for (uint32_t i = 0; i < 256; i++) {
        uint16_t in = colours[i % 8];
        uint16_t out = mem.u16(palette + 2 * i);
        ASSERT_EQ(out & 1, in & 1) << i;
        for (int shift : {11, 6, 1}) {
            uint32_t channel = (in >> shift) & 31;
            ASSERT_EQ((out >> shift) & 31u, (uint32_t)(channel * 0.4f)) << i << " " << shift;
        }
    }
}

TEST_F(ScreenLayers, QueuesTakeTheirLayersInOrder) {
    call(screen_bg3_queue);
    EXPECT_EQ(log.take(), (Log{"bg_queue(801D6AA0)", "bg_queue(801D6B10)", "bg_queue(801D6B80)"}));
    call(records_bg_queue);
    EXPECT_EQ(log.take(), (Log{"bg_queue(801D6AA0)"}));
}

} // namespace
} // namespace zbc::test

#include <deque>

#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;
using namespace screens;

constexpr uint32_t band_scene = 0x8002F8AC;
constexpr uint32_t band_wipe_step = 0x8002CCB0, band_palette_set = 0x8000C704;
constexpr uint32_t band_sprites_clear = 0x80031BEC, band_sprite_init = 0x800420B0, band_sprite_run = 0x80042164;
constexpr uint32_t band_windows_reset = 0x80053390, band_window_alloc = 0x8005357C;
constexpr uint32_t band_windows_run = 0x800533F0, band_flush = 0x80051D6C;
constexpr uint32_t band_top = 0x801D6AA0, band_bottom = 0x801D3520, band_layer_a = 0x801D89A0;
constexpr uint32_t band_layer_b = 0x801D20A8, band_windows = 0x800D5030;

class BandScene : public ScreensTest {
protected:
    BandScene() {
        log.spy(bg_object_init, "bg_init", 1, [this](uint8_t*, recomp_context* ctx) {
            uint32_t r = (uint32_t)ctx->r4;
            mem.set_u16(r + 2, 0x500);
            mem.set_u16(r + 6, 0x500);
            mem.set_u16(r + 4, 0x1111);
            mem.set_u16(r + 12, 0);
            mem.set_u32(r + 16, 0x80103040);
        });
        log.spy(s2d_bg_init, "s2d", 1);
        log.spy(rom_dma_read, "dma", 3);
        log.spy(bg_object_queue, "q", 1);
        log.spy(band_palette_set, "palettes", 4);
        log.spy(band_sprites_clear, "sprites_clear");
        log.spy(band_sprite_init, "sprite_init");
        log.spy(band_sprite_run, "sprite_run");
        log.spy(band_windows_reset, "windows_reset");
        log.spy(band_windows_run, "windows_run");
        log.spy(band_flush, "flush");
        log.spy(band_wipe_step, "wipe", 1, [this](uint8_t*, recomp_context* ctx) {
            ctx->r2 = wipe_results.empty() ? 0 : wipe_results.front();
            if (!wipe_results.empty()) {
                wipe_results.pop_front();
            }
        });
        log.spy(band_window_alloc, "alloc", 0, [this](uint8_t*, recomp_context* ctx) {
            ctx->r2 = allocated < free_windows ? (gpr)(int32_t)msg_window_record(allocated++) : 0;
        });
        for (uint32_t i = 0; i < 4; i++) {
            mem.set_u32(0x80087040 + 8 * i, 10 + i);
            mem.set_u32(0x80087044 + 8 * i, 100 + i);
            mem.set_u32(0x8008F2C4 + 4 * i, 0x80391000 + 0x10 * i);
        }
    }
    std::deque<uint32_t> wipe_results;
    int free_windows = 4;
    int allocated = 0;
};

TEST_F(BandScene, FirstFrameSetsUpAndQueuesEverything) {
    free_windows = 3;
    mem.set_u32(band_windows + 12, 0x12345678);
    for (uint32_t i = 0; i < 3; i++) {
        mem.fill(msg_window_record(i), 316, 0x77);
    }
    call(band_scene);
    EXPECT_EQ(log.take(), (std::vector<std::string>{
                              "bg_init(801D6AA0)", "s2d(801D6AA0)", "bg_init(801D3520)", "s2d(801D3520)",
                              "dma(000FE140, 80103040, 61440)", "bg_init(801D89A0)", "s2d(801D89A0)",
                              "bg_init(801D20A8)", "s2d(801D20A8)", "dma(0010D140, 80128A40, 55296)",
                              "dma(0011A940, 801CDCC8, 512)", "palettes(0, 0, 0, 11)", "sprites_clear",
                              "sprite_init", "windows_reset", "alloc", "alloc", "alloc", "alloc",
                              "q(801D89A0)", "q(801D20A8)", "q(801D6AA0)", "q(801D3520)", "sprite_run", "flush",
                              "windows_run"}));
    EXPECT_EQ(mem.u8(screen_phase), 1);
    // Bands: 48 lines each, the top one with its own image.
    for (uint32_t band : {band_top, band_bottom}) {
        EXPECT_EQ(mem.u16(band + 10), 0xC0);
        EXPECT_EQ(mem.u16(band + 14), 0xC0);
        EXPECT_EQ(mem.u8(band + 42), 0);
    }
    EXPECT_EQ(mem.u32(band_top + 16), 0x8010A840u);
    EXPECT_EQ(mem.u16(band_top + 12), 0);
    EXPECT_EQ(mem.u32(band_bottom + 16), 0x80103040u);
    EXPECT_EQ(mem.u16(band_bottom + 12), 0x300);
    // The picture layers, scrolled once.
    for (uint32_t layer_record : {band_layer_a, band_layer_b}) {
        EXPECT_EQ(mem.u16(layer_record + 2), 0x600);
        EXPECT_EQ(mem.u16(layer_record + 6), 0x600);
        EXPECT_EQ(mem.u16(layer_record + 10), 0x240);
        EXPECT_EQ(mem.u16(layer_record + 14), 0x240);
        EXPECT_EQ(mem.u16(layer_record + 12), 0xC0);
        EXPECT_EQ(mem.u8(layer_record + 22), 2);
        EXPECT_EQ(mem.u8(layer_record + 23), 1);
        EXPECT_EQ(mem.u16(layer_record + 24), 0);
        EXPECT_EQ(mem.u32(layer_record + 16), 0x80128A40u);
        EXPECT_EQ(mem.u32(layer_record + 48), 0x801CDCC8u);
    }
    EXPECT_EQ(mem.u16(band_layer_a + 4), 0x5FE);
    EXPECT_EQ((int16_t)mem.u16(band_layer_b + 4), -2);
    // Three windows were free; the fourth entry stays empty.
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        uint32_t w = msg_window_record(i);
        EXPECT_EQ(mem.u32(band_windows + 4 * i), w);
        EXPECT_EQ(mem.u8(w), 1);
        EXPECT_EQ(mem.u32(w + 8), 10 + i);
        EXPECT_EQ(mem.u32(w + 12), 100 + i);
        EXPECT_EQ(mem.u32(w + 0x14), 0x80391000 + 0x10 * i);
        EXPECT_EQ(mem.u16(w + 0x66), 0);
        EXPECT_EQ(mem.u32(w + 0x6C), 1u);
        for (uint32_t b : {4u, 5u, 6u}) {
            EXPECT_EQ(mem.u8(w + b), 0);
        }
    }
    EXPECT_EQ(mem.u32(band_windows + 12), 0u);
}

TEST_F(BandScene, WipeTakesASecondStepOnlyWhenTheFirstDidNotFinish) {
    const struct {
        std::deque<uint32_t> results;
        std::vector<std::string> calls;
        uint8_t phase;
    } cases[] = {
        {{1}, {"wipe(1)"}, 2},
        {{0, 1}, {"wipe(1)", "wipe(1)"}, 2},
        {{0, 0}, {"wipe(1)", "wipe(1)"}, 1},
    };
    for (const auto& c : cases) {
        mem.set_u8(screen_phase, 1);
        wipe_results = c.results;
        call(band_scene);
        std::vector<std::string> calls = log.take();
        calls.resize(calls.size() - 7);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(mem.u8(screen_phase), c.phase);
    }
    mem.set_u8(screen_phase, 2);
    call(band_scene);
    EXPECT_EQ(log.take().front(), "q(801D89A0)");
}

TEST_F(BandScene, LayersWrapWithoutEverHoldingMinusOneWidth) {
    call(band_scene);
    log.take();
    for (int frame = 2; frame <= 1600; frame++) {
        call(band_scene);
        int16_t a = (int16_t)mem.u16(band_layer_a + 4), b = (int16_t)mem.u16(band_layer_b + 4);
        ASSERT_NE(a, -0x600);
        ASSERT_NE(b, -0x600);
        if (frame == 767) {
            EXPECT_EQ(b, -1534);
        }
        if (frame == 768) {
            EXPECT_EQ(b, 0x5F8) << "layer B wraps first";
            EXPECT_EQ(a, 0x600 - 2 * 768);
        }
        if (frame == 1536) {
            EXPECT_EQ(a, 0x5F8);
            EXPECT_EQ(b, 0x5F8 - 2 * 768);
        }
    }
    log.take();
}

} // namespace
} // namespace zbc::test

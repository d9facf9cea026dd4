#include <map>

#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;
using namespace screens;

constexpr uint32_t screen_fx_init = 0x80057720, screen_fx_run = 0x800577B4, banner_tile_draw = 0x80057A68;
constexpr uint32_t banner_tile_scroll = 0x800579F0;
constexpr uint32_t banner_phase_routines[] = {0x8005798C, 0x800579F0, 0x80057A38};
constexpr uint32_t fx_script_pos = 0x800CA5D4, fx_wait = 0x800CA5D8, fx_script_end = 0x800CA5DC;
constexpr uint32_t banner_done = 0x800CCC30, banner_script = 0x800A5F10;
constexpr uint32_t fx_record(uint32_t k) { return 0x800CA260 + 68 * k; }

class PictureBanner : public ScreensTest {
protected:
    PictureBanner() {
        log.spy(rom_dma_read, "dma", 3);
        for (uint32_t i = 0; i < 3; i++) {
            mem.set_u32(0x800A5F70 + 4 * i, banner_phase_routines[i]);
        }
    }
    void script(std::initializer_list<uint8_t> bytes) {
        uint32_t at = banner_script;
        for (uint8_t b : bytes) {
            mem.set_u8(at++, b);
        }
    }
    // Runs one frame; returns the ROM offsets loaded in it.
    std::vector<std::string> frame() {
        log.start_display_list(display_list);
        call(screen_fx_run);
        std::vector<std::string> loads;
        for (const std::string& call : log.take()) {
            if (call.rfind("dma", 0) == 0) {
                loads.push_back(call);
            }
        }
        return loads;
    }
};

TEST_F(PictureBanner, InitFreesEveryRecordAndRewindsTheScript) {
    mem.fill(fx_record(0), 68 * 13, 0xAB);
    mem.set_u32(fx_script_end, 1);
    mem.set_u32(fx_script_pos, 9);
    mem.set_u32(banner_done, 1);
    call(screen_fx_init);
    for (uint32_t k = 0; k < 13; k++) {
        SCOPED_TRACE(k);
        for (uint32_t offset : {0u, 4u, 5u, 6u, 7u}) {
            EXPECT_EQ(mem.u8(fx_record(k) + offset), 0);
        }
        EXPECT_EQ(mem.u8(fx_record(k) + 2), 0xAB);
        EXPECT_EQ(mem.u32(fx_record(k) + 24), 0x80173A40 + 512 * k);
    }
    EXPECT_EQ(mem.u32(fx_script_end), 0u);
    EXPECT_EQ(mem.u32(fx_script_pos), 0u);
    EXPECT_EQ(mem.u32(fx_wait), 1u);
    EXPECT_EQ(mem.u32(banner_done), 0u);
}

TEST_F(PictureBanner, EndMarkFirstSpawnsNothing) {
    script({255, 3});
    call(screen_fx_init);
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(mem.u32(fx_script_end), 1u);
    EXPECT_EQ(mem.u32(fx_script_pos), 0u);
    for (int n = 0; n < 20; n++) {
        EXPECT_TRUE(frame().empty());
    }
    EXPECT_EQ(mem.u32(banner_done), 0u);
}

TEST_F(PictureBanner, GapFirstReadsTheNextByte13FramesLater) {
    script({254, 5, 255});
    call(screen_fx_init);
    std::vector<int> load_frames;
    for (int n = 1; n <= 20; n++) {
        if (!frame().empty()) {
            load_frames.push_back(n);
        }
        if (n == 1) {
            EXPECT_EQ(mem.u32(fx_script_pos), 1u);
            EXPECT_EQ(mem.u32(fx_wait), 13u);
        }
    }
    EXPECT_EQ(load_frames, std::vector<int>{14});
}

// Pictures start 13 frames apart, a gap byte leaves one space, and the
// picture before the end mark ends the banner when it leaves.
TEST_F(PictureBanner, ScriptRunsWithGapsAndEndsWithTheLastPicture) {
    script({3, 254, 7, 255});
    call(screen_fx_init);
    std::map<int, std::vector<std::string>> loads;
    int done_frame = 0;
    for (int n = 1; n <= 260 && done_frame == 0; n++) {
        std::vector<std::string> loaded = frame();
        if (!loaded.empty()) {
            loads[n] = loaded;
        }
        if (n == 1) {
            EXPECT_EQ(mem.u32(fx_record(0) + 16), 318u);
            EXPECT_EQ(mem.u32(fx_record(0) + 20), 184u);
            EXPECT_EQ(mem.u8(fx_record(0) + 2), 0);
        }
        if (n == 14) {
            EXPECT_EQ(mem.u32(fx_script_pos), 2u);
            EXPECT_EQ(mem.u32(fx_wait), 13u);
        }
        if (n == 174) {
            EXPECT_EQ(mem.u8(fx_record(0) + 4), 2) << "the step to -28 moves to the free phase";
            EXPECT_EQ((int32_t)mem.u32(fx_record(0) + 16), -28);
        }
        if (n == 175) {
            EXPECT_EQ(mem.u8(fx_record(0)), 0);
        }
        if (n == 40) {
            EXPECT_EQ(mem.u32(fx_script_end), 1u);
        }
        if (mem.u32(banner_done) == 1) {
            done_frame = n;
        }
    }
    EXPECT_EQ(loads, (std::map<int, std::vector<std::string>>{{1, {"dma(006ECF00, 80173A40, 512)"}},
                                                               {27, {"dma(006ED700, 80173C40, 512)"}}}));
    EXPECT_EQ(mem.u8(fx_record(1) + 2), 1);
    EXPECT_EQ(done_frame, 27 + 174);
}

TEST_F(PictureBanner, LastPictureEndsTheBannerWhileOthersStillShow) {
    script({3, 255});
    call(screen_fx_init);
    // A picture far to the right is still scrolling when the last one leaves.
    mem.set_u8(fx_record(5), 1);
    mem.set_u8(fx_record(5) + 4, 1);
    mem.set_u32(fx_record(5) + 16, 1000);
    for (int n = 1; n <= 175; n++) {
        frame();
        EXPECT_EQ(mem.u32(banner_done), n == 175 ? 1u : 0u) << n;
    }
    EXPECT_EQ(mem.u8(fx_record(5)), 1);
}

TEST_F(PictureBanner, APictureWaitsWhileAllThirteenRecordsAreBusy) {
    FakeFunction& hold = install_fake(0x80391000);
    mem.set_u32(0x800A5F70, 0x80391000);
    script({5, 255});
    call(screen_fx_init);
    for (uint32_t k = 0; k < 13; k++) {
        mem.set_u8(fx_record(k), 1);
    }
    for (int n = 0; n < 3; n++) {
        frame();
        EXPECT_EQ(mem.u32(fx_script_pos), 0u);
        EXPECT_EQ(mem.u32(fx_script_end), 0u);
    }
    EXPECT_EQ(hold.call_count(), 39u);
    mem.set_u8(fx_record(7), 0);
    frame();
    EXPECT_EQ(mem.u32(fx_record(7) + 12), 5u);
    EXPECT_EQ(mem.u8(fx_record(7) + 2), 1);
    EXPECT_EQ(mem.u32(fx_script_pos), 1u);
    EXPECT_EQ(mem.u32(fx_wait), 13u);
}

TEST_F(PictureBanner, ClipsAtTheLeftEdgeAndDropsAPictureThatLeft) {
    mem.set_u32(fx_record(2) + 24, 0x80174000);
    const struct {
        int32_t x, y;
        std::vector<std::string> picture;
    } cases[] = {
        {-26, 184, {"dl FD500000 80174000", "dl E4004360 000002E0", "dl B4000000 03400000"}},
        {-27, 184, {"dl FD500000 80174000", "dl E4000360 000002E0", "dl B4000000 03600000"}},
        {-28, 184, {}},
        {100, 220, {"dl FD500000 80174000", "dl E41FC3C0 00190370", "dl B4000000 00000000"}},
        {319, 0, {"dl FD500000 80174000", "dl E4500080 004FC000", "dl B4000000 00000000"}},
        {320, 0, {}},
        {0, 240, {}},
        {0, -32, {}},
        {0, -31, {"dl FD500000 80174000", "dl E406C004 00000000", "dl B4000000 000003E0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        log.start_display_list(display_list);
        call(banner_tile_draw, {fx_record(2), (uint32_t)c.x, (uint32_t)c.y});
        std::vector<std::string> calls = log.take();
        ASSERT_GE(calls.size(), 12u);
        EXPECT_EQ(calls[6], "dl FD100000 800A5F7C");
        EXPECT_EQ(calls[11], "dl E7000000 00000000");
        if (c.picture.empty()) {
            EXPECT_EQ(calls.size(), 12u);
            continue;
        }
        ASSERT_EQ(calls.size(), 12u + 7u + 3u);
        EXPECT_EQ(calls[12], c.picture[0]);
        EXPECT_EQ(calls[19], c.picture[1]);
        EXPECT_EQ(calls[20], c.picture[2]);
        EXPECT_EQ(calls[21], "dl B3000000 04000400");
    }
}

TEST_F(PictureBanner, ScrollToMinus28LeavesOnlyThePaletteLoad) {
    mem.set_u32(fx_record(0) + 24, 0x80173A40);
    mem.set_u8(fx_record(0) + 4, 1);
    mem.set_u32(fx_record(0) + 16, (uint32_t)-24);
    mem.set_u32(fx_record(0) + 20, 184);
    for (int32_t x : {-26, -28}) {
        log.start_display_list(display_list);
        call(banner_tile_scroll, {fx_record(0)});
        EXPECT_EQ((int32_t)mem.u32(fx_record(0) + 16), x);
        EXPECT_EQ(mem.u8(fx_record(0) + 4), x == -28 ? 2 : 1);
        EXPECT_EQ(log.take().size(), x == -28 ? 12u : 22u);
    }
}

} // namespace
} // namespace zbc::test

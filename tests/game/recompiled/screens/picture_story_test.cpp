#include <map>

#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;
using namespace screens;

constexpr uint32_t picture_story = 0x80049B10, caption_draw = 0x800494E0;
constexpr uint32_t story_captions_setup = 0x800493C0, story_captions_slide = 0x80049664;
constexpr uint32_t story_picture_setup = 0x8004979C;
constexpr uint32_t story_sprites_setup = 0x80040CDC, story_sprites_run = 0x800410A8;
constexpr uint32_t story_sprites_clear = 0x80031BEC, story_flush = 0x80051D6C;
constexpr uint32_t story_music_volume = 0x80006A78, story_music_fade = 0x800069C0;
constexpr uint32_t story_shown = 0x800C4A30, story_layer = 0x800C4A31, story_page = 0x800C4A32;
constexpr uint32_t story_settled = 0x800C4A33, story_captions_in = 0x800C4A34;
constexpr uint32_t story_dim_steps = 0x800C4A36, story_dim = 0x800C4AC8;
constexpr uint32_t story_leave_flag = 0x801D7BA1;
constexpr uint32_t story_pictures[2] = {0x801D6AA0, 0x801D6B10};

class PictureStory : public ScreensTest {
protected:
    PictureStory() {
        spy_common();
        log.spy(scene_records_clear, "records_clear");
        log.spy(story_sprites_clear, "sprites_clear");
        log.spy(story_sprites_setup, "sprites_setup", 1);
        log.spy(story_sprites_run, "sprites_run", 1);
        log.spy(bg_object_init, "bg_init", 1);
        log.spy(s2d_bg_init, "s2d", 1);
        log.spy(story_flush, "flush");
        log.spy(story_music_volume, "volume", 1);
        log.spy(story_music_fade, "music_fade_slow");
        log.spy(text_draw_big, "big", 4);
        log.spy(story_captions_setup, "captions_setup", 2, [this](uint8_t*, recomp_context*) {
            mem.set_u8(story_captions_in, 0);
        });
        log.spy(story_captions_slide, "captions_slide", 2, [this](uint8_t*, recomp_context*) {
            mem.set_u8(story_captions_in, captions_arrive ? 1 : 0);
        });
        // A new picture starts two slide steps to the right.
        log.spy(story_picture_setup, "picture_setup", 2, [this](uint8_t*, recomp_context* ctx) {
            mem.set_u16(story_pictures[ctx->r4 & 1] + 4, 40);
        });
        mem.set_u8(player_1, 1);
        mem.set_u32(0x80090FCC + 4 * 1, 0x80391000);
    }
    std::vector<std::string> only(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& call : log.take()) {
            if (call.rfind(prefix, 0) == 0) {
                out.push_back(call);
            }
        }
        return out;
    }
    void press_start(uint32_t port) { mem.set_u16(0x800CCC38 + 6 * port, 0x1000); }
    bool captions_arrive = true;
};

TEST_F(PictureStory, SetUpLoadsTheBandsAndTheFirstTwoPictures) {
    mem.set_u8(0x8009094C, 3);
    mem.fill(story_shown, 7, 0x66);
    call(picture_story);
    std::vector<std::string> calls = log.take();
    ASSERT_GE(calls.size(), 16u);
    std::vector<std::string> setup(calls.begin(), calls.begin() + 16);
    EXPECT_EQ(setup, (std::vector<std::string>{"records_clear", "white(3)", "black(3)", "sprites_clear",
                                               "sprites_setup(2)", "bg_init(801D3520)", "s2d(801D3520)",
                                               "bg_init(801D3590)", "s2d(801D3590)", "dma(000FE140, 80103040, 61440)",
                                               "picture_setup(0, 0)", "picture_setup(1, 1)", "sprites_run(2)",
                                               "bg_queue(801D6AA0)", "bg_queue(801D6B10)",
                                               "flush"}));
    EXPECT_EQ(mem.u32(0x801D3520 + 16), 0x8010C640u);
    EXPECT_EQ(mem.u16(0x801D3520 + 10), 144);
    EXPECT_EQ(mem.u16(0x801D3590 + 14), 144);
    EXPECT_EQ(mem.u16(0x801D3590 + 12), 816);
    EXPECT_EQ(mem.u32(0x801D3590 + 16), 0x80103040u);
    EXPECT_EQ(mem.u8(screen_phase), 1);
    EXPECT_EQ(mem.u16(screen_countdown), 60);
    EXPECT_EQ(mem.u8(story_page), 1);
    EXPECT_EQ(mem.u8(story_layer), 0);
    EXPECT_EQ(mem.u8(story_settled), 1);
    EXPECT_EQ(mem.u8(story_captions_in), 1);
    EXPECT_EQ(mem.u8(story_shown), 0);
    EXPECT_EQ(mem.u16(story_dim), 0);
}

// The whole story: 60 frames before the first caption, then a page every 180
// settled frames until the page counter passes 25, then 60 frames and the
// closing wipe into screen 6.
TEST_F(PictureStory, PagesFollowUntilTheLastAndLeaveForScreen6) {
    mem.set_u8(screen_phase, 0);
    wipe_result = 1;
    std::vector<std::string> captions, pictures;
    std::map<int, int> phase_frames;
    int frame = 0;
    for (; frame < 8000 && mem.u8(screen_id) != 6; frame++) {
        phase_frames[mem.u8(screen_phase)]++;
        call(picture_story);
        for (const std::string& c : log.take()) {
            if (c.rfind("captions_setup", 0) == 0) {
                captions.push_back(c);
            } else if (c.rfind("picture_setup", 0) == 0) {
                pictures.push_back(c);
            }
        }
    }
    ASSERT_EQ(mem.u8(screen_id), 6);
    EXPECT_EQ(mem.u8(screen_phase), 0);
    EXPECT_EQ(mem.u8(wipe_active), 3);
    ASSERT_EQ(captions.size(), 26u);
    EXPECT_EQ(captions[0], "captions_setup(1, 0)");
    EXPECT_EQ(captions[1], "captions_setup(0, 1)");
    EXPECT_EQ(captions[2], "captions_setup(1, 2)");
    EXPECT_EQ(captions[25], "captions_setup(0, 25)");
    ASSERT_EQ(pictures.size(), 27u);
    EXPECT_EQ(pictures[2], "picture_setup(0, 1)");
    EXPECT_EQ(pictures[26], "picture_setup(0, 25)");
    EXPECT_EQ(mem.u8(story_page), 26);
    EXPECT_EQ(phase_frames[0], 1);
    EXPECT_EQ(phase_frames[1], 1);
    EXPECT_EQ(phase_frames[2], 60);
    // Each page: 180 counted frames; from the second page on, before them, a
    // second slide step, 30 frames of waiting, the settling frame and the
    // frame that brings the caption in.
    EXPECT_EQ(phase_frames[3], 26 * 180 + 25 * 33);
    // 60 frames, then the wipe reports closed at once.
    EXPECT_EQ(phase_frames[4], 60);
}

TEST_F(PictureStory, StartBeforeTheFirstCaptionOnlyLowersTheMusic) {
    const struct {
        uint8_t player_1_byte, port;
    } ports[] = {{1, 0}, {0, 1}};
    for (const auto& p : ports) {
        SCOPED_TRACE(p.port);
        mem.set_u8(player_1, p.player_1_byte);
        mem.set_u16(0x800CCC38, 0);
        mem.set_u16(0x800CCC3E, 0);
        mem.set_u8(screen_phase, 2);
        mem.set_u8(story_settled, 1);
        mem.set_u8(story_page, 1);
        mem.set_u16(screen_countdown, 50);
        press_start(1 - p.port);
        call(picture_story);
        EXPECT_EQ(mem.u8(screen_phase), 2) << "the other port's Start is not read";
        press_start(p.port);
        call(picture_story);
        EXPECT_EQ(mem.u8(screen_phase), 4);
        EXPECT_EQ(mem.u16(screen_countdown), 48) << "the end timer runs on from the page timer";
        std::vector<std::string> calls = log.take();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "volume(2)"), calls.end());
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "music_fade_slow"), calls.end());
    }
}

TEST_F(PictureStory, StartWithACaptionShownFadesTheMusicOut) {
    mem.set_u8(screen_phase, 3);
    mem.set_u8(story_settled, 1);
    mem.set_u8(story_captions_in, 1);
    mem.set_u8(story_shown, 1);
    mem.set_u8(story_page, 5);
    mem.set_u16(screen_countdown, 100);
    press_start(0);
    call(picture_story);
    EXPECT_EQ(mem.u8(screen_phase), 4);
    EXPECT_EQ(mem.u16(screen_countdown), 60);
    std::vector<std::string> calls = log.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "music_fade_slow"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "volume(2)"), calls.end());
}

TEST_F(PictureStory, EndWaitsForTheWipeToClose) {
    mem.set_u8(screen_phase, 4);
    mem.set_u16(screen_countdown, 2);
    mem.set_u8(story_leave_flag, 9);
    mem.set_u8(screen_id, 3);
    wipe_result = 0;
    call(picture_story);
    EXPECT_TRUE(only("wipe").empty());
    call(picture_story);
    EXPECT_EQ(only("wipe"), std::vector<std::string>{"wipe(0)"});
    EXPECT_EQ(mem.u8(screen_id), 3);
    wipe_result = 1;
    call(picture_story);
    EXPECT_EQ(mem.u8(screen_id), 6);
    EXPECT_EQ(mem.u8(screen_phase), 0);
    EXPECT_EQ(mem.u8(story_leave_flag), 0);
}

TEST_F(PictureStory, NewPictureDarkensInEightStepsWhileItsCaptionSlidesIn) {
    mem.set_u8(screen_phase, 3);
    mem.set_u8(story_settled, 1);
    mem.set_u8(story_captions_in, 0);
    mem.set_u8(story_layer, 1);
    mem.set_u8(story_page, 4);
    mem.set_u16(story_dim, 0x0011);
    mem.set_u16(screen_countdown, 100);
    captions_arrive = false;
    log.start_display_list(display_list);
    for (int n = 0; n < 10; n++) {
        call(picture_story);
    }
    // The newer picture is in layer 0.
    EXPECT_EQ(mem.u8(story_dim), 160);
    EXPECT_EQ(mem.u8(story_dim + 1), 0x11);
    EXPECT_EQ(mem.u8(story_dim_steps), 8);
    std::vector<std::string> calls = only("captions_slide");
    EXPECT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[0], "captions_slide(0, 3)");
    // The darkening rectangle of the last frame.
    std::vector<DisplayCommand> dl = drawn();
    ASSERT_GE(dl.size(), 3u);
    EXPECT_EQ(dl[dl.size() - 3].w0, 0x06000000u);
    EXPECT_EQ(dl[dl.size() - 3].w1, 0x80086D70u);
    EXPECT_EQ(dl[dl.size() - 2].w1, 160u);
    EXPECT_EQ(dl[dl.size() - 1].w0, 0xF6500330u);
    EXPECT_EQ(dl[dl.size() - 1].w1, 0x00000090u);
}

// Two pages after a page with a sprite script, the script still runs while
// the new picture slides in, under it; once the picture has settled its
// sprites go.
TEST_F(PictureStory, OlderPagesScriptRunsUnderTheSlidingPicture) {
    mem.set_u8(screen_phase, 3);
    mem.set_u16(screen_countdown, 100);
    mem.set_u8(story_page, 4);
    mem.set_u8(story_layer, 1);
    mem.set_u8(story_shown, 1);
    mem.set_u8(story_settled, 0);
    mem.set_u8(story_captions_in, 0);
    mem.set_u8(0x800C4A35, 30);
    mem.set_u8(story_dim + 1, 0x50);
    mem.set_u16(story_pictures[0] + 4, 0);
    mem.set_u8(0x8009094C + 2, 4);
    for (uint32_t p : {2u, 3u}) {
        mem.set_u8(0x80090968 + p, 1);
        mem.set_u32(0x80090FCC + 4 * p, 0x80392000 + 0x10 * p);
        mem.set_u32(0x80392000 + 0x10 * p, 0x80393000 + p);
    }
    for (uint32_t i = 0; i < 6; i++) {
        mem.set_u8(0x801D8590 + 52 * i, 1);
    }
    // Line 0's place on layer 0 and on layer 1.
    mem.set_u32(0x800C4A98, 222);
    mem.set_u32(0x800C4A98 + 24, 111);
    call(picture_story);
    std::vector<std::string> calls;
    for (const std::string& c : log.take()) {
        if (c.rfind("sprites", 0) == 0 || c.rfind("bg_queue", 0) == 0 || c == "flush" || c.rfind("big", 0) == 0) {
            calls.push_back(c);
        }
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"sprites_run(3)", "bg_queue(801D6B10)", "flush",
                                               "big(80393002, 0, 111, 1)", "bg_queue(801D6AA0)",
                                               "big(80393003, 0, 222, 1)", "bg_queue(801D3520)",
                                               "bg_queue(801D3590)"}));
    EXPECT_EQ(mem.u8(story_settled), 1);
    EXPECT_EQ(mem.u8(story_dim + 1), 0);
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_EQ(mem.u8(0x801D8590 + 52 * i), i < 5 ? 0 : 1) << i;
    }
}

class StoryCaptions : public PictureStory {
protected:
    void lines(int32_t page, int8_t count) {
        mem.set_u8(0x80090968 + (uint32_t)page, (uint8_t)count);
        mem.set_u32(0x80090FCC + 4 * (uint32_t)page, 0x80392000);
        for (uint32_t i = 0; i < 6; i++) {
            mem.set_u32(0x80392000 + 4 * i, 0x80393000 + 0x20 * i);
        }
    }
};

TEST_F(StoryCaptions, HighlightedLinesByPage) {
    const struct {
        int32_t page;
        std::vector<uint32_t> palettes;
    } cases[] = {
        {0, {1, 1, 0, 0}},  {22, {1, 1, 0, 0}}, {23, {1, 1, 0, 0}}, {24, {1, 1, 0, 0}},
        {19, {1, 0, 1, 1}}, {25, {0, 0, 0, 0}}, {1, {1, 0, 0, 0}},  {18, {1, 0, 0, 0}},
        {26, {1, 0, 0, 0}}, {-3, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        lines(c.page, 4);
        call(caption_draw, {1, (uint32_t)c.page});
        std::vector<std::string> calls = log.take();
        ASSERT_EQ(calls.size(), 4u);
        for (uint32_t i = 0; i < 4; i++) {
            std::string palette = calls[i].substr(calls[i].rfind(' ') + 1);
            EXPECT_EQ(palette, std::to_string(c.palettes[i]) + ")");
        }
    }
}

TEST_F(StoryCaptions, LinesSitAtTheirLayersPlacesAndOffsets) {
    lines(7, 3);
    for (uint32_t i = 0; i < 6; i++) {
        mem.set_u32(0x800C4A38 + 24 + 4 * i, (uint32_t)-320 + i);
        mem.set_u32(0x800C4A68 + 24 + 4 * i, 400 + 10 * i);
        mem.set_u32(0x800C4A98 + 24 + 4 * i, 40 + 20 * i);
    }
    call(caption_draw, {0x101, 7});
    EXPECT_EQ(log.take(), (std::vector<std::string>{"big(80393000, 80, 40, 1)", "big(80393020, 91, 60, 0)",
                                                     "big(80393040, 102, 80, 0)"}));
    for (int8_t count : {0, -1}) {
        lines(7, count);
        call(caption_draw, {1, 7});
        EXPECT_TRUE(log.take().empty());
    }
}

// The game data gives no page more than six lines, the places of a layer;
// debug builds stop a caption that would read past them.
TEST_F(StoryCaptions, MoreThanSixLinesStopDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#else
    lines(2, 7);
    EXPECT_DEATH(call(caption_draw, {0, 2}), "more lines than a layer holds");
#endif
}

} // namespace
} // namespace zbc::test

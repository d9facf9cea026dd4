// The page screen's text slide-in and pictures, the dimmed band, and the
// slideshow of five pictures that hands over to a demonstration match.
#include <map>

#include "display_list.h"
#include "match/match_fixture.h"

namespace zbc::test {
namespace {

using PictureLog = std::vector<std::string>;

constexpr uint32_t slide_init_at = 0x800493C0, slide_step_at = 0x80049664, dim_band_at = 0x8004972C;
constexpr uint32_t page_picture_at = 0x8004979C, page_pictures_init_at = 0x80049A40;
constexpr uint32_t show_picture_at = 0x8004A600, slideshow_init_at = 0x8004A858, slideshow_at = 0x8004A950;

constexpr uint32_t slot_record(uint32_t slot) { return 0x801D6AA0 + 112 * slot; }
constexpr uint32_t line_offset(uint32_t side, uint32_t k) { return 0x800C4A38 + 24 * side + 4 * k; }
constexpr uint32_t line_x(uint32_t side, uint32_t k) { return 0x800C4A68 + 24 * side + 4 * k; }
constexpr uint32_t line_y(uint32_t side, uint32_t k) { return 0x800C4A98 + 24 * side + 4 * k; }
constexpr uint32_t slide_done = 0x800C4A34;
constexpr uint32_t show_set = 0x80091040, show_under = 0x800C4AD0, show_next = 0x800C4AD1;
constexpr uint32_t show_settled = 0x800C4AD2, show_hold = 0x801D7B74;
constexpr uint32_t top_bar_record = 0x801D3520, bottom_bar_record = 0x801D3590;
// Fields of a background record.
constexpr uint32_t f_image_w = 0x02, f_frame_x = 0x04, f_frame_w = 0x06, f_image_h = 0x0A, f_frame_y = 0x0C;
constexpr uint32_t f_frame_h = 0x0E, f_image_ptr = 0x10, f_image_fmt = 0x16, f_image_siz = 0x17, f_tlut = 0x30;
constexpr uint32_t f_param0 = 0x44, f_param1 = 0x48;
// What the stand-in bg_object_init leaves in frameY.
constexpr int16_t init_frame_y = 0x0123;

class PagePictures : public GameTest {
protected:
    CallLog log{rdram()};

    PagePictures() {
        log.spy(0x80017760, "bg_object_init", 1, [](uint8_t* r, recomp_context* c) {
            recomp::guest_write_u16(r, (uint32_t)c->r4 + f_frame_y, (uint16_t)init_frame_y);
        });
        log.spy(0x80066D30, "s2d_bg_init", 1);
        log.spy(0x80006D98, "rom_dma_read", 3);
        log.spy(0x80053078, "rom_load_compressed", 4);
        // Image-table entry e: ROM 0x100000 + 0x1000 e, sizes 0x100 + e and 0x2000 + e.
        for (int32_t e = -1; e < 40; e++) {
            GuestTable(rdram(), 0x80079A30 + (uint32_t)(12 * e))
                .u32((uint32_t)(0x100000 + 0x1000 * e))
                .u32((uint32_t)(0x100 + e))
                .u32((uint32_t)(0x2000 + e));
        }
    }
};

TEST_F(PagePictures, TheSlideDoneFlagComesOnThe65thCall) {
    mem.set_u8(0x80090968 + 2, 3);
    for (uint32_t k = 0; k < 6; k++) {
        mem.set_u32(0x80090984 + 48 * 2 + 8 * k, 16 + k);
        mem.set_u32(0x80090988 + 48 * 2 + 8 * k, 100 + 20 * k);
    }
    mem.set_u8(slide_done, 1);
    call(slide_init_at, {0x101, 2});
    EXPECT_EQ(mem.u8(slide_done), 0);
    for (uint32_t k = 0; k < 6; k++) {
        EXPECT_EQ(mem.s32(line_offset(1, k)), k % 2 == 0 ? 320 : -320) << k;
        EXPECT_EQ(mem.s32(line_x(1, k)), (int32_t)(16 + k));
        EXPECT_EQ(mem.s32(line_y(1, k)), (int32_t)(100 + 20 * k));
    }
    int calls = 0;
    while (mem.u8(slide_done) == 0 && calls < 200) {
        call(slide_step_at, {1, 0x302});
        calls++;
        if (calls == 64) {
            EXPECT_EQ(mem.s32(line_offset(1, 2)), 0);
            EXPECT_EQ(mem.s32(line_offset(1, 1)), 0);
        }
    }
    EXPECT_EQ(calls, 65);
    EXPECT_EQ(mem.s32(line_offset(1, 3)), -320) << "lines past the page's count keep their start";
    EXPECT_EQ(mem.s32(line_offset(1, 4)), 320);
    EXPECT_EQ(mem.s32(line_offset(0, 0)), 0) << "the other side is untouched";
}

TEST_F(PagePictures, APageWithoutLinesNeverSlidesOrEnds) {
    for (int8_t count : {0, -1}) {
        mem.set_u8(0x80090968 + 4, (uint8_t)count);
        call(slide_init_at, {0, 4});
        for (int i = 0; i < 100; i++) {
            call(slide_step_at, {0, 4});
        }
        EXPECT_EQ(mem.u8(slide_done), 0);
        EXPECT_EQ(mem.s32(line_offset(0, 0)), 320);
    }
}

TEST_F(PagePictures, PagePicturesStartRightOf0AndHang36PixelsAboveOrBelow) {
    const struct {
        uint8_t slot, picture;
        int8_t image;
        uint16_t frame_x;
        int16_t frame_y;
    } cases[] = {
        {0, 0, 5, 0, -144}, {1, 1, 6, 0x500, 0x90}, {0, 2, -1, 0x500, -144}, {1, 3, 0, 0x500, -144}, {0, 4, 30, 0x500, 0x90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.picture);
        mem.set_u8(0x80090860 + c.picture, (uint8_t)c.image);
        GuestTable(rdram(), 0x8009087C + 8 * c.picture).u32(200 + c.picture).u32(150);
        uint32_t record = slot_record(c.slot);
        mem.set_u32(record + f_param0, 9);
        mem.set_u32(record + f_param1, 9);
        int32_t e = c.image < 0 ? -1 : c.image;
        FakeFunction& load = log.spy(0x80053078, "rom_load_compressed", 4);
        call(page_picture_at, {0x300u | c.slot, 0x200u | c.picture});
        const char* tlut = c.slot == 0 ? "801CDCC8" : "801CDAC8";
        const char* image = c.slot == 0 ? "80128A40" : "8014E240";
        char expected[96];
        std::snprintf(expected, sizeof(expected), "rom_load_compressed(%08X, %s, %s, %u)",
                      (uint32_t)(0x100000 + 0x1000 * e), tlut, image, (uint32_t)(0x100 + e));
        PictureLog calls = log.take();
        char record_text[16];
        std::snprintf(record_text, sizeof(record_text), "%08X", record);
        EXPECT_EQ(calls, (PictureLog{std::string("bg_object_init(") + record_text + ")",
                                     std::string("s2d_bg_init(") + record_text + ")", expected}));
        EXPECT_EQ(load.calls()[0].stack_arg(rdram(), 0), (uint32_t)(0x2000 + e));
        EXPECT_EQ(mem.u16(record + f_frame_x), c.frame_x);
        EXPECT_EQ(mem.s16(record + f_frame_y), c.frame_y);
        EXPECT_EQ(mem.u16(record + f_image_w), 4 * (200 + c.picture));
        EXPECT_EQ(mem.u16(record + f_frame_w), 4 * (200 + c.picture));
        EXPECT_EQ(mem.u16(record + f_image_h), 600);
        EXPECT_EQ(mem.u16(record + f_frame_h), 600);
        EXPECT_EQ(mem.u8(record + f_image_fmt), 2);
        EXPECT_EQ(mem.u8(record + f_image_siz), 1);
        EXPECT_EQ(mem.u32(record + f_image_ptr), c.slot == 0 ? 0x80128A40u : 0x8014E240u);
        EXPECT_EQ(mem.u32(record + f_tlut), c.slot == 0 ? 0x801CDCC8u : 0x801CDAC8u);
        EXPECT_EQ(mem.u32(record + f_param0), 0u);
        EXPECT_EQ(mem.u32(record + f_param1), 0u);
    }
}

TEST_F(PagePictures, SlideshowPicturesKeepTheirFramePlaceAndStartInPlaceOrOffRight) {
    mem.set_u8(0x80091044 + 7, 12);
    GuestTable(rdram(), 0x80091050 + 8 * 7).u32(320).u32(168);
    for (uint32_t in_place : {1u, 0x100u}) {
        call(show_picture_at, {1, 7, in_place});
        EXPECT_EQ(mem.u16(slot_record(1) + f_frame_x), in_place == 1 ? 0 : 0x500);
        EXPECT_EQ(mem.s16(slot_record(1) + f_frame_y), init_frame_y);
        EXPECT_EQ(mem.u16(slot_record(1) + f_image_w), 1280);
        EXPECT_EQ(mem.u16(slot_record(1) + f_frame_h), 672);
        EXPECT_EQ(log.take().back(), "rom_load_compressed(0010C000, 801CDAC8, 8014E240, 268)");
    }
}

TEST_F(PagePictures, TheBarsShowRowsOfOneBlock) {
    mem.set_u8(0x80090860, 3);
    mem.set_u8(0x80090861, 8);
    mem.set_u8(show_set, 1);
    mem.set_u8(0x80091044 + 5, 9);
    mem.set_u8(0x80091044 + 0, 2);
    const struct {
        uint32_t routine;
        uint16_t top_height, top_y, bottom_height, bottom_y;
        uint32_t top_pixels, bottom_pixels;
        PictureLog loads;
    } cases[] = {
        {page_pictures_init_at, 0x90, (uint16_t)init_frame_y, 0x90, 0x330, 0x8010C640, 0x80103040,
         {"rom_load_compressed(00103000, 801CDCC8, 80128A40, 259)", "rom_load_compressed(00108000, 801CDAC8, 8014E240, 264)"}},
        {slideshow_init_at, 0xC0, 0x2A0, 0x60, 0x360, 0x80103040, 0x8010A840,
         {"rom_load_compressed(00109000, 801CDCC8, 80128A40, 265)", "rom_load_compressed(00102000, 801CDAC8, 8014E240, 258)"}},
    };
    for (const auto& c : cases) {
        log.take();
        call(c.routine);
        PictureLog calls = log.take();
        PictureLog loads;
        for (const auto& s : calls) {
            if (s.rfind("rom_", 0) == 0) {
                loads.push_back(s);
            }
        }
        PictureLog expected{"rom_dma_read(000FE140, 80103040, 61440)"};
        expected.insert(expected.end(), c.loads.begin(), c.loads.end());
        EXPECT_EQ(loads, expected);
        EXPECT_EQ(mem.u16(top_bar_record + f_image_h), c.top_height);
        EXPECT_EQ(mem.u16(top_bar_record + f_frame_h), c.top_height);
        EXPECT_EQ(mem.u16(top_bar_record + f_frame_y), c.top_y);
        EXPECT_EQ(mem.u32(top_bar_record + f_image_ptr), c.top_pixels);
        EXPECT_EQ(mem.u16(bottom_bar_record + f_image_h), c.bottom_height);
        EXPECT_EQ(mem.u16(bottom_bar_record + f_frame_h), c.bottom_height);
        EXPECT_EQ(mem.u16(bottom_bar_record + f_frame_y), c.bottom_y);
        EXPECT_EQ(mem.u32(bottom_bar_record + f_image_ptr), c.bottom_pixels);
    }
}

TEST_F(PagePictures, TheDimBandIsThreeCommandsUnlessClear) {
    log.start_display_list(0x80400000);
    call(dim_band_at, {0x100});
    EXPECT_EQ(mem.u32(0x800D2FE4), 0x80400000u);
    call(dim_band_at, {0x3C0});
    EXPECT_EQ(log.take(), (PictureLog{"dl 06000000 80086D70", "dl FA000000 000000C0", "dl F6500330 00000090"}));
    auto commands = read_display_list(rdram(), 0x80400000, 0x80400018);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[2].name, "fill_rectangle");
}

// The slideshow runs over stand-ins for everything it calls; the wipes take
// a few frames each.
class Slideshow : public PagePictures {
protected:
    struct Shown {
        int picture = -1;
        int slide_frames = 0, hold_frames = 0;
    };
    std::map<uint32_t, int> in_slot; // the picture each slot's buffer holds
    std::vector<Shown> shown;        // each picture that came to the top, in order
    std::vector<uint32_t> queued;
    int wipe_calls = 0;

    Slideshow() {
        log.spy(0x80053078, "rom_load_compressed", 4, [this](uint8_t*, recomp_context* c) {
            in_slot[(uint32_t)c->r6] = (int)(((uint32_t)c->r4 - 0x100000) / 0x1000) - 20;
        });
        log.spy(0x80017D38, "bg_object_queue", 1, [this](uint8_t*, recomp_context* c) {
            queued.push_back((uint32_t)c->r4);
        });
        log.spy(0x8002CFB8, "wipe_step_fast", 1, [this](uint8_t*, recomp_context* c) {
            c->r2 = ++wipe_calls % 5 == 0 ? 1 : 0;
        });
        log.spy(0x8000BB3C, "scene_records_clear");
        log.spy(0x80057720, "screen_fx_init");
        log.spy(0x800577B4, "screen_fx_run");
        log.spy(0x8002D378, "fade_white_step", 1);
        log.spy(0x8002D0D4, "fade_black_step", 1);
        log.spy(0x800067B0, "sound_channel_fade_out", 1);
        log.spy(0x80006998, "music_fade_out_fast");
        log.spy(0x8002D634, "wipe_draw");
        for (uint32_t p = 0; p < 10; p++) {
            mem.set_u8(0x80091044 + p, (uint8_t)(20 + p));
            GuestTable(rdram(), 0x80091050 + 8 * p).u32(320).u32(168);
        }
    }

    // Runs the slideshow from its set-up to its hand-over.
    int run() {
        mem.set_u8(0x801D7B71, 0);
        mem.set_u8(0x801D5581, 3);
        shown.clear();
        int frames = 0;
        do {
            queued.clear();
            int16_t hold_before = mem.s16(show_hold);
            uint8_t phase_before = mem.u8(0x801D7B71);
            call(slideshow_at);
            frames++;
            std::vector<uint32_t> pictures;
            for (uint32_t r : queued) {
                if (r == slot_record(0) || r == slot_record(1)) {
                    pictures.push_back(r);
                }
            }
            uint32_t top = pictures.at(1) == slot_record(0) ? 0 : 1;
            int picture = in_slot[top == 0 ? 0x80128A40 : 0x8014E240];
            if (shown.empty() || shown.back().picture != picture) {
                shown.push_back({picture});
            }
            if (mem.u8(show_settled) == 0) {
                shown.back().slide_frames++;
            }
            // The set-up frame sets the first hold of 240 and counts it down once.
            if (mem.s16(show_hold) < hold_before || (phase_before == 0 && mem.s16(show_hold) == 239)) {
                shown.back().hold_frames++;
            }
        } while (mem.u8(0x801D7B71) != 0 && frames < 5000);
        return frames;
    }
};

TEST_F(Slideshow, FivePicturesSlideIn64FramesAndHold240ThenTheDemoMatchIsSetUp) {
    mem.set_u8(show_set, 0);
    mem.set_u8(0x801D5584, 0x21);
    mem.set_u8(0x801D7B70, 9);
    mem.set_u8(0x801D7B85, 6);
    mem.set_u16(0x801D5582, 0x0506);
    mem.set_u8(0x801D7B98, 1);
    for (uint32_t player : {0x801D25A0u, 0x801D79F0u}) {
        mem.set_u8(player + 0x00, 1);
        mem.set_u8(player + 0x05, 0x03);
        mem.set_u8(player + 0x5A, 2);
        mem.set_u8(player + 0x5C, 9);
    }
    run();
    ASSERT_EQ(shown.size(), 5u);
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[(size_t)i].picture, i);
        EXPECT_EQ(shown[(size_t)i].slide_frames, i == 0 ? 0 : 64);
        EXPECT_EQ(shown[(size_t)i].hold_frames, 240);
    }
    // The hand-over to the demonstration match.
    EXPECT_EQ(mem.u8(0x801D7B70), 0);
    EXPECT_EQ(mem.u8(0x801D7B71), 0);
    EXPECT_EQ(mem.u8(0x801D5581), 4);
    EXPECT_EQ(mem.u8(show_set), 1);
    EXPECT_EQ(mem.u8(0x801D7B85), 1);
    EXPECT_EQ(mem.s16(0x801D5588), 3000);
    EXPECT_EQ(mem.u8(0x801D7B8B), 0x21);
    EXPECT_EQ(mem.u16(0x801D5582), 0);
    EXPECT_EQ(mem.u8(0x801D7B98), 0);
    for (uint32_t player : {0x801D25A0u, 0x801D79F0u}) {
        EXPECT_EQ(mem.u8(player + 0x00), 0);
        EXPECT_EQ(mem.u8(player + 0x05), 0x83);
        EXPECT_EQ(mem.u8(player + 0x5A), 0);
        EXPECT_EQ(mem.u8(player + 0x5C), 4);
    }
    PictureLog calls = log.take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "sound_channel_fade_out(8)"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "music_fade_out_fast"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "screen_fx_init"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "scene_records_clear"), 1);
}

TEST_F(Slideshow, ThePictureSetAlternatesBetweenRuns) {
    mem.set_u8(show_set, 0);
    run();
    EXPECT_EQ(shown.front().picture, 0);
    EXPECT_EQ(mem.u8(show_set), 1);
    run();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown.front().picture, 5);
    EXPECT_EQ(shown.back().picture, 9);
    EXPECT_EQ(mem.u8(show_set), 0);
}

TEST_F(Slideshow, TheScreenEffectsRunUnlessTheirFlagIsSet) {
    mem.set_u8(0x801D7B71, 7);
    mem.set_u8(show_settled, 1);
    mem.set_u16(show_hold, 0);
    for (uint32_t flag : {0u, 1u}) {
        mem.set_u32(0x800CCC30, flag);
        log.take();
        call(slideshow_at);
        PictureLog calls = log.take();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "screen_fx_run"), flag == 0 ? 1 : 0);
        EXPECT_EQ(calls.back(), "wipe_draw");
        EXPECT_EQ(mem.s16(show_hold), 0) << "the hold stops at 0";
    }
}

} // namespace
} // namespace zbc::test

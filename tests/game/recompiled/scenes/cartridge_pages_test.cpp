// The slideshow and the page pictures on the synthetic cartridge, through
// the game's own screen and loaders: the slideshow brings in the five
// pictures of its set one after another, each a picture of its own, then
// hands over to the demonstration match with the other set next; a page's
// picture takes the size and place its table entry gives, and its caption
// lines slide in to the places of the page's table.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cartridge_screens.h"

namespace zbc::test {
namespace {

constexpr uint32_t slideshow_screen = 0x8004A950, page_picture_load = 0x8004979C, screen_fx_run = 0x800577B4;
constexpr uint32_t page_text_slide_init = 0x800493C0, page_text_slide_step = 0x80049664;
constexpr uint32_t slideshow_set = 0x80091040, slideshow_next = 0x800C4AD1, slideshow_settled = 0x800C4AD2;
constexpr uint32_t other_screen_id = 0x801D5581, screen_phase = 0x801D7B71;
constexpr uint32_t slot_records[2] = {0x801D6AA0, 0x801D6B10};
constexpr uint32_t slot_images[2] = {0x80128A40, 0x8014E240}, slot_tluts[2] = {0x801CDCC8, 0x801CDAC8};
constexpr uint32_t picture_bytes = 320 * 240;
constexpr uint32_t record_image_w = 0x02, record_frame_x = 0x04, record_image_h = 0x0A, record_frame_y = 0x0C;
constexpr uint32_t slide_done = 0x800C4A34, slide_offsets = 0x800C4A38, slide_bases_x = 0x800C4A68,
                   slide_bases_y = 0x800C4A98;

class CartridgePages : public CartridgeScreens {
protected:
    std::vector<uint8_t> picture(uint32_t slot, uint32_t bytes) {
        std::vector<uint8_t> copy(bytes);
        for (uint32_t i = 0; i < bytes; i++) {
            copy[i] = u8(slot_images[slot] + i);
        }
        return copy;
    }
};

TEST_F(CartridgePages, TheSlideshowShowsFivePicturesOfItsOwnAndHandsOverToTheDemo) {
    frame_routine = slideshow_screen;
    // The banner of small pictures that runs along the bottom belongs to
    // another screen's data; standing in for it keeps this test on the
    // slideshow's own pictures.
    install_entry_fake(screen_fx_run);
    std::set<std::vector<uint8_t>> pictures;
    std::vector<int> loaded;
    play_screens(
        2400, [&] { set_u8(screen_phase, 0); }, [&](int) { return u8(other_screen_id) != 4; },
        [&](int) {
            // A picture is loaded on the frame the newest one starts to
            // slide in (and the first two at the set-up, in place).
            const int next = (int8_t)u8(slideshow_next);
            if (loaded.empty() || loaded.back() != next) {
                loaded.push_back(next);
                const uint32_t slot = u8(0x800C4AD0) == 0 ? 1 : 0;
                pictures.insert(picture(slot, picture_bytes));
                EXPECT_EQ(u16(slot_records[slot] + record_image_w), 4 * 320);
                EXPECT_EQ(u16(slot_records[slot] + record_image_h), 4 * 240);
            }
        });
    EXPECT_EQ(u8(other_screen_id), 4) << "the slideshow never ended";
    EXPECT_EQ(loaded, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(pictures.size(), 5u) << "each slide a picture of its own";
    EXPECT_EQ(u8(slideshow_set), 1) << "the other set comes next";
    EXPECT_EQ(u8(slideshow_settled), 1);
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

struct PagePicture {
    uint32_t picture;
    uint16_t w, h, frame_x, frame_y;
};

class CartridgePagePictures : public CartridgePages, public testing::WithParamInterface<PagePicture> {};

TEST_P(CartridgePagePictures, TakesTheSizeAndPlaceOfItsEntry) {
    const PagePicture& row = GetParam();
    std::vector<std::vector<uint8_t>> images;
    play_screens(0, [&] {
        for (uint32_t slot = 0; slot < 2; slot++) {
            call(page_picture_load, {slot, row.picture});
            const uint32_t record = slot_records[slot];
            EXPECT_EQ(u16(record + record_image_w), 4 * row.w);
            EXPECT_EQ(u16(record + record_image_h), 4 * row.h);
            EXPECT_EQ(u16(record + record_frame_x), row.frame_x);
            EXPECT_EQ(u16(record + record_frame_y), row.frame_y);
            images.push_back(picture(slot, (uint32_t)row.w * row.h));
            EXPECT_NE(u16(slot_tluts[slot] + 2), 0) << "its colours are loaded";
        }
    }, {});
    EXPECT_EQ(images[0], images[1]) << "both slots hold the same picture";
    EXPECT_NE(images[0], std::vector<uint8_t>(images[0].size())) << "the picture is not blank";
}

INSTANTIATE_TEST_SUITE_P(
    TheirEntries, CartridgePagePictures,
    testing::Values(PagePicture{0, 320, 168, 0, 0x90}, PagePicture{2, 160, 120, 0x500, 0x90},
                    PagePicture{5, 320, 240, 0x500, 0xFF70}, PagePicture{25, 320, 240, 0x500, 0x90}),
    [](const testing::TestParamInfo<PagePicture>& info) { return "Picture" + std::to_string(info.param.picture); });

TEST_F(CartridgePages, CaptionLinesSlideInToTheirPlaces) {
    play_screens(0, [&] {
        // Page 5 has six lines; side 1.
        call(page_text_slide_init, {1, 5});
        int calls = 0;
        while (u8(slide_done) == 0 && calls < 100) {
            call(page_text_slide_step, {1, 5});
            calls++;
        }
        EXPECT_EQ(calls, 65);
        for (uint32_t k = 0; k < 6; k++) {
            EXPECT_EQ(u32(slide_offsets + 24 + 4 * k), 0u);
            EXPECT_EQ(u32(slide_bases_x + 24 + 4 * k), 16 + 16 * (k % 2));
            EXPECT_EQ(u32(slide_bases_y + 24 + 4 * k), 44 + 26 * k);
        }
    }, {});
}

} // namespace
} // namespace zbc::test

#include <map>

#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;
using namespace screens;

constexpr uint32_t page_seq_start = 0x80056270, page_seq_run = 0x800562DC, page_seq_end = 0x80056314;
constexpr uint32_t page_state_a = 0x80056348, page_state_b = 0x8005649C, page_state_c = 0x80056680;
constexpr uint32_t notice_page_steps[] = {0x8005638C, 0x800563C0, 0x80056408, 0x80056454};
constexpr uint32_t quad_page_steps[] = {0x800566C4, 0x8005670C, 0x80056760, 0x800567B0};
constexpr uint32_t grid_page_steps[] = {0x800564E0, 0x80056520, 0x80056574, 0x800565C4};
constexpr uint32_t text_page_print = 0x80000E94, page_images_load = 0x800568F4, page_image_draw = 0x80056970;
constexpr uint32_t sequence_record = 0x800CA1F0, notice_done = 0x800E5158, sequence_running = 0x801D7BA3;

class PageSequence : public ScreensTest {
protected:
    PageSequence() {
        log.spy(text_page_print, "text_page");
        log.spy(page_images_load, "images_load");
        log.spy(page_image_draw, "page_image", 3);
        auto table = [this](uint32_t at, std::initializer_list<uint32_t> words) {
            for (uint32_t w : words) {
                mem.set_u32(at, w);
                at += 4;
            }
        };
        // The text page, then the four pictures, then the grid.
        table(0x800A5D48, {page_state_a, page_state_c, page_state_b, page_seq_end});
        table(0x800A5D58, {notice_page_steps[0], notice_page_steps[1], notice_page_steps[2], notice_page_steps[3]});
        table(0x800A5E98, {quad_page_steps[0], quad_page_steps[1], quad_page_steps[2], quad_page_steps[3]});
        table(0x800A5D68, {grid_page_steps[0], grid_page_steps[1], grid_page_steps[2], grid_page_steps[3]});
        for (uint32_t k = 0; k < 24; k++) {
            table(0x800A5D78 + 12 * k, {10 + k, 20 + k, 30 + k});
        }
    }
};

TEST_F(PageSequence, StartSkipsTheTextPageOnlyAfterTheNotice) {
    for (uint32_t done : {1u, 0u, 2u}) {
        SCOPED_TRACE(done);
        mem.set_u32(sequence_record, 0xFFFFFFFF);
        mem.set_u16(sequence_record + 4, 0x0102);
        mem.set_u32(sequence_record + 16, 77);
        mem.set_u32(notice_done, done);
        mem.set_u8(sequence_running, 0);
        call(page_seq_start);
        EXPECT_EQ(mem.u32(sequence_record), done == 1 ? 0x01000000u : 0u);
        EXPECT_EQ(mem.u16(sequence_record + 4), 0);
        EXPECT_EQ(mem.u32(sequence_record + 16), 0u);
        EXPECT_EQ(mem.u32(notice_done), done == 1 ? 0u : done);
        EXPECT_EQ(mem.u8(sequence_running), 1);
    }
}

TEST_F(PageSequence, EachPageFadesInHolds120FramesAndFadesOut) {
    mem.set_u32(notice_done, 0);
    mem.set_u8(other_screen_id, 4);
    mem.set_u8(sub_screen_id, 1);
    call(page_seq_start);
    std::map<std::pair<int, int>, int> frames;
    std::vector<std::string> first_frames[3];
    int frame = 0;
    for (; frame < 1000 && mem.u8(other_screen_id) == 4; frame++) {
        int state = mem.u8(sequence_record), step = mem.u8(sequence_record + 1);
        log.start_display_list(display_list);
        call(page_seq_run);
        std::vector<std::string> calls = log.take();
        if (state < 3) {
            frames[{state, step}]++;
            // Every frame ends with the fade rectangle over the page.
            ASSERT_GE(calls.size(), 3u);
            EXPECT_EQ(calls[calls.size() - 3], "dl 06000000 800A5EA8") << frame;
            if (step == 0) {
                first_frames[state] = calls;
            }
        }
    }
    EXPECT_EQ(frame, 3 * 171 + 1);
    for (int state = 0; state < 3; state++) {
        SCOPED_TRACE(state);
        EXPECT_EQ(frames[std::make_pair(state, 0)], 1);
        EXPECT_EQ(frames[std::make_pair(state, 1)], 25);
        EXPECT_EQ(frames[std::make_pair(state, 2)], 120);
        EXPECT_EQ(frames[std::make_pair(state, 3)], 25);
        EXPECT_EQ(first_frames[state][first_frames[state].size() - 2], "dl FA000000 000000FF");
    }
    EXPECT_EQ(first_frames[0].front(), "text_page");
    EXPECT_EQ(first_frames[1].front(), "images_load");
    EXPECT_EQ(first_frames[1][1], "page_image(0, 40, 96)");
    EXPECT_EQ(first_frames[1][4], "page_image(3, 232, 96)");
    EXPECT_EQ(first_frames[2][0], "page_image(30, 10, 20)");
    EXPECT_EQ(first_frames[2][23], "page_image(53, 33, 43)");
    EXPECT_EQ(mem.u8(other_screen_id), 5);
    EXPECT_EQ(mem.u8(sub_screen_id), 0);
    EXPECT_EQ(mem.u16(0x801D5588), 512);
    EXPECT_EQ(mem.u8(sequence_running), 0);
}

} // namespace
} // namespace zbc::test

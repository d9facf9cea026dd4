#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t page_fade_out_start = 0x80056858, page_fade_in_start = 0x80056870;
constexpr uint32_t page_fade_step = 0x8005688C, page_fade_draw = 0x80056E30;
constexpr uint32_t transition_fade_reset = 0x80056E94, transition_fade_in_start = 0x80056EB0;
constexpr uint32_t transition_fade_out_start = 0x80056ED8, transition_fade_step = 0x80056EFC;
constexpr uint32_t transition_fade_draw = 0x80056F7C;
constexpr uint32_t page_seq = 0x800CA1F0, own_record = 0x80381000;

struct FadeRoutines {
    uint32_t record, out_start, in_start, step, draw;
    std::initializer_list<uint32_t> args;
};

class ScreenFades : public ScreensTest {
protected:
    // Draws then steps, as the callers do, until the step reports the end;
    // returns the drawn alphas.
    std::vector<uint32_t> run(const FadeRoutines& f, int* steps) {
        std::vector<uint32_t> alphas;
        *steps = 0;
        for (int frame = 0; frame < 40; frame++) {
            uint32_t at = mem.u32(dl_head);
            EXPECT_EQ(v0(call(f.draw, f.args)), at + 24);
            alphas.push_back(mem.u32(at + 12));
            (*steps)++;
            if (v0(call(f.step, f.args)) == 1) {
                break;
            }
        }
        return alphas;
    }
};

TEST_F(ScreenFades, BothFadesTakeTwentyFiveStepsEachWay) {
    const FadeRoutines routines[] = {
        {page_seq, transition_fade_out_start, transition_fade_in_start, transition_fade_step, transition_fade_draw, {}},
        {own_record, page_fade_out_start, page_fade_in_start, page_fade_step, page_fade_draw, {own_record}},
    };
    for (const auto& f : routines) {
        SCOPED_TRACE(f.record);
        int steps = 0;
        call(f.in_start, f.args);
        EXPECT_EQ(mem.u8(f.record + 4), 1);
        EXPECT_EQ(mem.u8(f.record + 5), 2);
        std::vector<uint32_t> alphas = run(f, &steps);
        EXPECT_EQ(steps, 25);
        ASSERT_EQ(alphas.size(), 25u);
        for (int k = 0; k < 25; k++) {
            EXPECT_EQ(alphas[(size_t)k], (uint32_t)(255 - 10 * k)) << k;
        }
        EXPECT_EQ(mem.u32(f.record + 16), 10u);
        // An ended fade in ends again at once, staying at 10.
        EXPECT_EQ(v0(call(f.step, f.args)), 1u);
        EXPECT_EQ(mem.u32(f.record + 16), 10u);

        EXPECT_EQ(v0(call(f.out_start, f.args)), 10u);
        EXPECT_EQ(mem.u8(f.record + 5), 1);
        alphas = run(f, &steps);
        EXPECT_EQ(steps, 25);
        EXPECT_EQ(alphas.back(), 250u);
        EXPECT_EQ(mem.u32(f.record + 16), 255u);
        EXPECT_EQ(v0(call(f.step, f.args)), 1u);
        EXPECT_EQ(mem.u32(f.record + 16), 255u);
    }
    EXPECT_EQ(v0(call(transition_fade_in_start)), 255u);
    recomp_context ctx = call(page_fade_step, {own_record});
    // a1 carries the result too.
    EXPECT_EQ((uint32_t)ctx.r5, v0(ctx));
}

TEST_F(ScreenFades, StepsEndOnReaching255And10Exactly) {
    const struct {
        uint8_t mode;
        int32_t level, after;
        uint32_t ended;
    } cases[] = {{1, 244, 254, 0}, {1, 245, 255, 1}, {1, 250, 255, 1}, {2, 21, 11, 0}, {2, 20, 10, 1}, {2, 15, 10, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.mode << " " << c.level);
        mem.set_u8(own_record + 5, c.mode);
        mem.set_u32(own_record + 16, (uint32_t)c.level);
        EXPECT_EQ(v0(call(page_fade_step, {own_record})), c.ended);
        EXPECT_EQ((int32_t)mem.u32(own_record + 16), c.after);
    }
}

TEST_F(ScreenFades, DrawEmitsTheBlackRectangleAndIdleRecordsStay) {
    mem.set_u32(page_seq + 16, 0x12345);
    mem.set_u16(page_seq + 4, 0x0102);
    call(transition_fade_reset);
    EXPECT_EQ(mem.u16(page_seq + 4), 0);
    EXPECT_EQ(mem.u32(page_seq + 16), 0u);
    EXPECT_EQ(v0(call(transition_fade_step)), 0u);
    EXPECT_EQ(mem.u32(page_seq + 16), 0u);
    call(transition_fade_draw);
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 6; i++) {
        words.push_back(mem.u32(display_list + 4 * i));
    }
    EXPECT_EQ(words, (std::vector<uint32_t>{0x06000000, 0x800A5EA8, 0xFA000000, 0, 0xF65003C0, 0}));

    mem.set_u8(own_record + 5, 7);
    mem.set_u32(own_record + 16, 0x1C8);
    EXPECT_EQ(v0(call(page_fade_step, {own_record})), 0u);
    EXPECT_EQ(mem.u32(own_record + 16), 0x1C8u);
    call(page_fade_draw, {own_record});
    EXPECT_EQ(mem.u32(display_list + 24 + 12), 0xC8u);
    EXPECT_EQ(mem.u32(dl_head), display_list + 48);
}

} // namespace
} // namespace zbc::test

#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;
using namespace screens;
using Log = std::vector<std::string>;

constexpr uint32_t stats_screen = 0x80008224, text_big_buffer_set = 0x8005433C;

class StatsScreen : public ScreensTest {
protected:
    StatsScreen() {
        spy_common();
        log.spy(pad_latch, "pad_latch");
        log.spy(play_time_sum, "play_time_sum");
        log.spy(sound_play, "sound", 1);
        log.spy(text_big_buffer_set, "big_buffer_set");
        log.spy(text_draw_big_alt, "alt", 4);
        log.spy(text_draw_string, "string", 4);
        log.spy(game_sprintf, "sprintf", 4, [this](uint8_t*, recomp_context* ctx) {
            buffer = (uint32_t)ctx->r4;
            stack_words.push_back(mem.u32((uint32_t)ctx->r29 + 16));
        });
        plant_players();
        mem.set_u32(result_player, player_1);
        q = player_2;
        mem.set_u8(q + 0x74, 3);
        mem.set_u32(q + 0x104, 5000);
        mem.set_u32(q + 0xA0, 301);
        mem.set_u32(q + 0xA4, 402);
        mem.set_u32(q + 0xA8, 503);
        const uint16_t halves[] = {11, 12, 13, 14, 15};
        for (uint32_t i = 0; i < 5; i++) {
            mem.set_u16(q + 0x96 + 2 * i, halves[i]);
        }
        mem.set_u8(0x801D7B68, 7);
        mem.set_u8(0x801D7B69, 8);
        mem.set_u8(0x801D7B6A, 9);
        mem.set_u8(screen_phase, 3);
    }

    // The drawing of a frame: everything after the phase work.
    Log drawing() {
        Log calls = log.take();
        auto start = std::find(calls.begin(), calls.end(), "bg_queue(801D89A0)");
        return Log(start, calls.end());
    }
    std::string hex(uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof(text), v < 0x10000 ? "%u" : "%08X", v);
        return text;
    }
    Log header(int level_value) {
        return {"bg_queue(801D89A0)", "alt(800ACAB8, 40, 32, 2)", "string(800ACAC0, 176, 40, 2)",
                "sprintf(" + hex(buffer) + ", 800ACA48, " + hex((uint32_t)level_value) + ", 0)",
                "string(" + hex(buffer) + ", 264, 40, 0)"};
    }
    void row(Log& out, uint32_t y, const std::string& label, uint32_t value, const std::string& format, uint32_t x,
             uint32_t a3 = 0) {
        out.push_back("alt(" + label + ", 40, " + std::to_string(y) + ", 0)");
        out.push_back("sprintf(" + hex(buffer) + ", " + format + ", " + hex(value) + ", " + hex(a3) + ")");
        out.push_back("alt(" + hex(buffer) + ", " + std::to_string(x) + ", " + std::to_string(y) + ", 4)");
    }

    uint32_t q = 0, buffer = 0;
    std::vector<uint32_t> stack_words;
};

TEST_F(StatsScreen, LayoutAPrintsNineRowsWithTheRating) {
    mem.set_u8(q + 0x5A, 2);
    call(stats_screen);
    Log expected = header(7);
    row(expected, 52, "800ACACC", 5000, "800ACAD4", 136);
    row(expected, 72, "800ACB28", 35 + 40, "800ACA48", 248);
    row(expected, 92, "800ACAE4", 402, "800ACAEC", 200);
    row(expected, 112, "800ACB30", 11, "800ACAF8", 216);
    row(expected, 132, "800ACB38", 12, "800ACAF8", 216);
    row(expected, 152, "800ACB40", 13, "800ACAF8", 216);
    row(expected, 172, "800ACAF0", 14, "800ACAF8", 216);
    row(expected, 192, "800ACB04", 503, "800ACA48", 248);
    row(expected, 212, "800ACB10", 7, "800ACB18", 152, 8);
    // The format's a3 in the rows above is whatever the register held: only
    // the play time passes a second and third value.
    Log got = drawing();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        if (got[i].rfind("sprintf", 0) == 0 && i + 3 < got.size()) {
            EXPECT_EQ(got[i].substr(0, got[i].rfind(',')), expected[i].substr(0, expected[i].rfind(','))) << i;
        } else {
            EXPECT_EQ(got[i], expected[i]) << i;
        }
    }
    EXPECT_EQ(stack_words.back(), 9u);
}

TEST_F(StatsScreen, LayoutBPrintsSevenRows) {
    mem.set_u8(q + 0x5A, 0);
    call(stats_screen);
    Log expected = header(7);
    row(expected, 64, "800ACACC", 5000, "800ACAD4", 136);
    row(expected, 88, "800ACAD8", 301, "800ACAE0", 232);
    row(expected, 112, "800ACAE4", 402, "800ACAEC", 200);
    row(expected, 136, "800ACAF0", 14, "800ACAF8", 216);
    row(expected, 160, "800ACAFC", 15, "800ACAF8", 216);
    row(expected, 184, "800ACB04", 503, "800ACA48", 248);
    row(expected, 208, "800ACB10", 7, "800ACB18", 152, 8);
    Log got = drawing();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) {
        if (got[i].rfind("sprintf", 0) == 0 && i + 3 < got.size()) {
            EXPECT_EQ(got[i].substr(0, got[i].rfind(',')), expected[i].substr(0, expected[i].rfind(','))) << i;
        } else {
            EXPECT_EQ(got[i], expected[i]) << i;
        }
    }
    EXPECT_EQ(stack_words.back(), 9u);
}

TEST_F(StatsScreen, RatingIsCappedAt99) {
    const struct {
        uint8_t level;
        uint32_t counter;
        uint32_t rating;
    } cases[] = {{3, 402, 75}, {3, 639, 98}, {3, 640, 99}, {3, 649, 99}, {3, 650, 99}, {0, 0x80000000u, 99},
                 {10, 0, 0},   {9, 9, 5}};
    mem.set_u8(q + 0x5A, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.level << " " << c.counter);
        mem.set_u8(q + 0x74, c.level);
        mem.set_u32(q + 0xA4, c.counter);
        call(stats_screen);
        Log got = drawing();
        ASSERT_GT(got.size(), 9u);
        EXPECT_EQ(got[9].substr(0, got[9].rfind(',')), "sprintf(" + hex(buffer) + ", 800ACA48, " + hex(c.rating));
    }
}

TEST_F(StatsScreen, PhasesOpenWaitForANewStartAndClose) {
    mem.set_u8(screen_phase, 0);
    call(stats_screen);
    Log calls = log.take();
    Log phase_work(calls.begin(), std::find(calls.begin(), calls.end(), "bg_queue(801D89A0)"));
    EXPECT_EQ(phase_work, (Log{"pad_latch", "big_buffer_set", "match_bg_load", "palette_scale(801CDCC8, 3F000000)",
                               "play_time_sum", "white(3)", "black(3)", "wipe(1)"}));
    EXPECT_EQ(mem.u8(screen_phase), 1);
    wipe_result = 1;
    call(stats_screen);
    EXPECT_EQ(mem.u8(screen_phase), 2);
    call(stats_screen);
    EXPECT_EQ(mem.u8(screen_phase), 3);
    calls = log.take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "sound(14)"), 2);

    // Held Start does nothing; a new press on either pad does.
    mem.set_u16(0x80382002, 0x1000);
    mem.set_u16(0x80382006, 0x1000);
    mem.set_u16(0x80382000, 0xEFFF);
    call(stats_screen);
    EXPECT_EQ(mem.u8(screen_phase), 3);
    for (uint32_t pressed : {0x80382000u, 0x80382004u}) {
        mem.set_u8(screen_phase, 3);
        mem.set_u16(0x80382000, 0);
        mem.set_u16(0x80382004, 0);
        mem.set_u16(pressed, 0x1000);
        call(stats_screen);
        EXPECT_EQ(mem.u8(screen_phase), 4);
    }
    wipe_result = 0;
    call(stats_screen);
    EXPECT_EQ(mem.u8(screen_id), 0);
    wipe_result = 1;
    call(stats_screen);
    EXPECT_EQ(mem.u8(screen_id), 15);
    EXPECT_EQ(mem.u8(screen_phase), 0);
}

TEST_F(StatsScreen, RefusesAMissingResultPlayer) {
    mem.set_u32(result_player, 0);
    EXPECT_DEATH(call(stats_screen), "stats_screen");
}

} // namespace
} // namespace zbc::test

#include <cstring>

#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;
using namespace screens;
using Log = std::vector<std::string>;

constexpr uint32_t records_setup = 0x80054230, records_frame = 0x800543D4, records_nop = 0x800544A4;
constexpr uint32_t records_countdown = 0x800544AC, records_line_update = 0x800544E4;
constexpr uint32_t summary_line_phase = 0x80054560, summary_line_init = 0x80054590;
constexpr uint32_t summary_line_step = 0x80054640, summary_line_wait = 0x80054670;
constexpr uint32_t summary_line_slide = 0x800546FC, summary_line_show = 0x80054784;
constexpr uint32_t summary_line_draw = 0x800547A0, table_line_phase = 0x80054C84, table_line_init = 0x80054CB4;
constexpr uint32_t table_line_step = 0x80054D6C, table_line_trigger = 0x80054DC0, table_line_fly = 0x80054EE8;
constexpr uint32_t table_line_hold = 0x80054FF4, table_line_leave = 0x8005504C, table_line_show = 0x80055148;
constexpr uint32_t table_line_draw = 0x80055164, summary_digits_draw = 0x8005587C, records_title_draw = 0x80055990;
constexpr uint32_t screen_images_load = 0x80054350, screen_image_draw = 0x80055A1C, screen_image_draw_lit = 0x80055DC0;
constexpr uint32_t records_timer = 0x800CA1E0, records_phase = 0x801D5583;
constexpr uint32_t line(uint32_t i) { return 0x800D2740 + 36 * i; }

class RecordsScreen : public ScreensTest {
protected:
    RecordsScreen() {
        log.spy(bg_object_queue, "bg_queue", 1);
        log.spy(bg_object_init, "bg_init", 1);
        log.spy(s2d_bg_init, "s2d_init", 1);
        log.spy(rom_load_compressed, "load", 1);
        log.spy(palette_scale, "palette_scale", 2);
        log.spy(screen_images_load, "images_load");
        log.spy(screen_image_draw, "image", 3);
        log.spy(screen_image_draw_lit, "lit_image", 3);
        log.spy(text_draw_big_alt, "text", 4, [this](uint8_t*, recomp_context* ctx) {
            // The text itself when it is the formatted buffer.
            if ((uint32_t)ctx->r4 == buffer) {
                log_texts.push_back(read_text(buffer) + " " + std::to_string((int32_t)ctx->r5) + " " +
                                    std::to_string((int32_t)ctx->r6) + " " + std::to_string((uint32_t)ctx->r7));
            }
        });
        log.spy(game_sprintf, "sprintf", 4, [this](uint8_t*, recomp_context* ctx) {
            buffer = (uint32_t)ctx->r4;
            char text[64];
            std::snprintf(text, sizeof(text), "<%X:%u,%u>", (uint32_t)ctx->r5 & 0xFF, (uint32_t)ctx->r6,
                          (uint32_t)ctx->r7);
            if (!formatted_text.empty()) {
                std::snprintf(text, sizeof(text), "%s", formatted_text.c_str());
            }
            write_text(buffer, text);
        });
    }
    std::string read_text(uint32_t at) {
        std::string text;
        for (uint8_t c; (c = mem.u8(at)) != 0 && text.size() < 64; at++) {
            text += (char)c;
        }
        return text;
    }
    void write_text(uint32_t at, const std::string& text) {
        for (size_t i = 0; i <= text.size(); i++) {
            mem.set_u8(at + (uint32_t)i, i < text.size() ? (uint8_t)text[i] : 0);
        }
    }
    float f32(uint32_t at) {
        uint32_t bits = mem.u32(at);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    void set_f32(uint32_t at, float value) { mem.set_u32(at, float_bits(value)); }
    void table(uint32_t at, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            mem.set_u32(at, w);
            at += 4;
        }
    }

    // The routine tables as a page of the game could hold them: line 0 paces
    // down at 2 pixels a frame and holds at 200; lines 1..9 drop at 1 pixel a
    // frame to 40 and hold; summary lines wait, slide and stay.
    void plant_choreography() {
        table(0x800A5A78, {records_nop, records_countdown});
        table(0x800A5AB8, {table_line_phase, summary_line_phase});
        table(0x800A5B20, {table_line_init, table_line_step, table_line_show});
        table(0x800A5B94, {table_line_fly, table_line_hold, table_line_show, table_line_show, table_line_show,
                           table_line_show});
        table(0x800A5AC0, {summary_line_init, summary_line_step, summary_line_show});
        table(0x800A5B14, {summary_line_wait, summary_line_slide, summary_line_show});
        for (uint32_t i = 0; i < 10; i++) {
            mem.set_u8(0x800A5A6C + i, 2);
            set_f32(0x800A5B2C + 8 * i, 8.0f * (float)i);
            set_f32(0x800A5B2C + 8 * i + 4, 0.0f);
        }
        set_f32(0x800A5B7C + 16, 0.0f);
        set_f32(0x800A5B7C + 20, 1.0f);
        for (uint32_t j = 0; j < 6; j++) {
            table(0x800A5ACC + 8 * j, {300 + j, 100 + 10 * j});
            mem.set_u32(0x800A5AFC + 4 * j, j % 2);
        }
    }

    uint32_t buffer = 0;
    std::string formatted_text;
    Log log_texts;
};

TEST_F(RecordsScreen, LinesMoveBlinkAndTheCountdownHandsOver) {
    plant_choreography();
    mem.set_u8(records_mark, 4);
    mem.set_u8(sub_screen_id, 3);
    mem.set_u32(records_timer, 55);
    mem.set_u8(records_page, 1);
    call(records_setup, {0x801D5580});
    EXPECT_EQ(mem.u8(sub_screen_id), 4);
    EXPECT_EQ(f32(line(0) + 12), 2.0f);
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(mem.u8(line(i) + 33), i == 4 ? 1 : 0) << i;
        EXPECT_EQ(mem.u8(line(i) + 1), i < 10 ? 0 : 1) << i;
        EXPECT_EQ(mem.u8(line(i) + 3), i < 10 ? i : i - 10) << i;
    }
    Log calls = log.take();
    EXPECT_EQ(calls[0], "images_load");
    EXPECT_EQ(calls[1], "bg_init(801D6AA0)");

    std::vector<int> lit;
    lit.push_back(mem.u8(line(4) + 32));
    int summary_started[6] = {0, 0, 0, 0, 0, 0};
    int handed_over = 0, holding = 0;
    for (int frame = 2; frame <= 300 && handed_over == 0; frame++) {
        call(records_frame, {0x801D5580});
        if (lit.size() < 14) {
            lit.push_back(mem.u8(line(4) + 32));
        }
        for (uint32_t j = 0; j < 6; j++) {
            if (summary_started[j] == 0 && mem.u8(line(10 + j) + 5) == 1) {
                summary_started[j] = frame;
            }
        }
        if (holding == 0 && mem.u8(records_phase) == 1) {
            holding = frame;
            EXPECT_EQ(mem.u32(records_timer), 179u);
        }
        if (mem.u8(sub_screen_id) == 5) {
            handed_over = frame;
        }
    }
    EXPECT_EQ(lit, (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(mem.u8(line(3) + 32), 0);
    // Line 0 passes 32, 64 and 96 on frames 16, 32 and 48.
    EXPECT_EQ(std::vector<int>(summary_started, summary_started + 6), (std::vector<int>{16, 16, 32, 32, 48, 48}));
    EXPECT_EQ(holding, 101);
    EXPECT_EQ(handed_over, 101 + 179);
    EXPECT_EQ(mem.u8(records_phase), 0);
    EXPECT_EQ(mem.u32(records_timer), 0u);
    // The summary lines slid 184 pixels, right and left by their direction.
    EXPECT_EQ(f32(line(10) + 8), 300.0f + 184.0f);
    EXPECT_EQ(f32(line(11) + 8), 301.0f - 184.0f);
    EXPECT_EQ(mem.u8(line(11) + 2), 1);
}

TEST_F(RecordsScreen, MarkZeroBlinksTheSummaryAndNoMarkBlinksNothing) {
    plant_choreography();
    for (uint8_t mark : {0, 255, 9}) {
        SCOPED_TRACE((int)mark);
        mem.set_u8(records_mark, mark);
        call(records_setup, {0x801D5580});
        for (uint32_t i = 0; i < 16; i++) {
            // Table line 0 takes the flag too, but it is never drawn.
            bool blinks = i == mark || (mark == 0 && i >= 10);
            EXPECT_EQ(mem.u8(line(i) + 33), blinks ? 1 : 0) << i;
        }
    }
}

TEST_F(RecordsScreen, SummaryLinesWaitForLineZeroToPassTheirHeight) {
    const struct {
        uint8_t j;
        float y;
        bool advances;
    } cases[] = {{0, 31.9f, false}, {1, 32.0f, true},  {2, 63.9f, false}, {3, 64.0f, true},
                 {4, 95.9f, false}, {5, 96.0f, true},  {4, 96.0f, true},   {6, 1000.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.j << " " << c.y);
        uint32_t a = line(12);
        mem.set_u8(a + 3, c.j);
        mem.set_u8(a + 5, 0);
        set_f32(line(0) + 12, c.y);
        call(summary_line_wait, {a});
        EXPECT_EQ(mem.u8(a + 5), c.advances ? 1 : 0);
    }
}

TEST_F(RecordsScreen, CountdownHandsOverOnItsLastCall) {
    for (int32_t start : {180, 1, 0, -5}) {
        SCOPED_TRACE(start);
        mem.set_u32(records_timer, (uint32_t)start);
        mem.set_u8(sub_screen_id, 2);
        mem.set_u8(records_phase, 1);
        int calls = 0;
        while (mem.u8(sub_screen_id) == 2 && calls < 500) {
            call(records_countdown, {0x801D5580});
            calls++;
        }
        EXPECT_EQ(calls, start > 1 ? start : 1);
        EXPECT_EQ(mem.u8(records_phase), 0);
        EXPECT_EQ(mem.u32(records_timer), 0u);
    }
}

TEST_F(RecordsScreen, FlyEndsAdvanceTheLineBeforeButNeverBeforeTheRecords) {
    const struct {
        uint32_t number;
        uint8_t mode;
        float x, y, dx, dy;
        bool lands;
    } cases[] = {
        {3, 0, 38.0f, 0.0f, 2.0f, 0.0f, true},  {3, 0, 37.0f, 0.0f, 2.0f, 0.0f, false},
        {3, 1, 42.0f, 0.0f, -2.0f, 0.0f, true}, {3, 1, 43.0f, 0.0f, -2.0f, 0.0f, false},
        {0, 0, 39.0f, 0.0f, 1.0f, 0.0f, true},  {0, 1, 41.0f, 0.0f, -1.0f, 0.0f, true},
        {3, 2, 0.0f, 38.0f, 0.0f, 2.0f, true},  {3, 5, 80.0f, 80.0f, 0.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " " << (int)c.mode << " " << c.x);
        mem.fill(0x800D2740 - 36, 36 * 17, 0);
        mem.set_u8(0x800D2721, 0x77);
        uint32_t a = line(c.number);
        mem.set_u8(a + 3, (uint8_t)c.number);
        mem.set_u8(a + 2, c.mode);
        mem.set_u8(a + 5, 1);
        set_f32(a + 8, c.x);
        set_f32(a + 12, c.y);
        set_f32(a + 16, c.dx);
        set_f32(a + 20, c.dy);
        set_f32(a + 24, 40.0f);
        call(table_line_fly, {a});
        EXPECT_EQ(mem.u8(a + 5), c.lands ? 2 : 1);
        EXPECT_EQ(mem.u8(0x800D2721), 0x77);
        if (c.number != 0) {
            EXPECT_EQ(mem.u8(line(c.number - 1) + 5), c.lands && c.mode != 2 ? 1 : 0);
        }
        if (c.lands) {
            EXPECT_EQ(f32(a + (c.mode == 2 ? 12 : 8)), 40.0f);
        }
    }
}

TEST_F(RecordsScreen, TriggerStartsPartnersAndLeaveEndsByMode) {
    mem.fill(0x800D2740, 36 * 16, 0);
    mem.set_u8(0x800A5BAC + 5, 3);
    mem.set_u8(0x800A5BAC + 6, 255);
    set_f32(line(2) + 16, 3.0f);
    mem.set_u8(line(5) + 3, 5);
    mem.set_u8(line(5) + 2, 7); // no end test in the fly it runs
    call(table_line_trigger, {line(5)});
    EXPECT_EQ(mem.u8(line(2) + 5), 1);
    EXPECT_EQ(f32(line(2) + 16), -3.0f);
    EXPECT_EQ(mem.u8(line(5) + 5), 1);
    mem.set_u8(line(6) + 3, 6);
    mem.set_u8(line(6) + 2, 7);
    call(table_line_trigger, {line(6)});
    EXPECT_EQ(mem.u8(line(5) + 5), 1);
    EXPECT_EQ(mem.u8(line(6) + 5), 1);

    mem.set_u8(line(0) + 2, 7);
    call(table_line_trigger, {line(0)});
    for (uint32_t n = 1; n <= 3; n++) {
        EXPECT_EQ(f32(line(n) + 16), 0.0f);
        EXPECT_EQ(f32(line(n) + 20), 2.0f);
        EXPECT_EQ(f32(line(n) + 24), 240.0f);
    }
    EXPECT_EQ(mem.u8(line(1) + 5), 1);
    EXPECT_EQ(mem.u8(line(2) + 5), 2);
    EXPECT_EQ(mem.u8(line(0) + 5), 1);

    const struct {
        uint8_t mode;
        float x, y, dx, dy;
        bool gone;
    } leaves[] = {{1, -238.0f, 0, -2.0f, 0, true}, {1, -237.0f, 0, -2.0f, 0, false}, {0, 318.0f, 0, 2.0f, 0, true},
                  {0, 317.0f, 0, 2.0f, 0, false},  {2, 0, 99.0f, 0, 2.0f, true},      {2, 0, 97.0f, 0, 2.0f, false},
                  {3, 999.0f, 999.0f, 0, 0, false}};
    for (const auto& c : leaves) {
        SCOPED_TRACE(testing::Message() << (int)c.mode << " " << c.x << " " << c.y);
        uint32_t a = line(7);
        mem.set_u8(a + 3, 7);
        mem.set_u8(a + 4, 1);
        mem.set_u8(0x800A5BB8 + 7, c.mode);
        set_f32(a + 8, c.x);
        set_f32(a + 12, c.y);
        set_f32(a + 16, c.dx);
        set_f32(a + 20, c.dy);
        set_f32(a + 24, 100.0f);
        call(table_line_leave, {a});
        EXPECT_EQ(mem.u8(a + 4), c.gone ? 2 : 1);
        if (c.gone && c.mode == 2) {
            EXPECT_EQ(f32(a + 12), 100.0f);
        }
    }
}

TEST_F(RecordsScreen, TableLineDrawsPerPage) {
    uint32_t a = line(5);
    mem.set_u8(a + 3, 5);
    set_f32(a + 8, 10.7f);
    set_f32(a + 12, -20.2f);
    for (uint32_t i = 0; i < 10; i++) {
        mem.set_u32(0x800A5924 + 4 * i, 100 + i);
        mem.set_u32(0x800A5958 + 4 * i, 300 + i);
    }
    mem.set_u32(0x800A594C + 4 * 2, 202);
    for (int page : {0, 1, 2, 3, 7}) {
        uint32_t row = 0x801D0B90 + 160 * (uint32_t)page + 16 * 5;
        mem.set_u8(row + 0, 31);
        mem.set_u8(row + 1, 32);
        mem.set_u8(row + 2, 33);
        mem.set_u8(row + 4, 2);
        mem.set_u32(row + 8, 4444);
    }
    const struct {
        int page;
        Log texts;
    } cases[] = {
        {0, {"<B0:4444,0> 42 -12 0", "<64:0,0> 42 4 3", "<74:32,33> 114 4 0"}},
        {1, {"<B0:4444,0> 42 -12 0", "<64:0,0> 42 4 3", "<74:32,33> 114 4 0"}},
        {2, {"<B0:4444,0> 42 -12 0", "<6C:0,0> 42 4 3", "<90:32,0> 146 4 0"}},
        {3, {"<B0:4444,0> 42 -12 0", "<90:31,0> 74 4 0", "<90:32,0> 114 4 0", "<90:33,0> 154 4 0"}},
        {7, {"<B0:4444,0> 42 -12 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        mem.set_u8(records_page, (uint8_t)c.page);
        for (uint8_t lit : {0, 1}) {
            mem.set_u8(a + 32, lit);
            log_texts.clear();
            call(table_line_draw, {a});
            Log calls = log.take();
            Log expected = c.texts;
            uint32_t row = 0x801D0B90 + 160 * (uint32_t)c.page + 16 * 5;
            char name[64];
            std::snprintf(name, sizeof(name), "<58:%u,0> 202 4 0", row + 12);
            expected.push_back(name);
            if (lit) {
                for (auto& t : expected) {
                    t = t.substr(0, t.rfind(' ')) + " 20";
                }
            }
            EXPECT_EQ(log_texts, expected);
            std::string image = lit ? "lit_image" : "image";
            EXPECT_EQ(calls.front(), image + "(105, 10, " + "FFFFFFEC)");
            EXPECT_EQ(calls.back(), image + "(202, 194, " + "FFFFFFEC)");
            size_t direct = 0;
            for (const auto& call_text : calls) {
                direct += call_text.rfind("text(800AEC", 0) == 0;
            }
            // Only page 3 draws label and separators directly.
            EXPECT_EQ(direct, c.page == 3 ? 3u : 0u);
        }
    }
    // Line 0 draws nothing anywhere.
    mem.set_u8(line(0) + 3, 0);
    set_f32(line(0) + 8, 50.0f);
    call(table_line_draw, {line(0)});
    EXPECT_EQ(log.take(), Log{});
}

TEST_F(RecordsScreen, SummaryLinesDrawTheirItems) {
    uint32_t a = line(12);
    set_f32(a + 8, 100.5f);
    set_f32(a + 12, 50.9f);
    mem.set_u32(0x800A5924, 100);
    mem.set_u32(0x800A594C + 4 * 3, 203);
    mem.set_u8(0x801D0B90 + 160 * 1 + 4, 3);
    mem.set_u8(0x801D0B90 + 160 * 1 + 1, 41);
    mem.set_u8(0x801D0B90 + 160 * 1 + 2, 42);
    mem.set_u8(0x801D0CD1, 51);
    mem.set_u8(0x801D0D70, 61);
    mem.set_u8(0x801D0D71, 62);
    mem.set_u8(0x801D0D72, 63);
    const struct {
        uint8_t item;
        int page;
        uint8_t lit;
        Log calls;
        Log texts;
    } cases[] = {
        {0, 1, 1, {"lit_image(100, 100, 50)"}, {}},
        {1, 1, 0, {"image(203, 172, 42)"}, {"<58:2149387324,0> 100 50 0", "<58:2149387324,0> 100 50 0"}},
        {1, 1, 1, {"lit_image(203, 172, 42)"}, {"<58:2149387324,0> 100 50 0", "<58:2149387324,0> 100 50 20"}},
        {2, 1, 0, {"text(800AEC5C, 100, 50, 2)"}, {}},
        {4, 2, 0, {"text(800AEC6C, 100, 50, 3)"}, {}},
        {4, 3, 1, {"text(800AEC64, 76, 50, 20)"}, {}},
        {4, 0, 0, {"text(800AEC64, 100, 50, 3)"}, {}},
        {5, 2, 0, {}, {"<90:51,0> 100 50 0"}},
        {5, 3, 0, {}, {"<80:61,62> 52 50 0"}},
        {5, 1, 1, {}, {"<74:41,42> 100 50 20"}},
        {6, 1, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.item << " " << c.page);
        mem.set_u8(a + 3, c.item);
        mem.set_u8(a + 32, c.lit);
        mem.set_u8(records_page, (uint8_t)c.page);
        log_texts.clear();
        call(summary_line_draw, {a});
        Log calls = log.take();
        // The calls apart from the formatting and the drawing of the formatted
        // text (which log_texts shows).
        Log shown;
        for (const auto& t : calls) {
            bool formatted = t.rfind("sprintf", 0) == 0 || (t.rfind("text(8", 0) == 0 && t.rfind("text(800A", 0) != 0);
            if (!formatted) {
                shown.push_back(t);
            }
        }
        EXPECT_EQ(shown, c.calls);
        EXPECT_EQ(log_texts, c.texts);
    }
    // The name line's icon at x + 72, y - 8 of the unrounded position.
    mem.set_u8(a + 3, 1);
    mem.set_u8(a + 32, 0);
    mem.set_u8(records_page, 1);
    call(summary_line_draw, {a});
    EXPECT_EQ(log.take().back(), "image(203, 172, 42)");
}

TEST_F(RecordsScreen, DigitsTakeTheFirstNineBytesUpToTheEnd) {
    for (uint32_t d = 0; d < 10; d++) {
        mem.set_u32(0x800A5958 + 4 * d, 300 + d);
    }
    mem.set_u8(records_page, 0);
    const struct {
        std::string text;
        uint8_t lit;
        Log images;
    } cases[] = {
        {"1234567890123", 0,
         {"image(301, 20, 30)", "image(302, 36, 30)", "image(303, 52, 30)", "image(304, 68, 30)", "image(305, 84, 30)",
          "image(306, 100, 30)", "image(307, 116, 30)", "image(308, 132, 30)", "image(309, 148, 30)"}},
        {" 7-x9", 1, {"lit_image(307, 36, 30)", "lit_image(309, 84, 30)"}},
        // Stale digits after the end of the text stay undrawn.
        {std::string("42\0" "999999", 9), 0, {"image(304, 20, 30)", "image(302, 36, 30)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.c_str());
        formatted_text.clear();
        mem.set_u8(line(13) + 32, c.lit);
        log.spy(game_sprintf, "sprintf", 0, [this, &c](uint8_t*, recomp_context* ctx) {
            for (size_t i = 0; i < c.text.size(); i++) {
                mem.set_u8((uint32_t)ctx->r4 + (uint32_t)i, (uint8_t)c.text[i]);
            }
            mem.set_u8((uint32_t)ctx->r4 + (uint32_t)c.text.size(), 0);
        });
        call(summary_digits_draw, {line(13), 20, 30});
        Log calls = log.take();
        EXPECT_EQ(Log(calls.begin() + 1, calls.end()), c.images);
    }
}

TEST_F(RecordsScreen, TitleOfEachPage) {
    for (uint32_t p = 0; p < 4; p++) {
        mem.set_u32(0x800A5BEC + 4 * p, 0x80300000 + p);
        mem.set_u32(0x800A5BC4 + 8 * p, 10 + p);
        mem.set_u32(0x800A5BC8 + 8 * p, 20 + p);
    }
    table(0x800A5BFC, {0x80300010});
    table(0x800A5BE4, {77, 88});
    for (uint32_t p = 0; p < 4; p++) {
        mem.set_u8(records_page, (uint8_t)p);
        call(records_title_draw);
        char text[64];
        std::snprintf(text, sizeof(text), "text(%08X, %u, %u, 2)", 0x80300000 + p, 10 + p, 20 + p);
        Log expected = {text};
        if (p == 3) {
            expected.push_back("text(80300010, 77, 88, 2)");
        }
        EXPECT_EQ(log.take(), expected);
    }
}

} // namespace
} // namespace zbc::test

#include <cmath>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game_print.h"
#include "graphics_fixture.h"

namespace match_hud_test {
namespace {

using namespace zbc::test;

// The routines.
constexpr uint32_t time_badge_update = 0x8000FF40, match_draw_clock = 0x80010014, match_draw_panel_text = 0x80010D10,
                   player_draw_stats = 0x80010E28, player_draw_gauge = 0x80011010, play_time_sum = 0x80011288,
                   screen_banner_draw = 0x80011360, player_draw_wave_text = 0x80012A44, screen_grid_draw = 0x80012C3C,
                   sins = 0x80061430;
constexpr uint32_t sound_play = 0x800064C0;

// The game's state.
constexpr uint32_t player1 = 0x801D25A0, player2 = 0x801D79F0;
constexpr uint32_t joined = 0x00, flags = 0x05, show_next = 0x4A, player_type = 0x5A, panel_value = 0x73, level = 0x74,
                   wins = 0x78, wave_phase = 0x7A, lines = 0x7E, clear_counts = 0x96, score = 0x104;
constexpr uint32_t hud_panel = 0x801D53C0, time_badge = 0x801D5510, banner = 0x801D8A10;
constexpr uint32_t clock_seconds = 0x801D7BA7, clock_minutes = 0x801D7BA8;
constexpr uint32_t shared_next_kind = 0x801D7B7C, kind_table = 0x8007CC0C, preview_offsets = 0x80081360,
                   cell_texels = 0x8007C20C;
constexpr uint32_t wins_needed = 0x801D2077;
constexpr uint32_t panel_player_fixed = 0x801D7B9C, panel_value_shown = 0x801D7B96;
constexpr uint32_t formats = 0x800ACE30;
constexpr uint32_t play_times = 0x801D7B50, play_total = 0x801D7B68;
constexpr uint32_t scene_exit = 0x801D7B83, switch_b = 0x801D2081, banner_off = 0x801D7B89;
constexpr uint32_t banner_limit = 0x800ACE40, banner_step = 0x800ACE48;
constexpr uint32_t msg_table = 0x800813F8, msg_select = 0x801D7B99, msg_second = 0x800C3F60;
// Actor and background fields.
constexpr uint32_t frameX = 0x04, frameW = 0x06, frameY = 0x0C, frameH = 0x0E, scaleW = 0x1C, scaleH = 0x1E,
                   draw_kind = 0x2A, visible = 0x2E, alpha = 0x2F, scale_x = 0x34, param0 = 0x44, param1 = 0x48,
                   param2 = 0x4C;
// Test-owned.
constexpr uint32_t shapes = 0x80362000, message_strings = 0x80363000;

class MatchHud : public GameTest {
protected:
    MatchHud() {
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(gfx::frame_index, 0);
        // Every glyph of the 8x8 font names its code in its first row.
        for (uint32_t c = 0; c < 256; c++) {
            mem.set_u32(gfx::font8 + 512 * (c >> 4) + 4 * (c & 15), c);
        }
        for (uint32_t i = 0; i < 4; i++) {
            mem.write_cstring(formats + 4 * i, "%d");
        }
        plant_print_tables(mem);
        // The sine table: a quarter wave from 0 to exactly 0x7FFF, so that a
        // quarter turn is 1.0.
        for (uint32_t i = 0; i < 1024; i++) {
            mem.set_u16(0x800A6360 + 2 * i, (uint16_t)std::lround(32767.0 * std::sin(i * M_PI / 2 / 1023)));
        }
    }

    std::vector<DisplayCommand> commands() const {
        return read_display_list(rdram(), gfx::display_list, mem.u32(gfx::dl_head));
    }

    // A number as the planted print tables write it: digits 'A' to 'J'.
    static std::string printed(const std::string& digits) {
        std::string text;
        for (char d : digits) {
            text += (char)('A' + (d - '0'));
        }
        return text;
    }

    // The characters of the 8x8 text drawn this frame, in slot order.
    std::string drawn_text() const {
        std::string text;
        for (uint32_t slot = 0; slot < mem.u32(gfx::glyph_count); slot++) {
            text += (char)mem.u32(gfx::glyph_store + 256 * (slot >> 3) + 4 * (slot & 7));
        }
        return text;
    }

    static size_t count_of(const std::vector<DisplayCommand>& list, uint32_t w0) {
        size_t n = 0;
        for (const DisplayCommand& c : list) {
            n += c.w0 == w0 ? 1 : 0;
        }
        return n;
    }
};

TEST_F(MatchHud, TheBadgeFollowsTheMinutesAndShakesAfterEachNewOne) {
    auto& sound = install_entry_fake(sound_play);
    // The graphics sets 10..13 load nothing but tell which was asked for.
    for (uint32_t n = 10; n < 14; n++) {
        GuestTable(rdram(), 0x8007BA50 + 24 * n)
            .u8((uint8_t)n)
            .u8(0)
            .u8(0)
            .skip(9)
            .u32(0)
            .u32(0x80390000)
            .u32(0x80390000);
    }
    auto run = [&](uint32_t minutes, uint32_t seconds) {
        mem.set_u8(clock_minutes, (uint8_t)minutes);
        mem.set_u8(clock_seconds, (uint8_t)seconds);
        call(time_badge_update, {time_badge});
    };
    run(0, 59);
    EXPECT_EQ(mem.u32(time_badge + param0), 0u);
    EXPECT_EQ(mem.s16(time_badge + frameX), 544);
    EXPECT_EQ(sound.call_count(), 0u);

    run(1, 0);
    EXPECT_EQ(mem.u32(time_badge + param0), 1u);
    EXPECT_EQ(mem.u32(time_badge + param1), 0u);
    ASSERT_EQ(sound.call_count(), 1u);
    EXPECT_EQ(sound.calls()[0].a0, 36u);
    EXPECT_EQ(mem.u32(time_badge + param2), 119u);
    EXPECT_EQ(mem.s16(time_badge + frameX), 552);

    // Two pixels right and back every two frames, for 119 more frames.
    std::vector<int> xs;
    for (int i = 0; i < 120; i++) {
        run(1, 1 + i % 59);
        xs.push_back(mem.s16(time_badge + frameX));
    }
    for (int i = 0; i < 119; i++) {
        EXPECT_EQ(xs[i], ((118 - i) & 2) != 0 ? 552 : 544) << i;
    }
    EXPECT_EQ(xs[119], 544);
    EXPECT_EQ(mem.u32(time_badge + param2), 0u);
    EXPECT_EQ(sound.call_count(), 1u);

    run(59, 30);
    EXPECT_EQ(mem.u32(time_badge + param0), 3u);
    EXPECT_EQ(sound.call_count(), 2u);
    // Back to 0:00: a new level, but silent and still.
    mem.set_u32(time_badge + param2, 0);
    run(0, 0);
    EXPECT_EQ(mem.u32(time_badge + param0), 0u);
    EXPECT_EQ(sound.call_count(), 2u);
    EXPECT_EQ(mem.s16(time_badge + frameX), 544);
}

TEST_F(MatchHud, TheClockHandsNeedTwoObjectSprites) {
    mem.set_u8(player1 + player_type, 0);
    mem.set_u8(player2 + player_type, 1);
    mem.set_u8(clock_minutes, 0);
    mem.set_u8(clock_seconds, 15);
    mem.set_u32(time_badge + param2, 2);
    // Template 2's image record names an image of its own.
    mem.set_u32(0x80081FB8 + 24 * 2 + 4, 0x80155550);
    for (uint32_t used : {74u, 76u}) {
        SCOPED_TRACE(used);
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(gfx::obj_frame_count, used);
        call(match_draw_clock);
        auto list = commands();
        EXPECT_EQ(count_of(list, 0x04000000), used == 74 ? 2u : 0u);
        EXPECT_EQ(mem.u32(gfx::obj_frame_count), 76u);
    }
    uint32_t minute_matrix = gfx::obj_frame_mtxs + 24 * 74, second_matrix = minute_matrix + 24;
    EXPECT_EQ(mem.u32(gfx::obj_frame_images + 24 * 74 + 4), 0x80151BC0u);
    EXPECT_EQ(mem.u32(gfx::obj_frame_images + 24 * 75 + 4), 0x80155550u);
    // Minute 0 points up; second 15 a quarter turn on.
    EXPECT_EQ(mem.u32(minute_matrix), 0x10000u);
    EXPECT_EQ(mem.u32(minute_matrix + 4), 0u);
    EXPECT_EQ(mem.u32(second_matrix), 0u);
    EXPECT_EQ(mem.s32(second_matrix + 4), -0x10000);
    // Both turn about (160, 39), shaken with the badge by 2 pixels.
    for (uint32_t matrix : {minute_matrix, second_matrix}) {
        EXPECT_EQ(mem.u16(matrix + 0x10), 162 * 4);
        EXPECT_EQ(mem.u16(matrix + 0x12), 41 * 4);
    }
}

// The four arrays hold 76 records per frame half; the words just past a half
// are the next half or, past half 1, the match settings and the panel record.
TEST_F(MatchHud, TheClockHandsStayInsideTheirFrameHalf) {
    mem.set_u8(player1 + player_type, 0);
    mem.set_u8(player2 + player_type, 1);
    const uint32_t arrays[] = {gfx::obj_frame_sprites, gfx::obj_frame_mtxs, gfx::obj_frame_images,
                               gfx::obj_frame_tluts};
    const struct {
        uint32_t used;
        uint32_t hands;
    } cases[] = {{74, 2}, {75, 0}, {76, 0}};
    for (uint32_t half : {0u, 1u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "half " << half << ", " << c.used << " used");
            mem.set_u32(gfx::frame_index, half);
            mem.set_u32(gfx::dl_head, gfx::display_list);
            mem.set_u32(gfx::obj_frame_count, c.used);
            const uint32_t past_half = gfx::obj_frame_half * half + 24 * 76;
            for (uint32_t array : arrays) {
                for (uint32_t word = 0; word < 24; word += 4) {
                    mem.set_u32(array + past_half + word, 0x5A5A0000 + word);
                }
            }
            call(match_draw_clock);
            EXPECT_EQ(count_of(commands(), 0x04000000), c.hands);
            EXPECT_EQ(mem.u32(gfx::obj_frame_count), c.used + c.hands);
            for (uint32_t array : arrays) {
                for (uint32_t word = 0; word < 24; word += 4) {
                    EXPECT_EQ(mem.u32(array + past_half + word), 0x5A5A0000 + word) << std::hex << array;
                }
            }
        }
    }
}

TEST_F(MatchHud, TheClockIsLeftOutWhenNeitherPlayerIsOfTypeZero) {
    mem.set_u8(player1 + player_type, 1);
    mem.set_u8(player2 + player_type, 2);
    for (uint32_t record : {time_badge, hud_panel}) {
        mem.set_u8(record + draw_kind, 1);
        mem.set_u8(record + visible, 1);
    }
    mem.set_u32(gfx::obj_frame_count, 0);
    call(match_draw_clock);
    EXPECT_EQ(mem.u32(gfx::bg_frame_count), 1u);
    EXPECT_EQ(mem.u32(gfx::obj_frame_count), 0u);
    mem.set_u8(player2 + player_type, 0);
    call(match_draw_clock);
    EXPECT_EQ(mem.u32(gfx::bg_frame_count), 3u);
}

TEST_F(MatchHud, ThePreviewShowsKindZeroInItsSecondRotation) {
    mem.set_u8(player2 + show_next, 1);
    mem.set_u32(gfx::obj_frame_count, 76);
    // Kind k's two shapes: rotation 0 has a cell at row 0, column 0; rotation
    // 1 at row 1, column 2.
    for (uint32_t k : {0u, 4u}) {
        uint32_t list = shapes + 0x100 * k;
        mem.set_u32(kind_table + 4 * k, list);
        mem.set_u32(list, list + 0x10);
        mem.set_u32(list + 4, list + 0x40);
        mem.set_u8(list + 0x10, 3);
        mem.set_u8(list + 0x40 + 5 + 2, 3);
        mem.set_u32(preview_offsets + 8 * k, (uint32_t)-2);
        mem.set_u32(preview_offsets + 8 * k + 4, 6);
    }
    GuestTable(rdram(), cell_texels + 2 * 2).u8(16).u8(24);
    const struct {
        uint32_t kind;
        int64_t left, top;
    } cases[] = {{0, 148 - 2 + 10, 72 + 6 + 5}, {4, 148 - 2, 72 + 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u8(shared_next_kind, (uint8_t)c.kind);
        call(match_draw_clock);
        auto rectangles = texture_rectangles(commands());
        ASSERT_EQ(rectangles.size(), 1u);
        EXPECT_EQ(rectangles[0].x, c.left * 4);
        EXPECT_EQ(rectangles[0].y, c.top * 4);
        EXPECT_EQ(rectangles[0].x_end, (c.left + 5) * 4);
        EXPECT_EQ(rectangles[0].y_end, (c.top + 5) * 4);
        EXPECT_EQ(rectangles[0].s, 16 * 32);
        EXPECT_EQ(rectangles[0].t, 24 * 32);
        EXPECT_EQ(rectangles[0].dsdx, 0x0666);
    }
    mem.set_u32(gfx::dl_head, gfx::display_list);
    mem.set_u8(0x801D7B8F, 1);
    call(match_draw_clock);
    EXPECT_TRUE(texture_rectangles(commands()).empty());
}

TEST_F(MatchHud, WinMarkersShowTheRoundsWonAndThoseStillNeeded) {
    mem.set_u8(player1 + player_type, 1);
    mem.set_u8(player2 + player_type, 1);
    mem.set_u8(player1 + joined, 1);
    mem.set_u8(player2 + joined, 1);
    mem.set_u8(player1 + wins, 1);
    mem.set_u8(player2 + wins, 0);
    mem.set_u8(wins_needed, 3);
    call(match_draw_clock);
    auto list = commands();
    auto rectangles = texture_rectangles(list);
    const int64_t expected[][2] = {{130, 100}, {130, 116}, {130, 132}, {174, 100}, {174, 116}, {174, 132}};
    ASSERT_EQ(rectangles.size(), 6u);
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(rectangles[i].x, expected[i][0] * 4) << i;
        EXPECT_EQ(rectangles[i].y, expected[i][1] * 4) << i;
        EXPECT_EQ(rectangles[i].x_end, (expected[i][0] + 16) * 4) << i;
        EXPECT_EQ(rectangles[i].y_end, (expected[i][1] + 16) * 4) << i;
    }
    // The won marker's texture, then the faded one drawn at alpha 160.
    size_t faded = 0;
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i].w0 == 0xFD500000 && list[i].w1 == 0x80154940) {
            faded = i;
        }
    }
    ASSERT_NE(faded, 0u);
    EXPECT_EQ(list[faded + 9].w0, 0xFA000000u);
    EXPECT_EQ(list[faded + 9].w1, 0xFFFFFFA0u);
}

TEST_F(MatchHud, ThePanelValueMovesLeftAtTwoDigits) {
    mem.set_u8(player1 + joined, 1);
    mem.set_u8(player2 + flags, 0x80);
    mem.set_u8(panel_value_shown, 1);
    mem.set_u32(player1 + score, 4321);
    for (uint32_t value : {9u, 10u}) {
        SCOPED_TRACE(value);
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(gfx::glyph_count, 0);
        mem.set_u8(player1 + panel_value, (uint8_t)value);
        call(match_draw_panel_text);
        EXPECT_EQ(drawn_text(), printed(std::to_string(value) + "4321"));
        auto rectangles = texture_rectangles(commands());
        ASSERT_EQ(rectangles.size(), 2u);
        EXPECT_EQ(rectangles[0].x, (value <= 9 ? 156 : 152) * 4);
        EXPECT_EQ(rectangles[0].y, 129 * 4);
        EXPECT_EQ(rectangles[1].x, 124 * 4);
        EXPECT_EQ(rectangles[1].y, 105 * 4);
    }
    // With both players in the game the panel stays empty.
    mem.set_u32(gfx::dl_head, gfx::display_list);
    mem.set_u8(player2 + joined, 1);
    call(match_draw_panel_text);
    EXPECT_EQ(mem.u32(gfx::dl_head), gfx::display_list);
}

TEST_F(MatchHud, TheStatisticsOfEachSide) {
    const struct {
        uint32_t player;
        uint8_t side;
        uint16_t line_count;
        uint8_t player_level;
        const char* text;
        int64_t xs[3];
    } cases[] = {
        {player1, 0, 123, 7, "55512327", {122, 159, 165}},
        {player2, 1, 990, 0, "55599099", {127, 130, 138}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(gfx::glyph_count, 0);
        mem.set_u8(c.player + flags, c.side);
        mem.set_u32(c.player + score, 555);
        mem.set_u16(c.player + lines, c.line_count);
        mem.set_u8(c.player + level, c.player_level);
        call(player_draw_stats, {c.player});
        EXPECT_EQ(drawn_text(), printed(c.text));
        auto rectangles = texture_rectangles(commands());
        ASSERT_EQ(rectangles.size(), 3u);
        const int64_t ys[] = {89, 103, 117};
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(rectangles[i].x, c.xs[i] * 4) << i;
            EXPECT_EQ(rectangles[i].y, ys[i] * 4) << i;
        }
    }
    mem.set_u32(gfx::dl_head, gfx::display_list);
    mem.set_u8(player1 + flags, 0x80);
    call(player_draw_stats, {player1});
    EXPECT_EQ(mem.u32(gfx::dl_head), gfx::display_list);
}

TEST_F(MatchHud, TheGaugeDrawsOneBarPerClearSizeCappedAt144) {
    mem.set_u8(player1 + flags, 0);
    const uint16_t counts[] = {5, 0, 144, 200};
    for (uint32_t i = 0; i < 4; i++) {
        mem.set_u16(player1 + clear_counts + 2 * i, counts[i]);
    }
    call(player_draw_gauge, {player1});
    auto list = commands();
    EXPECT_EQ(list[1].w1, 0x00300000u);
    auto bars = fill_rectangles(list);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0], (FillRectangle{(58 + 172) * 4, (216 - 5) * 4, (65 + 172) * 4, 215 * 4}));
    EXPECT_EQ(bars[1], (FillRectangle{(74 + 172) * 4, 72 * 4, (81 + 172) * 4, 215 * 4}));
    EXPECT_EQ(bars[2], (FillRectangle{(82 + 172) * 4, 72 * 4, (89 + 172) * 4, 215 * 4}));
    std::vector<uint32_t> colours;
    for (const DisplayCommand& c : list) {
        if (c.w0 == 0xF7000000) {
            colours.push_back(c.w1);
        }
    }
    EXPECT_EQ(colours, (std::vector<uint32_t>{0x07C107C1, 0x07FF07FF, 0xF801F801}));

    mem.set_u32(gfx::dl_head, gfx::display_list);
    mem.set_u8(player2 + flags, 1);
    mem.set_u16(player2 + clear_counts + 2, 9);
    call(player_draw_gauge, {player2});
    EXPECT_EQ(fill_rectangles(commands()), (std::vector<FillRectangle>{{66 * 4, (216 - 9) * 4, 73 * 4, 215 * 4}}));
}

TEST_F(MatchHud, PlayTimesAddUpWithCarries) {
    const struct {
        uint8_t hours;
        uint8_t total[4];
    } cases[] = {{0, {5, 59, 54, 176}}, {30, {99, 59, 54, 176}}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.hours);
        for (uint32_t i = 0; i < 6; i++) {
            GuestTable(rdram(), play_times + 4 * i).u8(c.hours).u8(59).u8(59).u8(200);
        }
        call(play_time_sum);
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(mem.u8(play_total + i), c.total[i]) << i;
        }
    }
}

TEST_F(MatchHud, TheBannerFadesInAndSnapsToItsSize) {
    mem.set_u64(banner_limit, double_bits(1.1));
    mem.set_u64(banner_step, double_bits(0.25));
    mem.set_u8(scene_exit, 1);
    mem.set_u8(banner + alpha, 230);
    mem.set_f32(banner + scale_x, 1.5f);
    call(screen_banner_draw);
    EXPECT_EQ(mem.u8(banner + alpha), 240);
    EXPECT_EQ(mem.f32(banner + scale_x), 1.25f);
    EXPECT_EQ(mem.u16(banner + frameW), 220 * 4);
    EXPECT_EQ(mem.u16(banner + frameH), 140 * 4);
    EXPECT_EQ(mem.u16(banner + scaleW), 819);
    EXPECT_EQ(mem.u16(banner + scaleH), 819);
    EXPECT_EQ(mem.s16(banner + frameX), 50 * 4);
    EXPECT_EQ(mem.s16(banner + frameY), 50 * 4);

    mem.set_f32(banner + scale_x, 1.05f);
    call(screen_banner_draw);
    EXPECT_EQ(mem.u8(banner + alpha), 255);
    EXPECT_EQ(mem.f32(banner + scale_x), 1.0f);
    // The picture covers (72, 64) to (248, 176).
    EXPECT_EQ(mem.s16(banner + frameX), 72 * 4);
    EXPECT_EQ(mem.s16(banner + frameY), 64 * 4);
    EXPECT_EQ(mem.u16(banner + frameW), 176 * 4);
    EXPECT_EQ(mem.u16(banner + frameH), 112 * 4);
    EXPECT_EQ(mem.u16(banner + scaleW), 1024);

    for (uint32_t gate : {scene_exit, switch_b, banner_off}) {
        SCOPED_TRACE(gate);
        mem.set_u8(scene_exit, gate == scene_exit ? 0 : 1);
        mem.set_u8(switch_b, gate == switch_b ? 1 : 0);
        mem.set_u8(banner_off, gate == banner_off ? 1 : 0);
        mem.set_u8(banner + alpha, 100);
        call(screen_banner_draw);
        EXPECT_EQ(mem.u8(banner + alpha), 100);
    }
}

TEST_F(MatchHud, TheGridCoversTheScreenWithTwelveHundredSquares) {
    call(screen_grid_draw);
    auto list = commands();
    EXPECT_EQ(list[2].w0, 0xF7000000u);
    EXPECT_EQ(list[2].w1, 0x00010001u);
    auto squares = fill_rectangles(list);
    ASSERT_EQ(squares.size(), 1200u);
    EXPECT_EQ(squares[0], (FillRectangle{4, 4, 28, 28}));
    EXPECT_EQ(squares[1], (FillRectangle{4, 9 * 4, 28, 15 * 4}));
    EXPECT_EQ(squares[1199], (FillRectangle{313 * 4, 233 * 4, 319 * 4, 239 * 4}));
}

TEST_F(MatchHud, TheMessageWavesLetterByLetter) {
    mem.write_cstring(message_strings, "\x01\x02\x03\x04\x05\x06\x07\x08");
    mem.write_cstring(message_strings + 0x20, "\x11\x12");
    mem.write_cstring(message_strings + 0x40, "\x13\x14");
    mem.write_cstring(message_strings + 0x60, "\x15\x16");
    mem.set_u32(msg_table, message_strings);
    mem.set_u32(msg_table + 4, message_strings + 0x20);
    mem.set_u32(msg_table + 8, message_strings + 0x40);
    mem.set_u32(msg_table + 12, message_strings + 0x60);
    mem.set_u8(player2 + flags, 1);
    mem.set_u16(player2 + wave_phase, 65000);
    call(player_draw_wave_text, {player2});
    uint32_t phase = (65000 + 910) & 0xFFFF;
    EXPECT_EQ(mem.u16(player2 + wave_phase), phase);
    EXPECT_EQ(mem.u32(msg_second), message_strings + 0x40);

    auto rectangles = texture_rectangles(commands());
    ASSERT_EQ(rectangles.size(), 10u);
    for (uint32_t k = 0; k < 10; k++) {
        bool first_line = k < 8;
        uint32_t a = phase + 6553 * k;
        int32_t wave = (int16_t)v0(call(sins, {a & 0xFFFF})) >> 12;
        int64_t x = first_line ? 206 + 16 * k : 230 + 16 * (k - 8);
        EXPECT_EQ(rectangles[k].x, x * 4) << k;
        EXPECT_EQ(rectangles[k].y, ((first_line ? 136 : 104) + wave) * 4) << k;
    }
    EXPECT_EQ(mem.u32(gfx::big_first), 10u);

    const struct {
        uint8_t type1, type2, flags1, select;
        uint32_t second;
    } choices[] = {
        {2, 2, 0, 1, message_strings + 0x60},
        {2, 2, 0x80, 1, message_strings + 0x20},
        {2, 1, 0, 0, message_strings + 0x40},
        {0, 0, 0, 3, message_strings + 0x20},
    };
    for (const auto& c : choices) {
        mem.set_u8(player1 + player_type, c.type1);
        mem.set_u8(player2 + player_type, c.type2);
        mem.set_u8(player1 + flags, c.flags1);
        mem.set_u8(msg_select, c.select);
        call(player_draw_wave_text, {player1});
        EXPECT_EQ(mem.u32(msg_second), c.second);
    }
}

} // namespace
} // namespace match_hud_test

#include "display_list.h"
#include "testmenu_fixture.h"

namespace zbc::test {
namespace {

using namespace testmenu;

constexpr uint32_t button_masks = 0x80091350, button_positions = 0x8009136C, direction_positions = 0x80091378;
constexpr uint32_t list_start = 0x80380000;

// Controller page: the lit marks of one frame, named by what they show.
class PadPage : public TestMenuPageTest {
protected:
    PadPage() {
        g.set_u32(button_masks + 0, button_a);
        g.set_u32(button_masks + 4, button_b);
        g.set_u32(button_masks + 8, 0x2000);
    }

    std::vector<std::string> lit(uint16_t held_1, uint16_t held_2) {
        g.set_pads(0, held_1, 0, held_2);
        call(test_pad_page);
        std::vector<std::string> names;
        for (const Drawn& d : draw.take()) {
            if (d.string != lit_mark) {
                EXPECT_TRUE(d.string != unlit_mark || d.colour == 0);
                continue;
            }
            EXPECT_EQ(d.colour, 1u);
            names.push_back(name_of(d));
        }
        return names;
    }

    static std::string name_of(const Drawn& d) {
        for (uint32_t c = 0; c < 2; c++) {
            int32_t offset = c == 0 ? 0 : 114;
            std::string pad = c == 0 ? "1 " : "2 ";
            for (uint32_t k = 0; k < 8; k++) {
                uint32_t at = direction_positions + 4 * k;
                if (d.x == x_at(at) + offset && d.y == y_at(at)) {
                    return pad + "direction " + std::to_string(k);
                }
            }
            for (uint32_t b = 0; b < 3; b++) {
                uint32_t at = button_positions + 4 * b;
                if (d.x == x_at(at) + offset && d.y == y_at(at)) {
                    return pad + "button " + std::to_string(b);
                }
            }
            uint32_t c_up = 0x80091398 + 4 * c;
            if (d.x == x_at(c_up) && d.y == y_at(c_up)) {
                return pad + "C-up";
            }
        }
        return "somewhere else";
    }
};

struct DirectionCase {
    const char* name;
    uint16_t held;
    int direction; // -1: none
};
void PrintTo(const DirectionCase& c, std::ostream* out) {
    *out << c.name;
}

class PadDirections : public PadPage, public testing::WithParamInterface<DirectionCase> {};

TEST_P(PadDirections, LightTheirMarkOnEitherController) {
    const DirectionCase& c = GetParam();
    for (uint32_t controller = 0; controller < 2; controller++) {
        std::vector<std::string> expected;
        if (c.direction >= 0) {
            expected.push_back((controller == 0 ? "1 direction " : "2 direction ") + std::to_string(c.direction));
        }
        EXPECT_EQ(controller == 0 ? lit(c.held, 0) : lit(0, c.held), expected) << controller;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Held, PadDirections,
    testing::Values(DirectionCase{"Up", button_up, 0}, DirectionCase{"Right", button_right, 1},
                    DirectionCase{"Down", button_down, 2}, DirectionCase{"Left", button_left, 3},
                    DirectionCase{"UpLeft", button_up | button_left, 4},
                    DirectionCase{"UpRight", button_up | button_right, 5},
                    DirectionCase{"DownRight", button_down | button_right, 6},
                    DirectionCase{"DownLeft", button_down | button_left, 7},
                    DirectionCase{"UpAndDownShowUp", button_up | button_down, 0},
                    DirectionCase{"LeftAndRightShowLeft", button_left | button_right, 3},
                    DirectionCase{"AllFourShowUpLeft", button_up | button_down | button_left | button_right, 4},
                    DirectionCase{"None", 0, -1}),
    [](const testing::TestParamInfo<DirectionCase>& info) { return std::string(info.param.name); });

TEST_F(PadPage, ButtonsFromTheMaskTableAndCUpLightOnTheirOwnController) {
    EXPECT_EQ(lit(button_a | button_c_up, 0x2000 | button_start),
              (std::vector<std::string>{"1 C-up", "1 button 0", "2 button 2"}));
    EXPECT_EQ(lit(button_b, button_c_up | button_a | button_b),
              (std::vector<std::string>{"2 C-up", "1 button 1", "2 button 0", "2 button 1"}));
}

TEST_F(PadPage, DrawsEveryMarkInOrder) {
    g.set_pads(0, 0, 0, 0);
    call(test_pad_page);
    std::vector<Drawn> drawn = draw.take();
    ASSERT_EQ(drawn.size(), 10u + 2 + 2 + 2 * (3 + 8));
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(drawn[i], placed(0x80091124 + 4 * i, 0x800913A8 + 4 * i)) << i;
    }
    for (uint32_t i = 0; i < 4; i++) {
        uint32_t at = 0x80091398 + 4 * i;
        EXPECT_EQ(drawn[10 + i], (Drawn{unlit_mark, x_at(at), y_at(at), 0, {}})) << i;
    }
    EXPECT_EQ(drawn[14 + 11], (Drawn{unlit_mark, x_at(button_positions) + 114, y_at(button_positions), 0, {}}));
}

TEST_F(TestMenuPageTest, HeldButtonsSetTheTwoFlagBytes) {
    struct Case {
        uint16_t held_1, held_2;
        uint8_t flag_0, flag_1;
    };
    for (Case c : {Case{0, 0, 0, 0}, Case{button_a, 0, 4, 0}, Case{0, button_a, 8, 0}, Case{button_a, button_a, 12, 0},
                   Case{button_b, button_b, 0, 1}, Case{button_a | button_b, button_a, 12, 1},
                   Case{0, button_b | button_start, 0, 0}}) {
        g.set_u8(test_flags, 0xF0);
        g.set_u8(test_flags + 1, 0xF0);
        g.set_pads(0, c.held_1, 0, c.held_2);
        call(test_hold_flags_page);
        EXPECT_EQ(g.u8(test_flags), c.flag_0) << c.held_1 << " " << c.held_2;
        EXPECT_EQ(g.u8(test_flags + 1), c.flag_1) << c.held_1 << " " << c.held_2;
    }
    std::vector<Drawn> drawn = draw.take();
    ASSERT_EQ(drawn.size(), 7u * 8);
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(drawn[i], placed(0x8009114C + 4 * i, 0x800913D0 + 4 * i)) << i;
    }
}

// The sound test.
constexpr uint32_t sound_row = 0x800918B0, sound_music = 0x800918B1, sound_effect = 0x800918B2;
constexpr uint32_t left_hold = 0x800C4AE0, right_hold = 0x800C4AE4;
constexpr uint32_t sound_format = 0x800AE810;

class SoundPage : public TestMenuPageTest {
protected:
    SoundPage() {
        g.set_u8(test_page_step, 0);
        g.set_u8(sound_row, 1);
        g.set_u8(sound_music, 9);
        g.set_u8(sound_effect, 9);
        g.set_u32(left_hold, 7);
        g.set_u32(right_hold, 7);
        frame(test_sound_page);
        draw.take();
    }
    void press(uint16_t pressed, uint16_t held = 0) { frame(test_sound_page, pressed, held); }
};

TEST_F(SoundPage, TheFirstFrameStartsAtMusicZero) {
    EXPECT_EQ(g.u8(test_page_step), 1);
    EXPECT_EQ(g.u8(sound_row), 0);
    EXPECT_EQ(g.u8(sound_music), 0);
    EXPECT_EQ(g.u8(sound_effect), 0);
    EXPECT_EQ(g.u32(left_hold), 0u);
    EXPECT_EQ(g.u32(right_hold), 0u);
}

TEST_F(SoundPage, HoldingMovesOnceOnThePressThenEveryFrameAfterThirtyFramesOfCounting) {
    std::vector<int> moved_on;
    for (int f = 1; f <= 40; f++) {
        uint8_t before = g.u8(sound_music);
        press(f == 1 ? button_right : 0, button_right);
        if (g.u8(sound_music) != before) {
            EXPECT_EQ(g.u8(sound_music), (uint8_t)(before + 1)) << f;
            moved_on.push_back(f);
        }
    }
    EXPECT_EQ(moved_on, (std::vector<int>{1, 32, 33, 34, 35, 36, 37, 38, 39, 40}));
    press(0, 0);
    EXPECT_EQ(g.u32(right_hold), 0u) << "letting go restarts the count";
    press(button_left, button_left);
    EXPECT_EQ(g.u8(sound_music), 9);
    for (int f = 2; f <= 31; f++) {
        press(0, button_left);
    }
    EXPECT_EQ(g.u8(sound_music), 9);
    EXPECT_EQ(g.u32(left_hold), 30u);
    press(0, button_left);
    EXPECT_EQ(g.u8(sound_music), 8);
}

TEST_F(SoundPage, NumbersWrapAtTheirRowsLimits) {
    struct Case {
        uint8_t row;
        uint32_t number;
        uint8_t start;
        uint16_t pressed;
        uint8_t expected;
    };
    for (Case c : {Case{0, sound_music, 31, button_right, 0}, Case{0, sound_music, 0, button_left, 31},
                   Case{0, sound_music, 30, button_right, 31}, Case{1, sound_effect, 79, button_right, 0},
                   Case{1, sound_effect, 0, button_left, 79}, Case{1, sound_effect, 40, button_left, 39},
                   Case{1, sound_effect, 78, button_right, 79}}) {
        g.set_u8(sound_row, c.row);
        g.set_u8(sound_music, 5);
        g.set_u8(sound_effect, 5);
        g.set_u8(c.number, c.start);
        press(c.pressed, c.pressed);
        EXPECT_EQ(g.u8(c.number), c.expected) << (int)c.row << " " << (int)c.start;
        EXPECT_EQ(g.u8(c.number == sound_music ? sound_effect : sound_music), 5) << "the other row's number stays";
    }
}

TEST_F(SoundPage, UpAndDownTogetherLeaveTheRowAsItWas) {
    for (uint8_t row : {0, 1}) {
        g.set_u8(sound_row, row);
        press(button_up | button_down);
        EXPECT_EQ(g.u8(sound_row), row);
    }
    press(button_up);
    EXPECT_EQ(g.u8(sound_row), 0);
    press(button_up);
    EXPECT_EQ(g.u8(sound_row), 1);
    press(button_down);
    EXPECT_EQ(g.u8(sound_row), 0);
}

TEST_F(SoundPage, APlaysTheRowsNumberAndBStopsEverything) {
    g.set_u8(sound_music, 12);
    g.set_u8(sound_effect, 77);
    sound.clear();
    press(button_a);
    g.set_u8(sound_row, 1);
    press(button_a | button_b);
    press(button_b);
    EXPECT_EQ(sound.requests(), (std::vector<SoundRequest>{{SoundRoutine::music_play, 12},
                                                           {SoundRoutine::sound_play, 77},
                                                           {SoundRoutine::music_stop},
                                                           {SoundRoutine::sound_stop_effects},
                                                           {SoundRoutine::music_stop},
                                                           {SoundRoutine::sound_stop_effects}}));
}

TEST_F(SoundPage, ShowsBothNumbersAndTheCursor) {
    g.set_u8(sound_music, 12);
    g.set_u8(sound_effect, 77);
    g.set_u8(sound_row, 1);
    press(0);
    std::vector<Drawn> expected;
    for (uint32_t i = 0; i < 8; i++) {
        expected.push_back(placed(0x80091104 + 4 * i, 0x80091890 + 4 * i));
    }
    expected.push_back(printed(sound_format, 12, 220, 60));
    expected.push_back(printed(sound_format, 77, 220, 80));
    expected.push_back({cursor_mark, 70, 80, 0, {}});
    EXPECT_EQ(draw.take(), expected);
}

// The display pages append to the frame's list.
class DisplayPage : public TestMenuPageTest {
protected:
    std::vector<DisplayCommand> commands(uint32_t page) {
        g.set_u32(gfx_dl_head, list_start);
        call(page);
        return read_display_list(rdram(), list_start, g.u32(gfx_dl_head));
    }
};

TEST_F(DisplayPage, ColourBarsAreFourRampsOf32Bars) {
    std::vector<DisplayCommand> list = commands(test_colour_bars_page);
    ASSERT_EQ(list.size(), 1u + 4 * 32 * 2);
    EXPECT_EQ(list[0].w0, 0x06000000u);
    EXPECT_EQ(list[0].w1, 0x80091278u);
    // Red's first bar, green's second, blue's last and grey's last, word for word.
    auto bar = [&](uint32_t ramp, uint32_t i) { return 1 + 2 * (32 * ramp + i); };
    const uint32_t words[][5] = {
        {0, 0, 0x000000FF, 0xF60C0168, 0x000A00C8},     {1, 1, 0x000800FF, 0xF60E0208, 0x000C0168},
        {2, 31, 0x0000F8FF, 0xF64A02A8, 0x00480208},    {3, 31, 0xF8F8F8FF, 0xF64A0348, 0x004802A8},
        {0, 31, 0xF80000FF, 0xF64A0168, 0x004800C8},
    };
    for (const auto& w : words) {
        const DisplayCommand& colour = list[bar(w[0], w[1])];
        const DisplayCommand& fill = list[bar(w[0], w[1]) + 1];
        EXPECT_EQ(colour.w0, 0xFA000000u);
        EXPECT_EQ(colour.w1, w[2]) << w[0] << " " << w[1];
        EXPECT_EQ(fill.w0, w[3]) << w[0] << " " << w[1];
        EXPECT_EQ(fill.w1, w[4]) << w[0] << " " << w[1];
    }
    std::vector<FillRectangle> bars = fill_rectangles(list);
    ASSERT_EQ(bars.size(), 128u);
    const int64_t tops[] = {50, 90, 130, 170};
    for (uint32_t ramp = 0; ramp < 4; ramp++) {
        for (uint32_t i = 0; i < 32; i++) {
            int64_t left = 40 + 8 * i;
            EXPECT_EQ(bars[32 * ramp + i],
                      (FillRectangle{4 * left, 4 * tops[ramp], 4 * (left + 8), 4 * (tops[ramp] + 40)}));
            uint32_t v = 8 * i;
            uint32_t expected[] = {v << 24 | 0xFF, v << 16 | 0xFF, v << 8 | 0xFF, v << 24 | v << 16 | v << 8 | 0xFF};
            EXPECT_EQ(list[bar(ramp, i)].w1, expected[ramp]) << ramp << " " << i;
        }
    }
    EXPECT_EQ(draw.take(), (std::vector<Drawn>{{0x800AE2E4, 110, 30, 0, {}},
                                               {0x800AE7AC, 40, 40, 0, {}},
                                               {0x800AE7FC, 288, 40, 0, {}},
                                               {0x800AE800, 30, 70, 0, {}},
                                               {0x800AE804, 30, 110, 0, {}},
                                               {0x800AE808, 30, 150, 0, {}},
                                               {0x800AE80C, 30, 190, 0, {}},
                                               {0x800AE368, 90, 210, 0, {}}}));
}

TEST_F(DisplayPage, TheGridIs300CellsThenThe66BorderCellsAgainInTheSecondTexture) {
    std::vector<DisplayCommand> list = commands(test_grid_page);
    const uint32_t setup[][2] = {{0x06000000, 0x80091278}, {0xFCFFFFFF, 0xFFFCF279}, {0xFD100000, 0x800913F8},
                                 {0xF5100000, 0x07000000}, {0xE6000000, 0x00000000}, {0xF3000000, 0x070FF200},
                                 {0xE7000000, 0x00000000}, {0xF5100800, 0x00000000}, {0xF2000000, 0x0003C03C}};
    ASSERT_EQ(list.size(), 9u + 300 * 3 + 7 + 66 * 3);
    for (uint32_t i = 0; i < 9; i++) {
        EXPECT_EQ(list[i].w0, setup[i][0]) << i;
        EXPECT_EQ(list[i].w1, setup[i][1]) << i;
    }
    const size_t second = 9 + 900;
    EXPECT_EQ(list[second].w0, 0xFD100000u);
    EXPECT_EQ(list[second].w1, 0x80091600u);
    for (uint32_t i = 1; i < 7; i++) {
        EXPECT_EQ(list[second + i].w0, setup[i + 2][0]) << i;
        EXPECT_EQ(list[second + i].w1, setup[i + 2][1]) << i;
    }
    EXPECT_EQ(list[9].w0, 0xE4040040u) << "the first cell's lower right corner";
    EXPECT_EQ(list[9].w1, 0x00000000u);
    EXPECT_EQ(list[9 + 3 * 299].w0, 0xE45003C0u) << "the last cell reaches 320 x 240";
    EXPECT_EQ(list[9 + 3 * 299].w1, 0x004C0380u);

    std::vector<TextureRectangle> cells = texture_rectangles(list);
    ASSERT_EQ(cells.size(), 366u);
    std::vector<std::pair<int64_t, int64_t>> border;
    for (size_t k = 0; k < cells.size(); k++) {
        const TextureRectangle& cell = cells[k];
        EXPECT_EQ(cell.x_end - cell.x, 64) << k;
        EXPECT_EQ(cell.y_end - cell.y, 64) << k;
        EXPECT_EQ(cell.s, 0) << k;
        EXPECT_EQ(cell.t, 0) << k;
        EXPECT_EQ(cell.dsdx, 1024) << k;
        EXPECT_EQ(cell.dtdy, 1024) << k;
        if (k < 300) {
            EXPECT_EQ(cell.x, 64 * (int64_t)(k % 20)) << k;
            EXPECT_EQ(cell.y, 64 * (int64_t)(k / 20)) << k;
        } else {
            int64_t c = cell.x / 64, r = cell.y / 64;
            EXPECT_TRUE(r == 0 || r == 14 || c == 0 || c == 19) << k;
            border.push_back({r, c});
        }
    }
    std::sort(border.begin(), border.end());
    EXPECT_EQ(std::unique(border.begin(), border.end()), border.end()) << "each border cell once";
    EXPECT_EQ(draw.take(), (std::vector<Drawn>{placed(0x8009116C, 0x80091800), placed(0x80091170, 0x80091804)}));
}

} // namespace
} // namespace zbc::test

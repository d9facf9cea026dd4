#include "testmenu_fixture.h"

namespace zbc::test {
namespace {

using namespace testmenu;

constexpr uint32_t option_page = 0x8009188C, option_main_row = 0x8009188D, option_row = 0x8009188E;
constexpr uint32_t option_page_timer = 0x8009188F;
constexpr uint32_t coin_maximums = 0x80091880, match_maximums = 0x80091888;
constexpr uint8_t coin_maximum[6] = {19, 3, 2, 6, 1, 5};
constexpr uint8_t match_maximum[4] = {4, 7, 8, 5};
constexpr uint32_t value_names = 0x800911C0, slot_mode_names = 0x800AE700;
constexpr uint32_t number_format = 0x800AE7E0, slot_mark = 0x800AE7DC;
constexpr uint32_t leave_top = 0x800AE7B0, leave_bottom = 0x800AE7D0;

uint32_t value_name(uint32_t k) {
    return string_at(value_names + 4 * k);
}

class OptionEditor : public TestMenuPageTest {
protected:
    OptionEditor() {
        for (uint32_t r = 0; r < 6; r++) {
            g.set_u8(coin_maximums + r, coin_maximum[r]);
        }
        for (uint32_t r = 0; r < 4; r++) {
            g.set_u8(match_maximums + r, match_maximum[r]);
        }
        for (uint32_t i = 0; i < 10; i++) {
            g.set_u8(option_reference + i, option_defaults[i]);
            g.set_u8(options[i], option_defaults[i]);
        }
        g.set_u8(sub_screen_id, 8);
        g.set_u8(option_page, 4);
        g.set_u8(option_main_row, 2);
    }

    void press(uint16_t pressed, uint16_t held = 0) { frame(test_options_page, pressed, held); }

    // The first frame after the menu opened the page.
    void open() {
        g.set_u8(test_page_step, 0);
        press(0);
    }
    // Straight onto a row of page 1 or 2, as if the editor had got there.
    void show(uint8_t page, uint8_t row) {
        g.set_u8(test_page_step, 1);
        g.set_u8(option_page, page);
        g.set_u8(option_row, row);
    }
};

TEST_F(OptionEditor, TheFirstFrameStartsOnTheMainPageAtRowZero) {
    open();
    EXPECT_EQ(g.u8(test_page_step), 1);
    EXPECT_EQ(g.u8(option_page), 0);
    EXPECT_EQ(g.u8(option_main_row), 0);
    EXPECT_TRUE(draw.contains({cursor_mark, 90, 60, 0, {}}));
}

TEST_F(OptionEditor, Rule17ForcesSwitchCAndGivesTheUsersValueBack) {
    g.set_u8(coin_rule, 16);
    g.set_u8(switch_c, 0);
    g.set_u8(snapshot_second + 0, 16);
    g.set_u8(snapshot_second + 1, 3);
    g.set_u8(snapshot_second + 2, 0);
    open();
    press(button_a);
    ASSERT_EQ(g.u8(option_page), 1);
    EXPECT_EQ(g.u8(edit_prev_coin_rule), 16);
    EXPECT_EQ(g.u8(edit_saved_switch_c), 0);

    press(button_right);
    EXPECT_EQ(g.u8(coin_rule), 17);
    EXPECT_EQ(g.u8(switch_c), 1) << "rule 17 turns switch_c on";
    press(button_down);
    press(button_down);
    ASSERT_EQ(g.u8(option_row), 2);
    press(button_right);
    EXPECT_EQ(g.u8(switch_c), 1) << "and keeps it on";
    press(button_left);
    press(button_left);
    EXPECT_EQ(g.u8(switch_c), 1);

    press(button_up);
    press(button_up);
    press(button_left);
    EXPECT_EQ(g.u8(coin_rule), 16);
    EXPECT_EQ(g.u8(switch_c), 0) << "the value from before rule 17 comes back";

    press(button_down);
    press(button_down);
    press(button_right);
    press(button_right);
    EXPECT_EQ(g.u8(switch_c), 2);
    press(button_up);
    press(button_up);
    press(button_right);
    EXPECT_EQ(g.u8(switch_c), 1);
    press(button_left);
    EXPECT_EQ(g.u8(switch_c), 2) << "the latest own value is the one remembered";
    EXPECT_EQ(g.u8(edit_prev_coin_rule), 16);
}

TEST_F(OptionEditor, OpeningTheCoinPageTakesTheRememberedValuesFromTheSnapshot) {
    g.set_u8(coin_rule, 17);
    g.set_u8(switch_c, 1);
    g.set_u8(snapshot_second + 0, 17);
    g.set_u8(snapshot_second + 1, 2);
    g.set_u8(snapshot_second + 2, 0);
    g.set_u8(snapshot_second + 3, 1);
    g.set_u8(edit_prev_coin_rule, 3);
    g.set_u8(edit_saved_switch_c, 2);
    open();
    press(button_a);
    EXPECT_EQ(g.u8(edit_prev_coin_rule), 17);
    EXPECT_EQ(g.u8(edit_saved_switch_c), 0);
    press(button_right);
    EXPECT_EQ(g.u8(coin_rule), 18);
    EXPECT_EQ(g.u8(switch_c), 0) << "the snapshot's switch_c";
}

TEST_F(OptionEditor, TheControllerFilterFollowsTheOptionAtOnce) {
    show(1, 5);
    g.set_u8(config_diagonal_filter, 1);
    press(button_left);
    EXPECT_EQ(g.u8(diagonal_filter), 0);
    EXPECT_EQ(g.u8(config_diagonal_filter), 0);
    press(button_right);
    EXPECT_EQ(g.u8(config_diagonal_filter), 1);
}

TEST_F(OptionEditor, SwitchBNeedsSwitchA) {
    g.set_u8(switch_a, 0);
    g.set_u8(switch_b, 0);
    open();
    press(button_down);
    press(button_a);
    ASSERT_EQ(g.u8(option_page), 2);
    press(button_down);
    press(button_down);
    press(button_right);
    EXPECT_EQ(g.u8(switch_b), 1);
    EXPECT_EQ(g.u8(switch_a), 1) << "switch_b on turns switch_a on";
    press(button_up);
    press(button_left);
    EXPECT_EQ(g.u8(switch_a), 0);
    EXPECT_EQ(g.u8(switch_b), 0) << "switch_a off turns switch_b off";
}

TEST_F(OptionEditor, TheSwitchesGiveWayOnlyWhileTheirOwnRowIsChosen) {
    for (uint8_t row : {0, 3, 4}) {
        show(2, row);
        g.set_u8(switch_a, 0);
        g.set_u8(switch_b, 1);
        press(0);
        EXPECT_EQ(g.u8(switch_a), 0) << (int)row;
        EXPECT_EQ(g.u8(switch_b), 1) << (int)row;
    }
    show(2, 1);
    press(0);
    EXPECT_EQ(g.u8(switch_b), 0) << "switch_a's row: switch_b follows it off";
    g.set_u8(switch_b, 1);
    show(2, 2);
    press(0);
    EXPECT_EQ(g.u8(switch_a), 1) << "switch_b's row: switch_a follows it on";
}

struct ValueCase {
    const char* name;
    uint8_t page, row;
    uint32_t option;
    uint8_t start;
    uint16_t pressed;
    uint8_t expected;
};
void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << c.name;
}

class OptionValues : public OptionEditor, public testing::WithParamInterface<ValueCase> {};

TEST_P(OptionValues, StepAndWrap) {
    const ValueCase& c = GetParam();
    show(c.page, c.row);
    g.set_u8(c.option, c.start);
    press(c.pressed);
    EXPECT_EQ(g.u8(c.option), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OptionValues,
    testing::Values(ValueCase{"WinsAtOneLeftBecomesTheMaximum", 2, 3, wins_needed, 1, button_left, 5},
                    ValueCase{"WinsAtTheMaximumRightBecomesOne", 2, 3, wins_needed, 5, button_right, 1},
                    ValueCase{"WinsStepUp", 2, 3, wins_needed, 2, button_right, 3},
                    ValueCase{"WinsStepDownToOne", 2, 3, wins_needed, 2, button_left, 1},
                    ValueCase{"WinsAtZeroLeftBecomesTheMaximum", 2, 3, wins_needed, 0, button_left, 5},
                    ValueCase{"HandicapAtItsMaximumWrapsToZero", 2, 0, handicap, 4, button_right, 0},
                    ValueCase{"HandicapAtZeroWrapsToItsMaximum", 2, 0, handicap, 0, button_left, 4},
                    ValueCase{"SwitchBUsesItsOwnMaximum", 2, 2, switch_b, 8, button_right, 0},
                    ValueCase{"CoinRuleAtItsMaximumWrapsToZero", 1, 0, coin_rule, 19, button_right, 0},
                    ValueCase{"CoinRuleAtZeroWrapsToItsMaximum", 1, 0, coin_rule, 0, button_left, 19},
                    ValueCase{"SlotModeStepUp", 1, 1, coin_slot_mode, 2, button_right, 3},
                    ValueCase{"SoundStepDown", 1, 3, sound_on, 6, button_left, 5},
                    ValueCase{"MonoAtItsMaximumWrapsToZero", 1, 4, mono, 1, button_right, 0},
                    ValueCase{"AboveTheMaximumRightWrapsToZero", 1, 5, diagonal_filter, 9, button_right, 0},
                    ValueCase{"ANegativeValueStepsUp", 1, 3, sound_on, 0xFE, button_right, 0xFF},
                    ValueCase{"LeftOnTheCoinLeaveRowChangesNothing", 1, 6, diagonal_filter, 3, button_left, 3},
                    ValueCase{"RightOnTheMatchLeaveRowChangesNothing", 2, 4, wins_needed, 3, button_right, 3},
                    ValueCase{"UpBeforeRight", 2, 0, handicap, 2, button_up | button_right, 2}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

struct RowCase {
    const char* name;
    uint8_t page;
    uint32_t row_byte;
    uint8_t start;
    uint16_t pressed;
    uint8_t expected;
};
void PrintTo(const RowCase& c, std::ostream* out) {
    *out << c.name;
}

class OptionRows : public OptionEditor, public testing::WithParamInterface<RowCase> {};

TEST_P(OptionRows, MoveAndWrap) {
    const RowCase& c = GetParam();
    show(c.page, 0);
    g.set_u8(c.row_byte, c.start);
    press(c.pressed);
    EXPECT_EQ(g.u8(c.row_byte), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pages, OptionRows,
                         testing::Values(RowCase{"MainUpFromTheTop", 0, option_main_row, 0, button_up, 3},
                                         RowCase{"MainDownFromTheBottom", 0, option_main_row, 3, button_down, 0},
                                         RowCase{"MainDown", 0, option_main_row, 2, button_down, 3},
                                         RowCase{"CoinsUpFromTheTop", 1, option_row, 0, button_up, 6},
                                         RowCase{"CoinsDownFromTheBottom", 1, option_row, 6, button_down, 0},
                                         RowCase{"CoinsDown", 1, option_row, 5, button_down, 6},
                                         RowCase{"MatchUpFromTheTop", 2, option_row, 0, button_up, 4},
                                         RowCase{"MatchDownFromTheBottom", 2, option_row, 4, button_down, 0},
                                         RowCase{"MatchUp", 2, option_row, 4, button_up, 3},
                                         RowCase{"UpBeforeDown", 2, option_row, 2, button_up | button_down, 1}),
                         [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST_F(OptionEditor, AOnALeaveRowGoesBackToTheMainPage) {
    for (auto [page, row] : {std::pair<uint8_t, uint8_t>{1, 6}, {2, 4}}) {
        show(page, row);
        g.set_u8(option_main_row, 1);
        press(button_a);
        EXPECT_EQ(g.u8(option_page), 0) << (int)page;
        EXPECT_EQ(g.u8(option_row), 0) << (int)page;
        EXPECT_EQ(g.u8(option_main_row), 1) << "the main page's row stays";
        show(page, row - 1);
        press(button_a);
        EXPECT_EQ(g.u8(option_page), page) << "A on an option row stays";
    }
}

TEST_F(OptionEditor, HoldingAAndBOnRowTwoRestoresTheDefaultsOneFrameLater) {
    constexpr uint8_t edited[10] = {4, 0, 1, 3, 17, 2, 0, 0, 1, 0};
    for (uint32_t i = 0; i < 10; i++) {
        g.set_u8(options[i], edited[i]);
    }
    open();
    press(button_down);
    press(button_down);
    draw.take();
    press(0, button_a);
    press(0, button_b);
    press(button_up | button_down, button_a | button_b | button_start);
    EXPECT_EQ(g.u8(option_page), 0) << "row 1 now; the hold does nothing there";
    press(button_down, button_a | button_b);
    EXPECT_EQ(g.u8(option_page), 3);
    EXPECT_EQ(g.u8(coin_rule), 17) << "nothing is written yet";
    EXPECT_TRUE(draw.contains(placed(0x80091174 + 12, 0x80091808 + 12, 1))) << "the options line is highlighted";
    draw.take();

    press(0);
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(g.u8(options[i]), option_defaults[i]) << i;
    }
    EXPECT_EQ(g.u8(option_page), 0);
    EXPECT_EQ(g.u8(option_row), 0);
    EXPECT_TRUE(draw.contains(placed(0x80091174 + 12, 0x80091808 + 12, 0))) << "no highlight any more";
}

TEST_F(OptionEditor, TheLeaveMessageShowsFor61FramesThenTheMenuReturns) {
    open();
    press(button_up);
    ASSERT_EQ(g.u8(option_main_row), 3);
    g.set_u8(option_page_timer, 33);
    draw.take();
    press(button_a);
    EXPECT_EQ(g.u8(option_page), 4);
    EXPECT_EQ(g.u8(option_page_timer), 0);
    EXPECT_TRUE(draw.take().empty()) << "the message starts on the next frame";

    const std::vector<Drawn> message = {{leave_top, 40, 100, 0, {}}, {leave_bottom, 220, 120, 0, {}}};
    int frames = 0;
    while (g.u8(sub_screen_id) == 8 && frames < 100) {
        press(button_a | button_b | button_up);
        frames++;
        EXPECT_EQ(draw.take(), message) << frames;
    }
    EXPECT_EQ(frames, 61);
    EXPECT_EQ(g.u8(sub_screen_id), 1);
    EXPECT_EQ(g.u8(test_page_step), 0);
    EXPECT_EQ(g.u8(option_main_row), 0);
    EXPECT_EQ(g.u8(option_page_timer), 0);
    EXPECT_EQ(g.u8(option_page), 4) << "until the page is opened again";
    open();
    EXPECT_EQ(g.u8(option_page), 0);
}

TEST_F(OptionEditor, TheMainPageShowsItsLabelsHintAndCursor) {
    g.set_u8(mono, 1);
    open();
    press(button_down);
    std::vector<Drawn> expected;
    for (uint32_t i = 0; i < 6; i++) {
        expected.push_back(placed(0x80091174 + 4 * i, 0x80091808 + 4 * i, i == 3 ? 1 : 0));
    }
    expected.push_back(placed(0x8009118C, 0x80091820));
    expected.push_back({cursor_mark, 90, 80, 0, {}});
    draw.take();
    press(button_down);
    expected[6] = placed(0x80091190, 0x80091820);
    expected[7].y = 100;
    EXPECT_EQ(draw.take(), expected) << "row 2 shows the reset hint";
    press(button_down);
    expected[6] = placed(0x8009118C, 0x80091820);
    expected[7].y = 120;
    EXPECT_EQ(draw.take(), expected);
}

TEST_F(OptionEditor, TheCoinPageShowsEachValueHighlightedWhereItDiffersFromTheSnapshot) {
    const uint8_t values[6] = {17, 2, 1, 0, 1, 3};
    const uint8_t snapshot[6] = {17, 1, 1, 1, 1, 3};
    for (uint32_t r = 0; r < 6; r++) {
        g.set_u8(coin_rule + r, values[r]);
        g.set_u8(snapshot_second + r, snapshot[r]);
    }
    g.set_u8(slot_mode_names + 4, 2);
    g.set_u8(slot_mode_names + 5, 3);
    show(1, 6);
    press(0);
    std::vector<Drawn> expected;
    for (uint32_t i = 0; i < 9; i++) {
        expected.push_back(placed(0x80091194 + 4 * i, 0x80091844 + 4 * i));
    }
    expected.push_back({cursor_mark, 20, 170, 0, {}});
    expected.push_back(placed(0x800911BC, 0x80091868));
    expected.push_back({value_name(17), 140, 45, 0, {}});
    expected.push_back({value_name(18), 140, 55, 0, {}});
    expected.push_back({value_name(22), 140, 70, 1, {}});
    expected.push_back({value_name(23), 210, 70, 1, {}});
    expected.push_back({value_name(25), 140, 90, 0, {}});
    expected.push_back({value_name(24), 140, 110, 1, {}});
    expected.push_back({value_name(27), 140, 130, 0, {}});
    expected.push_back({value_name(31), 140, 150, 0, {}});
    EXPECT_EQ(draw.take(), expected);

    for (auto [rule, names] : {std::pair<uint8_t, std::vector<uint32_t>>{18, {19}}, {5, {5}}}) {
        g.set_u8(coin_rule, rule);
        press(0);
        std::vector<Drawn> drawn = draw.take();
        ASSERT_EQ(drawn.size(), 18u) << "one name for the rule";
        EXPECT_EQ(drawn[11], (Drawn{value_name(names[0]), 140, 50, 1, {}})) << (int)rule;
        EXPECT_EQ(drawn[10], placed(0x800911BC, 0x80091868));
    }
    g.set_u8(option_row, 5);
    press(0);
    EXPECT_EQ(draw.take()[10], placed(0x800911B8, 0x80091868)) << "off the leave row";
}

TEST_F(OptionEditor, TheMatchPageShowsTheHandicapAsSlotsAndWinsAsABestOf) {
    const uint8_t values[4] = {3, 1, 0, 3};
    const uint8_t snapshot[4] = {2, 1, 1, 3};
    for (uint32_t r = 0; r < 4; r++) {
        g.set_u8(handicap + r, values[r]);
        g.set_u8(snapshot_first + r, snapshot[r]);
    }
    show(2, 4);
    press(0);
    std::vector<Drawn> expected;
    for (uint32_t i = 0; i < 7; i++) {
        expected.push_back(placed(0x80091238 + 4 * i, 0x80091824 + 4 * i));
    }
    expected.push_back({cursor_mark, 20, 140, 0, {}});
    expected.push_back(placed(0x8009125C, 0x8009186C));
    expected.push_back(placed(0x80091260, 0x80091870));
    for (int32_t i : {0, 1, 2, 4}) {
        expected.push_back({slot_mark, 190 + 20 * i, 60, 0, {}});
    }
    expected.push_back(printed(number_format, 3, 250, 60, 1));
    expected.push_back({value_name(44), x_at(0x80091874), y_at(0x80091874), 0, {}});
    expected.push_back({value_name(43), x_at(0x80091878), y_at(0x80091878), 1, {}});
    expected.push_back(printed(number_format, 5, x_at(0x8009187C), y_at(0x8009187C), 0));
    expected.push_back({value_name(38), x_at(0x80091840), y_at(0x80091840), 0, {}});
    EXPECT_EQ(draw.take(), expected);
    g.set_u8(option_row, 3);
    press(0);
    EXPECT_EQ(draw.take().back(), (Drawn{value_name(37), x_at(0x80091840), y_at(0x80091840), 0, {}}));
}

TEST_F(OptionEditor, AOnTheMainRowsOpensTheirPages) {
    struct Case {
        uint8_t row, page;
    };
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{2, 0}, Case{3, 4}}) {
        g.set_u8(option_page, 0);
        g.set_u8(option_main_row, c.row);
        g.set_u8(option_row, 5);
        press(button_a);
        EXPECT_EQ(g.u8(option_page), c.page) << (int)c.row;
        EXPECT_EQ(g.u8(option_row), c.row == 2 ? 5 : 0) << (int)c.row;
    }
}

} // namespace
} // namespace zbc::test

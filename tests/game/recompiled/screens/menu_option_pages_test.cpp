#include <array>

#include "main_menu_fixture.h"

namespace zbc::test::menu {
namespace {

// The window layouts and texts of the game data, each value distinct.
constexpr uint32_t text_table = 0x8009081C;
constexpr uint32_t text_pointer(uint32_t index) { return 0x80520000 + 0x40 * index; }
constexpr uint16_t options_index(uint32_t window) { return (uint16_t)(3 + 2 * window); }
constexpr int32_t options_x(uint32_t window) { return (int32_t)(100 + window); }
constexpr int32_t options_y(uint32_t window) { return (int32_t)(200 + window); }
constexpr int32_t level_x(uint32_t level) { return (int32_t)(150 + 10 * level); }
constexpr uint16_t button_index(uint32_t window) { return (uint16_t)(30 + window); }
constexpr int32_t button_x(uint32_t window) { return (int32_t)(60 + window); }
constexpr int32_t button_y(uint32_t window) { return (int32_t)(90 + window); }
constexpr uint16_t masks[5] = {0x8000, 0x4000, 0x2000, 0x0020, 0x0010};
// The config masks by player and row, in the match set-up's order.
constexpr uint32_t config_address(uint32_t player, uint32_t row) {
    constexpr uint32_t offsets[2][3] = {{0x0, 0x4, 0x2}, {0x6, 0xA, 0x8}};
    return button_config + offsets[player][row];
}
constexpr uint32_t choice_address(uint32_t player, uint32_t row) { return button_choice + 2 * (3 * player + row); }

class OptionPages : public MainMenuTest {
protected:
    OptionPages() {
        for (uint32_t i = 0; i < 64; i++) {
            mem.set_u32(text_table + 4 * i, text_pointer(i));
        }
        for (uint32_t i = 0; i < 8; i++) {
            mem.set_u16(0x8007F4B8 + 2 * i, options_index(i));
            mem.set_u32(0x8007F4D4 + 8 * i, (uint32_t)options_x(i));
            mem.set_u32(0x8007F4D8 + 8 * i, (uint32_t)options_y(i));
        }
        for (uint32_t level = 0; level < 5; level++) {
            mem.set_u32(0x8007F544 + 4 * level, (uint32_t)level_x(level));
        }
        for (uint32_t i = 0; i < 6; i++) {
            mem.set_u16(0x8007F4C8 + 2 * i, button_index(i));
            mem.set_u32(0x8007F514 + 8 * i, (uint32_t)button_x(i));
            mem.set_u32(0x8007F518 + 8 * i, (uint32_t)button_y(i));
        }
        for (uint32_t k = 0; k < 5; k++) {
            mem.set_u16(button_mask_table + 2 * k, masks[k]);
        }
        GuestTable(rdram(), 0x8007F490).u32(41).u32(42).u32(43).u32(44).u32(51).u32(52).u32(53).u32(54);
    }

    // The options page as the main menu opens it, at its input phase.
    void options_open(uint8_t level, uint8_t mono) {
        mem.set_u8(level_setting, level);
        mem.set_u8(sound_mono, mono);
        at_phase(6);
        mem.set_u16(menu_cursor, 3);
        frame();
        mem.set_u8(screen_phase, 8);
    }

    void choices(uint32_t player, int16_t row_0, int16_t row_1, int16_t row_2) {
        mem.set_u16(choice_address(player, 0), (uint16_t)row_0);
        mem.set_u16(choice_address(player, 1), (uint16_t)row_1);
        mem.set_u16(choice_address(player, 2), (uint16_t)row_2);
    }

    std::array<int16_t, 3> choices_of(uint32_t player) {
        return {mem.s16(choice_address(player, 0)), mem.s16(choice_address(player, 1)),
                mem.s16(choice_address(player, 2))};
    }

    void button_page(uint8_t row_p1, uint8_t row_p2, uint8_t pads) {
        at_phase(11);
        mem.set_u8(menu_row_p1, row_p1);
        mem.set_u8(menu_row_p2, row_p2);
        mem.set_u8(menu_pad_count, pads);
    }
};

TEST_F(OptionPages, OpeningTheOptionsMakesEightWindowsTheLevelAndSoundWindowsShowingTheirValues) {
    options_open(2, 1);
    for (uint32_t i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        const uint32_t w = window(i);
        ASSERT_EQ(w, window_pool + window_size * i);
        uint32_t index = options_index(i) + (i == 5 ? 2 : 0) + (i == 6 ? 1 : 0);
        EXPECT_EQ(mem.u32(w + 0x14), text_pointer(index));
        EXPECT_EQ(mem.s32(w + 0x08), i == 5 ? level_x(2) : options_x(i));
        EXPECT_EQ(mem.s32(w + 0x0C), i == 5 ? 70 : options_y(i));
        EXPECT_EQ(mem.u8(w + 0x00), 1);
        EXPECT_EQ(mem.u32(w + 0x6C), 1u);
    }
}

TEST_F(OptionPages, TheOptionRowsWrapUpAndDown) {
    struct Case {
        uint8_t from;
        uint16_t button;
        uint8_t to;
    } cases[] = {{0, pad::up, 3}, {3, pad::up, 2}, {3, pad::down, 0}, {1, pad::down, 2}, {0, pad::up | pad::down, 3}};
    for (const Case& c : cases) {
        at_phase(8);
        mem.set_u8(menu_row, c.from);
        frame(c.button);
        EXPECT_EQ(mem.u8(menu_row), c.to) << (int)c.from;
    }
    EXPECT_EQ(side_sounds().size(), std::size(cases));
    EXPECT_EQ(side_sounds().front(), (std::pair<uint32_t, uint32_t>{3, 0}));
}

TEST_F(OptionPages, TheLevelStaysWithin0To4AndItsWindowFollows) {
    options_open(3, 0);
    mem.set_u8(menu_row, 0);
    const uint32_t w = window(5);
    const uint16_t steps[] = {pad::right, pad::right, pad::left, pad::left, pad::left, pad::left, pad::left};
    const uint8_t levels[] = {4, 4, 3, 2, 1, 0, 0};
    const bool sounded[] = {true, false, true, true, true, true, false};
    for (size_t i = 0; i < std::size(steps); i++) {
        SCOPED_TRACE(i);
        mem.set_u32(w + 0x6C, 0);
        mem.set_u8(w + 0x05, 9);
        size_t sounds = sound_side->call_count();
        frame(steps[i]);
        EXPECT_EQ(mem.u8(level_setting), levels[i]);
        EXPECT_EQ(sound_side->call_count(), sounds + (sounded[i] ? 1 : 0));
        if (sounded[i]) {
            EXPECT_EQ(mem.u8(option_level), levels[i]);
            EXPECT_EQ(mem.u32(w + 0x14), text_pointer(options_index(5) + levels[i]));
            EXPECT_EQ(mem.s32(w + 0x08), level_x(levels[i]));
            EXPECT_EQ(mem.u32(w + 0x6C), 1u);
            EXPECT_EQ(mem.u8(w + 0x05), 0);
            EXPECT_EQ(side_sounds().back(), (std::pair<uint32_t, uint32_t>{0, 0}));
        }
    }
    // Left and right on the button-page and exit rows change nothing.
    for (uint8_t row : {1, 3}) {
        mem.set_u8(menu_row, row);
        size_t sounds = sound_side->call_count();
        frame(pad::right);
        frame(pad::left);
        EXPECT_EQ(mem.u8(level_setting), 0);
        EXPECT_EQ(sound_side->call_count(), sounds);
    }
}

TEST_F(OptionPages, TheSoundModeTogglesWithEitherDirection) {
    options_open(1, 0);
    mem.set_u8(menu_row, 2);
    const uint32_t w = window(6);
    frame(pad::left);
    EXPECT_EQ(mem.u8(sound_mono), 1);
    EXPECT_EQ(mem.u8(option_sound_mono), 1);
    EXPECT_EQ(mem.u32(w + 0x14), text_pointer(options_index(6) + 1));
    frame(pad::right);
    EXPECT_EQ(mem.u8(sound_mono), 0);
    EXPECT_EQ(mem.u8(option_sound_mono), 0);
    EXPECT_EQ(mem.u32(w + 0x14), text_pointer(options_index(6)));
    EXPECT_EQ(mem.u8(level_setting), 1);
    EXPECT_EQ(side_sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 0}}));
}

TEST_F(OptionPages, AOnlyLeavesFromTheButtonPageAndExitRows) {
    for (uint8_t row : {0, 2}) {
        at_phase(8);
        mem.set_u8(menu_row, row);
        frame(pad::a);
        EXPECT_EQ(phase(), 8) << (int)row;
    }
    at_phase(8);
    mem.set_u8(menu_row, 3);
    mem.set_u8(menu_row_p1, 2);
    frame(pad::a);
    EXPECT_EQ(phase(), 9);
    EXPECT_EQ(mem.u8(menu_row_p1), 2) << "the exit row leaves the button rows alone";
    frame();
    EXPECT_EQ(phase(), 4);
    EXPECT_EQ(music_played(), std::vector<uint32_t>{2});
    EXPECT_EQ(mem.u16(menu_cursor), 0);
}

TEST_F(OptionPages, OpeningTheButtonPageReadsTheChoicesFromTheMasksTheHighestMatchWinning) {
    const uint16_t config[2][3] = {{0x8000, 0x2000 | 0x0010, 0x4000}, {0x0020, 0x0001, 0x8000 | 0x4000}};
    for (uint32_t p = 0; p < 2; p++) {
        for (uint32_t r = 0; r < 3; r++) {
            mem.set_u16(config_address(p, r), config[p][r]);
        }
    }
    choices(1, 3, 3, 3);
    mem.set_u8(pad_connected_mask, 0x0B);
    at_phase(9);
    mem.set_u8(menu_row, 1);
    frame();
    EXPECT_EQ(phase(), 10);
    EXPECT_EQ(choices_of(0), (std::array<int16_t, 3>{0, 4, 1}));
    EXPECT_EQ(choices_of(1), (std::array<int16_t, 3>{3, 3, 1})) << "no match keeps the old choice";
    EXPECT_EQ(mem.u8(menu_pad_count), 3);
    for (uint32_t i = 0; i < 6; i++) {
        const uint32_t w = window(i);
        EXPECT_EQ(mem.s32(w + 0x08), button_x(i));
        EXPECT_EQ(mem.s32(w + 0x0C), button_y(i));
        EXPECT_EQ(mem.u32(w + 0x14), text_pointer(button_index(i)));
    }
}

TEST_F(OptionPages, StartResetsASideToTheDefaultsEvenOnTheExitRow) {
    button_page(3, 0, 2);
    choices(0, 1, 2, 0);
    choices(1, 1, 2, 0);
    frame(pad::start);
    EXPECT_EQ(choices_of(0), (std::array<int16_t, 3>{0, 4, 3}));
    EXPECT_EQ(choices_of(1), (std::array<int16_t, 3>{1, 2, 0}));
    frame(0, pad::start);
    EXPECT_EQ(choices_of(1), (std::array<int16_t, 3>{0, 4, 3}));
}

TEST_F(OptionPages, ValuesWrapAndDuplicatesResolveByTheRule) {
    struct Case {
        const char* name;
        uint8_t row;
        uint16_t buttons;
        std::array<int16_t, 3> before, after;
    } cases[] = {
        {"right wraps 4 to 0", 0, pad::right, {4, 1, 2}, {0, 1, 2}},
        {"left wraps 0 to 4", 1, pad::left, {1, 0, 2}, {1, 4, 2}},
        {"the row after next moves on past the next", 0, 0, {0, 2, 2}, {0, 2, 3}},
        {"past the last button it goes to 0", 1, 0, {4, 3, 4}, {0, 3, 4}},
        {"the edited row may equal another", 0, pad::right, {0, 1, 3}, {1, 1, 3}},
        {"the exit row resolves every pair in turn", 3, 0, {1, 1, 1}, {2, 1, 2}},
        {"the exit row: row 1 against row 2 last", 3, 0, {0, 2, 2}, {0, 3, 2}},
        {"the exit row: a second 4 becomes 0", 3, 0, {4, 2, 4}, {4, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        button_page(c.row, 3, 2);
        choices(0, c.before[0], c.before[1], c.before[2]);
        frame(c.buttons);
        EXPECT_EQ(choices_of(0), c.after);
    }
}

TEST_F(OptionPages, TheConfigIsWrittenInThePermutedOrderEveryFrame) {
    button_page(3, 3, 1);
    choices(0, 0, 1, 2);
    choices(1, 3, 4, 0);
    frame();
    EXPECT_EQ(mem.u16(0x801CCDA0), masks[0]);
    EXPECT_EQ(mem.u16(0x801CCDA4), masks[1]);
    EXPECT_EQ(mem.u16(0x801CCDA2), masks[2]);
    EXPECT_EQ(mem.u16(0x801CCDA6), masks[3]);
    EXPECT_EQ(mem.u16(0x801CCDAA), masks[4]);
    EXPECT_EQ(mem.u16(0x801CCDA8), masks[0]);
}

TEST_F(OptionPages, WithOneControllerOnlyTheMenuPortsSideMovesItsRow) {
    button_page(0, 0, 1);
    frame(pad::down, pad::down);
    EXPECT_EQ(mem.u8(menu_row_p1), 1);
    EXPECT_EQ(mem.u8(menu_row_p2), 0);
    EXPECT_EQ(side_sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}}));
    mem.set_u8(menu_pad_count, 2);
    frame(0, pad::up);
    EXPECT_EQ(mem.u8(menu_row_p2), 3);
    EXPECT_EQ(side_sounds().back(), (std::pair<uint32_t, uint32_t>{3, 1}));
    // The second side's A counts only with two controllers.
    mem.set_u8(menu_pad_count, 1);
    frame(0, pad::a);
    EXPECT_EQ(phase(), 11);
    mem.set_u8(menu_pad_count, 2);
    frame(0, pad::a);
    EXPECT_EQ(phase(), 12);
    EXPECT_EQ(side_sounds().back(), (std::pair<uint32_t, uint32_t>{15, 1}));
    frame();
    EXPECT_EQ(phase(), 6);
    EXPECT_EQ(mem.u16(menu_cursor), 3);
}

TEST_F(OptionPages, PhasesSevenToTwelveDarkenTheScreen) {
    wipe->returns(0);
    for (uint8_t p = 4; p <= 15; p++) {
        SCOPED_TRACE(p);
        mem.set_u32(dl_head, display_list);
        at_phase(p);
        frame();
        std::vector<DisplayCommand> commands = drawn_commands();
        if (p < 7 || p > 12) {
            EXPECT_TRUE(commands.empty());
            continue;
        }
        ASSERT_EQ(command_names(commands),
                  (std::vector<std::string>{"display_list", "primitive_colour", "fill_rectangle"}));
        EXPECT_EQ(commands[0]["address"], 0x80086D70);
        EXPECT_EQ(commands[1]["r"], 0);
        EXPECT_EQ(commands[1]["g"], 0);
        EXPECT_EQ(commands[1]["b"], 0);
        EXPECT_EQ(commands[1]["a"], 128);
        EXPECT_EQ(fill_rectangles(commands), (std::vector<FillRectangle>{{0, 0, 1280, 960}}));
    }
}

TEST_F(OptionPages, ThePageTextsMarkTheRowsAndNameTheButtons) {
    at_phase(8);
    mem.set_u8(menu_row, 2);
    frame();
    EXPECT_EQ(texts(), (std::vector<Text>{{0x800ACD88, 48, 43, 2}}));

    button_page(1, 3, 1);
    choices(0, 0, 4, 2);
    choices(1, 3, 0, 1);
    size_t before = texts().size();
    frame();
    const std::vector<Text> all = texts();
    const std::vector<Text> drawn(all.begin() + (long)before, all.end());
    const std::vector<Text> expected = {
        {0x800ACD88, 48, 52, 2},          {0x800ACD88, 256, 54, 2},         {0x800ACD8C, 96, 45, 1},
        {0x800ACD90, 192, 45, 1},         {0x8007F42C, 96, 77, 2},          {0x8007F42C + 60, 200, 77, 2},
        {0x8007F42C + 80, 104, 109, 2},   {0x8007F42C, 192, 109, 2},        {0x8007F42C + 40, 104, 141, 2},
        {0x8007F42C + 20, 200, 141, 2},
    };
    EXPECT_EQ(drawn, expected);
}

} // namespace
} // namespace zbc::test::menu

#include <array>
#include <cstdio>
#include <functional>

#include "main_menu_fixture.h"

namespace zbc::test::menu {
namespace {

constexpr uint32_t palette_set = 0x80390000;
constexpr uint32_t two_way_text_0 = 0x80500100, two_way_text_1 = 0x80500200;

class MainMenu : public MainMenuTest {
protected:
    std::vector<std::string> log;

    MainMenu() {
        mem.set_u32(0x8007F40C, palette_set);
        GuestTable(rdram(), 0x8009070C).u32(two_way_text_0).u32(two_way_text_1);
        fakes[bg_object_init]->behaves([this](uint8_t*, recomp_context* ctx) { note("init", ctx->r4); });
        fakes[s2d_bg_init]->behaves([this](uint8_t*, recomp_context* ctx) { note("s2d", ctx->r4); });
        fakes[rom_dma_read]->behaves([this](uint8_t*, recomp_context* ctx) { note("rom", ctx->r4); });
    }

    void note(const char* what, gpr value) {
        char text[32];
        std::snprintf(text, sizeof(text), "%s %08X", what, (uint32_t)value);
        log.emplace_back(text);
    }
};

TEST_F(MainMenu, SetUpFillsTheFourBackgroundsReadsTheThreeImagesAndStartsMusic2AndSound7) {
    at_phase(0);
    for (uint32_t object : {top_band, bottom_band, middle_a, middle_b}) {
        mem.set_u8(object + 0x2A, 5);
    }
    mem.set_u8(menu_back_flag, 1);
    mem.set_u8(menu_handoff, 1);
    mem.set_u8(menu_skip_flag, 1);
    mem.set_u8(match_mode_flag, 1);
    mem.set_u16(screen_countdown, 9);
    mem.set_u16(menu_cursor, 2);
    frame();

    const std::vector<std::string> order = {
        "init 801D6AA0", "s2d 801D6AA0", "init 801D3520", "s2d 801D3520", "rom 000FE140", "init 801D89A0",
        "s2d 801D89A0",  "init 801D20A8", "s2d 801D20A8", "rom 0010D140", "rom 0011A940"};
    EXPECT_EQ(log, order);
    const std::vector<std::array<uint32_t, 3>> reads = {
        {0xFE140, 0x80103040, 0xF000}, {0x10D140, 0x80128A40, 0xD800}, {0x11A940, 0x801CDCC8, 512}};
    ASSERT_EQ(fakes[rom_dma_read]->call_count(), 3u);
    for (size_t i = 0; i < 3; i++) {
        const RecordedCall& c = fakes[rom_dma_read]->calls()[i];
        EXPECT_EQ((std::array<uint32_t, 3>{c.a0, c.a1, c.a2}), reads[i]) << i;
    }
    for (uint32_t object : {top_band, bottom_band, middle_a, middle_b}) {
        EXPECT_EQ(mem.u8(object + 0x2A), 0) << std::hex << object;
    }
    EXPECT_EQ(mem.u16(top_band + 0x0A), 192);
    EXPECT_EQ(mem.u16(top_band + 0x0E), 192);
    EXPECT_EQ(mem.u32(top_band + 0x10), 0x8010A840u);
    EXPECT_EQ(mem.u16(bottom_band + 0x0A), 192);
    EXPECT_EQ(mem.u16(bottom_band + 0x0E), 192);
    EXPECT_EQ(mem.s16(bottom_band + 0x0C), 768);
    for (uint32_t object : {middle_a, middle_b}) {
        SCOPED_TRACE(object);
        EXPECT_EQ(mem.u8(object + 0x16), 2);
        EXPECT_EQ(mem.u8(object + 0x17), 1);
        EXPECT_EQ(mem.u16(object + 0x02), 1536);
        EXPECT_EQ(mem.u16(object + 0x06), 1536);
        EXPECT_EQ(mem.u16(object + 0x0A), 576);
        EXPECT_EQ(mem.u16(object + 0x0E), 576);
        EXPECT_EQ(mem.s16(object + 0x0C), 192);
        EXPECT_EQ(mem.u16(object + 0x18), 0);
        EXPECT_EQ(mem.u32(object + 0x10), 0x80128A40u);
        EXPECT_EQ(mem.u32(object + 0x30), 0x801CDCC8u);
    }
    // Both copies already moved half a pixel in the set-up's own frame.
    EXPECT_EQ(mem.s16(middle_a + 0x04), 1536 - 2);
    EXPECT_EQ(mem.s16(middle_b + 0x04), -2);

    const RecordedCall& palettes = fakes[palette_copy]->calls().at(0);
    EXPECT_EQ((std::array<uint32_t, 3>{palettes.a0, palettes.a1, palettes.a2}),
              (std::array<uint32_t, 3>{palette_set, 0x801CD0B0, 11}));
    EXPECT_EQ(music_played(), std::vector<uint32_t>{2});
    EXPECT_EQ(centred_sounds(), std::vector<uint32_t>{7});
    EXPECT_EQ(phase(), 4);
    EXPECT_EQ(mem.u32(menu_item_palette - 1) & 0xFFFFFF, 0x0B0B0Bu);
    EXPECT_EQ(mem.u8(menu_item_palette + 3), 11);
    EXPECT_EQ(mem.u8(wipe_active), 3);
    EXPECT_EQ(mem.u8(menu_back_flag), 0);
    EXPECT_EQ(mem.u8(menu_handoff), 0);
    EXPECT_EQ(mem.u8(menu_skip_flag), 0);
    EXPECT_EQ(mem.u8(match_mode_flag), 0);
    EXPECT_EQ(mem.u32(screen_countdown), 0u);
    EXPECT_EQ(leave_step->call_count(), 0u) << "the set-up never asks for a leave request";
    EXPECT_EQ(fakes[grid_sprites_init]->call_count(), 1u);
}

// The page flow: each row starts at a phase, presses buttons over some frames
// and lands on a screen and phase.
TEST_F(MainMenu, ThePagesFollowTheFlowTable) {
    struct Case {
        const char* name;
        uint8_t phase;
        std::function<void()> prepare;
        std::vector<uint16_t> frames; // port 0's buttons, one entry a frame
        uint8_t screen;
        uint8_t landed_phase;
    };
    auto cursor = [this](int16_t value) { return [this, value] { mem.set_u16(menu_cursor, (uint16_t)value); }; };
    auto row = [this](uint8_t value) { return [this, value] { mem.set_u8(menu_row, value); }; };
    const Case cases[] = {
        {"set-up goes to the main menu", 0, [] {}, {0}, 11, 4},
        {"A on item 0 opens the player count", 5, cursor(0), {pad::a, 0}, 11, 1},
        {"A on item 2 opens the player count", 5, cursor(2), {pad::a, 0}, 11, 1},
        {"A on item 1 opens the two-way choice", 5, cursor(1), {pad::a, 0}, 11, 13},
        {"A on item 3 opens the options", 5, cursor(3), {pad::a, 0}, 11, 7},
        {"an allowed player count pauses", 2, cursor(0), {pad::a}, 11, 3},
        {"B on the player count restarts the screen", 2, cursor(0), {pad::b, 0}, 11, 0},
        {"A on options row 3 returns to the main menu", 8, row(3), {pad::a, 0}, 11, 4},
        {"A on options row 1 opens the button page", 8, row(1), {pad::a, 0}, 11, 10},
        {"A on the button page's exit row returns through 12 and 6 to the options", 11,
         [this] { mem.set_u8(menu_row_p1, 3); }, {pad::a, 0, 0}, 11, 7},
        {"A on the two-way choice sets up a game", 14, row(0), {pad::a, 0}, 10, 0},
        {"B on the two-way choice returns to the main menu", 14, row(0), {pad::b, 0}, 11, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at_phase(c.phase);
        c.prepare();
        for (uint16_t buttons : c.frames) {
            frame(buttons);
        }
        EXPECT_EQ(mem.u8(screen_id), c.screen);
        EXPECT_EQ(phase(), c.landed_phase);
    }
}

TEST_F(MainMenu, APendingLeaveRequestStopsEveryPhaseButTheSetUpAndTheDrawingGoesOn) {
    leave_step->returns(1);
    for (uint8_t p = 1; p <= 15; p++) {
        SCOPED_TRACE(p);
        at_phase(p);
        mem.set_u16(menu_cursor, 1);
        frame(pad::a | pad::left);
        EXPECT_EQ(phase(), p);
        EXPECT_EQ(mem.u16(menu_cursor), 1);
    }
    EXPECT_EQ(wipe->call_count(), 0u);
    EXPECT_EQ(fakes[drawlist_flush]->call_count(), 15u);
    EXPECT_EQ(fakes[msg_windows_run]->call_count(), 15u);
    at_phase(0);
    frame();
    EXPECT_EQ(phase(), 4);
}

TEST_F(MainMenu, APhaseAbove15RunsNoHandlerButStillDraws) {
    at_phase(16);
    frame(pad::a);
    EXPECT_EQ(phase(), 16);
    EXPECT_EQ(leave_step->call_count(), 0u);
    EXPECT_EQ(fakes[bg_object_queue]->call_count(), 4u);
    EXPECT_EQ(fakes[msg_windows_run]->call_count(), 1u);
}

TEST_F(MainMenu, WithOneControllerTwoPlayersCanBeChosenButNotConfirmed) {
    mem.set_u8(pad_connected_mask, 0x04);
    at_phase(2);
    frame(pad::right);
    EXPECT_EQ(mem.u16(menu_cursor), 1);
    frame(pad::a);
    EXPECT_EQ(phase(), 2);
    EXPECT_EQ(mem.u8(menu_pad_count), 1);
    frame(pad::left);
    frame(pad::a);
    EXPECT_EQ(phase(), 3);
    EXPECT_EQ(mem.s16(screen_countdown), 60);
    EXPECT_EQ(mem.u8(wipe_active), 3);
    EXPECT_EQ(side_sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}, {10, 0}, {3, 0}, {15, 0}}));

    // Two controllers confirm two players.
    mem.set_u8(pad_connected_mask, 0x0A);
    at_phase(2);
    mem.set_u16(menu_cursor, 1);
    frame(pad::a);
    EXPECT_EQ(phase(), 3);
    EXPECT_EQ(mem.u8(menu_pad_count), 2);
}

TEST_F(MainMenu, TheMenuPortIsOneWhenPlayerOnesRecordIsUnused) {
    mem.set_u8(player_1, 0);
    at_phase(5);
    frame(pad::down, 0);
    EXPECT_EQ(mem.u16(menu_cursor), 0);
    frame(0, pad::down);
    EXPECT_EQ(mem.u16(menu_cursor), 1);
    EXPECT_EQ(side_sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}}));
}

TEST_F(MainMenu, BOnThePlayerCountRestartsTheWholeScreenOnceTheWipeHasClosed) {
    at_phase(2);
    mem.set_u8(menu_players, 1);
    frame(pad::b);
    EXPECT_EQ(mem.u8(menu_back_flag), 1);
    EXPECT_EQ(centred_sounds(), std::vector<uint32_t>{7});
    wipe->returns(0);
    frame();
    EXPECT_EQ(phase(), 3);
    wipe->returns(1);
    frame();
    EXPECT_EQ(mem.u16(screen_id), 0x0B00);
    EXPECT_EQ(mem.u8(menu_players), 0);
    EXPECT_EQ(fakes[music_fade_out_fast]->call_count(), 1u);
    EXPECT_EQ(fakes[count_page_sprites]->call_count(), 2u) << "no sprites in the frame that leaves";
    frame();
    EXPECT_EQ(music_played(), std::vector<uint32_t>{2});
    EXPECT_EQ(phase(), 4);
}

TEST_F(MainMenu, ThePauseAfterThePlayerCountLastsExactly60Frames) {
    at_phase(2);
    for (uint32_t player : {player_1, player_2}) {
        mem.set_u8(player + 0x05, 0x77);
        mem.set_u8(player + 0x77, 0x55);
    }
    frame(pad::a);
    for (int i = 1; i < 60; i++) {
        frame();
        ASSERT_EQ(mem.u8(screen_id), 11) << i;
    }
    frame();
    EXPECT_EQ(mem.u8(screen_id), 10);
    EXPECT_EQ(phase(), 0);
    EXPECT_EQ(mem.u8(menu_handoff), 1);
    EXPECT_EQ(mem.u8(menu_skip_flag), 0);
    EXPECT_EQ(mem.u8(menu_players), 0);
    EXPECT_EQ(mem.u8(match_players_copy), 0);
    EXPECT_EQ(mem.u8(player_2 + 0x05), 0x77) << "one player leaves the records alone";
}

TEST_F(MainMenu, LOrREndsThePauseInTheFrameItIsPressed) {
    struct Case {
        const char* name;
        int16_t players_cursor;
        uint16_t port_0, port_1;
        bool ends;
    } cases[] = {
        {"one player, R on the menu port", 0, pad::r, 0, true},
        {"one player, L on the menu port", 0, pad::l, 0, true},
        {"one player, L on the other port", 0, 0, pad::l, false},
        {"two players, L on controller 1", 1, 0, pad::l, true},
        {"two players, R on controller 0", 1, pad::r, 0, true},
        {"two players, A on controller 0", 1, pad::a, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        at_phase(3);
        mem.set_u8(menu_back_flag, 0);
        mem.set_u8(menu_skip_flag, 0);
        mem.set_u16(screen_countdown, 50);
        mem.set_u16(menu_cursor, (uint16_t)c.players_cursor);
        frame(c.port_0, c.port_1);
        EXPECT_EQ(mem.u8(screen_id), c.ends ? 10 : 11);
        EXPECT_EQ(mem.u8(menu_skip_flag), c.ends ? 1 : 0);
        EXPECT_EQ(mem.s16(screen_countdown), c.ends ? 50 : 49);
    }
    // Two players take both records.
    EXPECT_EQ(mem.u8(menu_players), 1);
    EXPECT_EQ(mem.u8(match_players_copy), 1);
    const uint8_t expected[2][3] = {{1, 0, 0}, {1, 1, 0}};
    const uint32_t records[2] = {player_1, player_2};
    for (int p = 0; p < 2; p++) {
        EXPECT_EQ(mem.u8(records[p] + 0x00), expected[p][0]);
        EXPECT_EQ(mem.u8(records[p] + 0x05), expected[p][1]);
        EXPECT_EQ(mem.u8(records[p] + 0x77), expected[p][2]);
    }
}

TEST_F(MainMenu, TheMiddleBandsCopiesWrapFromMinus1536To1528) {
    at_phase(20);
    mem.set_u16(middle_a + 0x04, (uint16_t)-1534);
    mem.set_u16(middle_b + 0x04, (uint16_t)-1532);
    frame();
    EXPECT_EQ(mem.s16(middle_a + 0x04), 1528);
    EXPECT_EQ(mem.s16(middle_b + 0x04), -1534);
    frame();
    EXPECT_EQ(mem.s16(middle_a + 0x04), 1526);
    EXPECT_EQ(mem.s16(middle_b + 0x04), 1528);
    std::vector<uint32_t> queued;
    for (const RecordedCall& c : fakes[bg_object_queue]->calls()) {
        queued.push_back(c.a0);
    }
    EXPECT_EQ(queued, (std::vector<uint32_t>{middle_a, middle_b, top_band, bottom_band, middle_a, middle_b,
                                             top_band, bottom_band}));
}

TEST_F(MainMenu, TheMainMenuCursorWrapsInsideTheTwoByTwoGrid) {
    struct Case {
        int16_t from;
        uint16_t button;
        int16_t to;
    } cases[] = {
        {0, pad::up, 1},    {1, pad::up, 0},    {2, pad::up, 3},    {3, pad::up, 2},
        {0, pad::down, 1},  {1, pad::down, 0},  {2, pad::down, 3},  {3, pad::down, 2},
        {0, pad::left, 2},  {1, pad::left, 3},  {2, pad::right, 0}, {3, pad::right, 1},
        {1, pad::left | pad::up, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " " << std::hex << c.button);
        at_phase(5);
        mem.set_u16(menu_cursor, (uint16_t)c.from);
        size_t sounds = sound_side->call_count();
        frame(c.button);
        EXPECT_EQ(mem.s16(menu_cursor), c.to);
        EXPECT_EQ(sound_side->call_count(), sounds + 1);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(mem.u8(menu_item_palette + (uint32_t)i), i == c.to ? 12 : 11) << i;
        }
    }
    at_phase(5);
    size_t sounds = sound_side->call_count();
    frame(pad::b);
    EXPECT_EQ(phase(), 5) << "B does nothing on the main menu";
    EXPECT_EQ(sound_side->call_count(), sounds);
}

TEST_F(MainMenu, ItemsZeroAndTwoChooseTheVariantAndOneAndThreeOpenTheirPages) {
    struct Case {
        int16_t item;
        uint8_t variant;
        uint32_t set_up;
    } cases[] = {{0, 0, menu_sprites_init}, {2, 1, menu_sprites_init}};
    for (const Case& c : cases) {
        at_phase(6);
        mem.set_u16(menu_cursor, (uint16_t)c.item);
        mem.set_u8(player_1 + 0x5A, 9);
        mem.set_u8(player_2 + 0x5A, 9);
        frame();
        EXPECT_EQ(mem.u8(player_1 + 0x5A), c.variant);
        EXPECT_EQ(mem.u8(player_2 + 0x5A), c.variant);
        EXPECT_EQ(mem.u16(menu_cursor), 0);
    }
    EXPECT_EQ(fakes[menu_sprites_init]->call_count(), 2u);
    // The player-count page clears both records' byte 0x68 once it is open.
    mem.set_u8(player_1 + 0x68, 4);
    mem.set_u8(player_2 + 0x68, 4);
    frame();
    EXPECT_EQ(phase(), 2);
    EXPECT_EQ(mem.u8(player_1 + 0x68), 0);
    EXPECT_EQ(mem.u8(player_2 + 0x68), 0);

    at_phase(6);
    mem.set_u16(menu_cursor, 3);
    frame();
    EXPECT_EQ(fakes[music_stop]->call_count(), 1u);
    EXPECT_EQ(fakes[sound_stop_effects]->call_count(), 1u);
    EXPECT_EQ(windows_handed_out, 8u);
}

TEST_F(MainMenu, TheTwoWayChoiceOpensItsWindowSwitchesAndLeaves) {
    at_phase(6);
    mem.set_u16(menu_cursor, 1);
    mem.set_u8(menu_row, 5);
    frame();
    EXPECT_EQ(phase(), 13);
    EXPECT_EQ(fakes[two_way_sprites_init]->call_count(), 1u);
    EXPECT_EQ(mem.u8(menu_row), 0);
    frame();
    EXPECT_EQ(phase(), 14);
    const uint32_t w = window(0);
    ASSERT_EQ(w, window_pool);
    EXPECT_EQ(mem.u8(w + 0x00), 1);
    EXPECT_EQ(mem.u32(w + 0x08), 54u);
    EXPECT_EQ(mem.u32(w + 0x0C), 184u);
    EXPECT_EQ(mem.u32(w + 0x14), two_way_text_0);
    EXPECT_EQ(mem.u32(w + 0x6C), 1u);
    EXPECT_EQ(mem.u8(menu_item_palette), 12);

    mem.set_u32(w + 0x6C, 0);
    mem.set_u8(w + 0x04, 7);
    mem.set_u8(w + 0x05, 7);
    mem.set_u8(w + 0x06, 7);
    frame(pad::right);
    EXPECT_EQ(mem.u8(menu_row), 1);
    EXPECT_EQ(mem.u16(menu_cursor), 1);
    EXPECT_EQ(mem.u8(menu_item_palette + 1), 12);
    EXPECT_EQ(mem.u8(menu_item_palette), 11);
    EXPECT_EQ(mem.u32(w + 0x14), two_way_text_1);
    EXPECT_EQ(mem.u32(w + 0x6C), 1u);
    EXPECT_EQ(mem.u8(w + 0x04) | mem.u8(w + 0x05) | mem.u8(w + 0x06), 0);
    EXPECT_EQ(side_sounds().back(), (std::pair<uint32_t, uint32_t>{0, 0}));

    // A with the second alternative: variant 0 for both and screen 10.
    frame(pad::a);
    frame();
    EXPECT_EQ(mem.u8(screen_id), 10);
    EXPECT_EQ(mem.u8(player_1 + 0x5A), 0);
    EXPECT_EQ(mem.u8(menu_special_flag), 1);
    EXPECT_EQ(mem.u8(menu_handoff), 1);

    // The first alternative gives variant 2.
    at_phase(14);
    mem.set_u8(menu_row, 0);
    frame(pad::a);
    frame();
    EXPECT_EQ(mem.u8(player_2 + 0x5A), 2);

    // B goes back to the main menu and leaves the music alone.
    at_phase(14);
    frame(pad::b);
    frame();
    EXPECT_EQ(phase(), 4);
    EXPECT_TRUE(music_played().empty());
    EXPECT_EQ(centred_sounds(), std::vector<uint32_t>{7});
}

TEST_F(MainMenu, EachPageQueuesItsOwnSprites) {
    struct Case {
        uint8_t phase;
        uint32_t routine; // 0: none
    } cases[] = {{16, 0}, {1, count_page_sprites}, {4, grid_sprites}, {7, 0}, {10, 0}, {13, two_way_sprites}};
    wipe->returns(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        std::map<uint32_t, size_t> before;
        for (uint32_t r : {count_page_sprites, grid_sprites, two_way_sprites}) {
            before[r] = fakes[r]->call_count();
        }
        at_phase(c.phase);
        frame();
        for (uint32_t r : {count_page_sprites, grid_sprites, two_way_sprites}) {
            EXPECT_EQ(fakes[r]->call_count(), before[r] + (r == c.routine ? 1 : 0)) << std::hex << r;
        }
    }
}

TEST_F(MainMenu, TheMainMenuPagesDrawTheItemTextsInTheirPalettes) {
    at_phase(5);
    mem.set_u16(menu_cursor, 2);
    frame();
    const std::vector<Text> expected = {
        {0x800ACD50, 34, 90, 11},   {0x800ACD58, 42, 106, 11},  {0x800ACD60, 34, 140, 11},
        {0x800ACD68, 58, 156, 11},  {0x800ACD70, 182, 90, 12},  {0x800ACD58, 182, 106, 12},
        {0x800ACD78, 198, 140, 11}, {0x800ACD80, 182, 156, 11},
    };
    EXPECT_EQ(texts(), expected);

    at_phase(14);
    size_t before = texts().size();
    frame();
    const std::vector<Text> all = texts();
    std::vector<Text> headings(all.begin() + (long)before, all.end());
    EXPECT_EQ(headings, (std::vector<Text>{{0x800ACD94, 88, 40, 3}, {0x800ACDA0, 112, 56, 3}}));
}

} // namespace
} // namespace zbc::test::menu

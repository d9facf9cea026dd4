#include <cstdio>

#include "flow_fixture.h"
#include "game_print.h"

namespace zbc::test {
namespace text_overlay_test {
namespace {

using namespace flow;

constexpr uint32_t flow_text_overlay = 0x80003AA8;
constexpr uint32_t text_draw_string = 0x8004DAB8, text_draw_big = 0x8004EC44, status_line_draw = 0x8002C358;
constexpr uint32_t frame_counter = 0x801D7BC0, panel_text_alt = 0x801D7BA1, panel_wins_shown = 0x801D7BA2;
constexpr uint32_t p_rank = 0x0D, p_name = 0x10;

// One string drawn: its text, place and palette; "big" marks the 16x16 font
// and "status" the status line.
struct Drawn {
    std::string text;
    int32_t x = 0, y = 0;
    uint32_t palette = 2;
    bool operator==(const Drawn&) const = default;
};
void PrintTo(const Drawn& d, std::ostream* out) {
    *out << "(" << d.text << ", " << d.x << ", " << d.y << ", " << d.palette << ")";
}

// The plain strings read "s" and the low three hex digits of their address;
// the format strings show their numbers.
constexpr uint32_t plain_strings[] = {0x800AC790, 0x800AC7A0, 0x800AC7B4, 0x800AC7D0, 0x800AC7DC, 0x800AC7F8,
                                      0x800AC814, 0x800AC858, 0x800AC890, 0x800AC8A0, 0x800AC8C0, 0x800AC8CC,
                                      0x800AC8D4, 0x800AC8E0, 0x800AC8E8, 0x800AC90C, 0x800AC96C, 0x800AC974,
                                      0x800AC97C, 0x800AC984, 0x800AC9A0, 0x800AC9A8};
struct Format {
    uint32_t at;
    const char* text;
};
constexpr Format format_strings[] = {{0x800AC834, "m%d"}, {0x800AC8B0, "c%d"}, {0x800AC8F0, "r%d%s"},
                                     {0x800AC8F8, "w%d"}, {0x800AC900, "W%d"}, {0x800AC944, "k%d"},
                                     {0x800AC954, "l%d"}, {0x800AC98C, "n%d"}, {0x800AC998, "o%d"}};

std::string s(uint32_t address) {
    char text[8];
    std::snprintf(text, sizeof(text), "s%03X", address & 0xFFF);
    return text;
}

class Overlay : public FlowTest {
protected:
    std::vector<Drawn> drawn;

    Overlay() {
        // The game's print writes digit d as 'A' + d.
        plant_print_tables(mem);
        for (uint32_t at : plain_strings) {
            mem.write_cstring(at, s(at));
        }
        for (const Format& f : format_strings) {
            mem.write_cstring(f.at, f.text);
        }
        mem.write_be_bytes(0x8007C23C, {'s', 't', 0, 'n', 'd', 0, 'r', 'd', 0, 't', 'h', 0});
        auto record = [this](bool big) {
            return [this, big](uint8_t* rdram, recomp_context* ctx) {
                drawn.push_back({(big ? "big " : "") + recomp_string(rdram, (uint32_t)ctx->r4), (int32_t)ctx->r5,
                                 (int32_t)ctx->r6, (uint32_t)ctx->r7});
            };
        };
        install_entry_fake(text_draw_string).behaves(record(false));
        install_entry_fake(text_draw_big).behaves(record(true));
        install_entry_fake(status_line_draw).behaves([this](uint8_t*, recomp_context*) { drawn.push_back({"status"}); });
        for (uint32_t side = 0; side < 2; side++) {
            set_u8(panels[side] + p_side, (uint8_t)side);
        }
        mem.write_cstring(panels[0] + p_name, "ABC");
        mem.write_cstring(panels[1] + p_name, "XY");
    }

    static std::string recomp_string(uint8_t* rdram, uint32_t at) {
        std::string text;
        for (char c; (c = (char)recomp::guest_read_u8(rdram, at)) != 0 && text.size() < 64; at++) {
            text += c;
        }
        return text;
    }

    // Everything at rest: the panels on mode 8 (nothing), the title on mode
    // 3 (nothing), one coin a credit.
    void reset() {
        drawn.clear();
        set_u8(flow_text_off, 0);
        set_u8(coin_slot_mode, 1);
        set_u8(title_text, 3);
        for (uint32_t side = 0; side < 2; side++) {
            set_u8(panels[side] + p_display, 8);
            set_u8(credits(side), 0);
            set_u8(coins(side), 0);
            mem.set_u8(players[side] + 0x5A, 0);
            mem.set_u8(players[side] + 0x68, 0);
        }
        mem.set_u16(frame_counter, 0);
        set_u8(coins_per_batch, 1);
        set_u8(two_credit_start, 0);
        set_u8(playing, 0);
        set_u8(switch_a, 0);
        set_u8(panel_text_alt, 0);
        set_u8(panel_wins_shown, 0);
        set_u8(screen_id, 0);
    }
};

struct OverlayCase {
    const char* name;
    std::function<void(GuestMemory&)> setup;
    std::vector<Drawn> expected; // before the status line
};

void left_panel(GuestMemory& t, uint8_t mode, uint16_t counter) {
    t.set_u8(panels[0] + p_display, mode);
    t.set_u16(frame_counter, counter);
}
void title(GuestMemory& t, uint8_t mode, uint16_t counter) {
    t.set_u8(coin_slot_mode, 0);
    t.set_u8(title_text, mode);
    t.set_u16(frame_counter, counter);
}

// Display modes and title modes by blink phase: 0x40 alternates every 64
// frames, 0x30 is on for 48 of 64, 0x80 alternates every 128.
const OverlayCase overlay_cases[] = {
    {"Mode1Player", [](GuestMemory& t) { left_panel(t, 1, 0); t.set_u8(playing, 1); }, {{s(0x890), 16, 16}}},
    {"Mode2Computer", [](GuestMemory& t) { left_panel(t, 2, 0); t.set_u8(playing, 1); t.set_u8(player_1 + 0x5A, 1); },
     {{s(0x8A0), 20, 16}}},
    {"Mode1NobodyPlays", [](GuestMemory& t) { left_panel(t, 1, 0); }, {}},
    {"Mode1Phase40", [](GuestMemory& t) { left_panel(t, 1, 0x40); }, {{s(0x858), 28, 16}}},
    {"Mode3Countdown", [](GuestMemory& t) { left_panel(t, 3, 0x70); t.set_u16(panels[0] + p_count, 7); },
     {{"cH", 28, 16}}},
    {"Mode4GameOver", [](GuestMemory& t) { left_panel(t, 4, 0x40); }, {{s(0x8D4), 36, 16}}},
    {"Mode4OnScreen17Phase40", [](GuestMemory& t) { left_panel(t, 4, 0x40); t.set_u8(screen_id, 17); },
     {{s(0x858), 28, 16}, {s(0x8CC), 44, 24}}},
    {"Mode4OnScreen17", [](GuestMemory& t) { left_panel(t, 4, 0x30); t.set_u8(screen_id, 17); },
     {{s(0x8D4), 36, 16}}},
    {"Mode4Alternative", [](GuestMemory& t) { left_panel(t, 4, 0); t.set_u8(panel_text_alt, 1); },
     {{s(0x8C0), 28, 16}}},
    {"Mode5", [](GuestMemory& t) { left_panel(t, 5, 0); }, {{s(0x8C0), 28, 16}}},
    {"Mode6RankSecond", [](GuestMemory& t) { left_panel(t, 6, 0); t.set_u8(panels[0] + p_rank, 1); },
     {{"rCnd", 24, 20, 0}, {"big ABC", 72, 20, 0}}},
    {"Mode6RankEighthKeepsTheFourthSuffix", [](GuestMemory& t) { left_panel(t, 6, 0); t.set_u8(panels[0] + p_rank, 7); },
     {{"rIth", 24, 20, 0}, {"big ABC", 72, 20, 0}}},
    {"Mode6Phase40RightSide", [](GuestMemory& t) {
         t.set_u8(panels[1] + p_display, 6);
         t.set_u16(frame_counter, 0x40);
     },
     {{s(0x8E0), 200, 20, 0}, {s(0x8E8), 200, 28, 0}, {"big XY", 248, 20, 0}}},
    {"Mode7On30", [](GuestMemory& t) { left_panel(t, 7, 0x10); }, {{s(0x8C0), 28, 16}}},
    {"Mode7Off", [](GuestMemory& t) { left_panel(t, 7, 0x40); }, {}},
    {"Mode9OneWin", [](GuestMemory& t) { left_panel(t, 9, 0); t.set_u8(player_1 + 0x68, 1); }, {{"wB", 44, 16}}},
    {"Mode9Wins", [](GuestMemory& t) { left_panel(t, 9, 0); t.set_u8(player_1 + 0x68, 3); }, {{"WD", 44, 16}}},
    {"Mode9NoWins", [](GuestMemory& t) { left_panel(t, 9, 0); }, {}},
    {"WinsShownOverrideTheMode", [](GuestMemory& t) {
         left_panel(t, 3, 0);
         t.set_u8(panel_wins_shown, 1);
         t.set_u8(player_2 + 0x68, 2);
     },
     {{"WC", 220, 16}}},
    {"Mode10On30", [](GuestMemory& t) { left_panel(t, 10, 0x20); }, {{s(0x90C), 28, 16}}},
    {"Mode10Off", [](GuestMemory& t) { left_panel(t, 10, 0x80); }, {}},
    {"Mode11DrawsNothing", [](GuestMemory& t) { left_panel(t, 11, 0x70); }, {}},
    // Mode 0: the credit text of the side.
    {"CreditPlayerLabel", [](GuestMemory& t) { left_panel(t, 0, 0); t.set_u8(playing, 2); }, {{s(0x890), 16, 16}}},
    {"CreditInsertCoin", [](GuestMemory& t) { left_panel(t, 0, 0x40); }, {{s(0x7D0), 24, 16}}},
    {"CreditFreeJoin", [](GuestMemory& t) { left_panel(t, 0, 0x40); t.set_u8(switch_a, 1); }, {{s(0x9A8), 40, 16}}},
    {"CreditFreeJoinPhase80", [](GuestMemory& t) { left_panel(t, 0, 0xC0); t.set_u8(switch_a, 1); },
     {{s(0x7D0), 24, 16}}},
    {"CreditNoCoinsYet", [](GuestMemory& t) { left_panel(t, 0, 0x40); t.set_u8(coins_per_batch, 3); },
     {{s(0x96C), 40, 16}, {"nD", 40, 24}}},
    {"CreditOneCoinMore", [](GuestMemory& t) {
         left_panel(t, 0, 0x40);
         t.set_u8(coins_per_batch, 3);
         t.set_u8(coins(0), 2);
     },
     {{s(0x97C), 40, 16}, {s(0x984), 40, 24}}},
    {"CreditCoinsMore", [](GuestMemory& t) {
         left_panel(t, 0, 0x40);
         t.set_u8(coins_per_batch, 5);
         t.set_u8(coins(0), 2);
     },
     {{"oD", 40, 16}, {s(0x9A0), 40, 24}}},
    {"CreditTwoCreditStartNoCredit", [](GuestMemory& t) { left_panel(t, 0, 0x40); t.set_u8(two_credit_start, 1); },
     {{s(0x96C), 40, 16}, {s(0x974), 40, 24}}},
    {"CreditTwoCreditStartOneCredit", [](GuestMemory& t) {
         left_panel(t, 0, 0x40);
         t.set_u8(two_credit_start, 1);
         t.set_u8(credits(0), 1);
     },
     {{s(0x97C), 40, 16}, {s(0x984), 40, 24}}},
    {"CreditOfTheRightSidesOwnRecord", [](GuestMemory& t) {
         t.set_u8(panels[1] + p_display, 0);
         t.set_u16(frame_counter, 0x40);
         t.set_u8(coins_per_batch, 4);
         t.set_u8(coins(1), 1);
     },
     {{"oD", 216, 16}, {s(0x9A0), 216, 24}}},
    // The title, by its mode.
    {"TitleInsertCoin", [](GuestMemory& t) { title(t, 0, 0x30); }, {{s(0x7D0), 116, 136}}},
    {"TitleOff", [](GuestMemory& t) { title(t, 0, 0x40); }, {}},
    {"TitleTwoCreditStart", [](GuestMemory& t) { title(t, 0, 0x10); t.set_u8(two_credit_start, 1); },
     {{s(0x790), 104, 136}, {s(0x7B4), 56, 144}}},
    {"TitleTwoCreditStartOneCredit", [](GuestMemory& t) {
         title(t, 0, 0x10);
         t.set_u8(two_credit_start, 1);
         t.set_u8(credits(0), 1);
     },
     {{s(0x7A0), 88, 136}, {s(0x7B4), 56, 144}}},
    {"TitleCoinsCentred", [](GuestMemory& t) { title(t, 0, 0x10); t.set_u8(coins_per_batch, 12); },
     {{"kBC", 148, 136}}},
    {"TitleCoinsLeftCentred", [](GuestMemory& t) {
         title(t, 0, 0x10);
         t.set_u8(coins_per_batch, 12);
         t.set_u8(coins(0), 2);
     },
     {{"lBA", 148, 136}}},
    {"TitleOneCoinLeft", [](GuestMemory& t) {
         title(t, 0, 0x10);
         t.set_u8(coins_per_batch, 4);
         t.set_u8(coins(0), 3);
     },
     {{s(0x7A0), 144, 136}}},
    {"TitleFewCredits", [](GuestMemory& t) { title(t, 1, 0x10); t.set_u8(credits(0), 1); }, {{s(0x7F8), 60, 136}}},
    {"TitlePressStart", [](GuestMemory& t) { title(t, 1, 0x10); t.set_u8(credits(0), 2); }, {{s(0x7DC), 52, 136}}},
    {"TitleTwoCreditFew", [](GuestMemory& t) {
         title(t, 1, 0x10);
         t.set_u8(two_credit_start, 1);
         t.set_u8(credits(0), 3);
     },
     {{s(0x7B4), 56, 144}, {s(0x7F8), 60, 136}}},
    {"TitleOneMoreCoin", [](GuestMemory& t) {
         title(t, 1, 0x10);
         t.set_u8(credits(0), 5);
         t.set_u8(coins_per_batch, 3);
         t.set_u8(coins(0), 2);
     },
     {{s(0x7DC), 52, 136}, {s(0x814), 40, 144}}},
    {"TitleMoreCoins", [](GuestMemory& t) {
         title(t, 1, 0x10);
         t.set_u8(coins_per_batch, 5);
         t.set_u8(coins(0), 1);
     },
     {{s(0x7F8), 60, 136}, {"mE", 152, 144}}},
    {"TitleNoCoinsYetShowsNoCount", [](GuestMemory& t) { title(t, 1, 0x10); t.set_u8(coins_per_batch, 5); },
     {{s(0x7F8), 60, 136}}},
    {"TitleFreePlay", [](GuestMemory& t) { title(t, 2, 0x20); }, {{s(0x858), 116, 136}}},
    {"TitleFreePlayOff", [](GuestMemory& t) { title(t, 2, 0x40); }, {}},
    {"TitleInGameDrawsBothPanels", [](GuestMemory& t) {
         title(t, 8, 0);
         t.set_u8(panels[0] + p_display, 5);
         t.set_u8(panels[1] + p_display, 5);
     },
     {{s(0x8C0), 28, 16}, {s(0x8C0), 204, 16}}},
    {"TitleModeNine", [](GuestMemory& t) { title(t, 9, 0x30); }, {}},
};

TEST_F(Overlay, DisplayModesAndBlinkPhases) {
    for (const OverlayCase& c : overlay_cases) {
        reset();
        c.setup(mem);
        call(flow_text_overlay);
        std::vector<Drawn> expected = c.expected;
        expected.push_back({"status"});
        EXPECT_EQ(drawn, expected) << c.name;
    }
}

TEST_F(Overlay, ACreditSwitchesTheCreditDisplayToReady) {
    const struct {
        uint8_t two_credit, credits0;
        uint8_t display;
    } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 1, 0}, {1, 2, 1}};
    for (const auto& c : cases) {
        reset();
        set_u8(panels[0] + p_display, 0);
        set_u8(two_credit_start, c.two_credit);
        set_u8(credits(0), c.credits0);
        call(flow_text_overlay);
        EXPECT_EQ(u8(panels[0] + p_display), c.display) << (int)c.two_credit << (int)c.credits0;
    }
}

TEST_F(Overlay, TheFlowTextOffRemovesEverythingWithTheStatusLine) {
    reset();
    set_u8(panels[0] + p_display, 5);
    set_u8(flow_text_off, 1);
    call(flow_text_overlay);
    EXPECT_TRUE(drawn.empty());
}

} // namespace
} // namespace text_overlay_test
} // namespace zbc::test

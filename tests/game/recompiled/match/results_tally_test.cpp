// The results tally: its states one by one, the field burst, and a whole
// tally on the real effect kinds with stand-ins for the text and sound.
#include <cstdio>
#include <tuple>
#include <utility>

#include "match_fixture.h"
#include "sound_fakes.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t results_tally_step = 0x8000A778, field_scatter_step = 0x8000C2A4;
constexpr uint32_t game_sprintf = 0x80066CA0, piece_write_field = 0x80015490;
constexpr uint32_t text_draw_scaled = 0x8004E008, text_draw_string = 0x8004DAB8;
constexpr uint32_t fx_objs_update = 0x800114F8, fx_objs_draw = 0x800115BC;

constexpr uint32_t tally_cursor = 0x800C3F30, tally_bonus = 0x800C3F34;
constexpr uint32_t chain_ready = 0x80102000, release_state = 0x801D7B93;
constexpr uint32_t script_a = 0x800ACBA0, script_b = 0x800ACC90;
constexpr uint32_t time_bonuses = 0x8007C008, factors = 0x8007C020;
constexpr uint32_t rand_state = 0x800CCB30;
constexpr uint32_t pool = 0x801D55A0;
constexpr uint32_t factor_text = 0x801D0B80, factor_label = 0x801BCB30;

// The frame the routine builds below the test's call stack, and its copies
// of the two scripts.
constexpr uint32_t tally_sp = test_stack_top - 0x40 - 0x1A8;
constexpr uint32_t script_a_copy = tally_sp + 0x18, script_b_copy = tally_sp + 0x100;

// Player fields.
constexpr uint32_t f_piece_pending = 0x49, f_sweep = 0x59, f_first = 0x70, f_second = 0x71, f_count = 0x73;
constexpr uint32_t f_timer = 0xE4, f_score = 0x104;
constexpr uint32_t pads[2] = {0x80382000, 0x80382010}; // pressed at +0, held at +2
constexpr uint32_t fields[2] = {0x80300000, 0x80300200};
constexpr uint16_t button_a = 0x8000, button_b = 0x4000, button_l = 0x0020, button_r = 0x0010;

constexpr uint32_t record_at(uint32_t i) { return pool + 56 * i; }

class ResultsTally : public MatchTest {
protected:
    SoundFakes sound{SoundFakeReach::entry};
    struct Formatted {
        uint32_t buffer, format, value;
    };
    std::vector<Formatted> formatted;
    int width = 11; // the stand-in formats right-aligned in this width

    ResultsTally() {
        const uint32_t records[2] = {player_1, player_2};
        for (uint32_t i = 0; i < 2; i++) {
            mem.set_u32(records[i] + 0xB0, fields[i]);
            mem.set_u32(records[i] + 0xB4, pads[i]);
            mem.set_u32(records[i] + 0xB8, pads[i] + 2);
            mem.set_u32(records[i] + 0xD0, records[1 - i]);
            empty_field(fields[i]);
        }
        mem.set_u32(result_player, player_1);
        install_entry_fake(game_sprintf).behaves([this](uint8_t* rdram, recomp_context* ctx) {
            formatted.push_back({(uint32_t)ctx->r4, (uint32_t)ctx->r5, (uint32_t)ctx->r6});
            char text[32];
            int n = std::snprintf(text, sizeof(text), "%*u", width, (uint32_t)ctx->r6);
            for (int i = 0; i <= n; i++) {
                recomp::guest_write_u8(rdram, (uint32_t)ctx->r4 + (uint32_t)i, (uint8_t)text[i]);
            }
            ctx->r2 = (gpr)n;
        });
        for (uint32_t k = 0; k <= 10; k++) {
            mem.set_u16(time_bonuses + 2 * k, (uint16_t)(300 + k));
        }
        for (uint32_t k = 0; k <= 20; k++) {
            mem.set_u16(factors + 2 * k, (uint16_t)(k + 2));
        }
        mem.write_cstring(0x800ACB10, "x1:  ");
        mem.write_cstring(0x800ACCF0, "xMANY!");
    }

    void empty_field(uint32_t field) {
        mem.fill(field, 28 * 18, 0x80);
        for (uint32_t r = 0; r < 24; r++) {
            for (uint32_t c = 4; c < 14; c++) {
                mem.set_u8(field + 18 * r + c, 0);
            }
        }
    }
    uint32_t cell(uint32_t field, uint32_t r, uint32_t c) { return field + 18 * r + 4 + c; }

    void step() { call(results_tally_step); }
    void at(uint8_t state) { mem.set_u8(screen_step, state); }
    void hold(uint16_t buttons) { mem.set_u16(pads[0] + 2, buttons); }

    std::vector<uint32_t> records_of_kind(uint8_t kind) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 96; i++) {
            if (mem.u8(record_at(i)) != 0 && mem.u8(record_at(i) + 1) == kind) {
                out.push_back(record_at(i));
            }
        }
        return out;
    }
    const Formatted* formatted_into(uint32_t buffer) {
        const Formatted* last = nullptr;
        for (const Formatted& f : formatted) {
            if (f.buffer == buffer) {
                last = &f;
            }
        }
        return last;
    }
};

TEST_F(ResultsTally, TheTimeBonusComesFromHalfMinutesUpToTen) {
    const struct {
        uint8_t minutes, seconds;
        uint32_t total, entry;
    } cases[] = {{0, 29, 29, 0}, {0, 30, 30, 1}, {4, 59, 299, 9}, {5, 0, 300, 10}, {59, 59, 3599, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        formatted.clear();
        at(0);
        mem.set_u8(match_clock[2], c.minutes);
        mem.set_u8(match_clock[1], c.seconds);
        mem.set_u8(match_clock[3], 7); // the hours are not used
        step();
        ASSERT_NE(formatted_into(0x801BCD88), nullptr);
        EXPECT_EQ(formatted_into(0x801BCD88)->value, c.total);
        EXPECT_EQ(formatted_into(0x801BCD88)->format, 0x800ACAE0u);
        EXPECT_EQ(formatted_into(0x801D1218)->value, 300 + c.entry);
        EXPECT_EQ(formatted_into(0x801D1218)->format, 0x800ACAECu);
    }
}

TEST_F(ResultsTally, TheBonusBeforeTheFactor) {
    mem.set_u8(match_clock[2], 1);
    mem.set_u16(time_bonuses + 2 * 2, 500);
    mem.set_u8(player_1 + f_first, 3);
    mem.set_u8(player_1 + f_second, 1);
    mem.set_u8(game_active, 1);
    FakeFunction& write = install_entry_fake(piece_write_field);
    mem.set_u8(player_1 + f_piece_pending, 1);
    mem.set_u8(player_2 + f_piece_pending, 1);
    step();
    EXPECT_EQ(mem.u32(tally_bonus), 103500u);
    EXPECT_EQ(mem.u8(screen_step), 1);
    EXPECT_EQ(mem.u32(player_1 + f_timer), 60u);
    ASSERT_EQ(write.call_count(), 2u);
    EXPECT_EQ(write.calls()[0].a0, player_1);
    EXPECT_EQ(write.calls()[1].a0, player_2);
    EXPECT_EQ(mem.u8(player_1 + f_piece_pending), 0);
    EXPECT_EQ(mem.u8(player_2 + f_piece_pending), 0);
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> expected = {
        {0x801BCD88, 0x800ACAE0, 60},   {0x801D1218, 0x800ACAEC, 500},   {0x801D0B64, 0x800ACAE0, 3},
        {0x801CDAB8, 0x800ACCE4, 3000}, {0x801D1008, 0x800ACAE0, 1},     {0x8019D060, 0x800ACCE8, 100000},
        {0x80102001, 0x800ACCE8, 103500}, {0x801D0B80, 0x800ACCEC, 1000}, {0x801CDEC8, 0x800ACCEC, 100000}};
    ASSERT_EQ(formatted.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(formatted[i].buffer, std::get<0>(expected[i])) << i;
        EXPECT_EQ(formatted[i].format, std::get<1>(expected[i])) << i;
        EXPECT_EQ(formatted[i].value, std::get<2>(expected[i])) << i;
    }
    EXPECT_EQ(sound.requests(), (std::vector<SoundRequest>{{SoundRoutine::music_fade_out_fast, 0, 0}}));
}

TEST_F(ResultsTally, TheBurstWaitsForTheSweepToBeOverOrNotStarted) {
    const struct {
        int8_t sweep;
        uint8_t next;
    } cases[] = {{0, 2}, {101, 2}, {41, 1}, {100, 1}, {1, 1}};
    for (const auto& c : cases) {
        at(1);
        mem.set_u8(player_1 + f_sweep, (uint8_t)c.sweep);
        step();
        EXPECT_EQ(mem.u8(screen_step), c.next) << (int)c.sweep;
    }
}

TEST_F(ResultsTally, TheListAndItsMarkerComeOnceBothFieldsAreEmpty) {
    const struct {
        uint8_t count;
        uint8_t marked_line;
        float marker_x;
    } cases[] = {{0, 1, 148.0f}, {9, 10, 148.0f}, {10, 11, 152.0f}, {25, 21, 152.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        mem.fill(pool, 96 * 56, 0);
        formatted.clear();
        mem.set_u8(player_1 + f_count, c.count);
        mem.set_u8(cell(fields[1], 20, 3), 5);
        mem.set_u32(player_1 + f_timer, 2);
        at(2);
        step();
        EXPECT_EQ(mem.u8(screen_step), 2); // the opponent's cell is still there
        EXPECT_EQ(mem.u32(player_1 + f_timer), 1u);
        while (mem.u8(screen_step) == 2) {
            step();
        }
        EXPECT_EQ(mem.u32(player_1 + f_timer), 0u);
        EXPECT_EQ(mem.u32(tally_cursor), script_a_copy);
        EXPECT_EQ(mem.u8(chain_ready), 1);
        EXPECT_EQ(mem.u8(release_state), 0);
        std::vector<uint32_t> lines = records_of_kind(3);
        ASSERT_EQ(lines.size(), 22u);
        for (uint32_t k = 0; k < 22; k++) {
            EXPECT_EQ(mem.u8(lines[k] + 5), 21 - k);
        }
        std::vector<uint32_t> markers = records_of_kind(4);
        ASSERT_EQ(markers.size(), 1u);
        uint32_t marker = markers[0];
        EXPECT_EQ(mem.u8(marker + 5), 1);
        EXPECT_EQ(mem.f32(marker + 0x0C), c.marker_x);
        EXPECT_EQ(mem.f32(marker + 0x10), 129.0f);
        EXPECT_EQ(mem.u32(marker + 0x18), 255u);
        EXPECT_EQ(mem.u32(marker + 0x1C), 4u);
        EXPECT_EQ(mem.u32(marker + 0x20), 0x801BC720u);
        uint32_t line = mem.u32(marker + 0x24);
        EXPECT_EQ(mem.u8(line + 1), 3);
        EXPECT_EQ(mem.u8(line + 5), c.marked_line);
        // The marker's text is the uncapped count.
        ASSERT_NE(formatted_into(0x801BC720), nullptr);
        EXPECT_EQ(formatted_into(0x801BC720)->format, 0x800ACA48u);
        EXPECT_EQ(formatted_into(0x801BC720)->value, c.count);
    }
}

TEST_F(ResultsTally, TheBurstMovesMarkedCellsOutOfTheField) {
    uint32_t f = fields[0];
    mem.set_u32(player_1 + f_timer, 0); // every visited cell is marked
    mem.set_u8(cell(f, 3, 2), 7);
    mem.set_u8(cell(f, 20, 5), 6);
    mem.set_u8(cell(f, 14, 9), 4); // the upper pass's last row
    mem.set_u8(cell(f, 15, 9), 3); // the lower pass's last row
    uint32_t state = 4711;
    mem.set_u32(rand_state, state);
    EXPECT_EQ(v0(call(field_scatter_step, {player_1})), 1u);
    EXPECT_EQ(mem.u8(cell(f, 2, 2)), 7 | 0x20);
    EXPECT_EQ(mem.u8(cell(f, 3, 2)), 0);
    EXPECT_EQ(mem.u8(cell(f, 21, 5)), 6 | 0x20);
    EXPECT_EQ(mem.u8(cell(f, 13, 9)), 4 | 0x20);
    EXPECT_EQ(mem.u8(cell(f, 16, 9)), 3 | 0x20);
    // One random number for each non-empty cell visited.
    for (int k = 0; k < 4; k++) {
        state = state * 1103515245u + 12345u;
    }
    EXPECT_EQ(mem.u32(rand_state), state);
    // A cell in the top row leaves the field; the bottom row's falls out.
    mem.set_u8(cell(f, 2, 2), 0);
    mem.set_u8(cell(f, 0, 1), 0x21);
    mem.set_u8(cell(f, 23, 1), 0x22);
    call(field_scatter_step, {player_1});
    EXPECT_EQ(mem.u8(cell(f, 0, 1)), 0);
    EXPECT_EQ(mem.u8(cell(f, 23, 1)), 0);
    EXPECT_EQ(mem.u8(f + 18 * 24 + 5), 0x80); // the floor stays
}

TEST_F(ResultsTally, TheBurstOfAnEmptyFieldDrawsNoRandomNumber) {
    mem.set_u32(rand_state, 99);
    EXPECT_EQ(v0(call(field_scatter_step, {player_1})), 0u);
    EXPECT_EQ(mem.u32(rand_state), 99u);
}

TEST_F(ResultsTally, AnUnmarkedCellOfARunningTimerStaysOnAnEvenNumber) {
    // With the timer running only odd numbers mark: follow the generator.
    mem.set_u32(player_1 + f_timer, 30);
    mem.set_u8(cell(fields[0], 5, 0), 2);
    uint32_t state = 1;
    mem.set_u32(rand_state, state);
    call(field_scatter_step, {player_1});
    state = state * 1103515245u + 12345u;
    bool odd = ((((state + 1) >> 16) & 0x7FFF) & 1) != 0;
    EXPECT_EQ(mem.u8(cell(fields[0], 5, 0)), odd ? 0 : 2);
    EXPECT_EQ(mem.u8(cell(fields[0], 4, 0)), odd ? (2 | 0x20) : 0);
}

// Two script entries and the end: a badge and a text, one per frame while
// the chain is ready, shifted by 172 on the right side.
TEST_F(ResultsTally, TheScriptSpawnsOneEntryEachTimeTheChainIsReady) {
    GuestTable(rdram(), script_a).u16(10).u16(20).u8(0x85).u8(0).u16(0).u32(0)
        .u16(30).u16(40).u8(2).u8(0x80).u16(0).u32(0x80381000)
        .u16(0).u16(0).u32(0).u32(0);
    mem.set_u8(player_1 + 0x05, 1);
    at(2);
    step(); // empty fields: the script starts
    for (uint32_t line : records_of_kind(3)) {
        mem.set_u8(line, 0); // only the script's effects matter here
    }
    for (uint32_t marker : records_of_kind(4)) {
        mem.set_u8(marker, 0);
    }
    step();
    std::vector<uint32_t> badges = records_of_kind(6);
    ASSERT_EQ(badges.size(), 1u);
    EXPECT_EQ(mem.u8(badges[0] + 6), 5);
    EXPECT_EQ(mem.f32(badges[0] + 0x0C), 182.0f);
    EXPECT_EQ(mem.f32(badges[0] + 0x10), 20.0f);
    EXPECT_EQ(mem.u8(chain_ready), 0);
    EXPECT_EQ(mem.u32(tally_cursor), script_a_copy + 12);
    step(); // the chain is not ready: nothing
    EXPECT_TRUE(records_of_kind(2).empty());
    mem.set_u8(chain_ready, 1);
    step();
    std::vector<uint32_t> texts = records_of_kind(2);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(mem.u32(texts[0] + 0x18), 0x80381000u);
    EXPECT_EQ(mem.f32(texts[0] + 0x0C), 202.0f);
    EXPECT_EQ(mem.f32(texts[0] + 0x10), 40.0f);
    EXPECT_EQ(mem.s32(texts[0] + 0x28), 2);
    EXPECT_EQ(mem.s32(texts[0] + 0x30), -128);
    mem.set_u8(chain_ready, 1);
    step();
    EXPECT_EQ(mem.u8(screen_step), 4);
    EXPECT_EQ(mem.u32(player_1 + f_timer), 60u);
    EXPECT_EQ(mem.u32(tally_cursor), script_a_copy + 36);
}

TEST_F(ResultsTally, TheWaitLasts61Or21FramesOrOne) {
    const struct {
        uint16_t held;
        int frames;
    } cases[] = {{0, 61}, {button_a, 21}, {button_b, 21}, {button_l, 1}, {button_r | button_a, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        mem.fill(pool, 96 * 56, 0);
        hold(c.held);
        at(4);
        mem.set_u32(player_1 + f_timer, 60);
        int frames = 0;
        while (mem.u8(screen_step) == 4 && frames < 100) {
            step();
            frames++;
        }
        EXPECT_EQ(frames, c.frames);
    }
}

TEST_F(ResultsTally, TheWaitReleasesTheEffectsAndGlidesTheTotalIn) {
    for (uint8_t side : {0, 1}) {
        SCOPED_TRACE(side);
        mem.fill(pool, 96 * 56, 0);
        formatted.clear();
        mem.set_u8(player_1 + 0x05, side);
        mem.set_u32(tally_bonus, 103500);
        hold(button_l);
        at(4);
        step();
        EXPECT_EQ(mem.u8(screen_step), 5);
        EXPECT_EQ(mem.u8(release_state), 1);
        EXPECT_EQ(mem.u8(chain_ready), 1);
        EXPECT_EQ(mem.u32(tally_cursor), script_b_copy);
        std::vector<uint32_t> totals = records_of_kind(4);
        ASSERT_EQ(totals.size(), 1u);
        uint32_t total = totals[0];
        EXPECT_EQ(mem.u8(total + 5), 0);
        EXPECT_EQ(mem.u32(total + 0x18), 255u);
        EXPECT_EQ(mem.u32(total + 0x1C), 2u);
        EXPECT_EQ(mem.u32(total + 0x20), 0x801D0B6Fu);
        EXPECT_EQ(mem.u32(total + 0x24), side == 1 ? 222u : 50u);
        EXPECT_EQ(mem.f32(total + 0x0C), side == 1 ? 222.0f : 50.0f);
        EXPECT_EQ(mem.u32(total + 0x28), 120u);
        EXPECT_EQ(mem.f32(total + 0x10), 208.0f);
        ASSERT_NE(formatted_into(0x801D0B6F), nullptr);
        EXPECT_EQ(formatted_into(0x801D0B6F)->value, 103500u);
    }
}

TEST_F(ResultsTally, TheFactorOfTheCappedCountMultipliesTheBonus) {
    const struct {
        uint8_t count;
        uint32_t s;
        uint16_t factor;
        uint32_t bonus, result;
        const char* label;
    } cases[] = {
        {25, 20, 22, 103500, 2277000, "xMANY!"},
        {1, 1, 3, 103500, 310500, "x1:  "},
        {0, 0, 2, 500, 1000, "x1:  "},
        {20, 20, 10000, 103500, 999999999, "xMANY!"},  // above the cap
        {20, 20, 50000, 103500, 880032704, "xMANY!"},  // wrapped, below the cap
        {20, 20, 30000, 103500, 999999999, "xMANY!"},  // a negative word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        formatted.clear();
        mem.set_u8(player_1 + f_count, c.count);
        mem.set_u16(factors + 2 * c.s, c.factor);
        mem.set_u32(tally_bonus, c.bonus);
        mem.set_u8(release_state, 1);
        at(5);
        step();
        EXPECT_EQ(mem.u8(screen_step), 5); // waits for the total to have left
        mem.set_u8(release_state, 2);
        step();
        EXPECT_EQ(mem.u8(screen_step), 6);
        EXPECT_EQ(mem.u32(tally_bonus), c.result);
        ASSERT_EQ(formatted.size(), 4u);
        EXPECT_EQ(formatted[0].value, c.s);
        EXPECT_EQ(formatted[1].value, c.bonus);
        EXPECT_EQ(formatted[1].format, 0x800ACCE8u);
        EXPECT_EQ(formatted[2].buffer, factor_text);
        EXPECT_EQ(formatted[2].value, c.factor);
        EXPECT_EQ(formatted[3].buffer, 0x80102001u);
        EXPECT_EQ(formatted[3].format, 0x800ACAD4u);
        EXPECT_EQ(formatted[3].value, c.result);
        EXPECT_EQ(mem.read_cstring(factor_label).substr(0, std::string(c.label).size()), c.label);
    }
}

TEST_F(ResultsTally, TheFactorTextGetsItsMark) {
    const struct {
        int width;
        uint16_t factor;
        const char* text;
    } cases[] = {
        {12, 5, "          *5"},   // index 10 holds a space
        {11, 15, "        *15"},   // index 9 holds a digit, 8 a space
        {11, 5, "         *5"},    // index 9 holds a space
        {11, 12345, "     *12345"},
        {10, 10000, "    *10000"}, // ten long: index 10 is the end
        {10, 1234, "     *1234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        width = c.width;
        mem.set_u16(factors, c.factor);
        mem.set_u8(player_1 + f_count, 0);
        mem.set_u8(release_state, 2);
        at(5);
        step();
        EXPECT_EQ(mem.read_cstring(factor_text), c.text);
    }
}

// A factor text without a space keeps its digits and the bytes before it.
TEST_F(ResultsTally, AFactorTextWithoutASpaceIsLeftAlone) {
    width = 11;
    mem.set_u16(factors, 12345);
    mem.set_u8(factor_text - 1, ' ');
    install_entry_fake(game_sprintf).behaves([](uint8_t* rdram, recomp_context* ctx) {
        const char* digits = "12345678901";
        for (uint32_t i = 0; i <= 11; i++) {
            recomp::guest_write_u8(rdram, (uint32_t)ctx->r4 + i, i < 11 ? (uint8_t)digits[i] : 0);
        }
    });
    mem.set_u8(release_state, 2);
    at(5);
    step();
    EXPECT_EQ(mem.read_cstring(factor_text), "12345678901");
    EXPECT_EQ(mem.u8(factor_text - 1), ' ');
}

TEST_F(ResultsTally, TheAwardIsCappedAtTheScoreLimit) {
    const struct {
        uint32_t score, bonus, result;
    } cases[] = {
        {999999000, 5000, 999999999}, {1000, 5000, 6000}, {0x7FFFFFF0, 0x20, 999999999}, {999999999, 0, 999999999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        sound.clear();
        mem.set_u8(player_1 + 0x05, 1);
        mem.set_u32(player_1 + f_score, c.score);
        mem.set_u32(tally_bonus, c.bonus);
        mem.set_u32(player_1 + f_timer, 60);
        at(7);
        int frames = 0;
        while (mem.u8(screen_step) == 7) {
            step();
            frames++;
        }
        EXPECT_EQ(frames, 61);
        EXPECT_EQ(mem.u32(player_1 + f_score), c.result);
        EXPECT_EQ(sound.requests(), (std::vector<SoundRequest>{{SoundRoutine::sound_play_side, 2, 1}}));
    }
}

TEST_F(ResultsTally, TheFinalWaitEndsInPhaseSix) {
    const struct {
        uint8_t flags, state;
        uint16_t pressed, held;
        int frames;
    } cases[] = {
        {0x00, 9, 0, 0, 121},
        {0x00, 9, 0, button_l, 1},
        {0x80, 9, 0, button_r, 121},     // a computer waits for the countdown
        {0x00, 10, 0, button_l, 121},    // state 10 reads the newly pressed buttons
        {0x00, 10, button_r, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.flags));
        mem.set_u8(player_1 + 0x05, c.flags);
        mem.set_u16(pads[0], c.pressed);
        mem.set_u16(pads[0] + 2, c.held);
        mem.set_u8(screen_phase, 5);
        at(8);
        step();
        EXPECT_EQ(mem.u8(screen_step), 9);
        EXPECT_EQ(mem.u32(player_1 + f_timer), 120u);
        at(c.state);
        int frames = 0;
        while (mem.u8(screen_phase) == 5 && frames < 200) {
            step();
            frames++;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(mem.u8(screen_step), 0);
        EXPECT_EQ(mem.u8(screen_phase), 6);
    }
}

TEST_F(ResultsTally, LeavingTheSceneInterruptsAnyState) {
    mem.set_u8(scene_exit_flag, 1);
    mem.set_u8(screen_phase, 5);
    at(4);
    mem.set_u32(player_1 + f_timer, 60);
    step();
    EXPECT_EQ(mem.u8(screen_phase), 7);
    EXPECT_EQ(mem.u8(screen_step), 0);
    EXPECT_EQ(mem.u32(player_1 + f_timer), 60u);
}

TEST_F(ResultsTally, ACursorFromAnotherStackDepthStopsDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#else
    mem.set_u8(chain_ready, 1);
    mem.set_u32(tally_cursor, script_a_copy - 0x100);
    at(3);
    EXPECT_DEATH(step(), "tally_cursor");
#endif
}

// --- A whole tally ---

class WholeTally : public ResultsTally {
protected:
    WholeTally() {
        install_entry_fake(text_draw_scaled);
        install_entry_fake(text_draw_string);
        plant_effect_state_tables(rdram());
        const uint32_t updates[] = {0x80029530, 0x80029FA0, 0x8002A220, 0x8002A900,
                                    0x8002AF80, 0x8002B3A0, 0x8002BDB0};
        const uint32_t draws[] = {0x80029CC8, 0x8002A0F4, 0x8002A680, 0x8002AD9C,
                                  0x8002B340, 0x8002B690, 0x8002C0A8};
        for (uint32_t k = 0; k < 7; k++) {
            mem.set_u32(0x80081398 + 4 * k, updates[k]);
            mem.set_u32(0x800813B4 + 4 * k, draws[k]);
        }
        for (uint32_t at : {0x800AD660u, 0x800AD668u, 0x800AD6E0u, 0x800AD6E8u}) {
            mem.set_u64(at, double_bits(1.0));
        }
        mem.write_cstring(0x80381000, "TIME");
        mem.write_cstring(0x80381010, "BONUS");
        mem.write_cstring(0x80381020, "TOTAL");
        GuestTable(rdram(), script_a).u16(40).u16(60).u8(1).u8(0).u16(0).u32(0x80381000)
            .u16(100).u16(80).u8(0x83).u8(0).u16(0).u32(0)
            .u16(40).u16(80).u8(1).u8(0).u16(0).u32(0x80381010)
            .u16(0).u16(0).u32(0).u32(0);
        GuestTable(rdram(), script_b).u16(40).u16(100).u8(1).u8(1).u16(0).u32(0x80381020)
            .u16(0).u16(0).u32(0).u32(0);
        // The match's result: 2 minutes 10 seconds, counts 3, 1 and 7.
        mem.set_u8(match_clock[2], 2);
        mem.set_u8(match_clock[1], 10);
        mem.set_u8(player_1 + f_first, 3);
        mem.set_u8(player_1 + f_second, 1);
        mem.set_u8(player_1 + f_count, 7);
        mem.set_u32(player_1 + f_score, 5000);
        mem.set_u8(screen_phase, 5);
        // Both fields hold a few cells to burst.
        mem.set_u8(cell(fields[0], 17, 0), 3);
        mem.set_u8(cell(fields[0], 23, 9), 4);
        mem.set_u8(cell(fields[1], 10, 4), 8);
        mem.set_u32(rand_state, 2024);
    }
};

TEST_F(WholeTally, TheTallyRunsToPhaseSixOnTheRealEffects) {
    std::vector<std::pair<int, uint8_t>> states;
    int frame = 0;
    for (; frame < 2000 && mem.u8(screen_phase) == 5; frame++) {
        mem.set_u32(dl_head, display_list);
        mem.set_u32(0x801D4470, 0);
        mem.set_u16(frame_count, (uint16_t)frame);
        step();
        if (states.empty() || states.back().second != mem.u8(screen_step)) {
            states.push_back({frame, mem.u8(screen_step)});
        }
        call(fx_objs_update);
        call(fx_objs_draw);
    }
    EXPECT_EQ(mem.u8(screen_phase), 6);
    EXPECT_EQ(mem.u8(screen_step), 0);
    std::vector<uint8_t> order;
    for (const auto& s : states) {
        order.push_back(s.second);
    }
    EXPECT_EQ(order, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
    // 130 seconds: time bonus entry 4; the count's factor entry 7 (9).
    EXPECT_EQ(mem.u32(tally_bonus), (100000u + 3000u + 304u) * 9u);
    EXPECT_EQ(mem.u32(player_1 + f_score), 5000u + (100000u + 3000u + 304u) * 9u);
    EXPECT_EQ(mem.u8(release_state), 2);
    // The typed texts clicked for their letters and the badge for its landing;
    // the award sounded on the player's side.
    size_t clicks = 0;
    for (const SoundRequest& r : sound.requests()) {
        clicks += r.routine == SoundRoutine::sound_play_side && r.number == 41;
    }
    EXPECT_EQ(clicks, 4u + 1u + 5u + 5u);
    EXPECT_EQ(sound.requests().back(), (SoundRequest{SoundRoutine::sound_play_side, 2, 0}));
    // The marker landed on the count's line and lit it before the line
    // handed its numbers over: both gliding texts took the lit palette.
    std::vector<uint32_t> handed_over;
    for (uint32_t glide : records_of_kind(4)) {
        if (mem.u32(glide + 0x20) == 0x801BC720 || mem.u32(glide + 0x20) == 0x80103030) {
            handed_over.push_back(mem.u32(glide + 0x1C));
        }
    }
    EXPECT_EQ(handed_over, (std::vector<uint32_t>{4, 4}));
    // Both fields burst empty.
    for (uint32_t f : fields) {
        for (uint32_t r = 0; r < 24; r++) {
            for (uint32_t col = 0; col < 10; col++) {
                ASSERT_EQ(mem.u8(cell(f, r, col)), 0) << r << " " << col;
            }
        }
    }
}

} // namespace
} // namespace zbc::test

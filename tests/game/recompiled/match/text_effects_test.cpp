// The typed text effect and the results list lines.
#include <bit>
#include <cstring>

#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

// The typed text.
constexpr uint32_t fx_text_update = 0x8002A220, fx_text_type_in = 0x8002A250, fx_text_hold = 0x8002A57C;
constexpr uint32_t fx_text_zoom_out = 0x8002A5B0, fx_text_draw_chars = 0x8002A6B0;
constexpr uint32_t fx_text_draw_scaled = 0x8002A738;
// The list lines.
constexpr uint32_t fx_list_update = 0x8002A900, fx_list_init = 0x8002A930, fx_state_advance = 0x8002A9AC;
constexpr uint32_t fx_list_scroll = 0x8002A9BC, fx_list_hand_over = 0x8002ABC8, fx_list_free = 0x8002AD80;
constexpr uint32_t fx_list_draw = 0x8002AD9C, func_8002AF20 = 0x8002AF20;

constexpr uint32_t text_draw_scaled = 0x8004E008, game_sprintf = 0x80066CA0;
constexpr uint32_t pool = 0x801D55A0, chain_ready = 0x80102000, release_state = 0x801D7B93;
constexpr uint32_t char_records = 0x801BCD30, tally_text = 0x801BCD88;
constexpr uint32_t landed_scale = 0x800AD660, settled_scale = 0x800AD668;
constexpr uint32_t text_states = 0x80082BA0, list_states = 0x80082BC0;

constexpr uint32_t record_at(uint32_t i) { return pool + 56 * i; }
constexpr uint32_t char_record(uint32_t i) { return char_records + 8 * i; }

// Record fields.
constexpr uint32_t f_active = 0, f_kind = 1, f_state = 2, f_substate = 3, f_variant = 5, f_layer = 8;
constexpr uint32_t f_x = 0x0C, f_y = 0x10, f_w18 = 0x18, f_w1C = 0x1C, f_w20 = 0x20, f_w24 = 0x24, f_w28 = 0x28,
                   f_w2C = 0x2C, f_w30 = 0x30;

constexpr uint32_t text = 0x80381000;
constexpr uint32_t held_pad = 0x80382002;
constexpr uint16_t held_a = 0x8000, held_b = 0x4000, held_l = 0x0020, held_r = 0x0010;

class TextEffects : public MatchTest {
protected:
    FakeFunction& sounds = install_entry_fake(sound_play_side);
    uint32_t record = record_at(4);

    TextEffects() {
        mem.set_u32(result_player, player_1);
        mem.set_u32(player_1 + 0xB8, held_pad);
        mem.set_u8(player_1 + 0x05, 0x81);
        mem.set_u32(player_1 + 0xD0, player_2);
        mem.set_u64(landed_scale, double_bits(1.0));
        mem.set_u64(settled_scale, double_bits(1.0));
        mem.set_u8(record, 1);
        mem.set_u8(record + f_kind, 2);
    }

    void typing(const char* characters, uint32_t reveal_all = 0) {
        mem.write_cstring(text, characters);
        mem.set_u32(record + f_w18, text);
        mem.set_u32(record + f_w30, reveal_all);
        mem.set_u8(record + f_state, 0);
        mem.set_u8(record + f_substate, 0);
        call(fx_text_type_in, {record}); // the set-up
    }
    void step() { call(fx_text_type_in, {record}); }
    void hold(uint16_t buttons) { mem.set_u16(held_pad, buttons); }
    int32_t shown() { return mem.s32(record + f_w20); }
    float scale(uint32_t i) { return mem.f32(char_record(i)); }
    uint8_t level(uint32_t i) { return mem.u8(char_record(i) + 4); }
};

// --- Typed text ---

TEST_F(TextEffects, TypingShowsACharacterEverySixFramesWithItsSpace) {
    typing("AB C");
    EXPECT_EQ(mem.u32(record + f_w1C), 4u);
    EXPECT_EQ(mem.u32(record + f_w24), 12u);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(scale(i), 5.0f);
        EXPECT_EQ(level(i), 0);
    }
    std::vector<int> shown_from(5, -1);
    std::vector<uint8_t> first_levels;
    int settled_at = -1;
    for (int k = 1; k <= 40 && settled_at < 0; k++) {
        step();
        if (shown_from[(size_t)shown()] < 0) {
            shown_from[(size_t)shown()] = k;
        }
        if (k > 12 && k <= 19) {
            first_levels.push_back(level(0));
        }
        if (mem.u8(record + f_state) == 1) {
            settled_at = k;
        }
    }
    EXPECT_EQ(shown_from[1], 12);
    EXPECT_EQ(shown_from[2], -1); // B comes with its space
    EXPECT_EQ(shown_from[3], 18);
    EXPECT_EQ(shown_from[4], 24);
    EXPECT_EQ(first_levels, (std::vector<uint8_t>{42, 84, 126, 168, 210, 252, 255}));
    // C shrinks from 5.0 by 0.6 a frame and lands on its seventh.
    EXPECT_EQ(settled_at, 31);
    EXPECT_EQ(mem.u32(record + f_w2C), 120u);
    EXPECT_EQ(mem.u8(chain_ready), 1);
    // A click for A, B and C; none for the space.
    ASSERT_EQ(sounds.call_count(), 3u);
    for (const RecordedCall& c : sounds.calls()) {
        EXPECT_EQ(c.a0, 41u);
        EXPECT_EQ(c.a1, 1u);
    }
}

TEST_F(TextEffects, RevealAllShowsEveryCharacterAtOnceAtTheNormalPace) {
    typing("AB C", 1);
    step();
    EXPECT_EQ(shown(), 4);
    step();
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(scale(i), 5.0f - 0.6f);
        EXPECT_EQ(level(i), 42);
    }
}

TEST_F(TextEffects, LOrRSettlesTheTextWithOneClick) {
    for (uint16_t trigger : {held_l, held_r}) {
        SCOPED_TRACE(trigger);
        size_t before = sounds.call_count();
        typing("AB C");
        for (int k = 1; k <= 13; k++) {
            step();
        }
        EXPECT_EQ(shown(), 1);
        hold(trigger);
        step();
        EXPECT_EQ(shown(), 4);
        EXPECT_EQ(scale(0), 1.0f);
        EXPECT_EQ(level(0), 255);
        EXPECT_EQ(mem.u8(record + f_state), 0);
        step();
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(scale(i), 1.0f);
            EXPECT_EQ(level(i), 255);
        }
        EXPECT_EQ(mem.u8(record + f_state), 1);
        EXPECT_EQ(sounds.call_count(), before + 1);
        hold(0);
    }
}

TEST_F(TextEffects, AOrBRaisesTheLevelsByAHundredTwentySix) {
    for (uint16_t button : {held_a, held_b}) {
        SCOPED_TRACE(button);
        typing("A");
        hold(button);
        std::vector<uint8_t> levels;
        for (int k = 1; k <= 15; k++) {
            step();
            if (k >= 12) {
                levels.push_back(level(0));
            }
        }
        // Shown on the 12th step (the first wait is always 12), then quick.
        EXPECT_EQ(levels, (std::vector<uint8_t>{0, 126, 252, 255}));
        hold(0);
    }
}

TEST_F(TextEffects, TheHoldWaitsForTheRelease) {
    mem.set_u8(record + f_state, 1);
    mem.set_u8(record + f_substate, 4);
    mem.set_u8(release_state, 0);
    call(fx_text_hold, {record});
    EXPECT_EQ(mem.u8(record + f_state), 1);
    mem.set_u8(release_state, 1);
    call(fx_text_hold, {record});
    EXPECT_EQ(mem.u8(record + f_state), 2);
    EXPECT_EQ(mem.u8(record + f_substate), 0);
    EXPECT_EQ(mem.u32(record + f_w1C), 0x10000u);
    EXPECT_EQ(mem.u32(record + f_w20), 255u);
}

TEST_F(TextEffects, TheZoomOutIsFreedOnItsEighthCall) {
    const struct {
        uint16_t held;
        std::vector<int32_t> levels;
        int32_t scale_step;
    } cases[] = {
        {0, {213, 171, 129, 87, 45, 0}, 3932},
        {held_b, {129, 0}, 11796},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        hold(c.held);
        mem.set_u8(record, 1);
        mem.set_u8(record + f_state, 2);
        mem.set_u8(record + f_substate, 0);
        mem.set_u8(release_state, 1);
        call(fx_text_zoom_out, {record});
        EXPECT_EQ(mem.u32(record + f_w1C), 0x10000u);
        std::vector<int32_t> levels;
        while (mem.u8(record + f_substate) == 1) {
            call(fx_text_zoom_out, {record});
            levels.push_back(mem.s32(record + f_w20));
        }
        EXPECT_EQ(levels, c.levels);
        EXPECT_EQ(mem.s32(record + f_w1C), 0x10000 + c.scale_step * (int32_t)c.levels.size());
        EXPECT_EQ(mem.u8(record), 1);
        call(fx_text_zoom_out, {record});
        EXPECT_EQ(mem.u8(record), 0);
        EXPECT_EQ(mem.u8(release_state), 2);
    }
}

TEST_F(TextEffects, TheStatesRunFromTheGamesTable) {
    mem.set_u32(text_states, fx_text_type_in);
    mem.set_u32(text_states + 4, fx_text_hold);
    mem.set_u32(text_states + 8, fx_text_zoom_out);
    mem.write_cstring(text, "A");
    mem.set_u32(record + f_w18, text);
    mem.set_u32(record + f_w30, 1);
    hold(held_l);
    for (int k = 0; k < 3; k++) {
        call(fx_text_update, {record});
    }
    EXPECT_EQ(mem.u8(record + f_state), 1);
    mem.set_u8(release_state, 1);
    hold(held_a);
    // The release, the zoom's set-up, two quick steps, the free.
    for (int k = 0; k < 5 && mem.u8(record) != 0; k++) {
        call(fx_text_update, {record});
    }
    EXPECT_EQ(mem.u8(record), 0);
}

// An empty text has no last character: the record before the array is
// never taken for it.
TEST_F(TextEffects, AnEmptyTextNeverSettles) {
    recomp::guest_write_f32(rdram(), char_records - 8, 1.0f);
    mem.set_u8(char_records - 8 + 4, 255);
    mem.set_u8(chain_ready, 0);
    typing("");
    for (int k = 0; k < 20; k++) {
        step();
    }
    EXPECT_EQ(mem.u8(record + f_state), 0);
    EXPECT_EQ(mem.u8(chain_ready), 0);
}

// A text longer than the eleven records leaves the tally's text buffer alone
// and settles on its eleventh record.
TEST_F(TextEffects, ALongTextUsesElevenRecordsOnly) {
    for (uint32_t i = 0; i < 32; i++) {
        mem.set_u8(tally_text + i, 0xAB);
    }
    typing("ABCDEFGHIJKLMN");
    hold(held_l);
    for (int k = 0; k < 3; k++) {
        step();
    }
    for (uint32_t i = 0; i < 32; i++) {
        ASSERT_EQ(mem.u8(tally_text + i), 0xAB) << i;
    }
    EXPECT_EQ(scale(10), 1.0f);
    EXPECT_EQ(mem.u8(record + f_state), 1);
}

TEST_F(TextEffects, EachCharacterIsDrawnWithItsOwnScaleAndLevel) {
    struct Drawn {
        std::string text;
        uint32_t x, y, palette;
        float scale_x, scale_y;
        uint32_t level;
    };
    std::vector<Drawn> drawn_texts;
    install_entry_fake(text_draw_scaled).behaves([&](uint8_t* rdram, recomp_context* ctx) {
        uint32_t sp = (uint32_t)ctx->r29;
        drawn_texts.push_back({mem.read_cstring((uint32_t)ctx->r4), (uint32_t)ctx->r5,
                               (uint32_t)ctx->r6, (uint32_t)ctx->r7,
                               recomp::guest_read_f32(rdram, sp + 16), recomp::guest_read_f32(rdram, sp + 20),
                               recomp::guest_read_u32(rdram, sp + 24)});
    });
    mem.write_cstring(text, "AB");
    mem.set_u32(record + f_w18, text);
    mem.set_f32(record + f_x, 40.75f);
    mem.set_f32(record + f_y, 99.5f);
    mem.set_u32(record + f_w28, 0x123456F3);
    recomp::guest_write_f32(rdram(), char_record(0), 2.5f);
    mem.set_u8(char_record(0) + 4, 77);
    recomp::guest_write_f32(rdram(), char_record(1), 5.0f);
    mem.set_u8(char_record(1) + 4, 0);
    call(fx_text_draw_chars, {record});
    ASSERT_EQ(drawn_texts.size(), 2u);
    EXPECT_EQ(drawn_texts[0].text, "A");
    EXPECT_EQ(drawn_texts[0].x, 40u);
    EXPECT_EQ(drawn_texts[0].y, 99u);
    EXPECT_EQ(drawn_texts[0].palette, (uint32_t)-13);
    EXPECT_EQ(drawn_texts[0].scale_x, 2.5f);
    EXPECT_EQ(drawn_texts[0].scale_y, 2.5f);
    EXPECT_EQ(drawn_texts[0].level, 77u);
    EXPECT_EQ(drawn_texts[1].text, "B");
    EXPECT_EQ(drawn_texts[1].x, 48u);
    EXPECT_EQ(drawn_texts[1].scale_x, 5.0f);
    EXPECT_EQ(drawn_texts[1].level, 0u); // not shown yet, drawn anyway

    // The zoom-out draws the whole text at the record's 16.16 scale.
    drawn_texts.clear();
    mem.set_u32(record + f_w1C, 0x18000);
    mem.set_u32(record + f_w20, 0x1AB);
    call(fx_text_draw_scaled, {record});
    ASSERT_EQ(drawn_texts.size(), 1u);
    EXPECT_EQ(drawn_texts[0].text, "AB");
    EXPECT_EQ(drawn_texts[0].palette, 0x123456F3u);
    EXPECT_EQ(drawn_texts[0].scale_x, 1.5f);
    EXPECT_EQ(drawn_texts[0].level, 0xABu);
}

// --- Results list lines ---

class ListLines : public TextEffects {
protected:
    struct Formatted {
        uint32_t buffer, format;
        int32_t value;
    };
    std::vector<Formatted> formatted;

    ListLines() {
        // The formats write "12 3": one inner space.
        install_entry_fake(game_sprintf).behaves([this](uint8_t* rdram, recomp_context* ctx) {
            formatted.push_back({(uint32_t)ctx->r4, (uint32_t)ctx->r5, (int32_t)ctx->r6});
            const char* written = "12 3";
            for (uint32_t i = 0; i <= 4; i++) {
                recomp::guest_write_u8(rdram, (uint32_t)ctx->r4 + i, (uint8_t)written[i]);
            }
            ctx->r2 = 4;
        });
        mem.set_u32(list_states, fx_list_init);
        mem.set_u32(list_states + 4, fx_state_advance);
        mem.set_u32(list_states + 8, fx_list_scroll);
        mem.set_u32(list_states + 12, fx_list_hand_over);
        mem.set_u32(list_states + 16, fx_list_free);
        for (uint32_t k = 1; k <= 21; k++) {
            mem.set_u16(0x8007C01E + 2 * k, (uint16_t)(1000 + k));
        }
    }

    uint32_t line(uint32_t k) { return record_at(21 - k); }
    void create_lines() {
        for (uint32_t k = 0; k < 22; k++) {
            mem.set_u8(line(k), 1);
            mem.set_u8(line(k) + f_kind, 3);
            mem.set_u8(line(k) + f_state, 0);
            mem.set_u8(line(k) + f_substate, 0);
            mem.set_u8(line(k) + f_variant, (uint8_t)k);
        }
    }
};

TEST_F(ListLines, LinesStartBelowOneAnotherBesideTheOtherField) {
    for (uint8_t side : {0, 1}) {
        mem.set_u8(player_1 + 0x05, side);
        create_lines();
        for (uint32_t k : {0u, 1u, 3u, 21u}) {
            call(fx_list_init, {line(k)});
            EXPECT_EQ(mem.f32(line(k) + f_y), 216.0f + 8.0f * (float)k) << k;
            EXPECT_EQ(mem.f32(line(k) + f_x), side == 1 ? 34.0f : 206.0f);
            EXPECT_EQ(mem.u32(line(k) + f_w1C), k == 0 ? 1u : 0u);
            EXPECT_EQ(mem.u8(line(k) + f_state), 2);
            EXPECT_EQ(mem.u32(line(k) + f_w18), 0u);
        }
    }
}

TEST_F(ListLines, TheLineOfTheCountStopsAtY121) {
    const struct {
        uint8_t count;
        uint32_t stopping;
    } cases[] = {{0, 1}, {7, 8}, {20, 21}, {25, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        mem.fill(pool, 96 * 56, 0);
        mem.set_u8(player_1 + 0x73, c.count);
        create_lines();
        for (int frame = 0; frame < 200; frame++) {
            for (uint32_t k = 0; k < 22; k++) {
                if (mem.u8(line(k)) != 0) {
                    call(fx_list_update, {line(k)});
                }
            }
        }
        for (uint32_t k = 0; k < 22; k++) {
            SCOPED_TRACE(k);
            if (k == c.stopping) {
                EXPECT_EQ(mem.u8(line(k)), 1);
                EXPECT_EQ(mem.u8(line(k) + f_state), 3);
                EXPECT_EQ(mem.f32(line(k) + f_y), 121.0f);
                EXPECT_EQ(mem.u32(line(k) + f_w18), 255u);
            } else if (k == 0) {
                EXPECT_EQ(mem.u8(line(k) + f_substate), 5);
                EXPECT_EQ(mem.f32(line(k) + f_y), 72.0f);
            } else {
                EXPECT_EQ(mem.u8(line(k)), 0); // left at the top and freed
            }
        }
    }
}

TEST_F(ListLines, TheScrollSpeedFollowsTheButtons) {
    const struct {
        uint16_t held;
        float speed;
    } cases[] = {{0, 2.0f}, {held_a, 3.0f}, {held_b, 3.0f}, {held_l, 4.0f}, {held_r | held_a, 4.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        hold(c.held);
        uint32_t l = record_at(0);
        mem.set_u8(l + f_substate, 0);
        mem.set_f32(l + f_y, 300.0f);
        call(fx_list_scroll, {l});
        EXPECT_EQ(mem.f32(l + f_y), 300.0f - c.speed);
    }
}

TEST_F(ListLines, ALineFadesInEightAFrameBetween208And184) {
    hold(held_l);
    uint32_t l = record_at(0);
    mem.set_u8(l + f_variant, 5);
    mem.set_f32(l + f_y, 212.0f);
    call(fx_list_scroll, {l});
    EXPECT_EQ(mem.u8(l + f_substate), 0); // 208 is not below 208
    call(fx_list_scroll, {l});
    EXPECT_EQ(mem.u8(l + f_substate), 1);
    std::vector<uint32_t> levels;
    while (mem.u8(l + f_substate) == 1) {
        call(fx_list_scroll, {l});
        levels.push_back(mem.u32(l + f_w18));
    }
    EXPECT_EQ(levels, (std::vector<uint32_t>{8, 16, 24, 32, 255}));
    EXPECT_EQ(mem.f32(l + f_y), 184.0f);
}

TEST_F(ListLines, TheHandOverCreatesTwoGlidingTexts) {
    for (uint8_t side : {0, 1}) {
        SCOPED_TRACE(side);
        mem.fill(pool, 96 * 56, 0);
        formatted.clear();
        mem.set_u8(player_1 + 0x05, side);
        mem.set_u8(player_1 + 0x73, 9);
        uint32_t l = record_at(0);
        mem.set_u8(l, 1);
        mem.set_u8(l + f_kind, 3);
        mem.set_u8(l + f_state, 3);
        mem.set_u8(l + f_substate, 0);
        mem.set_u8(l + f_variant, 10);
        mem.set_f32(l + f_x, 206.0f);
        mem.set_f32(l + f_y, 121.0f);
        mem.set_u32(l + f_w1C, 4);
        mem.set_u8(release_state, 0);
        call(fx_list_hand_over, {l});
        EXPECT_EQ(mem.u8(l + f_substate), 0);
        mem.set_u8(release_state, 1);
        call(fx_list_hand_over, {l});
        EXPECT_EQ(mem.u8(l + f_substate), 1);
        EXPECT_EQ(mem.u8(record_at(1)), 0);
        call(fx_list_hand_over, {l});
        EXPECT_EQ(mem.u8(l + f_state), 4);
        const struct {
            uint32_t record, text;
            float x;
            int32_t target_x, target_y;
        } glides[] = {
            {record_at(1), 0x801BC720, 206.0f, side == 1 ? 230 : 58, 104},
            {record_at(2), 0x80103030, 238.0f, side == 1 ? 238 : 66, 128},
        };
        for (const auto& g : glides) {
            EXPECT_EQ(mem.u8(g.record), 1);
            EXPECT_EQ(mem.u8(g.record + f_kind), 4);
            EXPECT_EQ(mem.u8(g.record + f_variant), 0);
            EXPECT_EQ(mem.u32(g.record + f_w18), 255u);
            EXPECT_EQ(mem.u32(g.record + f_w1C), 4u);
            EXPECT_EQ(mem.u32(g.record + f_w20), g.text);
            EXPECT_EQ(mem.s32(g.record + f_w24), g.target_x);
            EXPECT_EQ(mem.s32(g.record + f_w28), g.target_y);
            EXPECT_EQ(mem.f32(g.record + f_x), g.x);
            EXPECT_EQ(mem.f32(g.record + f_y), 121.0f);
        }
        ASSERT_EQ(formatted.size(), 2u);
        EXPECT_EQ(formatted[0].buffer, 0x801BC720u);
        EXPECT_EQ(formatted[0].format, 0x800AD688u);
        EXPECT_EQ(formatted[0].value, 9);
        EXPECT_EQ(formatted[1].buffer, 0x80103030u);
        EXPECT_EQ(formatted[1].format, 0x800AD68Cu);
        EXPECT_EQ(formatted[1].value, 1010);
        // The value's space became the mark; the count keeps its own.
        EXPECT_EQ(mem.read_cstring(0x80103030), "12*3");
        EXPECT_EQ(mem.read_cstring(0x801BC720), "12 3");
    }
}

TEST_F(ListLines, TheLastLineShowsTwentyUntilItStops) {
    std::vector<std::string> texts;
    install_entry_fake(text_draw_scaled).behaves([&](uint8_t*, recomp_context* ctx) {
        texts.push_back(mem.read_cstring((uint32_t)ctx->r4));
    });
    mem.set_u8(player_1 + 0x73, 25);
    uint32_t l = record_at(0);
    mem.set_u8(l + f_variant, 21);
    mem.set_u8(l + f_state, 2);
    call(fx_list_draw, {l});
    mem.set_u8(l + f_state, 3);
    call(fx_list_draw, {l});
    mem.set_u8(l + f_variant, 6);
    mem.set_u16(0x8007C01E + 12, 0xFFFE);
    call(fx_list_draw, {l});
    ASSERT_EQ(formatted.size(), 6u);
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {0x800AD69C, 20}, {0x800AD68C, 1021}, {0x800AD688, 25}, {0x800AD68C, 1021}, {0x800AD688, 5}, {0x800AD68C, -2},
    };
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(formatted[i].format, expected[i].first) << i;
        EXPECT_EQ(formatted[i].value, expected[i].second) << i;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"12 3", "12*3", "12 3", "12*3", "12 3", "12*3"}));
}

TEST_F(ListLines, TheHeadingIsTheGamesTextInItsOwnPalette) {
    FakeFunction& draw = install_entry_fake(text_draw_scaled);
    uint32_t l = record_at(0);
    mem.set_u8(l + f_variant, 0);
    mem.set_f32(l + f_x, 206.5f);
    mem.set_f32(l + f_y, 72.0f);
    mem.set_u32(l + f_w1C, 1);
    mem.set_u32(l + f_w18, 0x1C0);
    call(fx_list_draw, {l});
    ASSERT_EQ(draw.call_count(), 1u);
    const RecordedCall& c = draw.calls()[0];
    EXPECT_EQ(c.a0, 0x800AD690u);
    EXPECT_EQ(c.a1, 206u);
    EXPECT_EQ(c.a2, 72u);
    EXPECT_EQ(c.a3, 1u);
    EXPECT_EQ(std::bit_cast<float>(c.stack_arg(rdram(), 0)), 1.0f);
    EXPECT_EQ(std::bit_cast<float>(c.stack_arg(rdram(), 1)), 1.0f);
    EXPECT_EQ(c.stack_arg(rdram(), 2), 0xC0u);
    EXPECT_TRUE(formatted.empty());
}

TEST_F(ListLines, TheLastSpaceBecomesTheMark) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"12 ", "12*"}, {" 34", "*34"}, {"1 2 3", "1 2*3"}, {"abc", "abc"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // A space just before the text: the search never reaches it.
        mem.set_u8(text - 1, ' ');
        mem.write_cstring(text, c.before);
        call(func_8002AF20, {text});
        EXPECT_EQ(mem.read_cstring(text), c.after);
        EXPECT_EQ(mem.u8(text - 1), ' ');
    }
}

} // namespace
} // namespace zbc::test

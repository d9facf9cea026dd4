// The versus handicap page: its set-up, the characters' scripted animation,
// each player's marker with its confirmation, take-back, blink and value
// display, and the item pictures.
#include "match/match_fixture.h"

namespace zbc::test {
namespace {

using HandicapLog = std::vector<std::string>;

constexpr uint32_t page_setup_at = 0x800437FC, page_run_at = 0x80043CF4, character_anim_at = 0x80043500;
constexpr uint32_t level_select_at = 0x80042D2C, item_draw_at = 0x800436F0, choice_draw_at = 0x80042C18;

constexpr uint32_t character_object(uint32_t side) { return 0x801D4478 + 52 * side; }
constexpr uint32_t page_item(uint32_t n) { return 0x801D8590 + 52 * n; }
constexpr uint32_t marker(uint32_t side) { return page_item(7 + side); }
constexpr uint32_t x_of(uint32_t object) { return object + 0x0C + 0x08; }
constexpr uint32_t y_of(uint32_t object) { return object + 0x0C + 0x0C; }
constexpr uint32_t sx_of(uint32_t object) { return object + 0x0C + 0x10; }

constexpr uint32_t handicap_choice = 0x801D7B76, handicap_phase = 0x801D7B71, handicap_frames = 0x801D7BC0;
constexpr uint32_t confirmed_at = 0x800E515C, steady_at = 0x800DB050, from_choice_at = 0x801D7BA4;
constexpr uint32_t level_choice_at[2] = {0x801D25F6, 0x801D7A46};
constexpr uint32_t blink_set = 0x80382000, normal_set = 0x80383000;
constexpr uint32_t marker_slot(uint32_t side) { return 0x801CD0B0 + 32 * (side + 1); }

class HandicapPage : public GameTest {
protected:
    CallLog log{rdram()};
    std::vector<std::string> texts;
    uint32_t printed_into = 0;

    HandicapPage() {
        log.spy(0x80053234, "sprite_set_image", 3);
        log.spy(0x80051C7C, "drawlist_push", 1);
        log.spy(0x8000637C, "sound_play_side", 2);
        log.spy(0x80066CA0, "sprintf", 0, [this](uint8_t*, recomp_context* c) {
            printed_into = (uint32_t)c->r4;
            texts.push_back("number " + std::to_string((int32_t)c->r6) + " as " + page_text((uint32_t)c->r5));
        });
        log.spy(0x8004EC44, "text_draw_big", 0, [this](uint8_t*, recomp_context* c) {
            std::string what = (uint32_t)c->r4 == printed_into ? std::string("number") : page_text((uint32_t)c->r4);
            texts.push_back(what + " at " + std::to_string((int32_t)c->r5) + "," + std::to_string((int32_t)c->r6) +
                            " palette " + std::to_string((uint32_t)c->r7));
        });
        log.spy(0x8004EBF4, "text_draw_big_char", 0, [this](uint8_t*, recomp_context* c) {
            texts.push_back("char " + std::to_string((uint32_t)c->r4) + " at " + std::to_string((int32_t)c->r5) +
                            "," + std::to_string((int32_t)c->r6));
        });
        // Marker x per side 150 + 100 side, marker y per step 40 + 20 step.
        mem.set_u32(0x80089308, 150);
        mem.set_u32(0x8008930C, 250);
        for (uint32_t step = 0; step < 7; step++) {
            mem.set_u32(0x80089310 + 4 * step, 40 + 20 * step);
        }
        mem.set_u32(0x8007F410, blink_set);
        mem.set_u32(0x8007F40C, normal_set);
        for (uint32_t i = 0; i < 8 * 16; i++) {
            mem.set_u16(blink_set + 2 * i, (uint16_t)(0xB000 + i));
            mem.set_u16(normal_set + 2 * i, (uint16_t)(0xA000 + i));
        }
    }
    static std::string page_text(uint32_t address) {
        char text[16];
        std::snprintf(text, sizeof(text), "%08X", address);
        return text;
    }
    void at_phase(uint8_t phase) { mem.set_u8(handicap_phase, phase); }
    void press(uint32_t side, uint16_t buttons) { mem.set_u16(0x800CCC38 + 6 * side, buttons); }
    void marker_at(uint32_t side, uint8_t step) {
        mem.set_u8(marker(side), 1);
        mem.set_u8(marker(side) + 5, (uint8_t)side);
        mem.set_u8(marker(side) + 1, step);
    }
    void character(uint32_t side, uint8_t index, uint8_t timer) {
        mem.set_u8(character_object(side) + 3, index);
        mem.set_u8(character_object(side) + 4, timer);
    }
    std::vector<std::string> sounds() {
        std::vector<std::string> out;
        for (const auto& s : log.take()) {
            if (s.rfind("sound_play_side", 0) == 0) {
                out.push_back(s);
            }
        }
        return out;
    }
};

TEST_F(HandicapPage, SetUpPlacesTheCharactersItemsAndMarkers) {
    log.spy(0x8005334C, "palette_copy", 3);
    log.spy(0x80006D98, "rom_dma_read", 3);
    mem.set_u8(0x801D7B8B, 0x27); // player 1 character 2, player 2 character 7 & 3 = 3
    GuestTable(rdram(), 0x80089338).u32(60).u32(70).u32(200).u32(75);
    mem.set_u32(0x80089CB0, 0x80381000);
    mem.set_u32(0x8008707C + 4 * 2, 0x00222000);
    mem.set_u32(0x8008707C + 4 * 3, 0x00333000);
    for (uint32_t k = 0; k < 16; k++) {
        mem.set_u32(0x800870F4 + 4 * k, 0x77777700u + 40 + k);
    }
    for (uint32_t n = 0; n < 7; n++) {
        mem.set_u32(0x80089348 + 4 * n, n + 2);
        mem.set_u32(0x8008936C + 8 * n, 10 + 30 * n);
        mem.set_u32(0x80089370 + 8 * n, 150 + n);
    }
    GuestTable(rdram(), 0x80089364).u32(11).u32(12);
    GuestTable(rdram(), 0x800893A4).u32(140).u32(100).u32(240).u32(101);
    mem.set_u8(confirmed_at, 1);
    mem.set_u8(confirmed_at + 1, 1);
    mem.set_u8(level_choice_at[0], (uint8_t)-2);
    mem.set_u8(level_choice_at[1], 3);
    call(page_setup_at);
    EXPECT_EQ(log.take(), (HandicapLog{"palette_copy(80381040, 801CCDF0, 1)", "rom_dma_read(00222000, 80300000, 1792)",
                                       "palette_copy(80381060, 801CCE10, 1)", "rom_dma_read(00333000, 80300700, 1792)"}));
    for (uint32_t side = 0; side < 2; side++) {
        uint32_t o = character_object(side);
        EXPECT_EQ(mem.u8(o), 1);
        EXPECT_EQ(mem.u8(o + 2), 2);
        EXPECT_EQ(mem.u8(o + 3), 13);
        EXPECT_EQ(mem.u8(o + 4), 13);
        EXPECT_EQ(mem.u8(o + 5), side);
        EXPECT_EQ(mem.u8(o + 6), side == 0 ? 2 : 3);
        EXPECT_EQ(mem.s32(x_of(o)), side == 0 ? 380 : 520);
        EXPECT_EQ(mem.s32(y_of(o)), side == 0 ? 70 : 75);
    }
    EXPECT_EQ(mem.u8(confirmed_at), 0);
    EXPECT_EQ(mem.u8(confirmed_at + 1), 0);
    for (uint32_t n = 0; n < 7; n++) {
        EXPECT_EQ(mem.u8(page_item(n)), 1);
        EXPECT_EQ(mem.u8(page_item(n) + 3), 42 + n);
        EXPECT_EQ(mem.u8(page_item(n) + 5), n);
        EXPECT_EQ(mem.u8(page_item(n) + 6), n);
        EXPECT_EQ(mem.s32(x_of(page_item(n))), (int32_t)(330 + 30 * n));
        EXPECT_EQ(mem.s32(y_of(page_item(n))), (int32_t)(150 + n));
    }
    EXPECT_EQ(mem.u8(marker(0) + 3), 51);
    EXPECT_EQ(mem.u8(marker(1) + 3), 52);
    EXPECT_EQ(mem.u8(marker(0) + 6), 7);
    EXPECT_EQ(mem.u8(marker(1) + 6), 8);
    EXPECT_EQ(mem.u8(marker(1) + 5), 1);
    EXPECT_EQ(mem.s32(x_of(marker(1))), 560);
    EXPECT_EQ(mem.s32(y_of(marker(1))), 101);
    EXPECT_EQ(mem.u8(marker(0) + 1), 3);
    EXPECT_EQ(mem.u8(marker(1) + 1), 3);
    // The markers can start at the players' previous choices.
    mem.set_u8(from_choice_at, 1);
    call(page_setup_at);
    EXPECT_EQ(mem.u8(marker(0) + 1), 1);
    EXPECT_EQ(mem.u8(marker(1) + 1), 6);
}

TEST_F(HandicapPage, UpAndDownMoveTheMarkerWithinTheScale) {
    const struct {
        uint8_t step;
        uint16_t pressed;
        uint8_t after;
        bool sound;
    } cases[] = {
        {3, 0x0400, 2, true}, {3, 0x0800, 4, true}, {0, 0x0400, 0, false},
        {6, 0x0800, 6, false}, {3, 0x0C00, 2, true}, {0, 0x0C00, 0, false}, {3, 0x0100, 3, false},
    };
    at_phase(11);
    character(1, 13, 13);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.step << " " << c.pressed);
        marker_at(1, c.step);
        press(1, c.pressed);
        press(0, 0x0800);
        log.take();
        call(level_select_at, {marker(1)});
        EXPECT_EQ(mem.u8(marker(1) + 1), c.after);
        EXPECT_EQ(sounds(), c.sound ? HandicapLog{"sound_play_side(3, 1)"} : HandicapLog{});
    }
    // Outside phase 11, or once confirmed, the marker stays.
    for (uint8_t phase : {10, 12}) {
        at_phase(phase);
        mem.set_u8(steady_at, 1);
        marker_at(1, 3);
        call(level_select_at, {marker(1)});
        EXPECT_EQ(mem.u8(marker(1) + 1), 3);
    }
    at_phase(11);
    mem.set_u8(confirmed_at + 1, 1);
    call(level_select_at, {marker(1)});
    EXPECT_EQ(mem.u8(marker(1) + 1), 3);
}

TEST_F(HandicapPage, ConfirmingNeedsAnIdleCharacter) {
    const struct {
        uint8_t index, timer;
        bool confirms;
    } cases[] = {{17, 17, true}, {17, 13, false}, {12, 17, false}, {13, 13, false}, {12, 12, false}};
    at_phase(11);
    mem.set_u8(steady_at, 1); // no blink: this test watches the A button alone
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.index << " " << (int)c.timer);
        mem.set_u8(confirmed_at, 0);
        mem.set_u16(handicap_choice, 1);
        mem.set_u8(level_choice_at[0], 0x55);
        marker_at(0, 5);
        character(0, c.index, c.timer);
        press(0, 0x8000);
        log.take();
        call(level_select_at, {marker(0)});
        EXPECT_EQ(mem.u8(confirmed_at), c.confirms ? 1 : 0);
        EXPECT_EQ(mem.s16(handicap_choice), c.confirms ? 2 : 1);
        EXPECT_EQ(mem.u8(handicap_choice + 1), c.confirms ? 2 : 1) << "the count is the halfword's low byte";
        EXPECT_EQ(mem.s8(level_choice_at[0]), c.confirms ? 2 : 0x55);
        EXPECT_EQ(mem.u8(character_object(0) + 3), c.confirms ? 12 : c.index);
        EXPECT_EQ(sounds(), c.confirms ? HandicapLog{"sound_play_side(15, 0)"} : HandicapLog{});
    }
}

TEST_F(HandicapPage, TheClosingPhaseConfirmsWhoeverHasNotOnceIdle) {
    at_phase(12);
    marker_at(1, 1);
    mem.set_u16(handicap_choice, 1);
    character(1, 17, 13);
    call(level_select_at, {marker(1)});
    EXPECT_EQ(mem.u8(confirmed_at + 1), 0);
    character(1, 17, 17);
    call(level_select_at, {marker(1)});
    EXPECT_EQ(mem.u8(confirmed_at + 1), 1);
    EXPECT_EQ(mem.s8(level_choice_at[1]), -2);
    EXPECT_EQ(mem.s16(handicap_choice), 2);
    // While the markers are held steady nothing is confirmed for the player.
    mem.set_u8(confirmed_at + 1, 0);
    mem.set_u8(steady_at, 1);
    character(1, 17, 17);
    call(level_select_at, {marker(1)});
    EXPECT_EQ(mem.u8(confirmed_at + 1), 0);
}

TEST_F(HandicapPage, CancellingOnlyWhileTheOtherPlayerHasNotConfirmed) {
    const struct {
        const char* name;
        uint8_t phase, other_confirmed, steady;
        uint16_t pressed;
        bool cancels;
    } cases[] = {
        {"B in phase 11", 11, 0, 0, 0x4000, true},
        {"the other has confirmed", 11, 1, 0, 0x4000, false},
        {"no B", 11, 0, 0, 0x8000, false},
        {"phase 12", 12, 0, 0, 0x4000, false},
        {"markers held steady", 11, 0, 1, 0x4000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        at_phase(c.phase);
        mem.set_u8(steady_at, c.steady);
        mem.set_u8(confirmed_at, 1);
        mem.set_u8(confirmed_at + 1, c.other_confirmed);
        mem.set_u16(handicap_choice, 1);
        marker_at(0, 4);
        character(0, 12, 12);
        mem.set_u16(handicap_frames, 2); // the blink shows palette 0
        press(0, c.pressed);
        log.take();
        call(level_select_at, {marker(0)});
        EXPECT_EQ(mem.u8(confirmed_at), c.cancels ? 0 : 1);
        EXPECT_EQ(mem.s16(handicap_choice), c.cancels ? 0 : 1);
        EXPECT_EQ(mem.u8(character_object(0) + 3), c.cancels ? 17 : 12);
        EXPECT_EQ(sounds(), c.cancels ? HandicapLog{"sound_play_side(10, 0)"} : HandicapLog{});
        // Cancelling puts the normal palette back over the blink.
        uint16_t first = mem.u16(marker_slot(0));
        EXPECT_EQ(first, c.cancels ? 0xA010 : c.steady ? first : 0xB000);
    }
}

TEST_F(HandicapPage, TheBlinkPalettesChangeEvery2Frames) {
    at_phase(11);
    marker_at(1, 2);
    mem.set_u8(confirmed_at + 1, 1);
    character(1, 12, 12);
    mem.set_u16(marker_slot(1) + 30, 0x7777);
    std::vector<uint16_t> shown;
    for (uint16_t frame = 0; frame < 8; frame++) {
        mem.set_u16(handicap_frames, (uint16_t)(0x100 + frame));
        call(level_select_at, {marker(1)});
        shown.push_back(mem.u16(marker_slot(1)));
        EXPECT_EQ(mem.u16(marker_slot(1) + 28), shown.back() + 14) << "15 colours";
    }
    // Side 1 blinks between palettes 3 and 2 of the blink set.
    EXPECT_EQ(shown, (std::vector<uint16_t>{0xB030, 0xB030, 0xB020, 0xB020, 0xB030, 0xB030, 0xB020, 0xB020}));
    EXPECT_EQ(mem.u16(marker_slot(1) + 30), 0x7777) << "the 16th colour is left alone";
    // An unconfirmed player's marker does not blink.
    mem.set_u8(confirmed_at + 1, 0);
    character(1, 13, 13);
    mem.set_u16(marker_slot(1), 0x1234);
    call(level_select_at, {marker(1)});
    EXPECT_EQ(mem.u16(marker_slot(1)), 0x1234);
}

TEST_F(HandicapPage, TheValueDisplayForSteps5And1And3) {
    mem.set_u8(steady_at, 1);
    const struct {
        uint32_t side;
        uint8_t step;
        std::vector<std::string> shown;
    } cases[] = {
        {0, 5, {"char 0 at 46,96", "number 2 as 800ADC3C", "number at 62,96 palette 0"}},
        {1, 1, {"char 1 at 246,96", "number 2 as 800ADC3C", "number at 262,96 palette 0"}},
        {0, 3, {"800ADC38 at 54,96 palette 0"}},
        {1, 3, {"800ADC38 at 254,96 palette 0"}},
        {1, 6, {"char 0 at 246,96", "number 3 as 800ADC3C", "number at 262,96 palette 0"}},
        {0, 0, {"char 1 at 46,96", "number 3 as 800ADC3C", "number at 62,96 palette 0"}},
    };
    at_phase(13);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << (int)c.step);
        marker_at(c.side, c.step);
        texts.clear();
        call(level_select_at, {marker(c.side)});
        int32_t dx = c.side == 0 ? 0 : 200;
        std::vector<std::string> expected;
        const char* scale[5] = {"800ADC08", "800ADC0C", "800ADC10", "800ADC0C", "800ADC08"};
        const int32_t xs[5] = {24, 37, 50, 63, 76};
        for (int i = 0; i < 5; i++) {
            expected.push_back(std::string(scale[i]) + " at " + std::to_string(xs[i] + dx) + ",80 palette 0");
        }
        expected.insert(expected.end(), c.shown.begin(), c.shown.end());
        EXPECT_EQ(texts, expected);
    }
    // While the page slides in there is no display.
    at_phase(10);
    texts.clear();
    call(level_select_at, {marker(0)});
    EXPECT_TRUE(texts.empty());
}

TEST_F(HandicapPage, TheMarkerSlidesInThenEasesToItsStep) {
    mem.set_u8(steady_at, 1);
    marker_at(0, 3); // step 3 is at y 100
    mem.set_u32(x_of(marker(0)), (uint32_t)(160));
    mem.set_u32(y_of(marker(0)), (uint32_t)(7));
    at_phase(10);
    call(level_select_at, {marker(0)});
    EXPECT_EQ(mem.s32(x_of(marker(0))), 154);
    EXPECT_EQ(mem.s32(y_of(marker(0))), 100);
    call(level_select_at, {marker(0)});
    call(level_select_at, {marker(0)});
    EXPECT_EQ(mem.s32(x_of(marker(0))), 150);
    at_phase(11);
    marker_at(0, 0); // step 0 is at y 40
    std::vector<int32_t> ys;
    for (int i = 0; i < 6; i++) {
        call(level_select_at, {marker(0)});
        ys.push_back(mem.s32(y_of(marker(0))));
    }
    EXPECT_EQ(ys, (std::vector<int32_t>{85, 74, 66, 60, 55, 52}));
    for (int i = 0; i < 12; i++) {
        call(level_select_at, {marker(0)});
    }
    EXPECT_EQ(mem.s32(y_of(marker(0))), 40);
    EXPECT_EQ(mem.f32(sx_of(marker(0))), 1.0f);
}

// A script: entry 0 shows image 40 for two frames, entry 1 image 41 for one,
// entry 2 jumps back two entries.
TEST_F(HandicapPage, TheCharacterPlaysItsScriptAndJumps) {
    const uint32_t script = 0x80300700, base = 0x00450000;
    const uint8_t kind = 3;
    mem.set_u32(0x80087060 + 4 * kind, base);
    mem.set_u32(script + 4 * 21, base + 0x100);
    GuestTable(rdram(), script + 0x100).u8(1).u8(0).u16(40).u8(0).u8(0).u16(41).u8(5).u8(1).u16((uint16_t)-2);
    mem.set_u32(script + 4 * 17, base + 0x200);
    GuestTable(rdram(), script + 0x200).u8(9).u8(0).u16(77);
    mem.set_u32(0x800870D0 + 4 * kind, 0x80381000);
    mem.set_u8(0x80381000 + 2, 0x66);
    GuestTable(rdram(), 0x80089338 + 8).u32(200).u32(30);
    const uint32_t o = character_object(1);
    mem.set_u8(o, 2);
    mem.set_u8(o + 2, 2);
    mem.set_u8(o + 5, 1);
    mem.set_u8(o + 6, kind);
    mem.set_u8(o + 3, 21);
    mem.set_u8(o + 4, 21);
    at_phase(11);
    std::vector<std::string> images;
    for (int i = 0; i < 7; i++) {
        log.take();
        call(character_anim_at, {o});
        HandicapLog calls = log.take();
        ASSERT_FALSE(calls.empty());
        images.push_back(calls[0]);
    }
    const std::string entry = "sprite_set_image(801D44B8, 102, ";
    EXPECT_EQ(images, (std::vector<std::string>{entry + "40)", entry + "40)", entry + "41)", entry + "40)",
                                                entry + "40)", entry + "41)", entry + "40)"}));
    EXPECT_EQ(mem.s32(x_of(o)), 0) << "placed only while sliding in or once at its first frame";
    // A new request starts its animation from its first entry on the next frame.
    mem.set_u8(o + 3, 17);
    call(character_anim_at, {o});
    EXPECT_EQ(mem.u8(o + 4), 17);
    EXPECT_EQ(mem.s16(o + 8), 0);
    EXPECT_EQ(mem.u8(o + 7), 0);
    log.take();
    call(character_anim_at, {o});
    EXPECT_EQ(log.take()[0], entry + "77)");
}

TEST_F(HandicapPage, TheCharactersSlideInAndTurnIdle) {
    const uint32_t script = 0x80300000;
    mem.set_u32(script + 4 * 13, 0);
    mem.set_u32(script + 4 * 17, 0);
    mem.set_u32(0x800870D0, 0x80381000);
    GuestTable(rdram(), 0x80089338).u32(50).u32(60);
    const uint32_t o = character_object(0);
    mem.set_u8(o, 1);
    mem.set_u8(o + 3, 13);
    mem.set_u8(o + 4, 13);
    mem.set_u32(x_of(o), (uint32_t)(62));
    at_phase(10);
    std::vector<int32_t> xs;
    for (int i = 0; i < 4; i++) {
        call(character_anim_at, {o});
        xs.push_back(mem.s32(x_of(o)));
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{56, 50, 50, 50}));
    EXPECT_EQ(mem.u8(o + 3), 17);
    EXPECT_EQ(mem.u8(o + 4), 17);
    EXPECT_EQ(mem.s32(y_of(o)), 60);
    // After the slide-in a character still at its first state is put in place once.
    at_phase(11);
    mem.set_u32(x_of(o), (uint32_t)(300));
    mem.set_u8(o + 3, 13);
    call(character_anim_at, {o});
    EXPECT_EQ(mem.s32(x_of(o)), 50);
    EXPECT_EQ(mem.u8(o), 2);
    mem.set_u32(x_of(o), (uint32_t)(300));
    call(character_anim_at, {o});
    EXPECT_EQ(mem.s32(x_of(o)), 300);
    // An inactive character is left alone.
    mem.set_u8(o, 0);
    log.take();
    call(character_anim_at, {o});
    EXPECT_TRUE(log.take().empty());
}

TEST_F(HandicapPage, EachFrameRunsCharactersMarkersAndSlidingItems) {
    for (uint32_t n = 0; n < 7; n++) {
        mem.set_u8(page_item(n), n == 5 ? 0 : 1);
        mem.set_u8(page_item(n) + 6, (uint8_t)n);
        mem.set_u32(0x8008936C + 8 * n, 100 + n);
        mem.set_u32(0x80089370 + 8 * n, 20 + n);
        mem.set_u32(x_of(page_item(n)), (uint32_t)(110 + (int32_t)n));
    }
    log.spy(0x80043500, "vs_character_anim", 1);
    log.spy(0x80042D2C, "vs_level_select", 1);
    at_phase(10);
    call(page_run_at);
    HandicapLog calls = log.take();
    HandicapLog heads(calls.begin(), calls.begin() + 4);
    EXPECT_EQ(heads, (HandicapLog{"vs_character_anim(801D4478)", "vs_character_anim(801D44AC)",
                                  "vs_level_select(801D86FC)", "vs_level_select(801D8730)"}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "drawlist_push(801D859C)"), 1);
    EXPECT_EQ(mem.s32(x_of(page_item(0))), 104);
    EXPECT_EQ(mem.s32(y_of(page_item(0))), 20);
    EXPECT_EQ(mem.f32(sx_of(page_item(2))), 0.7f);
    EXPECT_EQ(mem.f32(sx_of(page_item(2)) + 4), 1.0f);
    EXPECT_EQ(mem.f32(sx_of(page_item(3))), 1.0f);
    EXPECT_EQ(mem.s32(x_of(page_item(5))), 115) << "inactive";
    call(page_run_at);
    EXPECT_EQ(mem.s32(x_of(page_item(0))), 98) << "stops at the first value not above its place";
    call(page_run_at);
    EXPECT_EQ(mem.s32(x_of(page_item(0))), 98);
    at_phase(11);
    call(item_draw_at, {page_item(0)});
    EXPECT_EQ(mem.s32(x_of(page_item(0))), 100);
}

TEST_F(HandicapPage, TheScaleCanBeDrawnAroundAnyCentre) {
    const double distances[4] = {10.5, 20.25, 30.75, 40.5};
    for (uint32_t i = 0; i < 4; i++) {
        uint64_t bits;
        std::memcpy(&bits, &distances[i], sizeof(bits));
        mem.set_u64(0x800ADC18 + 8 * i, bits);
    }
    call(choice_draw_at, {100});
    EXPECT_EQ(texts, (std::vector<std::string>{"800ADC08 at 89,80 palette 0", "800ADC0C at 79,80 palette 0",
                                               "800ADC10 at 69,80 palette 0", "800ADC0C at 59,80 palette 0",
                                               "800ADC08 at 140,80 palette 0"}));
}

} // namespace
} // namespace zbc::test

// Scripted actors: the fades and the wait of the state tables, the banner and
// controller-part dispatchers, and the parts that follow a player's pad.
#include <gtest/gtest.h>

#include <string>

#include "game_fixture.h"
#include "guest_table.h"

namespace zbc::test {
namespace {

constexpr uint32_t banner_actor_run = 0x8001DF88, actor_fade_in = 0x8001E1AC, panel_part_run = 0x8001E1E0;
constexpr uint32_t pad_dpad_indicator = 0x8001E23C, pad_a_indicator = 0x8001E348, pad_b_indicator = 0x8001E3BC;
constexpr uint32_t actor_fade_out_20 = 0x8001E438, actor_wait = 0x8001F1B8, actor_fade_out_10 = 0x8001F1DC;
constexpr uint32_t banner_states = 0x800817E4, panel_parts = 0x80081824;
constexpr uint32_t dpad_pictures = 0x80081838, a_pictures = 0x80081860, b_pictures = 0x80081870;
constexpr uint32_t demo_attack_seq = 0x801D558C;
constexpr uint32_t player1 = 0x801D25A0, player2 = 0x801D79F0, pad_held = 0xB8;
constexpr uint32_t pads1 = 0x80310000, pads2 = 0x80310010;

// An actor of the first free slot of player 1's list, and its fields.
constexpr uint32_t actor = 0x801D6AA0 + 112 * 7;
constexpr uint32_t active = 40, state = 43, substate = 44, visible = 46, alpha = 47;
constexpr uint32_t param0 = 0x44, param1 = 0x48, param2 = 0x4C, param3 = 0x50, timer = 0x58;
constexpr uint32_t image_x = 0x00, frame_x = 0x04, image_y = 0x08, frame_y = 0x0C;

class ScriptedActors : public GameTest {
protected:
    ScriptedActors() {
        mem.set_u32(player1 + pad_held, pads1 + 2);
        mem.set_u32(player2 + pad_held, pads2 + 2);
        mem.set_u8(actor + active, 1);
        mem.set_u8(actor + visible, 1);
        // Picture entries: image x, image y, two bytes not read, screen x, y.
        for (uint32_t e = 0; e < 5; e++) {
            GuestTable(rdram(), dpad_pictures + 8 * e).u8((uint8_t)(e + 1)).u8((uint8_t)(e + 11)).u16(0xFFFF)
                .u16((uint16_t)(30 + e)).u16((uint16_t)(40 + e));
        }
        for (uint32_t e = 0; e < 2; e++) {
            GuestTable(rdram(), a_pictures + 8 * e).u8((uint8_t)(e + 21)).u8((uint8_t)(e + 31));
            GuestTable(rdram(), b_pictures + 8 * e).u8((uint8_t)(e + 41)).u8((uint8_t)(e + 51));
        }
    }

    void freed_check() {
        EXPECT_EQ(mem.u8(actor + active), 0);
        EXPECT_EQ(mem.u8(actor + visible), 0);
        EXPECT_EQ(mem.u8(actor + state), 0);
        EXPECT_EQ(mem.u8(actor + substate), 0);
    }
};

TEST_F(ScriptedActors, AFadeInReaches255OnItsTwentyFifthCall) {
    mem.set_u8(actor + state, 2);
    for (int n = 1; n <= 24; n++) {
        call(actor_fade_in, {actor});
        ASSERT_EQ(mem.u8(actor + alpha), 10 * n);
        ASSERT_EQ(mem.u8(actor + state), 2);
    }
    call(actor_fade_in, {actor});
    EXPECT_EQ(mem.u8(actor + alpha), 255);
    EXPECT_EQ(mem.u8(actor + state), 3);
}

TEST_F(ScriptedActors, FadeOutsFreeTheActorBelowTheirLimits) {
    struct Case {
        uint32_t routine;
        uint8_t start;
        int calls;
    } cases[] = {{actor_fade_out_10, 255, 25}, {actor_fade_out_10, 30, 2}, {actor_fade_out_20, 39, 2},
                 {actor_fade_out_20, 40, 3}};
    for (const Case& c : cases) {
        mem.set_u8(actor + active, 1);
        mem.set_u8(actor + visible, 1);
        mem.set_u8(actor + state, 4);
        mem.set_u8(actor + alpha, c.start);
        int n = 0;
        while (mem.u8(actor + active) == 1 && n < 100) {
            call(c.routine, {actor});
            n++;
        }
        EXPECT_EQ(n, c.calls) << std::hex << c.routine << " " << std::dec << (int)c.start;
        freed_check();
    }
}

TEST_F(ScriptedActors, TheWaitCountsItsTimerDown) {
    mem.set_u8(actor + state, 1);
    mem.set_u32(actor + timer, 3);
    call(actor_wait, {actor});
    call(actor_wait, {actor});
    EXPECT_EQ(mem.u8(actor + state), 1);
    call(actor_wait, {actor});
    EXPECT_EQ(mem.u8(actor + state), 2);
}

TEST_F(ScriptedActors, TheBannerRunsTheRoutineOfItsState) {
    GuestTable(rdram(), banner_states).u32(0x80370000).u32(actor_fade_in).u32(0x80370008);
    mem.set_u8(actor + state, 1);
    call(banner_actor_run, {actor});
    EXPECT_EQ(mem.u8(actor + alpha), 10);
    FakeFunction& third = install_fake(0x80370008);
    mem.set_u8(actor + state, 2);
    call(banner_actor_run, {actor});
    ASSERT_EQ(third.call_count(), 1u);
    EXPECT_EQ(third.calls()[0].a0, actor);
}

// The banner chain: set up from its rectangle, fade in, wait, fade out.
TEST_F(ScriptedActors, TheBannerIsSetUpFromItsRectangleAndRunsItsChain) {
    constexpr uint32_t banner_init = 0x8001DFB8, layer = 45, tlut = 48, frame_w = 6, frame_h = 14;
    GuestTable(rdram(), banner_states).u32(banner_init).u32(actor_fade_in).u32(actor_wait).u32(actor_fade_out_10);
    // Banner 2: image (3, 4), 40 x 16 pixels at (100, 200), palette 5.
    GuestTable(rdram(), 0x800817F4 + 8 * 2).u8(3).u8(4).u8(40).u8(16).u16(100).u16(200);
    mem.set_u8(0x8008181C + 2, 5);
    for (uint32_t right : {0u, 1u}) {
        SCOPED_TRACE(right);
        mem.set_u8(actor + active, 1);
        mem.set_u8(actor + state, 0);
        mem.set_u32(actor + param0, 2);
        mem.set_u32(actor + param1, 77);
        mem.set_u32(actor + param2, 88);
        mem.set_u32(actor + param3, right);
        mem.set_u32(actor + timer, 3);
        call(banner_actor_run, {actor});
        EXPECT_EQ(mem.u8(actor + state), 1);
        EXPECT_EQ(mem.u8(actor + visible), 1);
        EXPECT_EQ(mem.u8(actor + alpha), 0);
        EXPECT_EQ(mem.u8(actor + layer), 3);
        EXPECT_EQ(mem.u16(actor + image_x), 3 << 5);
        EXPECT_EQ(mem.u16(actor + image_y), 4 << 5);
        EXPECT_EQ(mem.u16(actor + frame_w), 40 << 2);
        EXPECT_EQ(mem.u16(actor + frame_h), 16 << 2);
        EXPECT_EQ(mem.u16(actor + frame_x), (100 << 2) + (right ? 0x2B0 : 0));
        EXPECT_EQ(mem.u16(actor + frame_y), 200 << 2);
        EXPECT_EQ(mem.u32(actor + param1), 0u);
        EXPECT_EQ(mem.u32(actor + param2), 0u);
        EXPECT_EQ(mem.u32(actor + tlut), 0x8015C920u + 32 * 5);
        int frames = 1;
        for (; frames < 100 && mem.u8(actor + active) == 1; frames++) {
            call(banner_actor_run, {actor});
        }
        // 25 to fade in, 3 to wait, 25 to fade out.
        EXPECT_EQ(frames, 1 + 25 + 3 + 25);
    }
}

TEST_F(ScriptedActors, AControllerPartRunsByPartNumberAndStopsOnTheAttackSequence) {
    FakeFunction& part = install_fake(0x80370010);
    mem.set_u32(panel_parts + 4 * 3, 0x80370010);
    mem.set_u32(actor + param0, 3);
    mem.set_u8(actor + state, 1);
    mem.set_u16(demo_attack_seq, 2);
    call(panel_part_run, {actor});
    EXPECT_EQ(part.call_count(), 1u);
    EXPECT_EQ(mem.u8(actor + state), 1);
    mem.set_u16(demo_attack_seq, 1);
    call(panel_part_run, {actor});
    EXPECT_EQ(mem.u8(actor + state), 3);
}

TEST_F(ScriptedActors, TheDpadShowsAReleasedDirectionForEightMoreFrames) {
    for (uint32_t side : {0u, 1u}) {
        mem.set_u32(actor + param3, side);
        uint32_t pads = side == 1 ? pads1 : pads2;
        int32_t shift = side == 1 ? 0x2B0 : 0;
        // Left and down held: down comes first in the order of the test.
        mem.set_u16(pads + 2, 0x0200 | 0x0400);
        call(pad_dpad_indicator, {actor});
        EXPECT_EQ(mem.u32(actor + param2), 0x0400u);
        EXPECT_EQ(mem.u16(actor + image_x), 3 << 5);
        EXPECT_EQ(mem.u16(actor + image_y), 13 << 5);
        EXPECT_EQ(mem.s16(actor + frame_x), (32 << 2) + shift);
        EXPECT_EQ(mem.s16(actor + frame_y), 42 << 2);
        mem.set_u16(pads + 2, 0);
        std::string shown;
        for (int frame = 0; frame < 10; frame++) {
            call(pad_dpad_indicator, {actor});
            shown += mem.u16(actor + image_x) == (3 << 5) ? 'D' : mem.u16(actor + image_x) == (1 << 5) ? 'n' : '?';
        }
        EXPECT_EQ(shown, "DDDDDDDDnn");
        EXPECT_EQ(mem.u32(actor + param2), 0u);
    }
    // The other directions pick their own pictures.
    mem.set_u32(actor + param3, 1);
    const uint16_t buttons[] = {0x0800, 0x0200, 0x0100};
    const uint16_t entries[] = {1, 3, 4};
    for (int i = 0; i < 3; i++) {
        mem.set_u16(pads1 + 2, buttons[i]);
        call(pad_dpad_indicator, {actor});
        EXPECT_EQ(mem.u16(actor + image_x), (entries[i] + 1) << 5);
    }
}

TEST_F(ScriptedActors, TheButtonsShowThePressedPictureForEightMoreFrames) {
    struct Case {
        uint32_t routine;
        uint16_t button;
        uint8_t released_x, pressed_x;
    } cases[] = {{pad_a_indicator, 0x8000, 21, 22}, {pad_b_indicator, 0x4000, 41, 42}};
    for (const Case& c : cases) {
        mem.set_u32(actor + param3, 0);
        mem.set_u16(pads2 + 2, c.button);
        mem.set_u16(pads1 + 2, 0);
        call(c.routine, {actor});
        EXPECT_EQ(mem.u16(actor + image_x), c.pressed_x << 5);
        EXPECT_EQ(mem.u32(actor + param1), 9u);
        mem.set_u16(pads2 + 2, (uint16_t)~c.button);
        std::string shown;
        for (int frame = 0; frame < 10; frame++) {
            call(c.routine, {actor});
            shown += mem.u16(actor + image_x) == (c.pressed_x << 5) ? 'P' : 'r';
        }
        EXPECT_EQ(shown, "PPPPPPPPrr");
        EXPECT_EQ(mem.u16(actor + image_y), (c.released_x + 10) << 5);
    }
}

TEST_F(ScriptedActors, TheMarkerIsPlacedByThePlayersChoice) {
    constexpr uint32_t bg_templates = 0x800818B0, marker_offsets = 0x8007C734, char_select = 0x801D7B8B;
    constexpr uint32_t frame_w = 0x06, frame_h = 0x0E, image_ptr = 0x10, draw_kind = 0x2A, layer = 45;
    constexpr uint32_t tlut = 0x30;
    // Template 16: a 40 x 24 frame.
    GuestTable(rdram(), bg_templates + 40 * 16 + frame_w).u16(160);
    GuestTable(rdram(), bg_templates + 40 * 16 + frame_h).u16(96);
    GuestTable(rdram(), marker_offsets + 3 * 5).u8(0).u8((uint8_t)-3).u8(7);
    GuestTable(rdram(), marker_offsets + 3 * 2).u8(0).u8(4).u8((uint8_t)-2);
    mem.set_u8(char_select, 0x52);
    struct Case {
        uint32_t side;
        uint32_t image;
        int32_t x, y;
    } cases[] = {{0, 0x80151C40, 0x248 - 12 - 80, 0x370 + 28 - 48}, {1, 0x80152040, 0x2B8 + 16 - 80, 0x370 - 8 - 48}};
    for (const Case& c : cases) {
        mem.set_u8(actor + state, 0);
        mem.set_u8(actor + layer, 3);
        mem.set_u32(actor + param0, c.side);
        call(0x8001F210, {actor});
        EXPECT_EQ(mem.u8(actor + state), 1);
        EXPECT_EQ(mem.u8(actor + alpha), 185);
        EXPECT_EQ(mem.u8(actor + draw_kind), 2);
        EXPECT_EQ(mem.u8(actor + layer), 0);
        EXPECT_EQ(mem.u32(actor + tlut), 0x80152440u);
        EXPECT_EQ(mem.u32(actor + image_ptr), c.image);
        EXPECT_EQ(mem.s16(actor + frame_x), c.x);
        EXPECT_EQ(mem.s16(actor + frame_y), c.y);
        call(0x8001F210, {actor});
        EXPECT_EQ(mem.u8(actor + active), 1);
    }
}

TEST_F(ScriptedActors, TheMarkerOfAComputerOfType2IsFreedOnItsSecondCall) {
    struct Case {
        uint8_t type, flags;
        bool freed;
    } cases[] = {{2, 0x81, true}, {2, 0x01, false}, {1, 0x81, false}};
    for (const Case& c : cases) {
        mem.set_u8(actor + active, 1);
        mem.set_u8(actor + state, 0);
        mem.set_u32(actor + param0, 1);
        mem.set_u8(player2 + 0x5A, c.type);
        mem.set_u8(player2 + 5, c.flags);
        call(0x8001F210, {actor});
        EXPECT_EQ(mem.u8(actor + active), 1);
        call(0x8001F210, {actor});
        EXPECT_EQ(mem.u8(actor + active), c.freed ? 0 : 1) << (int)c.type << " " << (int)c.flags;
    }
}

} // namespace
} // namespace zbc::test

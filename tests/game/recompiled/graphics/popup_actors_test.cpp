// The demo's picture popups over a real message window, and their skip
// buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"
#include "guest_table.h"

namespace zbc::test {
namespace popup_actor_tests {

constexpr uint32_t popup_actor_run = 0x8001D718, popup_open = 0x8001D874, popup_message = 0x8001DC9C;
constexpr uint32_t popup_close = 0x8001DE3C, msg_windows_run = 0x800533F0, msg_windows_reset = 0x80053390;
constexpr uint32_t popup_states = 0x800817D8, bg_templates = 0x800818B0;
constexpr uint32_t message_pictures = 0x8007C6E4, message_texts = 0x80090540;
constexpr uint32_t demo_msg_status = 0x801D7B88, demo_mirror = 0x801D7B9B, panel_player_fixed = 0x801D7B9C;
constexpr uint32_t dialog_window = 0x800D5030, first_window = 0x800DBD60, pause_byte = 0x801D7B8F;
constexpr uint32_t player1 = 0x801D25A0, pad0_pressed = 0x800CCC38, pad1_pressed = 0x800CCC3E;
constexpr uint32_t dl_head = 0x800D2FE4, display_list = 0x80400000;

constexpr uint32_t popup = 0x801D6AA0 + 112 * 9;
constexpr uint32_t active = 40, state = 43, substate = 44, layer = 45, visible = 46, alpha = 47, tlut = 48;
constexpr uint32_t scale_x = 0x34, scale_y = 0x38, param0 = 0x44, param1 = 0x48, param2 = 0x4C, param3 = 0x50;
constexpr uint32_t param4 = 0x54;
constexpr uint32_t frame_x = 4, frame_w = 6, frame_y = 12, frame_h = 14, scale_w = 28, scale_h = 30;
constexpr uint32_t message = 3, empty_text = 0x80390000;

class Popups : public GameTest {
protected:
    Popups() {
        GuestTable(rdram(), popup_states).u32(popup_open).u32(popup_message).u32(popup_close);
        mem.set_u8(message_pictures + message, 12);
        mem.set_u32(message_texts + 4 * message, empty_text);
        mem.set_u8(empty_text, 0);
        // Template 12: a 64 x 32 picture at (100, 80).
        uint32_t t = bg_templates + 40 * 12;
        mem.set_u16(t + 2, 0x100);
        mem.set_u16(t + 10, 0x80);
        mem.set_u16(t + frame_x, 400);
        mem.set_u16(t + frame_y, 320);
        // Opening: x grows by 0.5 to 0.5, then 0.5 to 1.5 (y by 0.25), y by
        // 0.5 to 1.5 (x settles by 0.25 to 1.0), y settles by 0.25 to 1.0.
        // Closing: grows by 0.125 to 1.25, then shrinks by 0.0625.
        const double rates[] = {0.5, 0.5, 0.5, 1.5, 0.25, 0.5, 1.5, 0.25, 1.0, 0.25, 1.0, 0.125, 1.25, 0.0625};
        GuestTable rate_table(rdram(), 0x800AD2C8);
        for (double r : rates) {
            rate_table.u64(double_bits(r));
        }
        // The message windows with no prompt to draw.
        mem.set_u32(0x800A5680, 0x2000);
        mem.set_u32(0x800A5684, 0x6000);
        call(msg_windows_reset);
        mem.set_u8(popup + active, 1);
        mem.set_u32(popup + param4, message);
        mem.set_u8(player1, 1);
    }

    // One frame: the popup, then the windows, as the demo match runs them.
    void frame() {
        call(popup_actor_run, {popup});
        mem.set_u32(dl_head, display_list);
        call(msg_windows_run);
    }
};

TEST_F(Popups, StatusGoesOneTwoZeroWithARealWindow) {
    std::vector<uint8_t> statuses;
    int frames = 0;
    uint32_t window_checked = 0;
    for (; frames < 400 && mem.u8(popup + active) == 1; frames++) {
        frame();
        uint8_t status = mem.u8(demo_msg_status);
        if (statuses.empty() || statuses.back() != status) {
            statuses.push_back(status);
        }
        if (frames == 0) {
            EXPECT_EQ(mem.u32(popup + param0), 132u);
            EXPECT_EQ(mem.u32(popup + param1), 96u);
            EXPECT_EQ(mem.u32(popup + param2), 64u);
            EXPECT_EQ(mem.u32(popup + param3), 32u);
            EXPECT_EQ(mem.u8(popup + alpha), 230);
            EXPECT_EQ(mem.u8(popup + layer), 3);
            EXPECT_EQ(mem.u32(popup + tlut), 0x8015AD00u);
            // At scale 0.1 the picture is 6 x 3 pixels around the centre.
            EXPECT_EQ(mem.u16(popup + frame_w), 24);
            EXPECT_EQ(mem.u16(popup + frame_x), 128 * 4);
            EXPECT_EQ(mem.u16(popup + scale_w), 10240);
        }
        if (mem.u8(popup + state) == 1 && window_checked == 0) {
            // Fully open.
            EXPECT_EQ(mem.f32(popup + scale_x), 1.0f);
            EXPECT_EQ(mem.f32(popup + scale_y), 1.0f);
            EXPECT_EQ(mem.u16(popup + frame_x), 400);
            EXPECT_EQ(mem.u16(popup + frame_h), 128);
            EXPECT_EQ(mem.u16(popup + scale_h), 1024);
        }
        if (mem.u8(popup + state) == 1 && mem.u8(popup + substate) == 1 && window_checked == 0) {
            window_checked = mem.u32(dialog_window);
            EXPECT_EQ(window_checked, first_window);
            EXPECT_EQ(mem.u8(first_window), 1);
            EXPECT_EQ(mem.u32(first_window + 8), 108u);
            EXPECT_EQ(mem.u32(first_window + 12), 80u + 16u);
            EXPECT_EQ(mem.u32(first_window + 0x14), empty_text);
        }
    }
    EXPECT_EQ(statuses, (std::vector<uint8_t>{1, 2, 0}));
    EXPECT_NE(window_checked, 0u);
    // The message window was given back when the message was done.
    EXPECT_EQ(mem.u8(first_window), 0);
    EXPECT_EQ(mem.u8(popup + visible), 0);
    EXPECT_EQ(mem.u8(popup + state), 0);
    EXPECT_GT(frames, 90) << "the empty message still waits for the window";
}

TEST_F(Popups, MirroredDemoSwapsThePicturesOfTheSides) {
    const struct {
        int8_t picture, shown;
    } cases[] = {{5, 9}, {9, 5}, {19, 21}, {21, 19}, {12, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.picture);
        for (uint8_t mirror : {0, 1}) {
            mem.set_u8(message_pictures + message, (uint8_t)c.picture);
            mem.set_u16(bg_templates + 40 * (uint32_t)c.picture + 2, 0);
            mem.set_u16(bg_templates + 40 * (uint32_t)c.shown + 2, 0);
            uint32_t t = bg_templates + 40 * (uint32_t)(mirror ? c.shown : c.picture);
            mem.set_u16(t + 2, (uint16_t)(0x40 + 4 * c.picture));
            mem.set_u8(demo_mirror, mirror);
            mem.set_u8(popup + substate, 0);
            call(popup_open, {popup});
            EXPECT_EQ(mem.u32(popup + param2), 0x10u + (uint32_t)c.picture) << (int)mirror;
        }
    }
}

TEST_F(Popups, PauseTestFollowsTheCentreParity) {
    const struct {
        uint32_t centre_x;
        uint8_t pause;
        bool runs;
    } cases[] = {{132, 1, false}, {132, 2, true}, {133, 2, false}, {133, 1, true}, {132, 3, false}, {133, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.centre_x * 10 + c.pause);
        mem.set_u8(popup + state, 1);
        mem.set_u8(popup + substate, 2);
        mem.set_u8(popup + visible, 1);
        mem.set_u32(popup + param0, c.centre_x);
        mem.set_u8(pause_byte, c.pause);
        FakeFunction& step = install_fake(popup_message);
        call(popup_actor_run, {popup});
        EXPECT_EQ(step.call_count(), c.runs ? 1u : 0u);
        EXPECT_EQ(mem.u8(popup + visible), c.runs ? 1 : 0);
        remove_all_fakes();
    }
}

TEST_F(Popups, SkipButtonsOpenAtOnceWhileThePanelPlayerIsFixed) {
    const struct {
        uint8_t fixed, player1_byte;
        uint32_t pad;
        uint16_t buttons;
        bool skips;
    } cases[] = {
        {1, 1, pad0_pressed, 0x8000, true}, {1, 1, pad0_pressed, 0x4000, true}, {1, 1, pad0_pressed, 0x0020, true},
        {1, 1, pad0_pressed, 0x0010, true}, {1, 1, pad0_pressed, 0x1000, false}, {1, 1, pad0_pressed, 0x2000, false},
        {1, 1, pad1_pressed, 0x8000, false}, {1, 0, pad1_pressed, 0x8000, true}, {0, 1, pad0_pressed, 0x8000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttons + 0x10000 * c.fixed + 0x100000 * c.player1_byte);
        mem.set_u16(pad0_pressed, 0);
        mem.set_u16(pad1_pressed, 0);
        mem.set_u8(panel_player_fixed, c.fixed);
        mem.set_u8(player1, c.player1_byte);
        mem.set_u8(popup + state, 0);
        mem.set_u8(popup + substate, 0);
        call(popup_actor_run, {popup});
        call(popup_actor_run, {popup});
        ASSERT_EQ(mem.u8(popup + substate), 2);
        mem.set_u16(c.pad, c.buttons);
        call(popup_actor_run, {popup});
        EXPECT_EQ(mem.u8(popup + state), c.skips ? 1 : 0);
        EXPECT_EQ(mem.u8(popup + substate), c.skips ? 0 : 2);
        if (c.skips) {
            EXPECT_EQ(mem.f32(popup + scale_x), 1.0f);
            EXPECT_EQ(mem.f32(popup + scale_y), 1.0f);
        }
    }
}

TEST_F(Popups, SkipButtonsHurryTheMessageAndCloseAtOnce) {
    mem.set_u8(panel_player_fixed, 1);
    mem.set_u8(popup + state, 1);
    mem.set_u8(popup + substate, 0);
    mem.set_u32(popup + param2, 64);
    mem.set_u32(popup + param3, 32);
    mem.set_f32(popup + scale_x, 1.0f);
    mem.set_f32(popup + scale_y, 1.0f);
    mem.set_u32(popup + param0, 132);
    mem.set_u32(popup + param1, 96);
    frame();
    frame();
    mem.set_u16(pad0_pressed, 0x8000);
    int frames = 0;
    for (; frames < 20 && mem.u8(popup + state) == 1; frames++) {
        frame();
    }
    EXPECT_LT(frames, 20) << "A hurries the window";
    EXPECT_EQ(mem.u8(demo_msg_status), 2);
    // Closing: the first frame sets it up, and the held skip sends it to its
    // freeing step in that frame; the next frame frees it.
    frame();
    EXPECT_EQ(mem.u8(popup + substate), 3);
    EXPECT_EQ(mem.u8(demo_msg_status), 2);
    frame();
    EXPECT_EQ(mem.u8(popup + active), 0);
    EXPECT_EQ(mem.u8(demo_msg_status), 0);
}

TEST_F(Popups, ClosingGrowsThenShrinksAndFadesBeforeItFrees) {
    mem.set_u8(popup + state, 2);
    mem.set_u8(popup + substate, 0);
    mem.set_u8(popup + alpha, 7);
    mem.set_f32(popup + scale_x, 1.0f);
    mem.set_f32(popup + scale_y, 1.0f);
    mem.set_u8(demo_msg_status, 2);
    std::vector<uint8_t> substates;
    for (int n = 0; n < 40 && mem.u8(popup + active) == 1; n++) {
        call(popup_close, {popup});
        substates.push_back(mem.u8(popup + substate));
        EXPECT_EQ(mem.f32(popup + scale_x), mem.f32(popup + scale_y));
    }
    // Up by 0.125 twice to 1.25; then 18 frames of alpha 230 down by 10 to 50.
    std::vector<uint8_t> expected = {1, 1, 2};
    expected.insert(expected.end(), 17, 2);
    expected.insert(expected.end(), {3, 0});
    EXPECT_EQ(substates, expected);
    EXPECT_EQ(mem.u8(demo_msg_status), 0);
}

} // namespace popup_actor_tests
} // namespace zbc::test

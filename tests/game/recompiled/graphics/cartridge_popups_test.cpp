// The message popups on the synthetic cartridge, through the game's own
// scripted-picture routines: a popup opens from a sliver to its picture's
// size, wider and then taller than it before it settles, puts its message
// in a window beside it and, when closed, swells, shrinks and fades out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cartridge_boot.h"
#include "cartridge_screens.h"
#include "game_fixture.h"
#include "graphics_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t popup_actors_run = 0x800185A8, popup_message_step = 0x8001DC9C;
constexpr uint32_t popup_kind_field = 0x29, popup_state = 0x2B, popup_substate = 0x2C, popup_alpha = 0x2F;
constexpr uint32_t popup_scale_x = 0x34, popup_scale_y = 0x38, popup_message = 0x54, popup_active = 0x28;
constexpr uint32_t popup_dialog_window = 0x800D5030, popup_status = 0x801D7B88;
constexpr uint8_t popup_kind = 38;

class CartridgePopup : public GameTest {
protected:
    CartridgePopup() { load_cartridge(rdram(), cartridge::build_cartridge()); }

    uint32_t open_popup(uint32_t message) {
        const uint32_t actor = gfx::actor_p1(7);
        mem.set_u8(actor + popup_active, 1);
        mem.set_u8(actor + popup_kind_field, popup_kind);
        mem.set_u32(actor + popup_message, message);
        return actor;
    }
    std::string guest_string(uint32_t at) const {
        std::string text;
        for (char c; (c = (char)mem.u8(at)) != 0 && text.size() < 64; at++) {
            text += c;
        }
        return text;
    }
};

TEST_F(CartridgePopup, OpensWideThenTallAndSettlesAtItsPictureSize) {
    const uint32_t actor = open_popup(13);
    float widest = 0, tallest = 0;
    int frames = 0;
    for (; frames < 200 && mem.u8(actor + popup_state) == 0; frames++) {
        call(popup_actors_run);
        widest = std::max(widest, mem.f32(actor + popup_scale_x));
        tallest = std::max(tallest, mem.f32(actor + popup_scale_y));
    }
    ASSERT_LT(frames, 200) << "the popup never opened";
    EXPECT_EQ(mem.u8(popup_status), 1);
    EXPECT_FLOAT_EQ(widest, 1.5f);
    EXPECT_FLOAT_EQ(tallest, 1.5f);
    EXPECT_EQ(mem.f32(actor + popup_scale_x), 1.0f);
    EXPECT_EQ(mem.f32(actor + popup_scale_y), 1.0f);
    EXPECT_GT(frames, 10) << "the opening is shown, not skipped";

    // Its message goes into a window.
    call(popup_message_step, {actor});
    const uint32_t window = mem.u32(popup_dialog_window);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(guest_string(mem.u32(window + 0x14)), "MESSAGE WITH\nPICTURE 13");
}

TEST_F(CartridgePopup, ClosesBySwellingShrinkingAndFading) {
    const uint32_t actor = open_popup(30);
    mem.set_u8(actor + popup_state, 2);
    mem.set_u32(actor + popup_scale_x, float_bits(1.0f));
    mem.set_u32(actor + popup_scale_y, float_bits(1.0f));
    float largest = 0, smallest = 2;
    int frames = 0;
    for (; frames < 200 && mem.u8(actor + popup_active); frames++) {
        call(popup_actors_run);
        largest = std::max(largest, mem.f32(actor + popup_scale_y));
        smallest = std::min(smallest, mem.f32(actor + popup_scale_y));
    }
    ASSERT_LT(frames, 200) << "the popup never closed";
    EXPECT_EQ(mem.u8(popup_status), 0);
    // It swells by 0.05 a frame until it reaches 1.2 (single-precision sums
    // may need one step more).
    EXPECT_GE(largest, 1.2f);
    EXPECT_LE(largest, 1.25f);
    EXPECT_GT(smallest, 0.0f) << "it never turns inside out";
    EXPECT_LT(smallest, 0.5f);
    EXPECT_EQ(mem.u8(actor + popup_substate), 0);
    EXPECT_LT(mem.u8(actor + popup_alpha), 51);
}

// The attract demo's popup (message 1) draws the picture its template names
// with the palette the popup routine names; the demo match's graphics set 1
// brings both. Every texel of the picture then has a colour of its own:
// clear for colour 0, opaque otherwise, and the picture is not empty; and
// every edge it draws can be seen: two neighbouring texels of different
// colour numbers have different colours (a digit in the face of its cell,
// the label on its shadow).
using CartridgeDemoPopup = CartridgeScreens;

TEST_F(CartridgeDemoPopup, TheDemosGraphicsSetBringsThePopupsPictureAndPalette) {
    constexpr uint32_t gfx_set_load = 0x8001F45C, demo_popup_set = 1;
    constexpr uint32_t image_ptr = 0x10, image_w = 0x02, image_h = 0x0A, tlut = 0x30;
    const uint32_t actor = gfx::actor_p1(7);
    in_game([&] {
        call(gfx_set_load, {demo_popup_set});
        set_u8(actor + popup_active, 1);
        set_u8(actor + popup_kind_field, popup_kind);
        set_u32(actor + popup_message, 1);
        call(popup_actors_run);
    });
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
    const uint32_t image = u32(actor + image_ptr), palette = u32(actor + tlut);
    const uint32_t width = u16(actor + image_w) >> 2, height = u16(actor + image_h) >> 2;
    ASSERT_EQ(width * height, 160u * 32u);
    EXPECT_EQ(u16(palette), 0) << "colour 0 is clear";
    int shown = 0, lost = 0;
    for (uint32_t t = 0; t < width * height; t++) {
        const uint32_t index = (u8(image + t / 2) >> (t % 2 == 0 ? 4 : 0)) & 0xF;
        if (index != 0) {
            shown++;
            lost += (u16(palette + 2 * index) & 1) == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(lost, 0) << "texels of a colour the palette leaves clear";
    const auto index_at = [&](uint32_t x, uint32_t y) {
        const uint32_t t = y * width + x;
        return (u8(image + t / 2) >> (t % 2 == 0 ? 4 : 0)) & 0xF;
    };
    std::string unseen;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
                if (nx >= width || ny >= height) {
                    continue;
                }
                const uint32_t a = index_at(x, y), b = index_at(nx, ny);
                if (a != b && u16(palette + 2 * a) == u16(palette + 2 * b) &&
                    unseen.find(std::to_string(a) + "/" + std::to_string(b)) == std::string::npos) {
                    unseen += " colours " + std::to_string(a) + "/" + std::to_string(b) + " at (" + std::to_string(x) +
                              ", " + std::to_string(y) + ")";
                }
            }
        }
    }
    EXPECT_EQ(unseen, "") << "neighbouring texels of different colour numbers with one colour";
    // The label and the ten digit cells of the countdown's picture.
    EXPECT_GT(shown, 160 * 16);
}

} // namespace
} // namespace zbc::test

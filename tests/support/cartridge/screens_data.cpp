// The routine tables of the screens: which routine draws which match-family
// screen, other screen and sub-screen, the fade flags of the screens, and
// the attract cycle that these choices make.
#include <array>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

constexpr uint32_t white_fade_flags = 0x8007F0D4, black_fade_flags = 0x8007F0E4;
constexpr uint32_t screen_table = 0x8007F0F4, badge_second_frames = 0x8007F13C;
constexpr uint32_t other_screen_table = 0x80086108, sub_screen_table = 0x800A5A60;
constexpr uint32_t page_states = 0x800A5D48, text_page_steps = 0x800A5D58, quad_page_steps = 0x800A5D68;
constexpr uint32_t grid_page_steps = 0x800A5E98, grid_page = 0x800A5D78;
constexpr uint32_t demo_text = 0x800AD728;

// Match-family screens 0..17.
constexpr std::array<uint32_t, 18> screens = {
    0x80007338, // 0 new game: on to the main menu (11) or the match (2)
    0x80045554, // 1 the intro scene
    0x80008FA0, // 2 the match
    0x80008BE0, // 3 the next match: on to the game set-up (10)
    0x80045C48, // 4 a short story scene
    0x80008888, // 5 the timed result screen, which leaves to the records
    0x80007C48, // 6 the sliding result screen after the ending
    0x800076EC, // 7 the continue countdown
    0x800460B0, // 8 a long story scene
    0x80049B10, // 9 the ending's page screen, which hands over to 6
    0x8000E7EC, // 10 the game set-up
    0x8000C758, // 11 the main menu
    0x80008224, // 12 the statistics, after the final scene
    0x80007674, // 13 the match series reset, after a continue
    0x80008034, // 14 the dropping result screen, when no one continues
    0x80008888, // 15 the timed result screen again (Start on a result screen)
    0x80046B58, // 16 a story scene with black fades
    0x80008224, // 17 the statistics of a special game
};

// Other screens 0..10: after the notice the picture pages, then the demo
// match; after a demo the records, then the demo again. Start brings up the
// title (2, 3); the title left alone runs the slideshow (10), which starts
// a demo of its own (4).
constexpr std::array<uint32_t, 11> other_screens = {
    0x8002C658, // 0 the page sequence (the notice page is skipped after boot)
    0x8002C958, // 1 the demo match, 512 frames from the page sequence
    0x8002C6B4, // 2 the title's layers and music
    0x8002C7BC, // 3 the title picture, 1800 frames
    0x8002C958, // 4 the slideshow's demo match
    0x8002C5F8, // 5 the flags reset after a demo
    0x8002CA98, // 6 the records, through the sub-screens
    0x8002CC10, // 7 the lesson demo with its message windows
    0x8002C9E4, // 8 the demo match's close
    0x8002C8C8, // 9 the title picture's close
    0x8002C93C, // 10 the slideshow
};

// Sub-screens of the records: set-up, the page, then the next page (which
// returns to other screen 1).
constexpr std::array<uint32_t, 3> sub_screens = {0x80054230, 0x800543D4, 0x800541D8};

} // namespace

void plant_screens(Cartridge& rom) {
    for (uint32_t i = 0; i < screens.size(); i++) {
        rom.code_u32(screen_table + 4 * i, screens[i]);
    }
    // The white fade over the story scenes, the black one over the match
    // and the result screens.
    for (uint32_t i : {1u, 4u, 8u, 16u}) {
        rom.code_u8(white_fade_flags + i, 1);
    }
    for (uint32_t i : {0u, 2u, 3u, 5u, 6u, 7u, 9u, 12u, 13u, 14u, 15u}) {
        rom.code_u8(black_fade_flags + i, 1);
    }
    // A badge-clock second lasts 60 frames in the first minute and less in
    // each of the next three.
    const uint32_t second_frames[4] = {60, 50, 40, 30};
    for (uint32_t i = 0; i < 4; i++) {
        rom.code_u32(badge_second_frames + 4 * i, second_frames[i]);
    }
    for (uint32_t i = 0; i < other_screens.size(); i++) {
        rom.code_u32(other_screen_table + 4 * i, other_screens[i]);
    }
    for (uint32_t i = 0; i < sub_screens.size(); i++) {
        rom.code_u32(sub_screen_table + 4 * i, sub_screens[i]);
    }
    rom.code_bytes(demo_text, as_bytes_with_nul("DEMO PLAY"));

    // The page sequence: the text page, the four pictures (which load the
    // image set), the 24 pictures, the end.
    const uint32_t states[4] = {0x80056348, 0x8005649C, 0x80056680, 0x80056314};
    const uint32_t text_steps[4] = {0x8005638C, 0x800563C0, 0x80056408, 0x80056454};
    const uint32_t quad_steps[4] = {0x800566C4, 0x8005670C, 0x80056760, 0x800567B0};
    const uint32_t grid_steps[4] = {0x800564E0, 0x80056520, 0x80056574, 0x800565C4};
    for (uint32_t i = 0; i < 4; i++) {
        rom.code_u32(page_states + 4 * i, states[i]);
        rom.code_u32(text_page_steps + 4 * i, text_steps[i]);
        rom.code_u32(quad_page_steps + 4 * i, quad_steps[i]);
        rom.code_u32(grid_page_steps + 4 * i, grid_steps[i]);
    }
    // The grid: four rows of six pictures, each the set's image k mod 4.
    for (uint32_t k = 0; k < 24; k++) {
        rom.code_u32(grid_page + 12 * k, 16 + 48 * (k % 6));
        rom.code_u32(grid_page + 12 * k + 4, 24 + 48 * (k / 6));
        rom.code_u32(grid_page + 12 * k + 8, k % 4);
    }
}

} // namespace zbc::cartridge

// The test menu's ROM check: 16 bytes read from a fixed place of the ROM and
// compared with four words of the game data, the result shown for two
// seconds before the menu comes back.
#include "testmenu/test_menu.h"

using namespace zbc::game;
using namespace zbc::game::testmenu;

namespace {

constexpr uint32_t rom_check_results = 0x800C4AE8, rom_check_timer = 0x800C4AEC, rom_check_buffer = 0x800C4AF0;
constexpr uint32_t result_count = 4, checked_words = 4;
constexpr uint32_t checked_rom = 0x6EC8F0, checked_bytes = 16;
constexpr int32_t shown_frames = 120;

// Game data.
constexpr uint32_t expected_words = 0x80091320;
constexpr uint32_t labels = 0x800910D4, label_positions = 0x800912FC, label_count = 5;
constexpr uint32_t lines_per_step = 0x80091330;
constexpr uint32_t result_strings = 0x800910E8, result_positions = 0x80091310;

enum Step : uint8_t {
    step_start = 0,
    step_reset = 1,
    step_compare = 2,
    step_3 = 3,
    step_4 = 4,
    step_wait = 5,
};

void draw_results(uint8_t* rdram, recomp_context* ctx) {
    draw_labels(rdram, ctx, labels, label_positions, label_count);
    int32_t lines = MEM_W(lines_per_step, 4 * (uint32_t)MEM_BU(test_page_step, 0));
    for (int32_t j = 0; j < lines; j++) {
        uint32_t result = MEM_BU(rom_check_results, (uint32_t)j);
        int32_t x = table_coordinate(rdram, result_positions + 4 * (uint32_t)j);
        int32_t y = table_coordinate(rdram, result_positions + 4 * (uint32_t)j + 2);
        if (result != 0) {
            draw_text(rdram, ctx, MEM_WU(result_strings, 4 * result), x, y, colour_highlight);
        } else {
            draw_text(rdram, ctx, MEM_WU(result_strings, 0), x, y, colour_normal);
        }
    }
}

} // namespace

RECOMP_FUNC void test_rom_check_page(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    auto advance = [&] { MEM_BU(test_page_step, 0) = (uint8_t)(MEM_BU(test_page_step, 0) + 1); };
    if (MEM_BU(test_page_step, 0) == step_start) {
        MEM_W(rom_check_timer, 0) = shown_frames;
        MEM_BU(test_page_step, 0) = step_reset;
    }
    switch (MEM_BU(test_page_step, 0)) {
    case step_reset:
        call_routine(rom_check_reset, rdram, ctx);
        MEM_BU(test_page_step, 0) = step_compare;
        break;
    case step_compare:
        call_routine(rom_check_compare, rdram, ctx);
        advance();
        break;
    case step_3:
        call_routine(rom_check_step_3, rdram, ctx);
        advance();
        break;
    case step_4:
        call_routine(rom_check_step_4, rdram, ctx);
        advance();
        break;
    case step_wait:
        MEM_W(rom_check_timer, 0) = MEM_W(rom_check_timer, 0) - 1;
        if (MEM_W(rom_check_timer, 0) == 0) {
            back_to_menu(rdram);
        }
        break;
    default:
        break;
    }
    draw_results(rdram, ctx);
}

RECOMP_FUNC void rom_check_reset(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (uint32_t i = 0; i < result_count; i++) {
        MEM_BU(rom_check_results, i) = 0;
    }
}

RECOMP_FUNC void rom_check_compare(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    call_routine(rom_dma_read, rdram, ctx, checked_rom, rom_check_buffer, checked_bytes);
    for (uint32_t i = 0; i < checked_words; i++) {
        if (MEM_WU(rom_check_buffer, 4 * i) != MEM_WU(expected_words, 4 * i)) {
            // The failed step's result; advancing here as well skips the
            // empty step 3.
            uint8_t step = MEM_BU(test_page_step, 0);
            MEM_BU(rom_check_results, step) = 1;
            MEM_BU(test_page_step, 0) = (uint8_t)(step + 1);
            return;
        }
    }
}

ZBC_EMPTY_ROUTINE(rom_check_step_3)
ZBC_EMPTY_ROUTINE(rom_check_step_4)

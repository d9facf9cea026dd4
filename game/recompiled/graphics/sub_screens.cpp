// The second level of the non-match screens: a game table of screen
// routines chosen by the sub-screen byte of the draw-control bytes, and the
// routine that ends a sequence of them.
#include "graphics/game_objects.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

constexpr uint32_t draw_control = 0x801D5580;
constexpr uint32_t other_screen_id = 0x801D5581;
constexpr uint32_t sub_screen_id = 0x801D5582;
constexpr uint32_t screen_cycle = 0x801D5587;
constexpr uint32_t sub_screen_ended = 0x801D7BA0;
constexpr uint32_t sub_screen_table = 0x800A5A60;

} // namespace

RECOMP_FUNC void screen_sub_dispatch(uint8_t* rdram, recomp_context* ctx) {
    call_table_routine(rdram, ctx, sub_screen_table + 4 * (uint32_t)MEM_BU(sub_screen_id, 0), draw_control);
}

// Back to other screen 1, one step further in the four-step cycle.
RECOMP_FUNC void sub_screen_return(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_BU(other_screen_id, 0) = 1;
    MEM_BU(sub_screen_id, 0) = 0;
    MEM_BU(sub_screen_ended, 0) = 0xFF;
    int8_t cycle = (int8_t)(MEM_BU(screen_cycle, 0) + 1);
    // The game compares the cycle as a signed byte.
    MEM_B(screen_cycle, 0) = cycle > 3 ? 0 : cycle;
}

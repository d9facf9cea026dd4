// The scenes around the matches: the dispatcher that runs the scene of the
// match rule, and the choice of where the game goes after a match.
#include "scenes/scene_framework.h"

using namespace zbc::game;
using namespace zbc::game::scenes;

namespace {

constexpr uint32_t mode_scene_table = 0x8008B93C;
constexpr uint32_t match_switch_b = 0x801D2081, match_settings_a = 0x801D7B89;
constexpr uint32_t match_settings_b = 0x801D7B98, match_settings_c = 0x801D7B9C;
constexpr uint32_t match_winner = 0x801D7BB4, match_newcomer = 0x801D7BB8;
// PlayerState fields.
constexpr uint32_t flags = 0x05, route_a = 0x48, route_b = 0x53, intro_seen = 0x6D, opponent = 0xD0;
constexpr uint8_t computer_bit = 0x80;

// The match-family screens the route chooses from.
constexpr uint8_t screen_1 = 1, screen_2 = 2, screen_4 = 4, screen_8 = 8, screen_10 = 10;

void select_screen(uint8_t* rdram, uint8_t screen) {
    MEM_BU(screen_id, 0) = screen;
    MEM_BU(screen_phase, 0) = 0;
}

// The winner's opponent is played by the computer from now on.
void opponent_to_computer(uint8_t* rdram, uint32_t winner) {
    uint32_t other = MEM_WU(winner, opponent);
    MEM_BU(other, flags) = (uint8_t)(MEM_BU(other, flags) | computer_bit);
}

uint8_t scene_or_title(uint8_t* rdram, uint32_t winner) {
    return MEM_BU(winner, intro_seen) != 0 ? screen_1 : screen_8;
}

} // namespace

RECOMP_FUNC void mode_scene_dispatch(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    // A rule without a registered scene routine stops the game at the lookup.
    LOOKUP_FUNC(MEM_WU(mode_scene_table + 4 * (uint32_t)MEM_BU(match_rule, 0), 0))(rdram, ctx);
}

RECOMP_FUNC void match_result_route(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    if (MEM_BU(match_switch_b, 0) != 0 || MEM_BU(match_settings_a, 0) != 0) {
        select_screen(rdram, screen_4);
        return;
    }
    uint32_t winner = MEM_WU(match_winner, 0);
    if (MEM_BU(match_settings_b, 0) == 1 || MEM_BU(match_settings_c, 0) == 1) {
        select_screen(rdram, screen_2);
        MEM_BU(result_byte, 0) = 0;
        call_routine(sprite_objects_clear, rdram, ctx);
    } else if (MEM_WU(match_newcomer, 0) != 0 && MEM_WU(match_newcomer, 0) == winner) {
        uint32_t other = MEM_WU(winner, opponent);
        if ((MEM_BU(other, flags) & computer_bit) == 0) {
            select_screen(rdram, screen_10);
            MEM_BU(other, route_b) = 0;
        } else {
            select_screen(rdram, scene_or_title(rdram, winner));
        }
    } else if (MEM_BU(winner, route_a) == 0) {
        select_screen(rdram, screen_10);
    } else {
        select_screen(rdram, scene_or_title(rdram, winner));
    }
    opponent_to_computer(rdram, winner);
}

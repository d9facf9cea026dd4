// The flow's calls of the game's sound interface, reached through their guest
// addresses so that tests can stand in for the sounds.
#include "flow/flow_state.h"

using namespace zbc::game;

namespace {

constexpr uint32_t sound_play_side_vram = 0x8000637C;
constexpr uint32_t sound_play_fixed_vram = 0x80006538;
constexpr uint32_t sound_stop_effects_vram = 0x80006708;

} // namespace

void zbc::game::flow::play_side_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t side) {
    ctx->r4 = reg32(sound);
    ctx->r5 = reg32(side);
    ZBC_CALL_LINKED_BY_ADDRESS(sound_play_side_vram, sound_play_side);
}

void zbc::game::flow::play_fixed_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound) {
    ctx->r4 = reg32(sound);
    ZBC_CALL_LINKED_BY_ADDRESS(sound_play_fixed_vram, sound_play_fixed);
}

void zbc::game::flow::stop_sound_effects(uint8_t* rdram, recomp_context* ctx) {
    ZBC_CALL_LINKED_BY_ADDRESS(sound_stop_effects_vram, sound_stop_effects);
}

// The flow's calls of the game's sound interface.
#include "flow/flow_state.h"

using namespace zbc::game;

void zbc::game::flow::play_side_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t side) {
    ctx->r4 = reg32(sound);
    ctx->r5 = reg32(side);
    sound_play_side(rdram, ctx);
}

void zbc::game::flow::play_fixed_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound) {
    ctx->r4 = reg32(sound);
    sound_play_fixed(rdram, ctx);
}

void zbc::game::flow::stop_sound_effects(uint8_t* rdram, recomp_context* ctx) {
    sound_stop_effects(rdram, ctx);
}

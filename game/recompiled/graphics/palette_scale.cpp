// Palette brightness: every colour of a 256-colour palette darkened in place
// by one factor.
#include "sdk/translated.h"

using namespace zbc::game;

namespace {

constexpr uint32_t palette_colours = 256;

uint32_t scaled(uint32_t component, float factor) {
    // The game passes factors from 0 to 1, which keep each component in 5 bits.
    return (uint32_t)TRUNC_W_S((float)(int32_t)component * factor);
}

} // namespace

// a0 palette, a1 the factor's single-precision bits (the first argument is no
// float, so the factor travels in an integer register).
RECOMP_FUNC void palette_scale(uint8_t* rdram, recomp_context* ctx) {
    uint32_t palette = arg0(ctx);
    uint32_t bits = arg1(ctx);
    float factor;
    std::memcpy(&factor, &bits, sizeof(factor));
    for (uint32_t i = 0; i < palette_colours; i++) {
        uint32_t colour = MEM_HU(palette, 2 * i);
        uint32_t r = colour >> 11, g = (colour >> 6) & 31, b = (colour >> 1) & 31;
        MEM_HU(palette, 2 * i) =
            (uint16_t)(scaled(b, factor) << 1 | scaled(g, factor) << 6 | scaled(r, factor) << 11 | (colour & 1));
    }
}

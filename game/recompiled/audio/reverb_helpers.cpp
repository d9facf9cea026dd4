// The two helpers of the reverb's delay-line sections: the low-pass filter's
// coefficients from its cutoff, and the modulation of a section's output tap.
#include "audio/audio_records.h"

using namespace zbc::game;
using namespace zbc::game::audio;

#define LOWPASS(field) AUDIO_FIELD(ReverbLowPass, field)
#define DELAY(field) AUDIO_FIELD(ReverbDelay, field)

namespace {

// Constants of the game's read-only data.
constexpr uint32_t lowpass_scale = 0x800AF0F0;
constexpr uint32_t modulation_wrap_at = 0x800AF2A8;
constexpr uint32_t modulation_period = 0x800AF2B0;
constexpr uint32_t modulation_centre = 0x800AF2B8;

} // namespace

RECOMP_FUNC void reverb_lowpass_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t lp = arg0(ctx);
    int16_t half = (int16_t)(read_s16(rdram, lp + LOWPASS(fc)) >> 1);
    write_u32(rdram, lp + LOWPASS(first), 1);
    write_u16(rdram, lp + LOWPASS(fgain), (uint32_t)(0x4000 - half));
    uint32_t coef = lp + LOWPASS(fccoef);
    for (uint32_t k = 0; k < 8; k++) {
        write_u16(rdram, coef + 2 * k, 0);
    }
    write_u16(rdram, coef + 16, (uint32_t)half);
    double scale = read_f64(rdram, lowpass_scale);
    double ffc = (double)half / scale;
    double p = ffc * ffc;
    write_u16(rdram, coef + 18, (uint32_t)TRUNC_W_D(scale * p));
    for (uint32_t k = 10; k < 16; k++) {
        p = p * ffc;
        write_u16(rdram, coef + 2 * k, (uint32_t)TRUNC_W_D(p * scale));
    }
    set_result(ctx, 0);
}

RECOMP_FUNC void reverb_delay_modulate(uint8_t* rdram, recomp_context* ctx) {
    uint32_t d = arg0(ctx);
    int32_t count = (int32_t)arg1(ctx);
    float v = (float)count * read_f32(rdram, d + DELAY(rsinc)) + read_f32(rdram, d + DELAY(rsval));
    write_f32(rdram, d + DELAY(rsval), v);
    if ((double)v > read_f64(rdram, modulation_wrap_at)) {
        v = (float)((double)v - read_f64(rdram, modulation_period));
        write_f32(rdram, d + DELAY(rsval), v);
    }
    float a = v < 0.0f ? -v : v;
    float excursion = (float)((double)a - read_f64(rdram, modulation_centre));
    ctx->f0.fl = excursion * read_f32(rdram, d + DELAY(rsgain));
}

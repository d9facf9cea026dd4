// What the game's float and fixed-point math reads from its data: the two
// sine routines' polynomials and range reduction, the quiet NaN they return,
// the quarter-wave table of the 16-bit sine and cosine, and the degrees to
// radians factor of the perspective routine.
#include <cmath>
#include <cstring>
#include <numbers>

#include "cartridge.h"
#include "planting.h"

namespace zbc::cartridge {

namespace {

// One sine routine's constants: the odd Taylor terms of sin r beyond r (the
// error after them stays below 4e-6 over the reduced range |r| <= pi / 2),
// 1 / pi, pi split so that its high part holds a float's bits and the low
// part the rest, and the rounding half twice.
void plant_sine_constants(Cartridge& rom, uint32_t coefficients, uint32_t halves) {
    put_double(rom, coefficients + 0x00, -1.0 / 6.0);
    put_double(rom, coefficients + 0x08, 1.0 / 120.0);
    put_double(rom, coefficients + 0x10, -1.0 / 5040.0);
    put_double(rom, coefficients + 0x18, 1.0 / 362880.0);
    const double pi_high = (double)(float)std::numbers::pi;
    put_double(rom, coefficients + 0x20, 1.0 / std::numbers::pi);
    put_double(rom, coefficients + 0x28, pi_high);
    put_double(rom, coefficients + 0x30, std::numbers::pi - pi_high);
    put_double(rom, halves, 0.5);
    put_double(rom, halves + 8, 0.5);
}

} // namespace

void plant_math(Cartridge& rom) {
    plant_sine_constants(rom, 0x800AF018, 0x800AF058);
    plant_sine_constants(rom, 0x800AEF58, 0x800AEF98);
    const float quiet_nan = std::nanf("");
    uint32_t nan_bits;
    std::memcpy(&nan_bits, &quiet_nan, 4);
    rom.code_u32(0x800AF380, nan_bits);
    // A quarter turn in 1024 steps of 16 units of the 16-bit angle.
    for (uint32_t i = 0; i < 1024; i++) {
        rom.code_u16(0x800A6360 + 2 * i,
                     (uint16_t)std::lround(32767.0 * std::sin(2.0 * std::numbers::pi * i / 4096.0)));
    }
    put_double(rom, 0x800AEFF0, std::numbers::pi / 180.0);
}

} // namespace zbc::cartridge

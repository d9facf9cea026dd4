// Addresses of the synthesizer's voice routines, shared by the tests that call them.
#pragma once

#include <cstdint>

inline constexpr uint32_t start_voice = 0x8005D8A0, set_pitch = 0x8005D730, set_volume = 0x8005D7D0;
inline constexpr uint32_t set_pan = 0x8005D690, set_fx_mix = 0x8005D5F0;

// The audio microcode's data, which every audio task loads into the RSP's
// data memory: the dispatch table of the command numbers the game's lists
// use, the ADPCM decoder's nibble masks and multipliers, the constant
// vectors of the signal commands and the resampler's filter table.
#include <algorithm>
#include <cmath>

#include "audio_data.h"

namespace zbc::cartridge::audio {

namespace {

// Entry points of command numbers 0-15; the numbers no list uses go to the
// command loop's head. 14 is the reverb's pole filter, which this microcode
// has no command for: no reverb of the cartridge has a cutoff, so no list
// holds one, and its entry is no entry point at all, so that a list that did
// would end its task with the microcode's report (the loop head would skip
// it without counting it and run the list walk past its chunk; another
// command would run with the filter's words).
constexpr uint16_t no_entry_point = 0x0000;
constexpr uint16_t dispatch_table[16] = {
    0x10EC, 0x139C, 0x119C, 0x1A64, 0x11C8, 0x17EC, 0x1208, 0x10EC,
    0x10EC, 0x127C, 0x1348, 0x1248, 0x1C84, 0x12D4, no_entry_point, 0x1384,
};

struct Lanes {
    uint32_t dmem;
    uint16_t values[8];
};

constexpr Lanes constant_vectors[] = {
    // ADPCM residuals: nibble k of each 16-bit group masked, then moved to
    // the top of its lane (a signed nibble times 4096).
    {0x20, {0xF000, 0x0F00, 0x00F0, 0x000F, 0x0001, 0x0010, 0x0100, 0x1000}},
    // Resampler position steps: lane k advances k + 1 outputs (the pitch
    // field counts half steps of a 16.16 position).
    {0x30, {2, 4, 6, 8, 10, 12, 14, 16}},
    {0x40, {1, 1, 1, 1, 1, 1, 1, 1}},
    // K: no position offset; 5.11 predictions (x 32 / 65536 = / 2048);
    // 2-byte samples; unity residual weight 2048; 8-byte filter entries;
    // mixers keep their output at 0x7FFF.
    {0x50, {0, 32, 2, 0x0800, 8, 0x7FFF, 0, 0}},
    // Lane selectors of the resampler's output groups.
    {0x60, {1, 0, 0, 0, 1, 0, 0, 0}},
    {0x70, {0, 1, 0, 0, 0, 1, 0, 0}},
    {0x80, {0, 0, 1, 0, 0, 0, 1, 0}},
    {0x90, {0, 0, 0, 1, 0, 0, 0, 1}},
    // Envelope ramp: lane k of a group is k + 1 eighths of the way to the
    // next group's volume.
    {0xA0, {0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000, 0xFFFF}},
};

constexpr uint32_t resample_table = 0xB0, resample_entries = 64;

// Catmull-Rom interpolation between the second and third of four samples,
// in 1.15 fixed point.
std::array<int16_t, 4> interpolation_taps(double t) {
    const double taps[4] = {(-t * t * t + 2 * t * t - t) / 2, (3 * t * t * t - 5 * t * t + 2) / 2,
                            (-3 * t * t * t + 4 * t * t + t) / 2, (t * t * t - t * t) / 2};
    std::array<int16_t, 4> fixed{};
    for (int k = 0; k < 4; k++) {
        fixed[k] = (int16_t)std::clamp<long>(std::lround(taps[k] * 32768.0), -32768, 32767);
    }
    return fixed;
}

} // namespace

void plant_microcode_data(Cartridge& rom) {
    for (uint32_t n = 0; n < 16; n++) {
        rom.code_u16(microcode_data + 2 * n, dispatch_table[n]);
    }
    for (const Lanes& lanes : constant_vectors) {
        for (uint32_t k = 0; k < 8; k++) rom.code_u16(microcode_data + lanes.dmem + 2 * k, lanes.values[k]);
    }
    for (uint32_t entry = 0; entry < resample_entries; entry++) {
        const std::array<int16_t, 4> taps = interpolation_taps((double)entry / resample_entries);
        for (uint32_t k = 0; k < 4; k++) {
            rom.code_u16(microcode_data + resample_table + 8 * entry + 2 * k, (uint16_t)taps[k]);
        }
    }
}

} // namespace zbc::cartridge::audio

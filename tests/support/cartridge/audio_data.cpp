// The audio area of the cartridge: the synthesizer's configuration and
// constants, the reverb parameter tables, the pan table, the sound layer's
// tables of sound ids and music, the effects' event streams, the sound bank
// with its samples, and the audio microcode's data. Every value chosen here
// where the game leaves it to its data is listed in the README's Audio section.
#include <cmath>
#include <cstring>

#include "audio_data.h"

namespace zbc::cartridge {

namespace audio {

namespace {

void code_f64(Cartridge& rom, uint32_t vram, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    rom.code_u32(vram, (uint32_t)(bits >> 32));
    rom.code_u32(vram + 4, (uint32_t)bits);
}

void code_f32(Cartridge& rom, uint32_t vram, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    rom.code_u32(vram, bits);
}

struct DoubleConstant {
    uint32_t vram;
    double value;
};

// exp(x) as a polynomial: C0 multiplies x, C1 is the constant term.
constexpr double taylor(int power) {
    double factorial = 1;
    for (int k = 2; k <= power; k++) factorial *= k;
    return 1.0 / factorial;
}

constexpr DoubleConstant double_constants[] = {
    // Envelope slopes: one level unit per step.
    {0x800AED30, 1.0},
    {0x800AED38, 1.0},
    {0x800AED40, 1.0},
    // Vibrato depth and detune bytes count cents.
    {0x800AED48, 100.0},
    {0x800AED50, 100.0},
    {0x800AED58, 100.0},
    // The bend range byte is the span in semitones of the 128 bend values.
    {0x800AED60, 1.0 / 64},
    // Semitones to the natural logarithm of the frequency ratio.
    {0x800AED68, 0.057762265046662105},
    // The highest frequency ratio the synthesizer plays.
    {0x800AED70, 2.0},
    // A vibrato period is one turn of the sine.
    {0x800AED78, 3.141592653589793},
    // Bend streams centre on 64.
    {0x800AED80, 64.0},
    {0x800AED88, 64.0},
    // exp(x) and 1 / exp(x): the same degree-six polynomial.
    {0x800AED90, taylor(1)},
    {0x800AED98, taylor(0)},
    {0x800AEDA0, taylor(2)},
    {0x800AEDA8, taylor(3)},
    {0x800AEDB0, taylor(4)},
    {0x800AEDB8, taylor(5)},
    {0x800AEDC0, taylor(6)},
    {0x800AEDC8, taylor(1)},
    {0x800AEDD0, taylor(0)},
    {0x800AEDD8, taylor(2)},
    {0x800AEDE0, taylor(3)},
    {0x800AEDE8, taylor(4)},
    {0x800AEDF0, taylor(5)},
    {0x800AEDF8, taylor(6)},
    {0x800AEE00, 1.0},
    // The fine tune byte counts cents.
    {0x800AEE08, 100.0},
    // Player time is in microseconds; sample counts round to nearest.
    {0x800AEE10, 1000000.0},
    {0x800AEE18, 0.5},
    {0x800AEE20, 1000000.0},
    {0x800AEE28, 0.5},
    // Reverb construction: modulation depth in thousandths of the section's
    // span; a span below zero wraps by 4096 samples.
    {0x800AEE48, 1000.0},
    {0x800AEE50, 4096.0},
    // Volume ramps: rates per 8 samples in 16.16 fixed point.
    {0x800AEED8, 1.0},
    {0x800AEEE0, 8.0},
    {0x800AEEE8, 65536.0},
    {0x800AEEF0, 2147483648.0},
    // The resampler's highest pitch (its 1.15 field).
    {0x800AEF00, 1.99996},
    // The reverb parameter handler's depth scale and span wrap.
    {0x800AEF30, 1000.0},
    {0x800AEF38, 4096.0},
    // A modulated tap resamples around unity.
    {0x800AEF40, 1.0},
    // Low-pass coefficients in 1.14 fixed point.
    {0x800AF0F0, 16384.0},
    // The tap modulator: a triangle between -0.5 and 0.5 of the depth.
    {0x800AF2A8, 1.0},
    {0x800AF2B0, 2.0},
    {0x800AF2B8, 0.5},
};

// The pan law: constant power, left = table[pan], right = table[127 - pan].
int16_t pan_gain(int32_t x) {
    return (int16_t)std::lround(32767.0 * std::cos((double)x * 3.141592653589793 / 254.0));
}

struct ReverbSection {
    int32_t input, output, fbcoef, ffcoef, gain, rate, depth, cutoff;
};
struct ReverbTable {
    uint32_t vram;
    int32_t length;
    std::vector<ReverbSection> sections;
};

// Type 1, the one the configuration chooses: three sections (a feedback
// echo, a modulated tap and a second feedback echo); the other types'
// tables are planted for a configuration that names them. No section has a
// low-pass cutoff: its filter would be the pole filter command, which the
// audio microcode does not have.
const ReverbTable reverb_tables[] = {
    {0x800A60C0, 0xC00,
     {{0, 0x2B0, 0x2000, 0, 0x1800, 0, 0, 0},
      {0x2B0, 0x6A0, 0, 0, 0x1400, 900, 6, 0},
      {0x6A0, 0xB80, 0x1000, 0, 0x1000, 0, 0, 0}}},
    {0x800A6128, 0x1000,
     {{0, 0x180, 0x1800, 0x0800, 0x1000, 0, 0, 0},
      {0x180, 0x400, 0, 0, 0x1000, 0, 0, 0},
      {0x400, 0x900, 0x1400, 0, 0x0C00, 700, 8, 0},
      {0x900, 0xF00, 0x1000, 0, 0x0800, 0, 0, 0}}},
    {0x800A61B0, 0x800, {{0, 0x400, 0x3000, 0, 0x2000, 0, 0, 0}}},
    {0x800A61D8, 0x600, {{0, 0x300, 0x2800, 0, 0x2000, 0, 0, 0}}},
    {0x800A6200, 0x1800, {{0, 0x1400, 0x2000, 0, 0x2400, 0, 0, 0}}},
    {0x800A6228, 0x400, {{0, 0x200, 0x1000, 0, 0x1000, 0, 0, 0}}},
};
constexpr uint8_t effect_type = 1;

void plant_reverb_tables(Cartridge& rom) {
    for (const ReverbTable& table : reverb_tables) {
        rom.code_u32(table.vram, (uint32_t)table.sections.size());
        rom.code_u32(table.vram + 4, (uint32_t)table.length);
        uint32_t at = table.vram + 8;
        for (const ReverbSection& s : table.sections) {
            for (int32_t word : {s.input, s.output, s.fbcoef, s.ffcoef, s.gain, s.rate, s.depth, s.cutoff}) {
                rom.code_u32(at, (uint32_t)word);
                at += 4;
            }
        }
    }
}

} // namespace

void plant_audio_constants(Cartridge& rom) {
    for (const DoubleConstant& constant : double_constants) {
        code_f64(rom, constant.vram, constant.value);
    }
    for (int32_t x = 0; x < 128; x++) {
        rom.code_u16(pan_table + 2 * (uint32_t)x, (uint16_t)pan_gain(x));
    }
    plant_reverb_tables(rom);
    // The synthesizer: a voice per channel, update records for all of them,
    // the reverb of type 1. Start-up fills in the DMA routine, heap and rate.
    rom.code_u32(synth_config + 0x04, physical_voices);
    rom.code_u32(synth_config + 0x08, update_records);
    rom.code_u8(synth_config + 0x1C, effect_type);
    rom.code_u32(synth_config + 0x20, 0);
}

void plant_sound_tables(Cartridge& rom) {
    for (uint32_t id = 0; id < sound_id_count; id++) {
        const uint8_t priority = (uint8_t)(1 + id % 4);
        rom.code_u8(centre_sounds + 2 * id, (uint8_t)(id % 10));
        rom.code_u8(centre_sounds + 2 * id + 1, priority);
        // Each side of the match has four channels of its own.
        rom.code_u8(left_sounds + 2 * id, (uint8_t)(id % 4));
        rom.code_u8(left_sounds + 2 * id + 1, priority);
        rom.code_u8(right_sounds + 2 * id, (uint8_t)(4 + id % 4));
        rom.code_u8(right_sounds + 2 * id + 1, priority);
        rom.code_u32(sound_effects + 4 * id, effect_of_sound(id));
    }
    for (uint32_t id = 0; id < music_id_count; id++) {
        rom.code_u32(music_table + 12 * id, music_part_a(id));
        rom.code_u32(music_table + 12 * id + 4, music_part_b(id));
        // Part B one frame after part A (a delay of 0 would never start it).
        rom.code_u32(music_table + 12 * id + 8, 1);
        rom.code_u32(mono_music_table + 4 * id, music_part_a(id));
    }
    const float glides[] = {0.0f, 1.0f, -1.0f};
    for (uint32_t i = 0; i < std::size(glides); i++) code_f32(rom, glide_targets + 4 * i, glides[i]);
    // Normal and paused music volume.
    const int32_t volumes[] = {128, 128, 48};
    for (uint32_t i = 0; i < std::size(volumes); i++) rom.code_u32(music_volumes + 4 * i, (uint32_t)volumes[i]);
}

} // namespace audio

void plant_audio(Cartridge& rom) {
    audio::plant_audio_constants(rom);
    audio::plant_sound_tables(rom);
    audio::plant_sequences(rom);
    audio::plant_sound_bank(rom);
    audio::plant_microcode_data(rom);
}

} // namespace zbc::cartridge

// Sets the emulated RSP up the way the task runner leaves it for an audio
// task: microcode data with the dispatch table in DMEM, the command list in
// guest memory and its address and size at DMEM 0xFF0 and 0xFF4.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace zbc::test {

// Command numbers of the game's audio lists.
enum AudioCommand : uint32_t {
    cmd_adpcm = 1, cmd_clear = 2, cmd_envmix = 3, cmd_load = 4, cmd_resample = 5, cmd_save = 6,
    cmd_set_volume = 9, cmd_move = 10, cmd_load_codebook = 11, cmd_mix = 12, cmd_interleave = 13, cmd_set_loop = 15,
};

struct AudioCommandWords {
    uint32_t w0;
    uint32_t w1;
};

inline AudioCommandWords audio_command(AudioCommand number, uint32_t w0_fields, uint32_t w1) {
    return {(uint32_t)number << 24 | (w0_fields & 0xFFFFFF), w1};
}

constexpr uint32_t audio_list_vram = 0x80100000;

// The microcode data's dispatch table at DMEM 0x000 (entries 1-15).
void write_dispatch_table();
// Fills DMEM 0x000-0xF7F with bytes from the generator, keeping the
// dispatch table.
void randomise_microcode_data(std::mt19937& rng);
// Plausible constants: ones at 0x40, unit selectors, K = (0, 32, 2, 0x800, 8,
// 0x7FFF, 0, 0): ADPCM residuals scaled by one, sample addresses in bytes,
// 8-byte coefficient entries.
void write_plain_constants();
// Writes the list at audio_list_vram and points the task fields at it.
void place_audio_list(uint8_t* rdram, const std::vector<AudioCommandWords>& list);
// One video frame of synthesis as the game's sound code would list it: three
// audio frames (552 samples, about 1/60 s at 32 kHz) of 16 voices, each
// loaded, ADPCM-decoded, resampled and envelope-mixed, then the wet mix,
// interleave and save of each audio frame. Plants the sample data, codebooks
// and voice records in guest memory and returns the list.
std::vector<AudioCommandWords> synthetic_frame_list(uint8_t* rdram, std::mt19937& rng);
constexpr uint32_t synthetic_output_vram = 0x80330000;
constexpr uint32_t synthetic_records_vram = 0x80320000;

// One audio frame as the game lists it at its output rate of 44100 Hz: the
// long frame of 736 samples, four chunks of 184, each with 16 voices (codebook,
// load, ADPCM decode of as many samples as the voice's pitch consumes,
// resample, envelope mix; a quarter of them starting with new volumes), the
// reverb of a non-zero effect type (the mono send into a delay line of four
// sections, one with a modulated output tap and one with a low-pass filter),
// then the auxiliary mix into the main channels, interleave and save. Plants
// what synthetic_frame_list plants and the delay line; returns the list.
std::vector<AudioCommandWords> game_frame_list(uint8_t* rdram, std::mt19937& rng);
constexpr uint32_t game_frame_samples = 736;
constexpr uint32_t game_output_rate = 44100;
constexpr uint32_t reverb_line_vram = 0x80340000;
constexpr uint32_t reverb_line_bytes = 0x3000;

// DMEM in plain big-endian order.
std::vector<uint8_t> dmem_bytes();
void set_dmem_bytes(const std::vector<uint8_t>& bytes);

} // namespace zbc::test

// The cartridge's audio data as the game's sound code reads it: where each
// table lies, how the sounds of the bank were made and which effect plays
// which sound id and music. Shared by the planting code (audio_*.cpp) and the
// tests that play the cartridge's sounds through the game's own code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cartridge.h"

namespace zbc::cartridge::audio {

// Game data in the boot copy, by guest address.
constexpr uint32_t synth_config = 0x8007DEF0;
constexpr uint32_t music_table = 0x8007DF60, mono_music_table = 0x8007E0E0;
constexpr uint32_t centre_sounds = 0x8007E160, left_sounds = 0x8007E200, right_sounds = 0x8007E2A0;
constexpr uint32_t sound_effects = 0x8007E340;
constexpr uint32_t glide_targets = 0x8007E480, music_volumes = 0x8007E48C;
// The effects' event streams fill the gap between the sound layer's tables
// and the effect table.
constexpr uint32_t stream_area = 0x8007E4A0, stream_area_end = 0x8007ED50;
constexpr uint32_t effect_table = 0x8007ED50, effect_priorities = 0x8007EF10;
constexpr uint32_t command_handlers = 0x800A6000;
constexpr uint32_t pan_table = 0x800A6250;
constexpr uint32_t microcode_data = 0x800A82B0, microcode_data_size = 0xF80;

// The sound bank and its sample data, by ROM offset.
constexpr uint32_t sound_bank_rom = 0x6EFF00, sound_bank_size = 0x2E00, sample_data_rom = 0x6F2D00;

// Sound ids 0..79 play effects 0..79; music piece p plays effects 80 + 2p
// (part A) and 81 + 2p (part B); music ids 16..31 repeat pieces 0..15.
constexpr uint32_t sound_id_count = 80, music_id_count = 32, music_piece_count = 16, effect_count = 112;
constexpr uint32_t effect_of_sound(uint32_t sound_id) { return sound_id; }
constexpr uint32_t music_piece(uint32_t music_id) { return music_id % music_piece_count; }
constexpr uint32_t music_part_a(uint32_t music_id) { return 80 + 2 * music_piece(music_id); }
constexpr uint32_t music_part_b(uint32_t music_id) { return 81 + 2 * music_piece(music_id); }
constexpr uint32_t output_rate = 44100;
// A physical voice for each of the sequence player's 32 channels: with fewer,
// the channels allocated last steal them all at the player's start (every
// channel has the same priority), and the first channels, which every effect
// takes first, stay silent.
constexpr int32_t physical_voices = 32, update_records = 128;

// ADPCM as the audio microcode decodes it (with the constants planted in its
// data): 16 samples per 9-byte frame (a header byte, scale << 4 | predictor,
// then 16 residual nibbles); order-2 predictors of two rows of eight 5.11
// coefficients each.
using AdpcmPredictor = std::array<int16_t, 16>;
// The predictor of x[n] = c1 x[n-1] + c2 x[n-2] + e[n] in the decoder's form.
AdpcmPredictor adpcm_predictor(double c1, double c2);

struct AdpcmState {
    std::array<int16_t, 16> last{}; // the previous frame's output
};
// Decodes one frame exactly as the microcode does; advances the state.
std::array<int16_t, 16> decode_adpcm_frame(const uint8_t frame[9], const std::vector<AdpcmPredictor>& book,
                                           AdpcmState& state);

struct AdpcmSound {
    std::vector<uint8_t> frames; // 9 bytes per 16 samples
    std::vector<int16_t> decoded; // what the decoder makes of them
};
// Encodes pcm (a multiple of 16 samples) frame by frame, choosing for each the
// predictor and scale whose decoded result lies closest.
AdpcmSound encode_adpcm(const std::vector<int16_t>& pcm, const std::vector<AdpcmPredictor>& book);

// One sound of the bank.
struct BankSound {
    std::string name;
    std::vector<int16_t> pcm;
    bool looped;           // the whole sample loops forever
    double frequency;      // Hz of the waveform at unity pitch
    std::vector<AdpcmPredictor> book;
    AdpcmSound adpcm;
};
const std::vector<BankSound>& bank_sounds();
// The bank's bytes as the ROM holds them (offsets relative to the bank) and
// the sample data they refer to (offsets relative to sample_data_rom).
struct SoundBankImage {
    std::vector<uint8_t> bank;
    std::vector<uint8_t> samples;
};
SoundBankImage build_sound_bank();

// The command byte of each sequence handler: 0x80 + its place in the game's
// handler order (end, sound, glide, ...); bytes past the last handler end a track.
enum SeqCommand : uint8_t {
    c_end = 0x80, c_sound, c_glide, c_glide_off, c_envelope, c_tempo, c_gate_early, c_gate_time, c_vibrato,
    c_vibrato_inverted, c_vibrato_off, c_fixed_delta, c_explicit_delta, c_note_offset, c_skip_offset, c_detune,
    c_envelope_index, c_keep_envelope, c_restart_envelope, c_legato, c_legato_off, c_loop_start, c_loop_end,
    c_trill, c_trill_off, c_note_velocity, c_note_velocity_off, c_default_velocity, c_pan, c_skip2, c_key_map,
    c_key_map_off, c_skip1, c_jump, c_fx_mix, c_random_offset, c_random_volume, c_random_pan, c_volume,
    c_play_effect, c_bend_range, c_autopan,
};
// The handlers in guest address order, the one of command byte 0x80 + k at k.
inline constexpr uint32_t seq_command_handlers[] = {
    0x80058300, 0x80058354, 0x800583E8, 0x8005844C, 0x80058480, 0x80058698, 0x80058804, 0x80058850, 0x800588C4,
    0x80058958, 0x800589F0, 0x80058A2C, 0x80058ACC, 0x80058B04, 0x80058B48, 0x80058B80, 0x80058C40, 0x80058CF8,
    0x80058D30, 0x80058D64, 0x80058D9C, 0x80058DD0, 0x80058F74, 0x80059150, 0x800591C4, 0x800591F8, 0x80059230,
    0x80059264, 0x800592B0, 0x800592F8, 0x8005932C, 0x800593A0, 0x800593D4, 0x80059410, 0x80059530, 0x80059574,
    0x800595EC, 0x80059664, 0x800596DC, 0x80059720, 0x800598A0, 0x80059920,
};
// The event stream of each effect index.
std::vector<std::vector<uint8_t>> effect_streams();

void plant_audio_constants(Cartridge& rom);
void plant_sound_tables(Cartridge& rom);
void plant_sequences(Cartridge& rom);
void plant_sound_bank(Cartridge& rom);
void plant_microcode_data(Cartridge& rom);

} // namespace zbc::cartridge::audio

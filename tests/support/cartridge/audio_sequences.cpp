// The effects' event streams: one short phrase per sound id (a note or two
// of one of the bank's sounds) and two looping parts per music piece (a
// melody and a bass line, each with a sound, tempo and key of its own), and
// the command handler table that maps the command bytes onto the player's
// handlers.
#include <stdexcept>

#include "audio_data.h"

namespace zbc::cartridge::audio {

namespace {

constexpr uint32_t end_handler = seq_command_handlers[0];
// The low seven bits of a command byte index the table, but the synthesizer's
// globals follow it at 0x800A60B0: only its first 44 entries are the table's.
constexpr uint32_t synth_globals = 0x800A60B0;
constexpr uint32_t command_count = (synth_globals - command_handlers) / 4;

constexpr int32_t sound_priority = 5, music_priority = 10;

// The bank's looped tones and one-shot sounds (indices into bank_sounds()).
// A sound plays at most an octave above its own pitch (higher ratios fall
// silent), so the treble tones are those pitched at MIDI note 64 or above and
// the low flute plays only bass lines.
constexpr uint8_t tones[] = {0, 1, 3, 4, 5, 6, 2};
constexpr uint8_t bass_tones[] = {1, 2, 5, 7};
constexpr uint8_t one_shots[] = {8, 9, 10, 11};

using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes envelope(uint8_t attack, uint8_t peak, uint8_t decay, uint8_t sustain, uint8_t release) {
    return {c_envelope, 1, 0, attack, peak, decay, sustain, release};
}

// A sound effect: a short phrase of one sound, one to three notes.
Bytes sound_effect(uint32_t id) {
    const uint8_t sound = id % 5 == 4 ? one_shots[(id / 5) % 4] : tones[id % 7];
    const uint8_t note = (uint8_t)(48 + (id * 7) % 12);
    const uint8_t length = (uint8_t)(6 + id % 7 * 2);
    const uint8_t send = (uint8_t)(24 + id % 4 * 16);
    Bytes stream = envelope(1, 120, 16, 40, 6) + Bytes{c_sound, sound, c_fx_mix, send};
    switch (id % 4) {
    case 0: stream = stream + Bytes{note, (uint8_t)(2 * length)}; break;
    case 1: stream = stream + Bytes{note, length, (uint8_t)(note + 7), length}; break;
    case 2: stream = stream + Bytes{(uint8_t)(note + 12), length, note, length}; break;
    default: stream = stream + Bytes{note, length, (uint8_t)(note + 4), length, (uint8_t)(note + 7), length}; break;
    }
    return stream + Bytes{c_end};
}

constexpr uint8_t scales[3][8] = {
    {0, 2, 4, 5, 7, 9, 11, 12},  // major
    {0, 2, 3, 5, 7, 8, 10, 12},  // minor
    {0, 2, 4, 7, 9, 12, 14, 16}, // pentatonic
};
constexpr uint8_t melodies[4][8] = {
    {0, 2, 4, 7, 4, 2, 1, 3},
    {7, 6, 4, 2, 0, 2, 4, 5},
    {0, 4, 2, 5, 3, 6, 4, 7},
    {4, 4, 5, 7, 7, 5, 4, 2},
};
constexpr uint8_t bass_lines[2][4] = {{0, 7, 5, 7}, {0, 5, 3, 4}};

struct MusicPiece {
    uint8_t tempo, melody_sound, bass_sound, root;
    const uint8_t* scale;
    const uint8_t* melody;
    const uint8_t* bass;
};

MusicPiece piece(uint32_t p) {
    return {(uint8_t)(96 + 6 * p), tones[p % 7], bass_tones[p % 4], (uint8_t)(48 + (p * 5) % 12), scales[p % 3],
            melodies[p % 4], bass_lines[p % 2]};
}

// A part that repeats its phrase for ever at a fixed note length.
Bytes music_part(uint8_t tempo, uint8_t sound, uint8_t send, uint8_t note_length, const Bytes& notes) {
    return envelope(2, 110, 24, 90, 8) + Bytes{c_tempo, tempo, c_sound, sound, c_fx_mix, send, c_fixed_delta,
                                                note_length, c_loop_start, 255} +
           notes + Bytes{c_loop_end};
}

Bytes melody_part(const MusicPiece& m) {
    Bytes notes;
    for (int i = 0; i < 8; i++) notes.push_back((uint8_t)(m.root + m.scale[m.melody[i]]));
    return music_part(m.tempo, m.melody_sound, 48, 24, notes);
}

Bytes bass_part(const MusicPiece& m) {
    Bytes notes;
    for (int i = 0; i < 4; i++) notes.push_back((uint8_t)(m.root - 24 + m.bass[i]));
    return music_part(m.tempo, m.bass_sound, 24, 48, notes);
}

} // namespace

std::vector<std::vector<uint8_t>> effect_streams() {
    std::vector<Bytes> streams(effect_count);
    for (uint32_t id = 0; id < sound_id_count; id++) {
        streams[effect_of_sound(id)] = sound_effect(id);
    }
    for (uint32_t p = 0; p < music_piece_count; p++) {
        streams[music_part_a(p)] = melody_part(piece(p));
        streams[music_part_b(p)] = bass_part(piece(p));
    }
    return streams;
}

void plant_sequences(Cartridge& rom) {
    for (uint32_t i = 0; i < command_count; i++) {
        rom.code_u32(command_handlers + 4 * i, i < std::size(seq_command_handlers) ? seq_command_handlers[i] : end_handler);
    }
    uint32_t at = stream_area;
    const std::vector<Bytes> streams = effect_streams();
    for (uint32_t e = 0; e < effect_count; e++) {
        if (at + streams[e].size() > stream_area_end) {
            throw std::length_error("the effects' event streams outgrow their area");
        }
        rom.code_bytes(at, streams[e]);
        rom.code_u32(effect_table + 4 * e, at);
        rom.code_u32(effect_priorities + 4 * e, (uint32_t)(e < sound_id_count ? sound_priority : music_priority));
        at += (uint32_t)streams[e].size();
    }
}

} // namespace zbc::cartridge::audio

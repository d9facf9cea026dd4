// The sound bank: twelve sounds, each a waveform of its own (eight looped
// tones and four one-shot percussive sounds), ADPCM-coded with a codebook of
// their own, and the bank record that lists them with their tuning, loops
// and codebooks as the sequence player prepares them.
#include <cmath>
#include <random>
#include <stdexcept>

#include "audio_data.h"

namespace zbc::cartridge::audio {

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr int32_t loop_samples = 384;
constexpr double peak = 12000.0;

// Bank layout, offsets relative to the bank.
constexpr uint32_t prepared_word = 0x10, count_word = 0x20, coarse_word = 0x24, tuning_word = 0x28, waves_word = 0x2C;
constexpr uint32_t coarse_at = 0x40, tuning_at = 0x50, waves_at = 0x80, wave_records_at = 0xC0, wave_record_size = 0x20;
constexpr uint32_t loop_record_size = 0x30;

using Shape = double (*)(double phase); // phase in cycles, [0, 1)

double sine(double t) { return std::sin(two_pi * t); }
double triangle(double t) { return t < 0.5 ? 4 * t - 1 : 3 - 4 * t; }
double square(double t) { return t < 0.5 ? 0.8 : -0.8; }
double sawtooth(double t) { return 2 * t - 1; }
double pulse(double t) { return t < 0.25 ? 0.8 : -0.27; }
double organ(double t) { return (sine(t) + 0.5 * sine(2 * t) + 0.33 * sine(3 * t)) / 1.5; }
double reed(double t) { return 0.6 * sawtooth(t) + 0.4 * square(t); }
double flute(double t) { return (sine(t) + 0.2 * sine(2 * t) + 0.1 * sine(4 * t)) / 1.2; }

std::vector<int16_t> periodic(Shape shape, int32_t period) {
    std::vector<int16_t> pcm(loop_samples);
    for (int32_t i = 0; i < loop_samples; i++) {
        pcm[i] = (int16_t)std::lround(peak * shape((double)(i % period) / period));
    }
    return pcm;
}

std::vector<int16_t> decaying_noise(int32_t samples, uint32_t seed) {
    std::minstd_rand rng(seed);
    std::vector<int16_t> pcm(samples);
    for (int32_t i = 0; i < samples; i++) {
        const double noise = (double)(rng() % 2001) / 1000.0 - 1.0;
        pcm[i] = (int16_t)std::lround(peak * noise * std::exp(-6.0 * i / samples));
    }
    return pcm;
}

std::vector<int16_t> falling_sweep(int32_t samples) {
    std::vector<int16_t> pcm(samples);
    double phase = 0;
    for (int32_t i = 0; i < samples; i++) {
        const double frequency = 50.0 + 150.0 * std::exp(-8.0 * i / samples);
        phase += frequency / output_rate;
        pcm[i] = (int16_t)std::lround(peak * std::sin(two_pi * phase) * std::exp(-4.0 * i / samples));
    }
    return pcm;
}

// A plucked string: a burst of noise circulating through an averaging delay line.
std::vector<int16_t> plucked_string(int32_t samples, int32_t period) {
    std::minstd_rand rng(7);
    std::vector<double> line(period);
    for (double& x : line) x = (double)(rng() % 2001) / 1000.0 - 1.0;
    std::vector<int16_t> pcm(samples);
    for (int32_t i = 0; i < samples; i++) {
        const size_t k = (size_t)i % line.size(), next = (k + 1) % line.size();
        pcm[i] = (int16_t)std::lround(peak * line[k]);
        line[k] = 0.497 * (line[k] + line[next]);
    }
    return pcm;
}

std::vector<int16_t> bell(int32_t samples, double frequency) {
    const double partials[][2] = {{1.0, 1.0}, {2.76, 0.5}, {5.40, 0.25}, {8.93, 0.12}};
    std::vector<int16_t> pcm(samples);
    for (int32_t i = 0; i < samples; i++) {
        double sum = 0;
        for (const auto& partial : partials) {
            sum += partial[1] * std::sin(two_pi * frequency * partial[0] * i / output_rate);
        }
        pcm[i] = (int16_t)std::lround(peak / 1.87 * sum * std::exp(-3.0 * i / samples));
    }
    return pcm;
}

// Four predictors: none, first difference, straight line, and a resonator at
// the sound's own frequency.
std::vector<AdpcmPredictor> codebook_for(double frequency) {
    const double w = two_pi * frequency / output_rate, r = 0.99;
    return {adpcm_predictor(0, 0), adpcm_predictor(1, 0), adpcm_predictor(2, -1),
            adpcm_predictor(2 * r * std::cos(w), -r * r)};
}

BankSound make_sound(std::string name, std::vector<int16_t> pcm, bool looped, double frequency) {
    BankSound sound{std::move(name), std::move(pcm), looped, frequency, codebook_for(frequency), {}};
    sound.adpcm = encode_adpcm(sound.pcm, sound.book);
    return sound;
}

std::vector<BankSound> make_bank_sounds() {
    auto tone = [](std::string name, Shape shape, int32_t period) {
        return make_sound(std::move(name), periodic(shape, period), true, (double)output_rate / period);
    };
    std::vector<BankSound> sounds;
    sounds.push_back(tone("sine", sine, 64));
    sounds.push_back(tone("triangle", triangle, 96));
    sounds.push_back(tone("square", square, 128));
    sounds.push_back(tone("sawtooth", sawtooth, 48));
    sounds.push_back(tone("pulse", pulse, 64));
    sounds.push_back(tone("organ", organ, 96));
    sounds.push_back(tone("reed", reed, 32));
    sounds.push_back(tone("flute", flute, 192));
    sounds.push_back(make_sound("snare", decaying_noise(2048, 3), false, 261.63));
    sounds.push_back(make_sound("kick", falling_sweep(2048), false, 261.63));
    sounds.push_back(make_sound("pluck", plucked_string(4096, 100), false, 441.0));
    sounds.push_back(make_sound("bell", bell(3072, 880.0), false, 880.0));
    return sounds;
}

void put_u32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
    if (at + 4 > bytes.size()) {
        throw std::length_error("the sound bank outgrows its ROM space");
    }
    for (int b = 0; b < 4; b++) bytes[at + b] = (uint8_t)(value >> (24 - 8 * b));
}

void put_u16(std::vector<uint8_t>& bytes, uint32_t at, uint16_t value) {
    bytes.at(at) = (uint8_t)(value >> 8);
    bytes.at(at + 1) = (uint8_t)value;
}

uint32_t align8(uint32_t at) { return (at + 7) & ~7u; }

// The sound's tuning in semitones: note n then sounds at MIDI pitch n.
double tuning_of(const BankSound& sound) {
    return -(69.0 + 12.0 * std::log2(sound.frequency / 440.0));
}

} // namespace

const std::vector<BankSound>& bank_sounds() {
    static const std::vector<BankSound> sounds = make_bank_sounds();
    return sounds;
}

SoundBankImage build_sound_bank() {
    const std::vector<BankSound>& sounds = bank_sounds();
    const uint32_t count = (uint32_t)sounds.size();
    SoundBankImage image;
    image.bank.assign(sound_bank_size, 0);
    std::vector<uint8_t>& bank = image.bank;
    put_u32(bank, prepared_word, 0);
    put_u32(bank, count_word, count);
    put_u32(bank, coarse_word, coarse_at);
    put_u32(bank, tuning_word, tuning_at);
    put_u32(bank, waves_word, waves_at);

    uint32_t loops_at = wave_records_at + wave_record_size * count;
    uint32_t looped = 0;
    for (const BankSound& sound : sounds) looped += sound.looped ? 1 : 0;
    uint32_t books_at = align8(loops_at + loop_record_size * looped);

    for (uint32_t i = 0; i < count; i++) {
        const BankSound& sound = sounds[i];
        const double tuning = tuning_of(sound);
        const int32_t coarse = (int32_t)std::lround(tuning);
        const int32_t fine = (int32_t)std::lround((tuning - coarse) * 100.0);
        bank.at(coarse_at + i) = (uint8_t)(coarse + 48);
        bank.at(tuning_at + 4 * i) = (uint8_t)(int8_t)fine;

        const uint32_t wave = wave_records_at + wave_record_size * i;
        put_u32(bank, waves_at + 4 * i, wave);
        put_u32(bank, wave + 0x00, (uint32_t)image.samples.size());
        put_u32(bank, wave + 0x04, (uint32_t)sound.adpcm.frames.size());
        bank.at(wave + 0x08) = 0; // ADPCM
        image.samples.insert(image.samples.end(), sound.adpcm.frames.begin(), sound.adpcm.frames.end());
        while (image.samples.size() % 16 != 0) image.samples.push_back(0);

        if (sound.looped) {
            // The whole sample loops from its first frame, which the decoder
            // state at the loop start holds.
            put_u32(bank, wave + 0x0C, loops_at);
            put_u32(bank, loops_at + 0x00, 0);
            put_u32(bank, loops_at + 0x04, (uint32_t)sound.pcm.size());
            put_u32(bank, loops_at + 0x08, 0xFFFFFFFF);
            for (uint32_t k = 0; k < 16; k++) put_u16(bank, loops_at + 0x0C + 2 * k, (uint16_t)sound.adpcm.decoded[k]);
            loops_at += loop_record_size;
        }
        put_u32(bank, wave + 0x10, books_at);
        put_u32(bank, books_at + 0, 2);
        put_u32(bank, books_at + 4, (uint32_t)sound.book.size());
        uint32_t at = books_at + 8;
        for (const AdpcmPredictor& p : sound.book) {
            for (int16_t c : p) {
                put_u16(bank, at, (uint16_t)c);
                at += 2;
            }
        }
        books_at = align8(at);
    }
    if (books_at > sound_bank_size) {
        throw std::length_error("the sound bank outgrows its ROM space");
    }
    return image;
}

// The bank and its samples lie at addresses the game fixes, past the boot
// copy where the other areas' assets are allocated: make sure none of them
// reached this far.
void put_over_unused(Cartridge& rom, uint32_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); i++) {
        if (at + i >= rom.size() || rom.image()[at + i] != 0) {
            throw std::length_error("the cartridge's assets reach the sound bank's ROM space");
        }
    }
    rom.put_bytes(at, bytes);
}

void plant_sound_bank(Cartridge& rom) {
    const SoundBankImage image = build_sound_bank();
    put_over_unused(rom, sound_bank_rom, image.bank);
    put_over_unused(rom, sample_data_rom, image.samples);
}

} // namespace zbc::cartridge::audio

// The sequence player built on the test synthesizer, with synthetic game
// data: the constants it reads, a command table that maps command bytes to
// the handlers in address order, effect tables and a sound bank of ADPCM
// sounds. Shared by the sequence player's tests.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio_data.h"
#include "audio_synth.h"
#include "guest_call.h"
#include "recomp/guest_memory.h"

namespace zbc::test {

// The cartridge's command bytes: handler k at 0x80 + k.
using cartridge::audio::SeqCommand;
using enum cartridge::audio::SeqCommand;
inline constexpr const auto& seq_handlers = cartridge::audio::seq_command_handlers;

// Channel fields the tests read.
namespace chf {
constexpr uint32_t event_ptr = 0x00, pending = 0x04, clock = 0x08, fade_remaining = 0x0C, fade_length = 0x18,
                   last_pitch = 0x24, note_pitch = 0x28, pitch_offset = 0x2C, next_event = 0x38, note_start = 0x3C,
                   handle = 0x40, priority = 0x44, release_time = 0x50, envelope_rate = 0x60, song = 0x70,
                   bank = 0x74, delta = 0x92, tempo_step = 0x94, volume = 0x96, last_volume = 0x98,
                   effect_index = 0x9E, tempo_base = 0xA0, ticks = 0xA2, fixed_delta = 0xA4, sound = 0xA6,
                   pan_scale = 0xA8, semitone = 0xB1, velocity = 0xB3, channel_volume = 0xB4, pan = 0xB5,
                   last_pan = 0xB6, divider = 0xB7, phase = 0xBB, level = 0xBC, sounding = 0xC1,
                   loop_depth = 0xD3, autopan_speed = 0xCC, autopan_falling = 0xD2;
}

class SeqScene {
public:
    static constexpr uint32_t config = 0x800D2A48;
    static constexpr uint32_t effect_table = 0x80440000, priority_table = 0x80440400;
    static constexpr uint32_t streams = 0x80441000;
    static constexpr uint32_t bank = 0x80448000;
    static constexpr uint32_t tv_type = 0x80000300;
    static constexpr uint32_t frame_handler = 0x8005ACE0;

    SeqScene(uint8_t* rdram, int32_t channels, uint32_t tv = 1) : rdram_(rdram) {
        set_f64(0x800AED30, 1.0);
        set_f64(0x800AED38, 1.0);
        set_f64(0x800AED40, 1.0);
        set_f64(0x800AED48, 16.0);
        set_f64(0x800AED50, 32.0);
        set_f64(0x800AED58, 100.0);
        set_f64(0x800AED60, 0.25);
        set_f64(0x800AED68, std::log(2.0) / 12.0);
        set_f64(0x800AED70, 1.99996);
        set_f64(0x800AED78, M_PI);
        set_f64(0x800AED80, 64.0);
        set_f64(0x800AED88, 32.0);
        // exp(x) and 1 / exp(x) as degree-six polynomials.
        const double taylor[7] = {1.0, 1.0, 1.0 / 2, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720};
        const uint32_t order[7] = {1, 0, 2, 3, 4, 5, 6}; // C0 multiplies x, C1 is the constant
        for (uint32_t k = 0; k < 7; k++) {
            set_f64(0x800AED90 + 8 * k, taylor[order[k]]);
            set_f64(0x800AEDC8 + 8 * k, taylor[order[k]]);
        }
        set_f64(0x800AEE00, 1.0);
        set_f64(0x800AEE08, 100.0);
        for (uint32_t k = 0; k < std::size(seq_handlers); k++) set_u32(0x800A6000 + 4 * k, seq_handlers[k]);

        // A synthesizer of its own, also when a test builds a second scene.
        set_u32(0x800A60B0, 0);
        set_u32(0x800A60B4, 0);
        synth = std::make_unique<SynthScene>(rdram, channels, 256);
        set_u32(tv_type, tv);
        set_u32(config + 0x04, (uint32_t)channels);
        recomp::guest_write_u16(rdram, config + 0x0E, 7);
        set_u32(config + 0x20, effect_table);
        set_u32(config + 0x24, priority_table);
        call_guest(rdram, 0x80059964, {config});
    }

    uint32_t channel(uint32_t i) const { return u32(0x800DBD40) + 288 * i; }
    uint32_t voice(uint32_t i) const { return u32(0x800E7660) + 28 * i; }

    // Effect e: its event bytes and priority.
    uint32_t set_effect(uint32_t e, const std::vector<uint8_t>& bytes, int32_t priority) {
        uint32_t at = place(bytes);
        set_u32(effect_table + 4 * e, at);
        set_u32(priority_table + 4 * e, (uint32_t)priority);
        return at;
    }
    // Bytes in the stream area; returns their address.
    uint32_t place(const std::vector<uint8_t>& bytes) {
        uint32_t at = next_stream_;
        for (uint8_t b : bytes) recomp::guest_write_u8(rdram_, next_stream_++, b);
        next_stream_ = (next_stream_ + 15) & ~15u;
        return at;
    }

    uint32_t play_effect(uint32_t e) { return v0(call_guest(rdram_, 0x80059E98, {e})); }
    uint32_t play_effect_ex(uint32_t e, uint32_t volume, uint32_t pan, uint32_t replace, int32_t priority) {
        return v0(call_guest(rdram_, 0x80059FF8, {e, volume, pan, replace, (uint32_t)priority}));
    }
    uint32_t call_v0(uint32_t vram, std::initializer_list<uint32_t> args) { return v0(call_guest(rdram_, vram, args)); }
    // One call of the frame handler, as the synthesizer makes it.
    uint32_t frame() { return v0(call_guest(rdram_, frame_handler, {0x800D2FC8})); }

    // A bank of sounds whose wave tables are the scene's ADPCM waves (marked
    // prepared), each with coarse tune 0 (-48 semitones) and fine tune 0;
    // prepared with seqp_bank_init.
    void build_bank(uint32_t sounds) {
        std::vector<AdpcmFrame> frames;
        for (int i = 0; i < 40; i++) frames.push_back(steady_adpcm_frame((uint8_t)(i % 4), (int8_t)(i % 7 - 3)));
        set_u32(bank + 0x10, 0);
        set_u32(bank + 0x20, sounds);
        set_u32(bank + 0x24, 0x100);
        set_u32(bank + 0x28, 0x200);
        set_u32(bank + 0x2C, 0x300);
        for (uint32_t i = 0; i < sounds; i++) {
            WaveLoopShape loop{0, 600, -1};
            uint32_t wave = synth->adpcm_wave((int32_t)i, frames, 0x1000 * i, {0x0800, 0x0400}, &loop);
            recomp::guest_write_u8(rdram_, wave + 9, 1);
            waves.push_back(wave);
            recomp::guest_write_u8(rdram_, bank + 0x100 + i, 0);
            set_u32(bank + 0x200 + 4 * i, 0);
            set_u32(bank + 0x300 + 4 * i, wave - bank);
        }
        call_guest(rdram_, 0x8005AA3C, {bank, SynthScene::sample_rom});
        set_u32(0x800DC7D8, bank);
        set_u32(0x800E5150, bank);
    }

    uint32_t u32(uint32_t vram) const { return recomp::guest_read_u32(rdram_, vram); }
    uint16_t u16(uint32_t vram) const { return recomp::guest_read_u16(rdram_, vram); }
    uint8_t u8(uint32_t vram) const { return recomp::guest_read_u8(rdram_, vram); }
    float f32(uint32_t vram) const { return recomp::guest_read_f32(rdram_, vram); }
    void set_u32(uint32_t vram, uint32_t v) const { recomp::guest_write_u32(rdram_, vram, v); }
    void set_f64(uint32_t vram, double value) const {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        recomp::guest_write_u64(rdram_, vram, bits);
    }

    std::unique_ptr<SynthScene> synth;
    std::vector<uint32_t> waves;

private:
    uint8_t* rdram_;
    uint32_t next_stream_ = streams;
};

// An envelope command: divider, start, attack, peak, decay, sustain, release.
inline std::vector<uint8_t> envelope(uint8_t divider, uint8_t start, uint8_t attack, uint8_t peak, uint8_t decay,
                                     uint8_t sustain, uint8_t release) {
    return {c_envelope, divider, start, attack, peak, decay, sustain, release};
}

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace zbc::test

// The audio library's records as the game lays them out in guest memory, and
// the checked access to them that every audio routine uses.
//
// The records live in guest memory (bytes at address ^ 3, halves at ^ 2), so
// these structs are never overlaid on it: they fix the offsets, and the code
// reaches each field through the accessors below at `offsetof`.
//
// Every pointer the audio code follows comes from guest data (records the
// game built, a sound bank read from the cartridge), so each access checks
// that it stays in usable guest memory: a stray pointer ends the program with
// a clear message instead of faulting the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "recomp/guest_memory.h"
#include "sdk/translated.h"

namespace zbc::game::audio {

struct AudioHeap {
    uint32_t base;
    uint32_t cur;
    int32_t len;
    int32_t count;
};
static_assert(sizeof(AudioHeap) == 16);

struct AudioLink {
    uint32_t next;
    uint32_t prev;
};
static_assert(sizeof(AudioLink) == 8);

struct SynthConfig {
    uint32_t unknown_00;
    int32_t voice_count;
    int32_t update_count;
    uint32_t unknown_0c;
    uint32_t dma_new;
    uint32_t heap;
    int32_t output_rate;
    uint8_t effect_type;
    uint8_t unknown_1d[3];
    uint32_t custom_reverb;
};
static_assert(offsetof(SynthConfig, effect_type) == 0x1C && sizeof(SynthConfig) == 0x24);

struct SynthDriver {
    uint32_t first_player;
    AudioLink free_voices;
    AudioLink allocated_voices;
    AudioLink released_voices;
    uint32_t unknown_1c;
    uint32_t param_time_high, param_time_low;
    uint32_t sample_clock_high, sample_clock_low;
    uint32_t dma_new;
    uint32_t heap;
    uint32_t free_updates;
    uint32_t output_stage;
    uint32_t main_bus;
    int32_t voice_count;
    uint32_t unknown_48;
    int32_t output_rate;
    int32_t chunk_size;
    uint32_t output;
    int32_t one;
};
static_assert(offsetof(SynthDriver, param_time_high) == 0x20 && offsetof(SynthDriver, voice_count) == 0x44 &&
              offsetof(SynthDriver, one) == 0x58);

struct OutputStage {
    uint32_t unknown_00;
    uint32_t pull;
    uint32_t unknown_08[3];
};
static_assert(sizeof(OutputStage) == 20);

struct MainBus {
    uint32_t unknown_00[5];
    int32_t source_count;
    int32_t source_capacity;
    uint32_t sources;
    uint32_t reverb;
    uint32_t reverb_slot;
    uint32_t unknown_28[7];
};
static_assert(offsetof(MainBus, source_count) == 0x14 && offsetof(MainBus, reverb_slot) == 0x24 &&
              sizeof(MainBus) == 68);

struct SynthPlayer {
    uint32_t next;
    uint32_t client_data;
    uint32_t handler;
    uint32_t unknown_0c;
    uint32_t next_call_high, next_call_low;
};
static_assert(offsetof(SynthPlayer, next_call_high) == 0x10);

struct SynthVoice {
    AudioLink link;
    uint32_t pvoice;
    uint32_t wave_table;
    uint32_t client_data;
    int16_t state;
    int16_t priority;
    int16_t fx_bus;
    uint16_t unity_pitch;
};
static_assert(offsetof(SynthVoice, state) == 0x14 && sizeof(SynthVoice) == 28);

struct VoiceConfig {
    int16_t priority;
    int16_t fx_bus;
    uint8_t unity_pitch;
};

struct SynthPVoice {
    AudioLink link;
    uint32_t owner;
    uint32_t decoder_state;
    uint32_t loop_state;
    int32_t loop_start;
    int32_t loop_end;
    int32_t loop_count;
    uint32_t wave_table;
    int32_t codebook_size;
    uint32_t dma_callback;
    uint32_t dma_state;
    int32_t sample_position;
    int32_t last_frame_samples;
    int32_t decoder_first;
    uint32_t next_frame;
    uint32_t resampler_state;
    float pitch_ratio;
    int32_t unity_pitch;
    float resampler_carry;
    int32_t resampler_first;
    uint32_t envmix_state;
    int16_t pan;
    int16_t volume;
    int16_t current_left;
    int16_t current_right;
    int16_t dry_gain;
    int16_t wet_gain;
    uint16_t left_rate_fraction;
    int16_t left_rate;
    int16_t left_target;
    uint16_t right_rate_fraction;
    int16_t right_rate;
    int16_t right_target;
    int32_t ramp_position;
    int32_t ramp_length;
    int32_t volume_changed;
    uint32_t first_update;
    uint32_t last_update;
    int32_t active;
    int32_t update_offset;
};
static_assert(offsetof(SynthPVoice, next_frame) == 0x3C && offsetof(SynthPVoice, pan) == 0x58 &&
              offsetof(SynthPVoice, right_target) == 0x6E && offsetof(SynthPVoice, update_offset) == 0x88 &&
              sizeof(SynthPVoice) == 140);

struct SynthUpdate {
    uint32_t next;
    uint32_t unknown_04;
    uint32_t time_high, time_low; // the low word holds the voice to release for type 0
    int16_t type;
    int16_t unity_pitch;
    int32_t value;
    int32_t ramp_length; // type 11; type 13 keeps its volume in the high half
    int32_t start_ramp_length;
    uint32_t start_wave_table;
    uint32_t unknown_24;
};
static_assert(offsetof(SynthUpdate, type) == 0x10 && offsetof(SynthUpdate, start_wave_table) == 0x20 &&
              sizeof(SynthUpdate) == 40);
constexpr uint32_t update_release_voice = 0x0C;
constexpr uint32_t update_start_volume = 0x18;
constexpr uint32_t update_start_pan = 0x1A;
constexpr uint32_t update_start_fx_mix = 0x1B;

struct WaveTable {
    uint32_t base;
    int32_t length;
    uint8_t type;
    uint8_t unknown_09[3];
    uint32_t loop;
    uint32_t codebook;
};
struct WaveLoop {
    int32_t start;
    int32_t end;
    int32_t count;
    uint32_t state[8];
};
struct Codebook {
    int32_t order;
    int32_t predictors;
};
static_assert(offsetof(WaveTable, codebook) == 0x10 && offsetof(WaveLoop, state) == 0x0C);

struct ReverbDelay {
    int32_t input;
    int32_t output;
    int16_t ffcoef;
    int16_t fbcoef;
    int16_t gain;
    int16_t unused_0e;
    float rsinc;
    float rsval;
    int32_t rsdelta;
    float rsgain;
    uint32_t lp;
    uint32_t rs;
};
static_assert(offsetof(ReverbDelay, rsinc) == 16 && sizeof(ReverbDelay) == 40);

struct ReverbLowPass {
    int16_t fc;
    int16_t fgain;
    uint32_t unused_04;
    int16_t fccoef[16];
    uint32_t fstate;
    int32_t first;
};
static_assert(offsetof(ReverbLowPass, fccoef) == 8 && offsetof(ReverbLowPass, fstate) == 40 &&
              sizeof(ReverbLowPass) == 48);

struct ReverbUnit {
    uint32_t unused_00[5];
    uint32_t base;
    uint32_t input;
    int32_t length;
    uint32_t sections;
    uint8_t section_count;
    uint8_t unused_25[7];
};
static_assert(offsetof(ReverbUnit, base) == 0x14 && offsetof(ReverbUnit, section_count) == 0x24 &&
              sizeof(ReverbUnit) == 44);

// The resampler of a section whose output tap is modulated.
struct ReverbResampler {
    uint32_t unused_00[5];
    uint32_t state;
    uint32_t unused_18[2];
    float carry;
    int32_t first;
    uint32_t unused_28[3];
};
static_assert(offsetof(ReverbResampler, carry) == 0x20 && sizeof(ReverbResampler) == 52);

// A guest access that leaves usable guest memory.
[[noreturn]] inline void outside_guest_memory(uint32_t address, const char* file, int line, const char* func) {
    char text[96];
    std::snprintf(text, sizeof(text), "[audio] guest address 0x%08X lies outside guest memory", address);
    oslayer::fatal_guest_data_error(text, address, file, line, func);
}

inline uint32_t checked(uint32_t address, uint32_t bytes) {
    if (!recomp::guest_range_usable(address, bytes)) [[unlikely]] {
        outside_guest_memory(address, __FILE__, __LINE__, __func__);
    }
    return address;
}

inline uint8_t read_u8(const uint8_t* rdram, uint32_t a) { return recomp::guest_read_u8(rdram, checked(a, 1)); }
inline int16_t read_s16(const uint8_t* rdram, uint32_t a) {
    return (int16_t)recomp::guest_read_u16(rdram, checked(a, 2));
}
inline uint16_t read_u16(const uint8_t* rdram, uint32_t a) { return recomp::guest_read_u16(rdram, checked(a, 2)); }
inline uint32_t read_u32(const uint8_t* rdram, uint32_t a) { return recomp::guest_read_u32(rdram, checked(a, 4)); }
inline int32_t read_s32(const uint8_t* rdram, uint32_t a) { return (int32_t)read_u32(rdram, a); }
inline int64_t read_s64(const uint8_t* rdram, uint32_t a) {
    return (int64_t)recomp::guest_read_u64(rdram, checked(a, 8));
}
inline float read_f32(const uint8_t* rdram, uint32_t a) { return recomp::guest_read_f32(rdram, checked(a, 4)); }
inline double read_f64(const uint8_t* rdram, uint32_t a) {
    uint64_t bits = (uint64_t)read_s64(rdram, a);
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    return d;
}

inline void write_u8(uint8_t* rdram, uint32_t a, uint8_t v) { recomp::guest_write_u8(rdram, checked(a, 1), v); }
inline void write_u16(uint8_t* rdram, uint32_t a, uint32_t v) {
    recomp::guest_write_u16(rdram, checked(a, 2), (uint16_t)v);
}
inline void write_u32(uint8_t* rdram, uint32_t a, uint32_t v) { recomp::guest_write_u32(rdram, checked(a, 4), v); }
inline void write_s64(uint8_t* rdram, uint32_t a, int64_t v) {
    recomp::guest_write_u64(rdram, checked(a, 8), (uint64_t)v);
}
inline void write_f32(uint8_t* rdram, uint32_t a, float v) { recomp::guest_write_f32(rdram, checked(a, 4), v); }

inline uint32_t f32_bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
inline float f32_from_bits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A call of a translated routine with up to four register arguments and
// stack arguments from sp + 16, placed in the caller's own guest frame.
inline void call_with_stack(recomp_func_t* routine, uint8_t* rdram, recomp_context* ctx, uint32_t a0, uint32_t a1,
                            uint32_t a2, uint32_t a3, std::initializer_list<uint32_t> stack_args = {}) {
    uint32_t at = (uint32_t)ctx->r29 + 16;
    for (uint32_t word : stack_args) {
        write_u32(rdram, at, word);
        at += 4;
    }
    call_routine(routine, rdram, ctx, a0, a1, a2, a3);
}

// The guest function at a guest address (an indirect call of the game).
inline recomp_func_t* guest_function(uint32_t vram) {
    return LOOKUP_FUNC(vram);
}

} // namespace zbc::game::audio

// The guest offset of a record's field.
#define AUDIO_FIELD(record, field) ((uint32_t)offsetof(zbc::game::audio::record, field))

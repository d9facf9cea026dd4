// What the synthesizer's voice code and its command-list code share: the
// synthesizer record in use, the pan table, the chunk size, and small
// helpers for calls and command words.
#pragma once

#include "audio/audio_records.h"

namespace zbc::game::audio {

// The synthesizer globals record and the synthesizer record in use.
constexpr uint32_t synth_globals = 0x800A60B0;
constexpr uint32_t synth_current = 0x800A60B4;
// 128 s16 gains of the game's data; a pair is table[x] and table[127 - x].
constexpr uint32_t pan_table = 0x800A6250;
constexpr int32_t chunk_samples = 184;

inline uint32_t synth_driver(const uint8_t* rdram) {
    return read_u32(rdram, synth_current);
}

inline int32_t pan_gain(const uint8_t* rdram, int32_t index) {
    return read_s16(rdram, pan_table + 2 * (uint32_t)index);
}

// The nearest multiple of the chunk size, in the game's 32-bit arithmetic.
inline int32_t round_to_chunk(int32_t samples) {
    return (int32_t)((uint32_t)samples + 92) / chunk_samples * chunk_samples;
}

// Appends one command of two words and returns the pointer after it.
inline uint32_t emit(uint8_t* rdram, uint32_t cmd, uint32_t w0, uint32_t w1) {
    write_u32(rdram, cmd, w0);
    write_u32(rdram, cmd + 4, w1);
    return cmd + 8;
}

// The interleave command: its second word is left as the buffer held it.
inline uint32_t emit_w0_only(uint8_t* rdram, uint32_t cmd, uint32_t w0) {
    write_u32(rdram, cmd, w0);
    return cmd + 8;
}

inline uint32_t physical_address(uint8_t* rdram, recomp_context* ctx, uint32_t vram) {
    call_routine(osVirtualToPhysical_recomp, rdram, ctx, vram);
    return (uint32_t)ctx->r2;
}

inline uint32_t heap_alloc(uint8_t* rdram, recomp_context* ctx, uint32_t heap, uint32_t bytes) {
    call_with_stack(audio_heap_alloc, rdram, ctx, 0, 0, heap, 1, {bytes});
    return (uint32_t)ctx->r2;
}

inline void set_s64_args(recomp_context* ctx, int64_t value) {
    ctx->r6 = (gpr)(int64_t)(int32_t)(uint32_t)((uint64_t)value >> 32);
    ctx->r7 = (gpr)(int64_t)(int32_t)(uint32_t)value;
}

// A 64-bit value passed in a0:a1 or a2:a3 (high word first).
inline int64_t s64_of(uint32_t high, uint32_t low) {
    return (int64_t)((uint64_t)high << 32 | low);
}

} // namespace zbc::game::audio

#define DRIVER(field) AUDIO_FIELD(SynthDriver, field)
#define PVOICE(field) AUDIO_FIELD(SynthPVoice, field)
#define VOICE(field) AUDIO_FIELD(SynthVoice, field)
#define UPDATE(field) AUDIO_FIELD(SynthUpdate, field)
#define WAVE(field) AUDIO_FIELD(WaveTable, field)

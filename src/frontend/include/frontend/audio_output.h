// Audio output: the game's 16-bit stereo buffers, converted to 32-bit float
// stereo at the device's rate through an SDL audio stream and queued on one
// SDL output device. The game paces itself by the queued length reported here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zbc {

// The largest buffer the game can hand over, in 16-bit samples.
constexpr size_t audio_max_buffer_samples = 0x3FFF8 / 2;

// Opens the output device and the stream once; failures are printed and the
// game runs on without sound.
void init_audio_output();

// Audio callbacks.
void set_game_sample_rate(uint32_t rate);
// Queued audio in game-rate frames less the headroom, at most one video frame.
uint64_t get_queued_frames();
// samples: the game's buffer in guest memory, count: its 16-bit samples.
void queue_game_samples(const int16_t* samples, size_t count);

// The headroom (video frames, 2 unless set) of a ZBC_AUDIO_HEADROOM value, or
// nothing when the text is not a plain unsigned decimal number that fits 64 bits.
std::optional<uint64_t> parse_audio_headroom(const char* text);

// What get_queued_frames reports for this many device-rate frames in flight.
uint64_t reportable_frames(uint64_t device_frames, uint32_t game_rate, uint32_t device_rate,
                           uint64_t headroom);

// More than 300 ms queued on the device: the next buffer is dropped.
bool over_latency_cap(uint64_t queued_bytes, uint32_t device_rate);

// Guest memory holds each stereo pair as (right, left); out receives the pairs
// in left, right order. An odd trailing sample is dropped.
void unswap_stereo_pairs(const int16_t* samples, size_t count, std::vector<int16_t>& out);

// The SDL audio device id, 0 while none is open.
uint32_t audio_device();

// Closes the device and the stream and restores the start-up state (tests only).
void reset_audio_output();

} // namespace zbc

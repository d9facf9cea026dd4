#include "frontend/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace zbc {

namespace {

constexpr uint32_t audio_device_rate_wanted = 48000;
constexpr uint32_t audio_initial_game_rate = 44100;
constexpr uint64_t audio_default_headroom = 2; // video frames
constexpr double audio_latency_cap_ms = 300.0;
constexpr uint32_t video_frames_per_second = 60;
// The most video frames the latency cap can hold (18).
constexpr uint64_t audio_max_headroom =
    static_cast<uint64_t>(audio_latency_cap_ms * video_frames_per_second / 1000.0);
constexpr int audio_channels = 2;
constexpr uint16_t audio_buffer_frames = 512;
constexpr uint32_t device_bytes_per_frame = audio_channels * sizeof(float);

struct AudioOutput {
    // device and device_rate are written only while the output opens, before
    // any other thread uses them.
    SDL_AudioDeviceID device = 0;
    uint32_t device_rate = audio_device_rate_wanted;
    uint64_t headroom = audio_default_headroom;

    // The audio mutex guards the rest and every device queue operation.
    std::mutex mutex;
    uint32_t game_rate = audio_initial_game_rate;
    SDL_AudioStream* stream = nullptr;
    // Both keep their capacity, so a steady stream of buffers allocates nothing.
    std::vector<int16_t> scratch;
    std::vector<float> converted;
};
AudioOutput audio;

// Callers hold the audio mutex (or run before anyone else can).
bool replace_stream() {
    if (audio.stream != nullptr) {
        SDL_FreeAudioStream(audio.stream);
    }
    audio.stream = SDL_NewAudioStream(AUDIO_S16LSB, audio_channels, static_cast<int>(audio.game_rate), AUDIO_F32LSB,
                                      audio_channels, static_cast<int>(audio.device_rate));
    if (audio.stream == nullptr) {
        std::fprintf(stderr, "[audio] SDL_NewAudioStream failed: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

void read_headroom_setting() {
    const char* text = std::getenv("ZBC_AUDIO_HEADROOM");
    if (text == nullptr) {
        return;
    }
    if (const std::optional<uint64_t> headroom = parse_audio_headroom(text)) {
        audio.headroom = *headroom;
        // More headroom than the latency cap can ever queue would hold every
        // frame back from the game's pacing.
        if (audio.headroom > audio_max_headroom) {
            std::fprintf(stderr,
                         "[WARN] ZBC_AUDIO_HEADROOM of %" PRIu64 " video frames is more than audio can queue; using %" PRIu64 "\n",
                         audio.headroom, audio_max_headroom);
            audio.headroom = audio_max_headroom;
        }
        return;
    }
    std::fprintf(stderr,
                 "[WARN] ZBC_AUDIO_HEADROOM is not an unsigned decimal number of video frames: \"%s\"; "
                 "using %" PRIu64 "\n",
                 text, audio.headroom);
}

// Moves the stream's converted output onto the device queue right away, so
// the stream holds no more than its resampler needs.
void queue_converted_output() {
    const int available = SDL_AudioStreamAvailable(audio.stream);
    if (available <= 0) {
        return;
    }
    audio.converted.assign(static_cast<size_t>(available) / sizeof(float), 0.0f);
    const int taken = SDL_AudioStreamGet(audio.stream, audio.converted.data(),
                                         static_cast<int>(audio.converted.size() * sizeof(float)));
    if (taken > 0) {
        SDL_QueueAudio(audio.device, audio.converted.data(), static_cast<Uint32>(taken));
    }
}

} // namespace

std::optional<uint64_t> parse_audio_headroom(const char* text) {
    const char* end = text + std::strlen(text);
    uint64_t value = 0;
    // from_chars takes neither signs nor spaces and reports overflow.
    const auto [stop, error] = std::from_chars(text, end, value, 10);
    if (text == end || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

uint64_t reportable_frames(uint64_t device_frames, uint32_t game_rate, uint32_t device_rate, uint64_t headroom) {
    const uint64_t queued = device_frames * game_rate / std::max(device_rate, 1u);
    const uint64_t video_frame = game_rate / video_frames_per_second;
    // A very large headroom holds everything back instead of wrapping round.
    const uint64_t reserve = (video_frame != 0 && headroom > std::numeric_limits<uint64_t>::max() / video_frame)
                                 ? std::numeric_limits<uint64_t>::max()
                                 : headroom * video_frame;
    if (queued <= reserve) {
        return 0;
    }
    return std::min(queued - reserve, video_frame);
}

bool over_latency_cap(uint64_t queued_bytes, uint32_t device_rate) {
    return static_cast<double>(queued_bytes) / device_bytes_per_frame * 1000.0 / device_rate > audio_latency_cap_ms;
}

void unswap_stereo_pairs(const int16_t* samples, size_t count, std::vector<int16_t>& out) {
    const size_t even = count & ~size_t{1};
    out.resize(even);
    for (size_t k = 0; k < even; k += 2) {
        out[k] = samples[k + 1];
        out[k + 1] = samples[k];
    }
}

void init_audio_output() {
    if (audio.device != 0) {
        return;
    }
    read_headroom_setting();

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "[audio] SDL_InitSubSystem failed: %s\n", SDL_GetError());
        return;
    }

    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(audio_device_rate_wanted);
    wanted.format = AUDIO_F32LSB;
    wanted.channels = audio_channels;
    wanted.samples = audio_buffer_frames;
    wanted.callback = nullptr; // queued playback
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        std::fprintf(stderr, "[audio] SDL_OpenAudioDevice failed: %s\n", SDL_GetError());
        return;
    }

    std::lock_guard lock(audio.mutex);
    audio.device = device;
    audio.device_rate = static_cast<uint32_t>(obtained.freq);
    replace_stream();
    SDL_PauseAudioDevice(audio.device, 0);
    std::printf("[audio] SDL audio initialized: %u Hz (game: %u Hz, buffer: %u samples, headroom: %" PRIu64 " VIs)\n",
                audio.device_rate, audio.game_rate, static_cast<unsigned>(obtained.samples), audio.headroom);
}

void set_game_sample_rate(uint32_t rate) {
    if (rate == 0) {
        return;
    }
    std::lock_guard lock(audio.mutex);
    if (rate == audio.game_rate) {
        return;
    }
    std::printf("[audio] game sample rate changed: %u Hz -> %u Hz\n", audio.game_rate, rate);
    audio.game_rate = rate;
    replace_stream();
}

uint64_t get_queued_frames() {
    if (audio.device == 0) {
        return 0;
    }
    std::lock_guard lock(audio.mutex);
    uint64_t frames = SDL_GetQueuedAudioSize(audio.device) / device_bytes_per_frame;
    if (audio.stream != nullptr) {
        frames += static_cast<uint64_t>(std::max(SDL_AudioStreamAvailable(audio.stream), 0)) / device_bytes_per_frame;
    }
    return reportable_frames(frames, audio.game_rate, audio.device_rate, audio.headroom);
}

void queue_game_samples(const int16_t* samples, size_t count) {
    if (audio.device == 0 || samples == nullptr || count == 0 || count > audio_max_buffer_samples) {
        return;
    }
    std::lock_guard lock(audio.mutex);
    if (audio.stream == nullptr && !replace_stream()) {
        return;
    }
    if (over_latency_cap(SDL_GetQueuedAudioSize(audio.device), audio.device_rate)) {
        return;
    }

    unswap_stereo_pairs(samples, count, audio.scratch);
    if (!audio.scratch.empty() &&
        SDL_AudioStreamPut(audio.stream, audio.scratch.data(),
                           static_cast<int>(audio.scratch.size() * sizeof(int16_t))) != 0) {
        std::fprintf(stderr, "[audio] SDL_AudioStreamPut failed: %s\n", SDL_GetError());
        return;
    }
    queue_converted_output();
}

uint32_t audio_device() {
    return audio.device;
}

void reset_audio_output() {
    std::lock_guard lock(audio.mutex);
    if (audio.device != 0) {
        SDL_CloseAudioDevice(audio.device);
    }
    if (audio.stream != nullptr) {
        SDL_FreeAudioStream(audio.stream);
    }
    audio.device = 0;
    audio.device_rate = audio_device_rate_wanted;
    audio.headroom = audio_default_headroom;
    audio.game_rate = audio_initial_game_rate;
    audio.stream = nullptr;
    audio.scratch.clear();
    audio.converted.clear();
}

} // namespace zbc

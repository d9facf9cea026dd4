#include "frontend/audio_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

// What the output hands to the device, and a switch that makes the stream keep
// its converted output, as when the device's side has not taken it yet.
struct DeviceQueueProbe {
    std::vector<float> queued;
    bool stream_keeps_output = false;
};
DeviceQueueProbe device_queue_probe;

extern "C" {
int __real_SDL_QueueAudio(SDL_AudioDeviceID device, const void* data, Uint32 length);
int __real_SDL_AudioStreamGet(SDL_AudioStream* stream, void* buffer, int length);

int __wrap_SDL_QueueAudio(SDL_AudioDeviceID device, const void* data, Uint32 length) {
    const auto* floats = static_cast<const float*>(data);
    device_queue_probe.queued.insert(device_queue_probe.queued.end(), floats, floats + length / sizeof(float));
    return __real_SDL_QueueAudio(device, data, length);
}

int __wrap_SDL_AudioStreamGet(SDL_AudioStream* stream, void* buffer, int length) {
    if (device_queue_probe.stream_keeps_output) {
        return 0;
    }
    return __real_SDL_AudioStreamGet(stream, buffer, length);
}
}

namespace zbc {
namespace {

TEST(AudioHeadroomSetting, OnlyPlainUnsignedDecimalsAreAccepted) {
    struct Case {
        const char* text;
        std::optional<uint64_t> headroom;
    };
    const Case cases[] = {
        {"0", 0},
        {"2", 2},
        {"007", 7},
        {"18446744073709551615", std::numeric_limits<uint64_t>::max()},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"3x", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 2", std::nullopt},
        {"2 ", std::nullopt},
        {"0x10", std::nullopt},
        {"18446744073709551616", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_audio_headroom(c.text), c.headroom);
    }
}

TEST(QueuedFrameReport, ConvertsToGameRateHoldsBackHeadroomAndCapsAtOneVideoFrame) {
    struct Case {
        const char* name;
        uint64_t device_frames;
        uint32_t game_rate;
        uint32_t device_rate;
        uint64_t headroom;
        uint64_t reported;
    };
    const Case cases[] = {
        // 200 ms at 48000 is 6400 frames at 32000; 2 VIs hold back 1066.
        {"capped at one video frame", 9600, 32000, 48000, 2, 533},
        {"just above the reserve", 1700, 32000, 48000, 2, 67},
        {"exactly the reserve", 1599, 32000, 48000, 2, 0},
        {"below the reserve", 100, 32000, 48000, 2, 0},
        {"no headroom", 300, 48000, 48000, 0, 300},
        {"nothing queued", 0, 48000, 48000, 0, 0},
        {"device rate 0 counts as 1", 1, 60, 0, 0, 1},
        {"headroom too large to multiply", 1000000, 48000, 48000, 1ull << 62, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reportable_frames(c.device_frames, c.game_rate, c.device_rate, c.headroom), c.reported);
    }
}

TEST(LatencyCap, OnlyMoreThan300MillisecondsIsOver) {
    EXPECT_FALSE(over_latency_cap(0, 48000));
    EXPECT_FALSE(over_latency_cap(14400 * 8, 48000)); // exactly 300 ms
    EXPECT_TRUE(over_latency_cap(14400 * 8 + 8, 48000));
    EXPECT_TRUE(over_latency_cap(13231 * 8, 44100));
}

TEST(StereoOrder, GuestPairsComeOutLeftThenRightAndAnOddSampleIsDropped) {
    const int16_t guest[] = {1, 2, 3, 4, 5};
    std::vector<int16_t> out{9, 9, 9, 9, 9, 9, 9};
    unswap_stereo_pairs(guest, 5, out);
    EXPECT_EQ(out, (std::vector<int16_t>{2, 1, 4, 3}));
    unswap_stereo_pairs(guest, 1, out);
    EXPECT_TRUE(out.empty());
}

// Each test opens the dummy device itself and closes it again, so no sound is
// played and the process-wide state starts fresh.
class AudioOutput : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("ZBC_AUDIO_HEADROOM");
        device_queue_probe = {};
    }

    void TearDown() override {
        reset_audio_output();
        SDL_Quit();
    }

    // Opens the output and stops the device from draining its queue, so the
    // queue holds exactly what was put in.
    static std::string open_paused() {
        testing::internal::CaptureStdout();
        init_audio_output();
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(audio_device(), 0u);
        SDL_PauseAudioDevice(audio_device(), 1);
        return printed;
    }

    static std::string set_rate(uint32_t rate) {
        testing::internal::CaptureStdout();
        set_game_sample_rate(rate);
        return testing::internal::GetCapturedStdout();
    }

    static uint32_t device_queue_frames() {
        return SDL_GetQueuedAudioSize(audio_device()) / 8;
    }

    // A buffer of the given number of stereo frames.
    static void queue_frames(size_t frames) {
        const std::vector<int16_t> samples(frames * 2, 1000);
        queue_game_samples(samples.data(), samples.size());
    }
};

TEST_F(AudioOutput, StartUpLineReportsTheDefaultHeadroom) {
    EXPECT_EQ(open_paused(),
              "[audio] SDL audio initialized: 48000 Hz (game: 44100 Hz, buffer: 512 samples, headroom: 2 VIs)\n");
}

TEST_F(AudioOutput, HeadroomComesFromTheEnvironment) {
    setenv("ZBC_AUDIO_HEADROOM", "0", 1);
    EXPECT_NE(open_paused().find("headroom: 0 VIs"), std::string::npos);
}

TEST_F(AudioOutput, MalformedHeadroomIsReportedAndTheDefaultKept) {
    setenv("ZBC_AUDIO_HEADROOM", "-1", 1);
    testing::internal::CaptureStderr();
    const std::string printed = open_paused();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[WARN] ZBC_AUDIO_HEADROOM is not an unsigned decimal number of video frames: \"-1\"; using 2\n");
    EXPECT_NE(printed.find("headroom: 2 VIs"), std::string::npos);
}

TEST_F(AudioOutput, HugeHeadroomIsClampedWithAWarning) {
    setenv("ZBC_AUDIO_HEADROOM", "18446744073709551615", 1);
    testing::internal::CaptureStderr();
    const std::string printed = open_paused();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[WARN] ZBC_AUDIO_HEADROOM of 18446744073709551615 video frames is more than audio can queue; using 18\n");
    EXPECT_NE(printed.find("headroom: 18 VIs"), std::string::npos);
}

TEST_F(AudioOutput, WithoutADeviceNothingIsQueuedOrReported) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    init_audio_output();
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("[audio] SDL_InitSubSystem failed: ", 0), 0u);
    EXPECT_EQ(audio_device(), 0u);
    queue_frames(100);
    EXPECT_EQ(get_queued_frames(), 0u);
}

TEST_F(AudioOutput, QueuedFramesLessHeadroomAreReported) {
    open_paused();
    set_rate(48000); // no resampling: every frame reaches the device at once
    queue_frames(1600);
    EXPECT_EQ(device_queue_frames(), 1600u);
    EXPECT_EQ(get_queued_frames(), 0u); // all of it is the 2-VI reserve
    queue_frames(300);
    EXPECT_EQ(get_queued_frames(), 300u);
    queue_frames(1000);
    EXPECT_EQ(get_queued_frames(), 800u); // one video frame at most
}

TEST_F(AudioOutput, ConvertedOutputStillInTheStreamCountsAsQueued) {
    setenv("ZBC_AUDIO_HEADROOM", "0", 1);
    open_paused();
    set_rate(48000);
    device_queue_probe.stream_keeps_output = true;
    queue_frames(300);
    ASSERT_EQ(device_queue_frames(), 0u);
    EXPECT_EQ(get_queued_frames(), 300u);
    queue_frames(200);
    EXPECT_EQ(get_queued_frames(), 500u);
}

// Guest memory holds each 16-bit sample at its address XOR 2, so the game's
// (left, right) pair arrives as (right, left); the device gets left first.
TEST_F(AudioOutput, EachStereoPairReachesTheDeviceLeftFirst) {
    open_paused();
    set_rate(48000); // no resampling: the samples come through only converted
    const int16_t guest[] = {-100, 1000, -200, 2000, 300, -3000};
    queue_game_samples(guest, std::size(guest));
    const std::vector<float> expected{1000 / 32768.0f, -100 / 32768.0f, 2000 / 32768.0f,
                                      -200 / 32768.0f, -3000 / 32768.0f, 300 / 32768.0f};
    EXPECT_EQ(device_queue_probe.queued, expected);
}

TEST_F(AudioOutput, BufferArrivingAbove300MillisecondsIsDropped) {
    setenv("ZBC_AUDIO_HEADROOM", "0", 1);
    open_paused();
    set_rate(48000);
    queue_frames(14400); // exactly 300 ms: not over the cap yet
    queue_frames(8);
    ASSERT_EQ(device_queue_frames(), 14408u);
    queue_frames(8);
    EXPECT_EQ(device_queue_frames(), 14408u);

    SDL_ClearQueuedAudio(audio_device()); // the device has played it all
    queue_frames(8);
    EXPECT_EQ(device_queue_frames(), 8u);
}

TEST_F(AudioOutput, UnusableBuffersAreIgnored) {
    open_paused();
    set_rate(48000);
    const std::vector<int16_t> samples(audio_max_buffer_samples + 1, 0);
    queue_game_samples(samples.data(), audio_max_buffer_samples + 1);
    queue_game_samples(samples.data(), 1);
    queue_game_samples(samples.data(), 0);
    queue_game_samples(nullptr, 8);
    EXPECT_EQ(device_queue_frames(), 0u);
    queue_game_samples(samples.data(), audio_max_buffer_samples);
    EXPECT_EQ(device_queue_frames(), audio_max_buffer_samples / 2);
}

TEST_F(AudioOutput, SamplesAreResampledFromTheGameRate) {
    setenv("ZBC_AUDIO_HEADROOM", "0", 1);
    open_paused();
    EXPECT_EQ(set_rate(24000), "[audio] game sample rate changed: 44100 Hz -> 24000 Hz\n");
    queue_frames(2000);
    // Up to twice as many device frames: the resampler keeps some back.
    EXPECT_GT(device_queue_frames(), 2000u);
    EXPECT_LE(device_queue_frames(), 4000u);
    // 2000 game frames are queued; one video frame at 24000 Hz is 400.
    EXPECT_EQ(get_queued_frames(), 400u);
}

TEST_F(AudioOutput, SettingTheSameOrAZeroRateChangesNothing) {
    open_paused();
    EXPECT_EQ(set_rate(48000), "[audio] game sample rate changed: 44100 Hz -> 48000 Hz\n");
    EXPECT_EQ(set_rate(48000), "");
    EXPECT_EQ(set_rate(0), "");
    queue_frames(100);
    EXPECT_EQ(device_queue_frames(), 100u); // still converting from 48000 Hz
}

TEST_F(AudioOutput, RateCanChangeBeforeTheDeviceOpens) {
    EXPECT_EQ(set_rate(32000), "[audio] game sample rate changed: 44100 Hz -> 32000 Hz\n");
    EXPECT_NE(open_paused().find("(game: 32000 Hz,"), std::string::npos);
}

} // namespace
} // namespace zbc

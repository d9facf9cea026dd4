// The game's synthesizer building its audio command lists: one video frame's
// worth (the long audio frame of 736 samples at 44.1 kHz, four chunks) for 16
// active voices, looping ADPCM samples at pitches from 0.6 to 1.6 and two at
// unity pitch. Reported as "frame_share": the time to build the lists divided
// by the video frame's 1/60 s.
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio_synth.h"
#include "recomp.h"
#include "recomp/guest_memory.h"
#include "recomp/sections.h"
#include "zbc/game/section_table.h"

namespace {

using zbc::test::SynthScene;

constexpr int32_t voices = 16;
constexpr uint32_t frame_samples = 736;
constexpr double video_frame_seconds = 1.0 / 60.0;
constexpr uint32_t start_voice = 0x8005D8A0, set_pitch = 0x8005D730, set_volume = 0x8005D7D0,
                   set_fx_mix = 0x8005D5F0;

uint32_t float_bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

struct SixteenVoices {
    uint8_t* rdram = recomp::reserve_guest_memory();
    std::unique_ptr<SynthScene> scene;

    SixteenVoices() {
        zbc::game::register_section_table();
        recomp::init_overlays();
        recomp::map_rom_sections(zbc::game::code_section_rom, zbc::game::code_section_ram, 0x100000);
        scene = std::make_unique<SynthScene>(rdram, voices, 256);
        scene->add_player();
        std::vector<zbc::test::AdpcmFrame> frames;
        for (int i = 0; i < 40; i++) frames.push_back(zbc::test::steady_adpcm_frame((uint8_t)(i % 5), (int8_t)(i % 9 - 4)));
        for (int32_t v = 0; v < voices; v++) {
            zbc::test::WaveLoopShape loop{16 * (v % 4), 400 + 16 * v, -1};
            uint32_t wave = scene->adpcm_wave(v, frames, 0x400 * (uint32_t)v, {0x0800, 0x0400, 0, 0, 0, 0, 0, 0, 0x0300}, &loop);
            scene->alloc_voice(v, 5, v < 2);
            scene->voice_call(start_voice, v, wave);
            scene->voice_call(set_pitch, v, float_bits(0.6f + 0.0625f * (float)v));
            scene->voice_call(set_volume, v, 0x5000, 20000);
            scene->voice_call(set_fx_mix, v, 10);
        }
    }
    ~SixteenVoices() {
        scene.reset();
        recomp::release_guest_memory(rdram);
    }
};

void BM_SixteenVoiceFrame(benchmark::State& state) {
    SixteenVoices setup;
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.scene->frame(frame_samples).end);
    }
    state.counters["frame_share"] = benchmark::Counter(
        video_frame_seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SixteenVoiceFrame)->Unit(benchmark::kMicrosecond);

} // namespace

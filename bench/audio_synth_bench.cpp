// The game's synthesizer building its audio command lists: one video frame's
// worth (the long audio frame of 736 samples at 44.1 kHz, four chunks) for 16
// active voices, looping ADPCM samples at pitches from 0.6 to 1.6 and two at
// unity pitch. Reported as "frame_share": the time to build the lists divided
// by the video frame's 1/60 s. A second case adds what the game's audio task
// costs besides: a reverb unit of effect type 1 and the command list run
// through the translated audio microcode.
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio_synth.h"
#include "audio_task.h"
#include "oslayer/guest_records.h"
#include "recomp/rsp_runner.h"
#include "rsp/dmem.h"
#include "rsp/rsp.h"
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

constexpr uint32_t microcode_data = 0x800A82B0;

// The microcode's data for the game's tasks: dispatch table, constants and a
// resample filter.
void plant_microcode_data(uint8_t* rdram) {
    zbc::test::set_dmem_bytes(std::vector<uint8_t>(0x1000, 0));
    zbc::test::write_dispatch_table();
    zbc::test::write_plain_constants();
    for (uint32_t entry = 0; entry < 64; entry++) {
        const uint16_t taps[4] = {(uint16_t)(entry * 32), (uint16_t)(0x7000 - entry * 64),
                                  (uint16_t)(0x1000 + entry * 16), (uint16_t)(0x100 + entry)};
        for (uint32_t t = 0; t < 4; t++) rsp::dmem_write_u16(0xB0 + 8 * entry + 2 * t, taps[t]);
    }
    std::vector<uint8_t> bytes = zbc::test::dmem_bytes();
    for (uint32_t i = 0; i < 0xF80; i++) recomp::guest_write_u8(rdram, microcode_data + i, bytes[i]);
    recomp::set_rsp_callbacks({[](const oslayer::OSTask*) -> recomp::RspUcodeFunc* { return aspMain; }});
}

struct SixteenVoices {
    uint8_t* rdram = recomp::reserve_guest_memory();
    std::unique_ptr<SynthScene> scene;

    explicit SixteenVoices(uint8_t effect_type = 0) {
        zbc::game::register_section_table();
        recomp::init_overlays();
        recomp::map_rom_sections(zbc::game::code_section_rom, zbc::game::code_section_ram, 0x100000);
        if (effect_type != 0) {
            // Four sections, one with a modulated output tap.
            zbc::test::plant_reverb_table(rdram, zbc::test::reverb_table_of_type(effect_type), 0x1000,
                                          {{0, 0x300, 0x2000, 0x1800, 0x2800, 0, 0, 0},
                                           {0x300, 0x500, 0x1000, 0, 0x1800, 0, 0, 0},
                                           {0x500, 0x900, 0, 0x1000, 0x1000, 1200, 6, 0},
                                           {0x900, 0xC00, 0x0800, 0x0800, 0x0800, 0, 0, 0}});
        }
        scene = std::make_unique<SynthScene>(rdram, voices, 256, effect_type);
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

// One video frame of the game's audio: 16 voices and the reverb of effect
// type 1 listed by the synthesizer, then run by the audio microcode.
void BM_GameAudioFrame(benchmark::State& state) {
    SixteenVoices setup(1);
    plant_microcode_data(setup.rdram);
    for (auto _ : state) {
        SynthScene::Frame frame = setup.scene->frame(frame_samples);
        oslayer::OSTask task{};
        task.type = 2;
        task.ucode = 0x8006D570;
        task.ucode_data = microcode_data;
        task.ucode_data_size = 0x800;
        task.data_ptr = SynthScene::list_vram;
        task.data_size = (frame.end - SynthScene::list_vram) & ~7u;
        if (!recomp::run_rsp_task(setup.rdram, &task)) {
            state.SkipWithError("the audio task did not finish");
            break;
        }
    }
    state.counters["frame_share"] = benchmark::Counter(
        video_frame_seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GameAudioFrame)->Unit(benchmark::kMicrosecond);

} // namespace

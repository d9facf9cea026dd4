// The real-time factor of audio synthesis: the time to run one audio command
// list divided by the time the sound it makes lasts. Reported as
// "realtime_factor" for the translated microcode and for the plain scalar
// model the tests check it against, for two lists:
// - Synthetic: 16 voices through load, ADPCM decode, resample and envelope
//   mix, then mix, interleave and save, three chunks: 1/60 s at 32 kHz;
// - GameLoad: the game's own load, the long frame of 736 samples at 44.1 kHz
//   (four chunks of 16 voices with pitch-dependent decoding) with the reverb
//   of a non-zero effect type.
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio_task.h"
#include "recomp.h"
#include "recomp/guest_memory.h"
#include "reference_model.h"
#include "rsp/rsp.h"

namespace {

using ListBuilder = std::vector<zbc::test::AudioCommandWords> (*)(uint8_t*, std::mt19937&);

struct Workload {
    ListBuilder list;
    double seconds; // of sound the list makes
};

const Workload synthetic{zbc::test::synthetic_frame_list, 1.0 / 60.0};
const Workload game_load{zbc::test::game_frame_list,
                         (double)zbc::test::game_frame_samples / zbc::test::game_output_rate};

struct SyntheticFrame {
    uint8_t* rdram = recomp::reserve_guest_memory();
    std::vector<uint8_t> dmem;
    std::vector<uint8_t> records;
    std::vector<uint8_t> line;

    explicit SyntheticFrame(const Workload& workload) {
        std::mt19937 rng(60);
        zbc::test::randomise_microcode_data(rng);
        zbc::test::write_plain_constants();
        zbc::test::place_audio_list(rdram, workload.list(rdram, rng));
        dmem = zbc::test::dmem_bytes();
        records = read(zbc::test::synthetic_records_vram, 0x3000);
        line = read(zbc::test::reverb_line_vram, zbc::test::reverb_line_bytes);
    }
    ~SyntheticFrame() { recomp::release_guest_memory(rdram); }

    std::vector<uint8_t> read(uint32_t vram, size_t size) const {
        std::vector<uint8_t> bytes(size);
        recomp::guest_read_bytes(rdram, vram, bytes.data(), bytes.size());
        return bytes;
    }
    // Every run starts from the same voice records, as the task runner starts
    // every task from the same microcode data.
    void reset() {
        recomp::guest_write_bytes(rdram, zbc::test::synthetic_records_vram, records.data(), records.size());
        recomp::guest_write_bytes(rdram, zbc::test::reverb_line_vram, line.data(), line.size());
        zbc::test::set_dmem_bytes(dmem);
    }
};

void report_realtime_factor(benchmark::State& state, const Workload& workload) {
    state.counters["realtime_factor"] = benchmark::Counter(
        workload.seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SynthesisMicrocode(benchmark::State& state, const Workload& workload) {
    SyntheticFrame frame(workload);
    for (auto _ : state) {
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(aspMain(frame.rdram, 0));
    }
    report_realtime_factor(state, workload);
}
BENCHMARK_CAPTURE(BM_SynthesisMicrocode, Synthetic, synthetic)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SynthesisMicrocode, GameLoad, game_load)->Unit(benchmark::kMicrosecond);

void BM_SynthesisScalarModel(benchmark::State& state, const Workload& workload) {
    SyntheticFrame frame(workload);
    auto model = std::make_unique<zbc::test::rspref::Rsp>();
    model->rdram = frame.rdram;
    for (auto _ : state) {
        state.PauseTiming();
        frame.reset();
        std::copy(frame.dmem.begin(), frame.dmem.end(), model->dmem);
        state.ResumeTiming();
        model->run_task();
        benchmark::ClobberMemory();
    }
    report_realtime_factor(state, workload);
}
BENCHMARK_CAPTURE(BM_SynthesisScalarModel, Synthetic, synthetic)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SynthesisScalarModel, GameLoad, game_load)->Unit(benchmark::kMicrosecond);

} // namespace

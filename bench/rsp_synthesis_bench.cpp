// The real-time factor of audio synthesis: the time to run one video frame's
// audio command list (16 voices through load, ADPCM decode, resample and
// envelope mix, then mix, interleave and save: about 1/60 s of 32 kHz stereo)
// divided by 1/60 s. Reported as "realtime_factor" for the translated
// microcode and for the plain scalar model the tests check it against.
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

struct SyntheticFrame {
    uint8_t* rdram = recomp::reserve_guest_memory();
    std::vector<uint8_t> dmem;
    std::vector<uint8_t> records;

    SyntheticFrame() {
        std::mt19937 rng(60);
        zbc::test::randomise_microcode_data(rng);
        zbc::test::write_plain_constants();
        zbc::test::place_audio_list(rdram, zbc::test::synthetic_frame_list(rdram, rng));
        dmem = zbc::test::dmem_bytes();
        records = read_records();
    }
    ~SyntheticFrame() { recomp::release_guest_memory(rdram); }

    std::vector<uint8_t> read_records() const {
        std::vector<uint8_t> bytes(0x3000);
        recomp::guest_read_bytes(rdram, zbc::test::synthetic_records_vram, bytes.data(), bytes.size());
        return bytes;
    }
    // Every run starts from the same voice records, as the task runner starts
    // every task from the same microcode data.
    void reset() {
        recomp::guest_write_bytes(rdram, zbc::test::synthetic_records_vram, records.data(), records.size());
        zbc::test::set_dmem_bytes(dmem);
    }
};

void report_realtime_factor(benchmark::State& state) {
    state.counters["realtime_factor"] =
        benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SynthesisMicrocode(benchmark::State& state) {
    SyntheticFrame frame;
    for (auto _ : state) {
        state.PauseTiming();
        frame.reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(aspMain(frame.rdram, 0));
    }
    report_realtime_factor(state);
}
BENCHMARK(BM_SynthesisMicrocode)->Unit(benchmark::kMicrosecond);

void BM_SynthesisScalarModel(benchmark::State& state) {
    SyntheticFrame frame;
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
    report_realtime_factor(state);
}
BENCHMARK(BM_SynthesisScalarModel)->Unit(benchmark::kMicrosecond);

} // namespace

// How far the present thread's precise sleep overshoots its deadline, as
// counters in microseconds: the mean and the 99th percentile per sleep, and
// the share of sleeps more than 100 µs late. core_pct is the processor time
// the waiting thread used against the wall time, the share of a core the
// wait costs. Run it on a quiet machine and beside busy loops: heavy tails of
// the wake latency only show under load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "app/timing.h"

namespace {

double threadProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void PreciseSleepOvershoot(benchmark::State& state) {
    const auto interval = std::chrono::microseconds(state.range(0));
    double overshootMicroseconds = 0.0;
    double lateSleeps = 0.0;
    std::vector<double> overshoots;
    const double processorBefore = threadProcessorSeconds();
    const Prism::TimePoint wallBefore = Prism::currentTime();
    for (auto _ : state) {
        Prism::TimePoint deadline = Prism::currentTime() + interval;
        Prism::sleepPreciseUntil(deadline);
        const double overshoot = double(Prism::microsecondsBetween(deadline, Prism::currentTime()));
        overshootMicroseconds += overshoot;
        lateSleeps += overshoot > 100.0 ? 1.0 : 0.0;
        overshoots.push_back(overshoot);
    }
    const double wallSeconds = double(Prism::microsecondsBetween(wallBefore, Prism::currentTime())) / 1e6;
    state.counters["overshoot_us"] = benchmark::Counter(overshootMicroseconds, benchmark::Counter::kAvgIterations);
    state.counters["late_pct"] = benchmark::Counter(lateSleeps * 100.0, benchmark::Counter::kAvgIterations);
    if (wallSeconds > 0.0) {
        state.counters["core_pct"] = (threadProcessorSeconds() - processorBefore) * 100.0 / wallSeconds;
    }
    if (!overshoots.empty()) {
        const size_t p99 = overshoots.size() * 99 / 100;
        std::nth_element(overshoots.begin(), overshoots.begin() + long(p99), overshoots.end());
        state.counters["overshoot_p99_us"] = overshoots[p99];
    }
}
// A 1 ms pause and one frame at 60 Hz and 144 Hz.
BENCHMARK(PreciseSleepOvershoot)->Arg(1000)->Arg(6944)->Arg(16667)->Unit(benchmark::kMicrosecond);

} // namespace

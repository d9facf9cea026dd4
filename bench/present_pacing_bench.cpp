// How far the present thread's precise sleep overshoots its deadline, as
// counters in microseconds: the mean and the 99th percentile per sleep. The
// CPU column against the wall time is the share of a core the wait costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/timing.h"

namespace {

void PreciseSleepOvershoot(benchmark::State& state) {
    const auto interval = std::chrono::microseconds(state.range(0));
    double overshootMicroseconds = 0.0;
    std::vector<double> overshoots;
    for (auto _ : state) {
        Prism::TimePoint deadline = Prism::currentTime() + interval;
        Prism::sleepPreciseUntil(deadline);
        const double overshoot = double(Prism::microsecondsBetween(deadline, Prism::currentTime()));
        overshootMicroseconds += overshoot;
        overshoots.push_back(overshoot);
    }
    state.counters["overshoot_us"] = benchmark::Counter(overshootMicroseconds, benchmark::Counter::kAvgIterations);
    if (!overshoots.empty()) {
        const size_t p99 = overshoots.size() * 99 / 100;
        std::nth_element(overshoots.begin(), overshoots.begin() + long(p99), overshoots.end());
        state.counters["overshoot_p99_us"] = overshoots[p99];
    }
}
// A 1 ms pause and one frame at 60 Hz and 144 Hz.
BENCHMARK(PreciseSleepOvershoot)->Arg(1000)->Arg(6944)->Arg(16667)->Unit(benchmark::kMicrosecond);

} // namespace

// How far the present thread's precise sleep overshoots its deadline. The
// overshoot is reported as a counter, in microseconds per sleep.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/timing.h"

namespace {

void PreciseSleepOvershoot(benchmark::State& state) {
    const auto interval = std::chrono::microseconds(state.range(0));
    double overshootMicroseconds = 0.0;
    for (auto _ : state) {
        Prism::TimePoint deadline = Prism::currentTime() + interval;
        Prism::sleepPreciseUntil(deadline);
        overshootMicroseconds += double(Prism::microsecondsBetween(deadline, Prism::currentTime()));
    }
    state.counters["overshoot_us"] = benchmark::Counter(overshootMicroseconds, benchmark::Counter::kAvgIterations);
}
// A 1 ms pause and one frame at 60 Hz and 144 Hz.
BENCHMARK(PreciseSleepOvershoot)->Arg(1000)->Arg(6944)->Arg(16667)->Unit(benchmark::kMicrosecond);

} // namespace

// The phase extraction on a full record: 1000 resamplings and 2048-point
// transforms, on the calling thread alone and on a team of all cores.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "bench/bench_team.h"
#include "core/phase.h"
#include "core/workers.h"

using namespace vortamel;

static void BM_MeasurePhase(benchmark::State &state, bool all_cores)
{
    static std::array<float, RECORD_SIZE> d;
    for (int n = 0; n < RECORD_SIZE; n++)
        d[n] = (float)(10000 * (1 - std::exp(-0.01 * (n + 1))));
    const int total = (int)d[RECORD_SIZE - 1];
    std::array<float, POSITIONS> phase;
    BenchTeam team(state, all_cores);
    Workers *workers = team.workers();
    for (auto _ : state) {
        MeasurePhase(total, d, phase, workers);
        benchmark::DoNotOptimize(phase.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_MeasurePhase, single_thread, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MeasurePhase, all_cores, true)->Unit(benchmark::kMillisecond)->UseRealTime();

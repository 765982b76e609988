// The phase-function extrapolation alone: four ray stages of 512 x 414 terms
// and two rebuilds of 416 x 414 powers, on the calling thread alone and on a
// team of all cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "bench/bench_team.h"
#include "core/cumulative.h"
#include "core/extrapolate.h"
#include "core/scalars.h"
#include "core/workers.h"

using namespace vortamel;

static void BM_Extrapolate(benchmark::State &state, bool all_cores)
{
    // A measured phase rising around grid index 200, and its first estimate.
    std::array<float, CUMUL> theta{}, first{};
    for (int n = 2; n < GRID; n++)
        theta[n] = rate(n) > 0.5f ? 1.0f : (float)(0.5 * (1 + std::tanh((n - 200) / 25.0)));
    const float meanlife = 1 / (2 * rate(200));
    Cumulate(first, theta, SURVIVAL_FORM, meanlife);

    BenchTeam team(state, all_cores);
    Workers *workers = team.workers();
    std::array<float, CUMUL> cumul;
    std::array<float, GRID> phase;
    for (auto _ : state) {
        cumul = first;
        std::copy(theta.begin(), theta.begin() + GRID, phase.begin());
        Extrapolate(cumul, phase, meanlife, nullptr, workers);
        benchmark::DoNotOptimize(cumul.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_Extrapolate, single_thread, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Extrapolate, all_cores, true)->Unit(benchmark::kMillisecond)->UseRealTime();

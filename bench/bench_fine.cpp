// The phase-function extrapolation alone: four ray stages of 512 x 414 terms
// and two rebuilds of 416 x 414 powers, drawing into a headless surface.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "display/graphics.h"
#include "numerics/cumulative.h"
#include "numerics/extrapolate.h"
#include "numerics/scalars.h"

static void BM_finephi(benchmark::State &state)
{
    int gd = 9, gm = 2;
    graph_allow_window(false);
    initgraph(&gd, &gm, "");

    // A measured phase rising around grid index 200, and its first estimate.
    float theta[417] = {0}, Cumul0[417] = {0};
    for (int n = 2; n <= 415; n++)
        theta[n] = rate(n) > 0.5f ? 1.0f : (float)(0.5 * (1 + std::tanh((n - 200) / 25.0)));
    float meanlife = 1 / (2 * rate(200));
    Cumulate(Cumul0, theta, SURVIVAL_FORM, meanlife);

    float Cumul[417], phase[416];
    for (auto _ : state) {
        std::memcpy(Cumul, Cumul0, sizeof Cumul);
        std::memcpy(phase, theta, sizeof phase);
        benchmark::DoNotOptimize(finephi(Cumul, phase, meanlife));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_finephi)->Unit(benchmark::kMillisecond);

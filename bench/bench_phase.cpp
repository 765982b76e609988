// The phase extraction on a full record: 1000 resamplings and 2048-point transforms.
#include <benchmark/benchmark.h>

#include <cmath>

#include "display/graphics.h"
#include "numerics/phase.h"

static void BM_ObtainPhase(benchmark::State &state)
{
    graph_allow_window(false);
    int gd = 9, gm = 2;
    initgraph(&gd, &gm, "");
    static float d[8000];
    for (int n = 0; n < 8000; n++)
        d[n] = (float)(10000 * (1 - std::exp(-0.01 * (n + 1))));
    int datasize = (int)d[7999];
    for (auto _ : state)
        benchmark::DoNotOptimize(ObtainPhase(datasize, d));
}
BENCHMARK(BM_ObtainPhase)->Unit(benchmark::kMillisecond);

// The whole analysis of one 8000-value record, from the phase extraction to
// the last table row, drawing into the in-memory screen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "display/graphics.h"
#include "driver/analysis.h"
#include "driver/record.h"

static void BM_Analyse(benchmark::State &state)
{
    static float d[DATAMAX], cphase[416], Cumul[417];
    float meanlife = 0;
    for (int n = 0; n < DATAMAX; n++)
        d[n] = (float)(10000 * (1 - std::exp(-0.01 * (n + 1))));
    for (int n = 1; n < DATAMAX; n++)
        meanlife = (float)(meanlife + ((double)d[n] - d[n - 1]) * n);
    meanlife = (float)(meanlife / (double)d[DATAMAX - 1]);
    int gd = 9, gm = 2;
    graph_allow_window(false);
    initgraph(&gd, &gm, "");
    FILE *Anal = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        Analyse(d, meanlife, Anal, cphase, Cumul);
        benchmark::DoNotOptimize(Cumul);
    }
    std::fclose(Anal);
}
BENCHMARK(BM_Analyse)->Unit(benchmark::kMillisecond);

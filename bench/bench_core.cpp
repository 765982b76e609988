// The numerical kernels of the phase extraction and of the smoothing: one
// forward real transform of 2048 samples, one survival resampling, one SmoothOut.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include "numerics/fft.h"
#include "numerics/smooth.h"
#include "numerics/survival.h"

static const double PI = 3.141592653589793;

static void Fill(float *a, int n, float lo, float hi)
{
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> u(lo, hi);
    for (int i = 0; i < n; i++)
        a[i] = u(gen);
}

// Each pass transforms a fresh copy of the samples (an 8 KB copy, negligible).
static void BM_rdft2048(benchmark::State &state)
{
    static float in[2048], a[2048];
    Fill(in, 2048, -1, 1);
    const float wr = (float)std::cos(PI / 2048), wi = (float)std::sin(PI / 2048);
    for (auto _ : state) {
        std::memcpy(a, in, sizeof a);
        rdft(2048, wr, wi, a);
        benchmark::DoNotOptimize(a);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_rdft2048);

// A decay of 50000 events resampled at the spacing of a mid-grid rate.
static void BM_Survival(benchmark::State &state)
{
    static float d[8000], bins[2048];
    for (int n = 0; n < 8000; n++)
        d[n] = (float)(50000 * (1 - std::exp(-n / 700.0)));
    for (auto _ : state) {
        Survival(8000, 3.7f, d, bins);
        benchmark::DoNotOptimize(bins);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Survival);

static void BM_SmoothOut512(benchmark::State &state)
{
    static float in[512], a[512];
    Fill(in, 512, 0, 1);
    const int option = (int)state.range(0);
    for (auto _ : state) {
        std::memcpy(a, in, sizeof a);
        benchmark::DoNotOptimize(SmoothOut(a, option));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SmoothOut512)->Arg(1)->Arg(0);

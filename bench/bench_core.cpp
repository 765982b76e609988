// The numerical kernels of the phase extraction and of the smoothing: one
// forward real transform of 2048 samples, one survival resampling, one SmoothOut.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>

#include "core/constants.h"
#include "core/fft.h"
#include "core/smooth.h"
#include "core/survival.h"

using namespace vortamel;

template <size_t N>
static void Fill(std::array<float, N> &a, float lo, float hi)
{
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> u(lo, hi);
    for (float &x : a)
        x = u(gen);
}

// Each pass transforms a fresh copy of the samples (an 8 KB copy, negligible).
static void BM_rdft2048(benchmark::State &state)
{
    static std::array<float, WINDOW> in, a;
    Fill(in, -1, 1);
    const float wr = (float)std::cos(PI / WINDOW), wi = (float)std::sin(PI / WINDOW);
    for (auto _ : state) {
        a = in;
        rdft(WINDOW, wr, wi, a.data());
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_rdft2048);

// A decay of 50000 events resampled at the spacing of a mid-grid rate.
static void BM_Survival(benchmark::State &state)
{
    static std::array<float, RECORD_SIZE> d;
    static std::array<float, WINDOW> bins;
    for (int n = 0; n < RECORD_SIZE; n++)
        d[n] = (float)(50000 * (1 - std::exp(-n / 700.0)));
    for (auto _ : state) {
        Survival(3.7f, d, bins);
        benchmark::DoNotOptimize(bins.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Survival);

// Option 1 (the taper of the cumulative smoothing) and 0 (no taper).
static void BM_SmoothOut512(benchmark::State &state)
{
    static std::array<float, POSITIONS> in, a;
    Fill(in, 0, 1);
    const int option = (int)state.range(0);
    for (auto _ : state) {
        a = in;
        SmoothOut(a, option);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SmoothOut512)->Arg(SMOOTH_CUMULATIVE)->Arg(0);

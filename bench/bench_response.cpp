// The analysis with an instrument response on one core, beside the same
// decay analysed without one: 4096-bin Poisson records of one rate
// (lifetime 250 bins), two rates a factor 3 apart about it and the
// log-normal of width 0.5 about it, excited through a Gaussian response of
// FWHM 10 bins shifted by 0.3 bin with a background of 2 counts per bin, as
// bench/irf_accuracy.cpp makes them; the tail's phase function and the
// reconvolved refinement, with the discrete fits through the response or
// without (the second argument: 1, 0). The baseline is the same stages on
// the same decay recorded from its first bin, without response or
// background.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/accuracy/decays.h"
#include "bench/accuracy/records.h"
#include "core/record_analysis.h"

using namespace vortamel;

namespace {

constexpr int BINS = 4096;
constexpr double CENTRE = 300, FWHM = 10, SHIFT = 0.3, BACKGROUND = 2, LIFETIME = 250;

struct Case {
    accuracy::Decay decay;
    double total;
};

const Case CASES[] = {
    {accuracy::SingleRate(1 / LIFETIME), 1e5},
    {accuracy::SingleRate(1 / LIFETIME), 1e6},
    {accuracy::TwoRates(1 / (LIFETIME * std::sqrt(3.0)), std::sqrt(3.0) / LIFETIME), 1e6},
    {accuracy::LogNormal(1 / LIFETIME, 0.5), 1e5},
    {accuracy::LogNormal(1 / LIFETIME, 0.5), 1e6},
};

const Response &GaussianResponse()
{
    static const Response response{accuracy::GaussianResponse(BINS, CENTRE, FWHM)};
    return response;
}

void BM_AnalyseWithResponse(benchmark::State &state)
{
    const Case &c = CASES[state.range(0)];
    std::mt19937_64 rng(1);
    const RecordResult read =
        MakeRecord(accuracy::DrawnRecord(
                       accuracy::ConvolvedCounts(c.decay, GaussianResponse().counts, SHIFT, c.total, BACKGROUND), rng),
                   "record");
    if (!read.ok()) {
        state.SkipWithError(read.error.c_str());
        return;
    }
    Stages stages;
    stages.response = &GaussianResponse();
    stages.discrete = state.range(1) != 0;
    int updates = 0;
    for (auto _ : state) {
        const RecordAnalysis a = AnalyseRecord(read.record, nullptr, stages);
        updates = a.refined ? a.refined->iterations : 0;
        benchmark::DoNotOptimize(a.refined);
    }
    state.counters["updates"] = updates;
}

void BM_AnalyseWithoutResponse(benchmark::State &state)
{
    const Case &c = CASES[state.range(0)];
    std::mt19937_64 rng(1);
    const RecordResult read =
        MakeRecord(accuracy::MeasuredRecord(accuracy::SurvivalAtEdges(c.decay, BINS), c.total, rng), "record");
    if (!read.ok()) {
        state.SkipWithError(read.error.c_str());
        return;
    }
    Stages stages;
    stages.discrete = state.range(1) != 0;
    for (auto _ : state) {
        const RecordAnalysis a = AnalyseRecord(read.record, nullptr, stages);
        benchmark::DoNotOptimize(a.refined);
    }
}

}   // namespace

BENCHMARK(BM_AnalyseWithResponse)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(CASES) - 1, 1), {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AnalyseWithoutResponse)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(CASES) - 1, 1), {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

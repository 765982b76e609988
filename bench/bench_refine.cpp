// The refined distribution's cost on one core, beside the analysis it
// starts from: 8000-bin Poisson records of the accuracy benchmark's cases,
// each refined from its analysis (made before the timing), and refined on
// to the maximum of its likelihood. The counter "updates" is the EM updates
// one refinement made.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/accuracy/decays.h"
#include "bench/accuracy/records.h"
#include "core/analysis.h"
#include "core/refine.h"

using namespace vortamel;

namespace {

struct Case {
    accuracy::Decay decay;
    double total;
};

// One rate 0.01, the log-normal of width 0.5 about it, the stretched
// exponential exp(-sqrt(t / 50)); the argument picks one and its total.
const Case CASES[] = {
    {accuracy::SingleRate(0.01), 1e4},     {accuracy::SingleRate(0.01), 1e5},
    {accuracy::SingleRate(0.01), 1e6},     {accuracy::LogNormal(0.01, 0.5), 1e5},
    {accuracy::LogNormal(0.01, 0.5), 1e6}, {accuracy::TwoRates(0.01 / std::sqrt(3.0), 0.01 * std::sqrt(3.0)), 1e6},
    {accuracy::Stretched(50), 1e6},
};

RecordResult Measured(const Case &c)
{
    std::mt19937_64 rng(1);
    return MakeRecord(accuracy::MeasuredRecord(accuracy::SurvivalAtEdges(c.decay, RECORD_SIZE), c.total, rng),
                      "record");
}

void BM_Refine(benchmark::State &state)
{
    const RecordResult read = Measured(CASES[state.range(0)]);
    if (!read.ok()) {
        state.SkipWithError(read.error.c_str());
        return;
    }
    const Analysis a = Analyse(read.record);
    int updates = 0;
    for (auto _ : state) {
        const Refined r = Refine(read.record, a);
        updates = r.iterations;
        benchmark::DoNotOptimize(r.curve.F.data());
    }
    state.counters["updates"] = updates;
}

// The same with the maximum of the classes' likelihood climbed to the end,
// as far as the verdict ever asks for it; "past" is the updates made beyond
// the rule's stop, "steps" Newton's steps after them.
void BM_RefineToMaximum(benchmark::State &state)
{
    const RecordResult read = Measured(CASES[state.range(0)]);
    if (!read.ok()) {
        state.SkipWithError(read.error.c_str());
        return;
    }
    const Analysis a = Analyse(read.record);
    int past = 0, steps = 0;
    for (auto _ : state) {
        const Refined r = Refine(read.record, a);
        const MixtureMaximum m = RefinedMaximum(read.record, a, r);
        past = m.iterations;
        steps = m.steps;
        benchmark::DoNotOptimize(m.deviance);
    }
    state.counters["past"] = past;
    state.counters["steps"] = steps;
}

// The analysis of the same records, the baseline of the cost.
void BM_AnalysePoisson(benchmark::State &state)
{
    const RecordResult read = Measured(CASES[state.range(0)]);
    if (!read.ok()) {
        state.SkipWithError(read.error.c_str());
        return;
    }
    for (auto _ : state) {
        const Analysis a = Analyse(read.record);
        benchmark::DoNotOptimize(a.cumulative.data());
    }
}

}   // namespace

BENCHMARK(BM_Refine)->DenseRange(0, std::size(CASES) - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefineToMaximum)->DenseRange(0, std::size(CASES) - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnalysePoisson)->DenseRange(0, std::size(CASES) - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

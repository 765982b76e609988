// The whole analysis of one 8000-value record, from the phase extraction to
// the last table row, on the calling thread alone and on a team of all
// cores; and a thousand different records analysed in one process, each
// record whole on one thread of the team; and the decay an analysis implies.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_team.h"
#include "core/analysis.h"
#include "core/implied_decay.h"
#include "core/record.h"
#include "core/workers.h"

using namespace vortamel;

// The cumulative record of `total` events decaying at the rate `lambda` per bin.
static RecordResult Exponential(double total, double lambda)
{
    std::vector<float> v(RECORD_SIZE);
    for (int n = 0; n < RECORD_SIZE; n++)
        v[n] = (float)(total * (1 - std::exp(-lambda * (n + 1))));
    return MakeRecord(v, "exponential");
}

static void BM_Analyse(benchmark::State &state, bool all_cores)
{
    const RecordResult read = Exponential(10000, 0.01);
    if (!read.ok()) {
        state.SkipWithError(read.error.c_str());
        return;
    }
    const Record &record = read.record;
    BenchTeam team(state, all_cores);
    Workers *workers = team.workers();
    for (auto _ : state) {
        Analysis a = Analyse(record, nullptr, workers);
        benchmark::DoNotOptimize(a.cumulative.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_Analyse, single_thread, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Analyse, all_cores, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1000 records, made before the timing: rates spread evenly in ln k from
// 1e-4 to 0.5 per bin, across most of the grid, and totals from 100 to 1e6
// events in an order unrelated to the rates. The time is for all 1000.
static void BM_Analyse1000Records(benchmark::State &state)
{
    constexpr int RECORDS = 1000;
    std::vector<Record> records;
    records.reserve(RECORDS);
    for (int i = 0; i < RECORDS; i++) {
        const double lambda = 1e-4 * std::pow(5000.0, i / (RECORDS - 1.0));
        const double total = std::pow(10.0, 2 + 4 * std::fmod(i * 0.6180339887, 1.0));
        RecordResult r = Exponential(total, lambda);
        if (!r.ok()) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        records.push_back(r.record);
    }
    std::vector<Analysis> results(RECORDS);
    Workers team;   // one thread per core; each analyses whole records on its own
    state.counters["threads"] = team.threads();
    for (auto _ : state) {
        team.run(RECORDS, 1, [&](int begin, int end) {
            for (int i = begin; i < end; i++)
                results[i] = Analyse(records[i]);
        });
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_Analyse1000Records)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decay implied by a broad distribution (rates over three decades: most
// of the table's increments are not zero), against its 8000-bin record.
static void BM_ImplyDecay(benchmark::State &state)
{
    std::vector<float> v(RECORD_SIZE);
    double sum = 0;
    for (int n = 0; n < RECORD_SIZE; n++) {
        double s0 = 0, s1 = 0;
        for (int i = 0; i < 31; i++) {
            double k = 3e-3 * std::exp(0.2 * (i - 15));   // ln k spread over +-3
            s0 += std::exp(-k * n);
            s1 += std::exp(-k * (n + 1));
        }
        sum += 1e5 * (s0 - s1) / 31;
        v[n] = (float)sum;
    }
    const RecordResult read = MakeRecord(v, "broad");
    if (!read.ok()) {
        state.SkipWithError(read.error.c_str());
        return;
    }
    const Analysis a = Analyse(read.record);
    for (auto _ : state) {
        ImpliedDecay d = ImplyDecay(read.record, a);
        benchmark::DoNotOptimize(d.fit.chi2_per_bin);
    }
}
BENCHMARK(BM_ImplyDecay)->Unit(benchmark::kMillisecond);

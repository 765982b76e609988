// The verdict measured: records of known decays, each analysed with its
// refined distribution and discrete fits, and how often the verdict says
// what the decay is. Prints a markdown table on standard output, the same
// for every thread count (each record from its own seed, each analysed on
// one thread), and the time taken on standard error.
//
//     vortamel_verdict_accuracy [--threads N] [--seeds S] [--records]
//
// Per case and count, over the seeds: the verdicts; the likelihood ratio
// of the refined classes' maximum over the discrete model of least deviance
// (LikelihoodGap, the verdict's statistic), its least, median and largest
// values; the best model's number of exponentials (0: none resolved), their
// mode; and the updates the maximum took past the rule and Newton's steps
// after them, their means. --records prints
// each record's numbers besides.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/accuracy/decays.h"
#include "bench/accuracy/records.h"
#include "bench/accuracy/table.h"
#include "core/record_analysis.h"
#include "core/workers.h"

using namespace accuracy;

namespace {

constexpr double RATE = 0.01;          // the accuracy benchmark's rate: a lifetime of 100 bins
constexpr double STRETCHED_TAU = 50;   // as there
constexpr int BINS = vortamel::RECORD_SIZE;
constexpr unsigned RECORD_STREAM = 29;   // the records' seeds, apart from the other benchmarks'

struct Case {
    const char *name;
    Decay decay;
    vortamel::Needed wanted;
};

const Case CASES[] = {
    {"one rate 0.01", SingleRate(RATE), vortamel::Needed::No},
    {"two rates ×3", TwoRates(RATE / std::sqrt(3.0), RATE *std::sqrt(3.0)), vortamel::Needed::No},
    {"two rates ×10", TwoRates(RATE / std::sqrt(10.0), RATE *std::sqrt(10.0)), vortamel::Needed::No},
    {"log-normal 0.25", LogNormal(RATE, 0.25), vortamel::Needed::Yes},
    {"log-normal 0.5", LogNormal(RATE, 0.5), vortamel::Needed::Yes},
    {"stretched", Stretched(STRETCHED_TAU), vortamel::Needed::Yes},
};
constexpr int CASE_COUNT = sizeof CASES / sizeof CASES[0];
const double TOTALS[] = {1e5, 1e6};
constexpr int TOTAL_COUNT = sizeof TOTALS / sizeof TOTALS[0];

struct Options {
    int threads = 0, seeds = 20;
    bool records = false;
};

struct Verdict {
    bool ok = false;
    vortamel::Needed needed = vortamel::Needed::Undetermined;
    double gap = NAN;   // best discrete deviance less the refined maximum's
    double discrete_chi2 = NAN, refined_chi2 = NAN;
    int best_n = 0, iterations = 0, steps = 0;
};

Verdict Judge(int c, double total, int seed, const std::vector<double> &edges)
{
    std::seed_seq seq{RECORD_STREAM, (unsigned)c, (unsigned)total, (unsigned)seed};
    std::mt19937_64 rng(seq);
    const vortamel::RecordResult read = vortamel::MakeRecord(MeasuredRecord(edges, total, rng), CASES[c].name);
    if (!read.ok()) {
        std::fprintf(stderr, "vortamel_verdict_accuracy: a generated record was refused: %s\n", read.error.c_str());
        std::exit(1);
    }
    const vortamel::RecordAnalysis a = vortamel::AnalyseRecord(read.record);
    Verdict v;
    v.needed = *a.distribution_needed;
    if (!a.discrete->ok() || !a.refined->error.empty())
        return v;
    v.ok = true;
    v.gap = vortamel::LikelihoodGap(*a.maximum, *a.discrete);
    if (a.discrete->best >= 0) {
        const vortamel::DiscreteModel &best = a.discrete->models[(size_t)a.discrete->best];
        v.discrete_chi2 = best.chi2_per_dof;
        v.best_n = best.n;
    }
    v.refined_chi2 = a.refined->decay.fit.chi2_per_bin;
    v.iterations = a.maximum->iterations;
    v.steps = a.maximum->steps;
    return v;
}

void Table(const std::vector<Verdict> &judged, const Options &o)
{
    Line({"case", "events", "truth", "yes", "no", "undetermined", "gap least", "gap median", "gap largest", "best n",
          "updates", "steps"});
    Line({"---", "---", "---", "---", "---", "---", "---", "---", "---", "---", "---", "---"});
    for (int c = 0; c < CASE_COUNT; c++)
        for (int t = 0; t < TOTAL_COUNT; t++) {
            int count[3] = {}, n = 0, updates = 0, steps = 0;
            std::vector<double> gaps;
            std::map<int, int> best_n;
            for (int seed = 0; seed < o.seeds; seed++) {
                const Verdict &v = judged[(c * TOTAL_COUNT + t) * o.seeds + seed];
                count[(int)v.needed]++;
                if (!v.ok)
                    continue;
                n++;
                if (!std::isnan(v.gap))   // NaN: the verdict needed no maximum
                    gaps.push_back(v.gap);
                best_n[v.best_n]++;
                updates += v.iterations;
                steps += v.steps;
            }
            std::sort(gaps.begin(), gaps.end());
            int mode = 0;
            for (const auto &[k, m] : best_n)
                if (m > best_n[mode])
                    mode = k;
            char events[16];
            std::snprintf(events, sizeof events, "10^%d", (int)std::lround(std::log10(TOTALS[t])));
            auto of = [&](int k) { return std::to_string(k) + "/" + std::to_string(o.seeds); };
            const size_t m = gaps.size();
            Line({CASES[c].name, events, vortamel::NeededName(CASES[c].wanted), of(count[(int)vortamel::Needed::Yes]),
                  of(count[(int)vortamel::Needed::No]), of(count[(int)vortamel::Needed::Undetermined]),
                  m ? Fixed(gaps[0], 1) : "n/a",
                  m ? Fixed(m % 2 ? gaps[m / 2] : (gaps[m / 2 - 1] + gaps[m / 2]) / 2, 1) : "n/a",
                  m ? Fixed(gaps[m - 1], 1) : "n/a", n ? std::to_string(mode) : "n/a",
                  n ? std::to_string((int)std::lround((double)updates / n)) : "n/a",
                  n ? std::to_string((int)std::lround((double)steps / n)) : "n/a"});
        }
}

Options Parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        auto number = [&](int least) {
            const int v = i + 1 < argc ? std::atoi(argv[++i]) : 0;
            if (v < least) {
                std::fprintf(stderr, "vortamel_verdict_accuracy: %s takes a number of at least %d\n", a.c_str(), least);
                std::exit(2);
            }
            return v;
        };
        if (a == "--threads")
            o.threads = number(1);
        else if (a == "--seeds")
            o.seeds = number(1);
        else if (a == "--records")
            o.records = true;
        else {
            std::fprintf(stderr, "vortamel_verdict_accuracy: unknown argument '%s'\n", a.c_str());
            std::exit(2);
        }
    }
    return o;
}

}   // namespace

int main(int argc, char **argv)
{
    const Options o = Parse(argc, argv);
    const auto start = std::chrono::steady_clock::now();
    vortamel::Workers team(o.threads);
    std::vector<std::vector<double>> edges(CASE_COUNT);
    for (int c = 0; c < CASE_COUNT; c++)
        edges[c] = SurvivalAtEdges(CASES[c].decay, BINS);
    const int jobs = CASE_COUNT * TOTAL_COUNT * o.seeds;
    std::vector<Verdict> judged(jobs);
    team.run(jobs, 1, [&](int begin, int end) {
        for (int job = begin; job < end; job++) {
            const int c = job / (TOTAL_COUNT * o.seeds), t = job / o.seeds % TOTAL_COUNT;
            judged[job] = Judge(c, TOTALS[t], job % o.seeds + 1, edges[c]);
        }
    });
    if (o.records)
        for (int job = 0; job < jobs; job++) {
            const Verdict &v = judged[job];
            std::printf(
                "%s %g seed %d: %s gap %.2f, best n %d chi2/dof %.3f, refined chi2 %.3f, updates %d, steps %d\n",
                CASES[job / (TOTAL_COUNT * o.seeds)].name, TOTALS[job / o.seeds % TOTAL_COUNT], job % o.seeds + 1,
                vortamel::NeededName(v.needed), v.gap, v.best_n, v.discrete_chi2, v.refined_chi2, v.iterations,
                v.steps);
        }
    std::printf("#### The verdict: %d seeds, whole records of %d bins\n\n", o.seeds, BINS);
    Table(judged, o);
    std::fprintf(stderr, "vortamel_verdict_accuracy: %d threads, %.1f s\n", team.threads(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

// The verdict measured: records of known decays, each analysed with its
// refined distribution and discrete fits, and how often the verdict says
// what the decay is. Prints a markdown table on standard output, the same
// for every thread count (each record from its own seed, each analysed on
// one thread), and the time taken on standard error.
//
//     vortamel_verdict_accuracy [--threads N] [--seeds S] [--records] [--response FILE] [--only TEXT]
//
// --response: the verdict through an instrument response instead, on
// records made as bench/irf_accuracy.cpp makes them (a decay excited
// through a Gaussian response of FWHM 10 bins and through FILE's measured
// response, shifted by a fraction of a bin, with a constant background),
// analysed from before their rise; beside each record's verdict, those on
// the same decay and background through a one-bin response and on the
// same decay with neither, drawn from the same seed; and on standard error
// the time of one record on one core and of the verdict's climb in it.
// --only keeps the rows whose response's and case's names and events
// ("measured log-normal 1 10^5") hold TEXT, each the same as in the whole
// table (every record seeded by its case, response and seed alone).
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
#include <span>
#include <string>
#include <vector>

#include "bench/accuracy/arguments.h"
#include "bench/accuracy/decays.h"
#include "bench/accuracy/records.h"
#include "bench/accuracy/table.h"
#include "core/reconvolve.h"
#include "core/record_analysis.h"
#include "core/verdict.h"
#include "core/workers.h"

using namespace accuracy;

namespace {

constexpr double RATE = 0.01;          // the accuracy benchmark's rate: a lifetime of 100 bins
constexpr double STRETCHED_TAU = 50;   // as there
constexpr int BINS = vortamel::RECORD_SIZE;
constexpr unsigned RECORD_STREAM = 29;   // the records' seeds, apart from the other benchmarks'

// Through a response, the records of bench/irf_accuracy.cpp.
constexpr int RESPONSE_BINS = 4096;
constexpr double RESPONSE_CENTRE = 300;   // the Gaussian's peak
constexpr double RESPONSE_FWHM = 10;
constexpr double RESPONSE_SHIFT = 0.3;   // bins the decay lags the response
constexpr double BACKGROUND = 2;         // counts per bin
constexpr double LIFETIME = 250;         // bins: the one rate, the log-normal's median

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
const Case RESPONSE_CASES[] = {
    {"one rate 1/250", SingleRate(1 / LIFETIME), vortamel::Needed::No},
    {"two rates ×3", TwoRates(1 / (LIFETIME * std::sqrt(3.0)), std::sqrt(3.0) / LIFETIME), vortamel::Needed::No},
    {"log-normal 0.5", LogNormal(1 / LIFETIME, 0.5), vortamel::Needed::Yes},
    {"log-normal 0.5 at 1/100", LogNormal(RATE, 0.5), vortamel::Needed::Yes},
    {"log-normal 1", LogNormal(1 / LIFETIME, 1), vortamel::Needed::Yes},
};

// What a table's rows run over: the cases, each through every response
// (one without: the whole record as it stands).
struct ResponseShape {
    std::string name;
    std::vector<double> h;   // empty: none
};
struct Setting {
    std::span<const Case> cases;
    std::vector<ResponseShape> responses;
    int bins = 0;
};
const double TOTALS[] = {1e5, 1e6};
constexpr int TOTAL_COUNT = sizeof TOTALS / sizeof TOTALS[0];

struct Options {
    int threads = 0, seeds = 20;
    bool records = false;
    std::string response;   // a measured response's file: the table through responses
    std::string only;       // keep the rows whose "RESPONSE CASE EVENTS" holds it (empty: every row)
};

// "10^N", the events of a total.
std::string Events(double total) { return "10^" + std::to_string((int)std::lround(std::log10(total))); }

// Whether the row of case c through response r at total t is asked for (--only).
bool Asked(const Setting &s, const Options &o, int r, int c, int t)
{
    return o.only.empty()
           || (s.responses[r].name + " " + s.cases[c].name + " " + Events(TOTALS[t])).find(o.only) != std::string::npos;
}

struct Verdict {
    bool ok = false;
    vortamel::Needed needed = vortamel::Needed::Undetermined;
    double gap = NAN;   // best discrete deviance less the refined maximum's
    double discrete_chi2 = NAN, refined_chi2 = NAN;
    int best_n = 0, iterations = 0, steps = 0;
    double seconds = 0;         // the analysis of the record
    double climb_seconds = 0;   // through a response, the verdict's climb (ReconvolvedMaximum) in it
    // Through a response, the verdicts on the same decay and background
    // through a one-bin response, and on the same decay with neither.
    vortamel::Needed one_bin = vortamel::Needed::Undetermined, plain = vortamel::Needed::Undetermined;
};

vortamel::Record Made(std::vector<float> values, const char *name)
{
    vortamel::RecordResult read = vortamel::MakeRecord(values, name);
    if (!read.ok()) {
        std::fprintf(stderr, "vortamel_verdict_accuracy: a generated record was refused: %s\n", read.error.c_str());
        std::exit(1);
    }
    return std::move(read.record);
}

vortamel::Needed VerdictOf(const vortamel::Record &record, const std::vector<double> &response)
{
    const vortamel::Response measured{response};
    vortamel::Stages stages;
    stages.response = response.empty() ? nullptr : &measured;
    return *vortamel::AnalyseRecord(record, nullptr, stages).distribution_needed;
}

// `mean`: the record's counts per bin through `response`, `one_bin` through
// `delta`, a one-bin response; none: `edges`, its survival.
Verdict Judge(const Case &c, unsigned stream, double total, int seed, const std::vector<double> &edges,
              const ResponseShape &response, const std::vector<double> &mean, const std::vector<double> &one_bin,
              const std::vector<double> &delta)
{
    std::seed_seq seq{RECORD_STREAM, stream, (unsigned)total, (unsigned)seed};
    auto rng = [&] { return std::mt19937_64(seq); };
    std::mt19937_64 drawn = rng();
    const vortamel::Record record =
        Made(response.h.empty() ? MeasuredRecord(edges, total, drawn) : DrawnRecord(mean, drawn), c.name);
    const vortamel::Response measured{response.h};
    vortamel::Stages stages;
    if (!response.h.empty())
        stages.response = &measured;
    const auto start = std::chrono::steady_clock::now();
    const vortamel::RecordAnalysis a = vortamel::AnalyseRecord(record, nullptr, stages);
    Verdict v;
    v.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!response.h.empty() && a.refined && a.discrete && a.response->ok()) {
        const vortamel::Reconvolution re =
            vortamel::RefineWithResponse(record, measured, a.analysis, a.response->tail_start, false);
        const double enough = vortamel::DevianceForYes(re.refined, *a.discrete);
        const auto climb = std::chrono::steady_clock::now();
        if (!std::isnan(enough))
            vortamel::ReconvolvedMaximum(record, measured, a.analysis, re, enough);
        v.climb_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - climb).count();
    }
    if (!response.h.empty()) {
        drawn = rng();
        v.one_bin = VerdictOf(Made(DrawnRecord(one_bin, drawn), c.name), delta);
        drawn = rng();
        v.plain = VerdictOf(Made(MeasuredRecord(edges, total, drawn), c.name), {});
    }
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

// The verdicts of job (r, c, t, seed): case c through response r at total t.
int JobOf(const Setting &s, const Options &o, int r, int c, int t, int seed)
{
    return ((r * (int)s.cases.size() + c) * TOTAL_COUNT + t) * o.seeds + seed;
}

void Table(const Setting &s, const std::vector<Verdict> &judged, const Options &o)
{
    const bool through = !s.responses[0].h.empty();
    std::vector<std::string> head = {"case",      "events",     "truth",       "yes",    "no",      "undetermined",
                                     "gap least", "gap median", "gap largest", "best n", "updates", "steps"};
    if (through) {
        head.insert(head.begin(), "response");
        head.insert(head.begin() + 5, "yes, one-bin");
        head.insert(head.begin() + 6, "yes, plain");
    }
    Line(head);
    Line(std::vector<std::string>(head.size(), "---"));
    for (int r = 0; r < (int)s.responses.size(); r++)
        for (int c = 0; c < (int)s.cases.size(); c++)
            for (int t = 0; t < TOTAL_COUNT; t++) {
                if (!Asked(s, o, r, c, t))
                    continue;
                int count[3] = {}, n = 0, updates = 0, steps = 0, one_bin = 0, plain = 0;
                double seconds = 0, climb_seconds = 0;
                std::vector<double> gaps;
                std::map<int, int> best_n;
                for (int seed = 0; seed < o.seeds; seed++) {
                    const Verdict &v = judged[JobOf(s, o, r, c, t, seed)];
                    count[(int)v.needed]++;
                    one_bin += v.one_bin == vortamel::Needed::Yes;
                    plain += v.plain == vortamel::Needed::Yes;
                    seconds += v.seconds;
                    climb_seconds += v.climb_seconds;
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
                const std::string events = Events(TOTALS[t]);
                auto of = [&](int k) { return std::to_string(k) + "/" + std::to_string(o.seeds); };
                const size_t m = gaps.size();
                std::vector<std::string> row = {s.cases[c].name,
                                                events,
                                                vortamel::NeededName(s.cases[c].wanted),
                                                of(count[(int)vortamel::Needed::Yes]),
                                                of(count[(int)vortamel::Needed::No]),
                                                of(count[(int)vortamel::Needed::Undetermined]),
                                                m ? Fixed(gaps[0], 1) : "n/a",
                                                m ? Fixed(m % 2 ? gaps[m / 2] : (gaps[m / 2 - 1] + gaps[m / 2]) / 2, 1)
                                                  : "n/a",
                                                m ? Fixed(gaps[m - 1], 1) : "n/a",
                                                n ? std::to_string(mode) : "n/a",
                                                n ? std::to_string((int)std::lround((double)updates / n)) : "n/a",
                                                n ? std::to_string((int)std::lround((double)steps / n)) : "n/a"};
                if (through) {
                    row.insert(row.begin(), s.responses[r].name);
                    row.insert(row.begin() + 5, of(one_bin));
                    row.insert(row.begin() + 6, of(plain));
                    std::fprintf(stderr,
                                 "vortamel_verdict_accuracy: %s, %s, %s events: %.0f ms a record, the verdict's "
                                 "climb %.0f ms of it\n",
                                 s.responses[r].name.c_str(), s.cases[c].name, events.c_str(), 1e3 * seconds / o.seeds,
                                 1e3 * climb_seconds / o.seeds);
                }
                Line(row);
            }
}

Options Parse(int argc, char **argv)
{
    Options o;
    accuracy::Arguments args("vortamel_verdict_accuracy", argc, argv);
    while (args.next()) {
        const std::string &a = args.option();
        if (a == "--threads")
            o.threads = args.count(1);
        else if (a == "--seeds")
            o.seeds = args.count(1);
        else if (a == "--records")
            o.records = true;
        else if (a == "--response")
            o.response = args.value();
        else if (a == "--only")
            o.only = args.value();
        else
            args.unknown();
    }
    return o;
}

}   // namespace

int main(int argc, char **argv)
{
    const Options o = Parse(argc, argv);
    const auto start = std::chrono::steady_clock::now();
    vortamel::Workers team(o.threads);
    Setting s{CASES, {{"", {}}}, BINS};
    if (!o.response.empty()) {
        std::vector<double> measured = ReadMeasuredResponse(o.response);
        measured.resize(RESPONSE_BINS, 0.0);
        s = {RESPONSE_CASES,
             {{"Gaussian FWHM 10", GaussianResponse(RESPONSE_BINS, RESPONSE_CENTRE, RESPONSE_FWHM)},
              {"measured", std::move(measured)}},
             RESPONSE_BINS};
    }
    const int cases = (int)s.cases.size(), responses = (int)s.responses.size();
    std::vector<std::vector<double>> edges(cases);
    for (int c = 0; c < cases; c++)
        edges[c] = SurvivalAtEdges(s.cases[c].decay, s.bins);
    // Each record's mean counts through each response, at each total.
    std::vector<std::vector<double>> means((size_t)responses * cases * TOTAL_COUNT), one_bin(cases * TOTAL_COUNT);
    std::vector<double> delta(s.bins, 0.0);
    delta[(size_t)RESPONSE_CENTRE] = 1;
    for (int r = 0; r < responses; r++)
        for (int c = 0; c < cases; c++)
            for (int t = 0; t < TOTAL_COUNT && !s.responses[r].h.empty(); t++) {
                if (!Asked(s, o, r, c, t))
                    continue;
                means[(r * cases + c) * TOTAL_COUNT + t] =
                    ConvolvedCounts(s.cases[c].decay, s.responses[r].h, RESPONSE_SHIFT, TOTALS[t], BACKGROUND);
                one_bin[c * TOTAL_COUNT + t] = ConvolvedCounts(s.cases[c].decay, delta, 0, TOTALS[t], BACKGROUND);
            }
    const int jobs = responses * cases * TOTAL_COUNT * o.seeds;
    std::vector<Verdict> judged(jobs);
    team.run(jobs, 1, [&](int begin, int end) {
        for (int job = begin; job < end; job++) {
            const int setting = job / o.seeds, t = setting % TOTAL_COUNT, c = setting / TOTAL_COUNT % cases,
                      r = setting / TOTAL_COUNT / cases;
            if (!Asked(s, o, r, c, t))
                continue;
            // Without a response the records' streams are the cases' indices, as they always were.
            const unsigned stream = s.responses[r].h.empty() ? c : 100 + r * cases + c;
            judged[job] = Judge(s.cases[c], stream, TOTALS[t], job % o.seeds + 1, edges[c], s.responses[r],
                                means[setting], one_bin[setting % (cases * TOTAL_COUNT)], delta);
        }
    });
    if (o.records)
        for (int job = 0; job < jobs; job++) {
            const Verdict &v = judged[job];
            const int setting = job / o.seeds, t = setting % TOTAL_COUNT, c = setting / TOTAL_COUNT % cases,
                      r = setting / TOTAL_COUNT / cases;
            if (!Asked(s, o, r, c, t))
                continue;
            std::printf(
                "%s%s%s %g seed %d: %s gap %.2f, best n %d chi2/dof %.3f, refined chi2 %.3f, updates %d, steps %d\n",
                s.responses[r].name.c_str(), s.responses[r].name.empty() ? "" : ", ", s.cases[c].name,
                TOTALS[setting % TOTAL_COUNT], job % o.seeds + 1, vortamel::NeededName(v.needed), v.gap, v.best_n,
                v.discrete_chi2, v.refined_chi2, v.iterations, v.steps);
        }
    if (s.responses[0].h.empty())
        std::printf("#### The verdict: %d seeds, whole records of %d bins\n\n", o.seeds, BINS);
    else
        std::printf(
            "#### The verdict through a response: %d seeds, records of %d bins, %g background counts a bin, "
            "shifted %g bin\n\n",
            o.seeds, s.bins, BACKGROUND, RESPONSE_SHIFT);
    Table(s, judged, o);
    std::fprintf(stderr, "vortamel_verdict_accuracy: %d threads, %.1f s\n", team.threads(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

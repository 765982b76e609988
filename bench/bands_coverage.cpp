// The resampled bands measured for honesty: records of the accuracy
// benchmark's known decays, each given its bands, and how often those hold
// the truth; then what the bands cost. Prints markdown tables on standard
// output, the same for every thread count (each record and its resamples
// from their own seeds, each record's bands made on one thread), and the
// time taken on standard error.
//
//     vortamel_bands_coverage [--threads N] [--resamples R] [--seeds S]
//                             [--resampling observed|implied|both]
//                             [--cost-only | --no-cost] [--case NAME] [--events N]
//
// --case and --events keep the table's rows of one case or count, each
// row the same bytes as in the whole table (every record and its resamples
// seeded by its place in the whole). bench/bands_coverage.md holds the
// whole table of the defaults with --no-cost, the one docs/accuracy.md quotes.
//
// Per case, count and estimate (the phase function result, the refined
// distribution), over the seeds:
// - median: the share of records whose 90 % interval of k_median holds the
//   true median;
// - F band: the share of the rows where F rises (bench/accuracy/measures.h:
//   the true F between 0.01 and 0.99, or the record's own estimate between
//   0.1 and 0.9), pooled over the records, whose true F lies in the 90 %
//   band;
// - median, basic and F band, basic: the same for the basic intervals, the
//   quantiles reflected about the estimate (2 x - q95, 2 x - q05), which
//   undo the resamples' own bias where it is that of the estimate;
// - sd / scatter: the mean of the resampled sd of k_median over its
//   seed-to-seed standard deviation;
// - bias / sd: the mean median error over the mean resampled sd, both
//   relative to the median (what bias_dominates is derived from);
// - width: the mean of the estimate's own ln(q90/q10) (the class of shape);
// - refused: resamples refused per record; flagged: the share of records
//   whose bands say bias_dominates.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/accuracy/arguments.h"
#include "bench/accuracy/decays.h"
#include "bench/accuracy/measures.h"
#include "bench/accuracy/records.h"
#include "bench/accuracy/table.h"
#include "core/bands.h"
#include "core/record_analysis.h"
#include "core/workers.h"

using namespace accuracy;

namespace {

constexpr double RATE = 0.01;          // the accuracy benchmark's rate: a lifetime of 100 bins
constexpr double STRETCHED_TAU = 50;   // as there
constexpr int BINS = vortamel::RECORD_SIZE;
constexpr unsigned RECORD_STREAM = 23;   // the records' seeds, apart from the accuracy benchmark's
constexpr int COST_RESAMPLES = 100;
// The targets: a 90 % interval that holds the truth in at least 80 % of the
// records (of the rows, for F), and a resampled sd of the median within 30 %
// of its scatter over records up to 1e5 events.
constexpr double TARGET_COVER = 0.8;
constexpr double SD_TOLERANCE = 0.3;
constexpr double SD_TARGET_MAX_EVENTS = 1e5;

struct Case {
    const char *name;
    Decay decay;
};

const Case CASES[] = {
    {"one rate 0.001", SingleRate(1e-3)},
    {"one rate 0.01", SingleRate(RATE)},
    {"one rate 0.1", SingleRate(0.1)},
    {"two rates ×3", TwoRates(RATE / std::sqrt(3.0), RATE *std::sqrt(3.0))},
    {"two rates ×10", TwoRates(RATE / std::sqrt(10.0), RATE *std::sqrt(10.0))},
    {"log-normal 0.25", LogNormal(RATE, 0.25)},
    {"log-normal 0.5", LogNormal(RATE, 0.5)},
    {"log-normal 1", LogNormal(RATE, 1)},
    {"stretched", Stretched(STRETCHED_TAU)},
};
constexpr int CASE_COUNT = sizeof CASES / sizeof CASES[0];
const double TOTALS[] = {1e4, 1e5, 1e6};
constexpr int TOTAL_COUNT = 3;

struct Options {
    int threads = 0, resamples = 50, seeds = 20;
    std::vector<vortamel::Resampling> resampling = {vortamel::Resampling::Implied};
    bool cost_only = false, cost = true;
    int only_case = -1;        // -1: every case
    double only_total = NAN;   // NaN: every count
    bool kept(int c, int t) const
    {
        return (only_case < 0 || c == only_case) && (std::isnan(only_total) || TOTALS[t] == only_total);
    }
};

// One record's bands against its truth, for one estimate.
struct Scored {
    bool ok = false;
    double median = NAN, median_q05 = NAN, median_q95 = NAN, median_sd = NAN;
    int rise_rows = 0, rise_inside = 0, rise_inside_basic = 0;
    double width = NAN;
    int refused = 0;
    bool flagged = false;   // bias_dominates
};

Scored Score(const vortamel::Curve &estimate, const vortamel::Summary &summary, const vortamel::EstimateBands &bands,
             const Decay &decay, int refused)
{
    Scored s;
    s.ok = true;
    s.median = summary.k_median;
    s.median_q05 = bands.q05.k_median;
    s.median_q95 = bands.q95.k_median;
    s.median_sd = bands.sd.k_median;
    s.width = std::log(summary.k_q90 / summary.k_q10);
    s.refused = refused;
    s.flagged = bands.bias_dominates;
    for (int i = 0; i < vortamel::TABLE_ROWS; i++) {
        const double truth = TrueF(decay, estimate.k[i]);
        const bool rises = (truth > TRUE_RISE_LOW && truth < TRUE_RISE_HIGH)
                           || (estimate.F[i] > RECOVERED_RISE_LOW && estimate.F[i] < RECOVERED_RISE_HIGH);
        if (!rises)
            continue;
        s.rise_rows++;
        s.rise_inside += truth >= bands.rows.F_q05[i] && truth <= bands.rows.F_q95[i];
        s.rise_inside_basic +=
            truth >= 2 * estimate.F[i] - bands.rows.F_q95[i] && truth <= 2 * estimate.F[i] - bands.rows.F_q05[i];
    }
    return s;
}

vortamel::Record MakeMeasured(int c, double total, int seed, const std::vector<double> &edges)
{
    std::seed_seq seq{RECORD_STREAM, (unsigned)c, (unsigned)total, (unsigned)seed};
    std::mt19937_64 rng(seq);
    const vortamel::RecordResult read = vortamel::MakeRecord(MeasuredRecord(edges, total, rng), CASES[c].name);
    if (!read.ok()) {
        std::fprintf(stderr, "vortamel_bands_coverage: a generated record was refused: %s\n", read.error.c_str());
        std::exit(1);
    }
    return read.record;
}

std::string Percent(double x) { return std::isnan(x) ? "n/a" : std::to_string((int)std::lround(100 * x)) + " %"; }

// The table of one resampling over every case, count and estimate.
void Table(const std::vector<Scored> &scored, const Options &o)
{
    Line({"case", "events", "estimate", "median", "F band", "median, basic", "F band, basic", "sd / scatter",
          "bias / sd", "width", "refused", "flagged"});
    Line({"---", "---", "---", "---", "---", "---", "---", "---", "---", "---", "---", "---"});
    // Per estimate: the settings whose median, F band and sd meet their targets.
    int median_met[2] = {}, band_met[2] = {}, sd_met[2] = {}, settings = 0, sd_settings = 0;
    for (int c = 0; c < CASE_COUNT; c++)
        for (int t = 0; t < TOTAL_COUNT; t++)
            if (o.kept(c, t)) {
                settings++;
                sd_settings += TOTALS[t] <= SD_TARGET_MAX_EVENTS;
            }
    for (int c = 0; c < CASE_COUNT; c++)
        for (int t = 0; t < TOTAL_COUNT; t++)
            for (int e = 0; e < 2 && o.kept(c, t); e++) {
                const double truth = TrueMedian(CASES[c].decay);
                int n = 0, covered = 0, covered_basic = 0, rows = 0, inside = 0, inside_basic = 0, refused = 0,
                    flagged = 0;
                double sum = 0, sd_sum = 0, relative_sd = 0, error = 0, width = 0;
                for (int seed = 0; seed < o.seeds; seed++) {
                    const Scored &s = scored[((c * TOTAL_COUNT + t) * o.seeds + seed) * 2 + e];
                    if (!s.ok || std::isnan(s.median))
                        continue;
                    n++;
                    covered += truth >= s.median_q05 && truth <= s.median_q95;
                    covered_basic += truth >= 2 * s.median - s.median_q95 && truth <= 2 * s.median - s.median_q05;
                    rows += s.rise_rows;
                    inside += s.rise_inside;
                    inside_basic += s.rise_inside_basic;
                    refused += s.refused;
                    flagged += s.flagged;
                    sum += s.median;
                    sd_sum += s.median_sd;
                    relative_sd += s.median_sd / s.median;
                    error += s.median / truth - 1;
                    width += s.width;
                }
                double scatter = 0;
                for (int seed = 0; seed < o.seeds; seed++) {
                    const Scored &s = scored[((c * TOTAL_COUNT + t) * o.seeds + seed) * 2 + e];
                    if (s.ok && !std::isnan(s.median))
                        scatter += (s.median - sum / n) * (s.median - sum / n);
                }
                scatter = n > 1 ? std::sqrt(scatter / (n - 1)) : NAN;
                char events[16];
                std::snprintf(events, sizeof events, "10^%d", (int)std::lround(std::log10(TOTALS[t])));
                const double sd_ratio = sd_sum / n / scatter;
                median_met[e] += covered >= TARGET_COVER * n;
                band_met[e] += rows > 0 && inside >= TARGET_COVER * rows;
                if (TOTALS[t] <= SD_TARGET_MAX_EVENTS)
                    sd_met[e] += std::fabs(sd_ratio - 1) <= SD_TOLERANCE;
                Line({CASES[c].name, events, e == 0 ? "phase" : "refined", Percent((double)covered / n),
                      Percent(rows ? (double)inside / rows : NAN), Percent((double)covered_basic / n),
                      Percent(rows ? (double)inside_basic / rows : NAN), Fixed(sd_ratio, 2),
                      Fixed(std::fabs(error / n) / (relative_sd / n), 2), Fixed(width / n, 2),
                      Fixed((double)refused / n, 2), Percent((double)flagged / n)});
            }
    for (int e = 0; e < 2; e++)
        std::printf(
            "\nTargets met, %s: the median held in %d of %d settings, the F band in %d of %d, the sd within "
            "30 %% of the scatter in %d of %d (1e4 and 1e5 events).\n",
            e == 0 ? "phase" : "refined", median_met[e], settings, band_met[e], settings, sd_met[e], sd_settings);
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Cost(vortamel::Workers &team)
{
    std::printf(
        "\n#### Cost\n\n%d resamples of an 8000-bin record on %d threads; the baseline, one analysis and "
        "refinement of the record on one thread.\n\n",
        COST_RESAMPLES, team.threads());
    Line({"record", "one analysis", "bands", "per resample and thread"});
    Line({"---", "---", "---", "---"});
    const struct {
        int c;
        double total;
    } records[] = {{1, 1e5}, {1, 1e6}, {6, 1e5}};
    for (const auto &r : records) {
        const vortamel::Record record = MakeMeasured(r.c, r.total, 1, SurvivalAtEdges(CASES[r.c].decay, BINS));
        auto start = std::chrono::steady_clock::now();
        const vortamel::RecordAnalysis analysed = vortamel::AnalyseRecord(record);
        const double one = Seconds(start);
        start = std::chrono::steady_clock::now();
        const vortamel::Bands b =
            vortamel::ResampleBands(record, analysed, COST_RESAMPLES, vortamel::DEFAULT_SEED, &team);
        const double all = Seconds(start);
        if (!b.error.empty()) {
            std::fprintf(stderr, "vortamel_bands_coverage: %s\n", b.error.c_str());
            std::exit(1);
        }
        char name[64], cells[3][32];
        std::snprintf(name, sizeof name, "%s, 10^%d events", CASES[r.c].name, (int)std::lround(std::log10(r.total)));
        std::snprintf(cells[0], sizeof cells[0], "%.3f s", one);
        std::snprintf(cells[1], sizeof cells[1], "%.2f s", all);
        std::snprintf(cells[2], sizeof cells[2], "%.3f s", all * team.threads() / COST_RESAMPLES);
        Line({name, cells[0], cells[1], cells[2]});
    }
}

Options Parse(int argc, char **argv)
{
    Options o;
    accuracy::Arguments args("vortamel_bands_coverage", argc, argv);
    while (args.next()) {
        const std::string &a = args.option();
        if (a == "--threads")
            o.threads = args.count(1);
        else if (a == "--resamples")
            o.resamples = args.count(vortamel::MIN_RESAMPLES);
        else if (a == "--seeds")
            o.seeds = args.count(2);
        else if (a == "--cost-only")
            o.cost_only = true;
        else if (a == "--no-cost")
            o.cost = false;
        else if (a == "--case") {
            const std::string name = args.value();
            for (int c = 0; c < CASE_COUNT; c++)
                if (name == CASES[c].name)
                    o.only_case = c;
            if (o.only_case < 0)
                args.refuse("no case '" + name + "'");
        } else if (a == "--events") {
            o.only_total = std::atof(args.value().c_str());
            if (std::find(std::begin(TOTALS), std::end(TOTALS), o.only_total) == std::end(TOTALS))
                args.refuse("--events takes 1e4, 1e5 or 1e6");
        } else if (a == "--resampling") {
            const std::string r = args.value();
            if (r == "observed")
                o.resampling = {vortamel::Resampling::Observed};
            else if (r == "implied")
                o.resampling = {vortamel::Resampling::Implied};
            else if (r == "both")
                o.resampling = {vortamel::Resampling::Observed, vortamel::Resampling::Implied};
            else
                args.refuse("--resampling takes observed, implied or both");
        } else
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
    if (!o.cost_only) {
        std::vector<std::vector<double>> edges(CASE_COUNT);
        for (int c = 0; c < CASE_COUNT; c++)
            edges[c] = SurvivalAtEdges(CASES[c].decay, BINS);
        const int jobs = CASE_COUNT * TOTAL_COUNT * o.seeds;
        const int modes = (int)o.resampling.size();
        // Per job and resampling: the phase function's score, then the refined one's.
        std::vector<std::vector<Scored>> scored(modes, std::vector<Scored>(jobs * 2));
        team.run(jobs, 1, [&](int begin, int end) {
            for (int job = begin; job < end; job++) {
                const int c = job / (TOTAL_COUNT * o.seeds), t = job / o.seeds % TOTAL_COUNT;
                const int seed = job % o.seeds + 1;
                if (!o.kept(c, t))
                    continue;
                const vortamel::Record record = MakeMeasured(c, TOTALS[t], seed, edges[c]);
                const vortamel::RecordAnalysis a = vortamel::AnalyseRecord(record);
                for (int m = 0; m < modes; m++) {
                    const vortamel::Bands b =
                        vortamel::ResampleBands(record, a, o.resamples, (std::uint64_t)job, nullptr, o.resampling[m]);
                    if (!b.error.empty())
                        continue;
                    scored[m][job * 2] =
                        Score(vortamel::CurveOf(a.analysis), a.summary, b.phase, CASES[c].decay, b.refused);
                    scored[m][job * 2 + 1] =
                        Score(a.refined->curve, a.refined->summary, *b.refined, CASES[c].decay, b.refused);
                }
            }
        });
        for (int m = 0; m < modes; m++) {
            std::printf("#### Bands from %s counts: %d seeds, %d resamples each, whole records of %d bins\n\n",
                        o.resampling[m] == vortamel::Resampling::Observed ? "the observed" : "the implied", o.seeds,
                        o.resamples, BINS);
            Table(scored[m], o);
            std::printf("\n");
        }
    }
    if (o.cost)
        Cost(team);
    std::fprintf(stderr, "vortamel_bands_coverage: %d threads, %.1f s\n", team.threads(), Seconds(start));
    return 0;
}

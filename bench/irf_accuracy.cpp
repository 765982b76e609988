// The analysis with an instrument response measured: Poisson records of
// known decays excited through a Gaussian response (FWHM 3, 10, 30 bins)
// or a measured one (a file given on the command line), shifted by 0,
// +-0.3 and +-2 bins, with a constant background, analysed from before
// their rise. Prints Markdown tables on standard output, the same for every
// --jobs (each setting's records from their own seeds, each record analysed
// on one thread), and the time taken on standard error.
//
//   vortamel_irf_accuracy [--response FILE] [--seeds N] [--jobs N] [--cap WIDTHS]
//                         [--only TEXT] [--no-cost]
//
// FILE holds one count per line after any header lines (the last number of
// each line is taken); its window is used as it stands, its baseline
// subtracted (accuracy::ReadMeasuredResponse). --only keeps the settings whose label
// "SHAPE DECAY EVENTS SHIFT" ("gauss10 one 1e+06 0.3") holds TEXT, each row
// the same bytes as in the whole table (every record seeded by its setting's
// place in the whole); the summary over responses and shifts is then left
// out. bench/irf_accuracy.md holds the whole table of the defaults with the
// measured response and --no-cost (bench/irf_table.sh writes it), whose
// summary docs/accuracy.md quotes; the Gaussian settings' rows are the same
// without the file.
//
// Per setting, over the seeds: the refined median's error (mean and worst),
// L1 of F beside that of the same decay refined without a response and
// background (L1_0) and that of the same decay and background through a
// one-bin response (L1_d), both per decay, count and seed, shared by the
// settings; the shift's error (mean and worst); the range of chi-squared per
// bin; the discrete fit's lifetimes of one and two rates (the worst over the
// seeds and components), and each one's mean error and the discrete fits'
// own shift's beside the Cramer-Rao bound of the fit's model, what the data
// allow (BoundOf). Then, but with --no-cost, the time of one record
// with the response beside the analysis of L1_0's record, each on one
// thread while the other jobs run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/accuracy/arguments.h"
#include "bench/accuracy/bounds.h"
#include "bench/accuracy/decays.h"
#include "bench/accuracy/measures.h"
#include "bench/accuracy/records.h"
#include "bench/accuracy/table.h"
#include "core/reconvolve.h"
#include "core/record_analysis.h"
#include "core/workers.h"

using namespace vortamel;

namespace {

constexpr int BINS = 4096;
constexpr double CENTRE = 300;     // the Gaussian responses' peak
constexpr double BACKGROUND = 2;   // counts per bin
constexpr double LIFETIME = 250;   // bins: the one rate, the log-normal's median
constexpr double FWHMS[] = {3, 10, 30};
constexpr double SHIFTS[] = {0, 0.3, -0.3, 2, -2};
constexpr double TOTALS[] = {1e5, 1e6};
constexpr int SHIFT_COUNT = sizeof SHIFTS / sizeof SHIFTS[0];
constexpr int TOTAL_COUNT = sizeof TOTALS / sizeof TOTALS[0];
// The records' seeds, apart from the other benchmarks': a setting's from
// its place in the whole table, the shared L1_0 and L1_d records' from
// their decay's and count's.
constexpr unsigned SETTING_STREAM = 29, PLAIN_STREAM = 31, DELTA_STREAM = 37;

struct Shape {
    std::string name;    // in --only's label
    std::string label;   // in the table
    std::vector<double> h;
};

struct DecayCase {
    const char *name;    // in --only's label
    const char *label;   // in the table
    accuracy::Decay decay;
    std::vector<double> lifetimes;   // of the discrete fit of as many exponentials, slowest first; none: not one
    bool median_defined;             // two rates of equal parts: F = 1/2 on the whole gap, any rate of it a median
};

const DecayCase DECAYS[] = {
    {"one", "one rate", accuracy::SingleRate(1 / LIFETIME), {LIFETIME}, true},
    {"two_x3",
     "two rates ×3",
     accuracy::TwoRates(1 / (LIFETIME * std::sqrt(3.0)), std::sqrt(3.0) / LIFETIME),
     {LIFETIME * std::sqrt(3.0), LIFETIME / std::sqrt(3.0)},
     false},
    {"lognormal", "log-normal 0.5", accuracy::LogNormal(1 / LIFETIME, 0.5), {}, true},
};
constexpr int DECAY_COUNT = sizeof DECAYS / sizeof DECAYS[0];

struct Options {
    std::string response_path, only;
    int seeds = 20, jobs = 1;
    double cap = RATE_CAP_WIDTHS;
    bool cost = true;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A setting: indices into the shapes, DECAYS, TOTALS and SHIFTS; its place
// in the whole table seeds its records.
struct Setting {
    int shape, decay, total, shift;
    int place() const { return ((shape * DECAY_COUNT + decay) * TOTAL_COUNT + total) * SHIFT_COUNT + shift; }
};

std::string Label(const std::vector<Shape> &shapes, const Setting &s)
{
    char label[128];
    std::snprintf(label, sizeof label, "%s %s %g %g", shapes[s.shape].name.c_str(), DECAYS[s.decay].name,
                  TOTALS[s.total], SHIFTS[s.shift]);
    return label;
}

std::mt19937_64 Generator(unsigned stream, int place, int seed)
{
    std::seed_seq seq{stream, (unsigned)place, (unsigned)seed};
    return std::mt19937_64(seq);
}

Record Made(std::vector<float> values, const char *name)
{
    RecordResult read = MakeRecord(std::move(values), name);
    if (!read.ok()) {
        std::fprintf(stderr, "vortamel_irf_accuracy: a generated record was refused: %s\n", read.error.c_str());
        std::exit(1);
    }
    return std::move(read.record);
}

// What one record analysed with the response gives the columns, each by
// its own function below; NaN where it gives nothing.
struct Measured {
    bool ok = false;   // a refined distribution and a fitted shift
    double median_error = NAN, l1 = NAN, shift_error = NAN, chi2 = NAN, lifetime_error = NAN;
    // Each lifetime's relative error (slowest first) and the discrete fits'
    // own shift's error, of the fit of as many exponentials as the decay has.
    double slow_error = NAN, fast_error = NAN, discrete_shift_error = NAN;
    double seconds = 0;
};

// The refined median over the true one, less 1 (NaN where the truth has no
// single median).
double MedianError(const RecordAnalysis &a, const DecayCase &dc)
{
    return dc.median_defined ? a.refined->summary.k_median / accuracy::TrueMedian(dc.decay) - 1 : NAN;
}

// The fitted shift's distance from the true one, in bins.
double ShiftError(const RecordAnalysis &a, double shift) { return std::fabs(a.response->shift_bins - shift); }

// The reconvolved refined distribution's chi-squared per bin.
double ChiSquaredPerBin(const RecordAnalysis &a) { return a.refined->decay.fit.chi2_per_bin; }

// The largest relative error of the lifetimes of the discrete fit of as
// many exponentials as the decay has (NaN: the decay is not a sum of
// exponentials, or the fit failed).
double LifetimeError(const RecordAnalysis &a, const DecayCase &dc)
{
    const size_t m = dc.lifetimes.size();
    if (m == 0 || !a.discrete || !a.discrete->ok() || a.discrete->models.size() < m)
        return NAN;
    double worst = 0;
    for (size_t c = 0; c < m; c++)
        worst = std::max(worst, std::fabs(a.discrete->models[m - 1].components[c].tau / dc.lifetimes[c] - 1));
    return worst;
}

// The discrete fit of as many exponentials as the decay has, against the
// truth: each lifetime's relative error and the fit's own shift's error
// (NaN where there is none).
void DiscreteErrors(const RecordAnalysis &a, const DecayCase &dc, double shift, Measured &m)
{
    const size_t n = dc.lifetimes.size();
    if (n == 0 || !a.discrete || !a.discrete->ok() || a.discrete->models.size() < n)
        return;
    const DiscreteModel &model = a.discrete->models[n - 1];
    m.slow_error = model.components[0].tau / dc.lifetimes[0] - 1;
    if (n > 1)
        m.fast_error = model.components[1].tau / dc.lifetimes[1] - 1;
    m.discrete_shift_error = std::fabs(model.shift_bins - shift);
}

// What the data allow the discrete fit of a decay of exponentials (equal
// parts of the events): the Cramer-Rao bound's 1 sigma of each lifetime,
// relative to it, and of the shift, every parameter free. NaN: the decay is
// not a sum of exponentials. An efficient unbiased fit's mean |error| is
// sqrt(2 / pi) = 0.80 of its sigma.
struct Bound {
    double slow = NAN, fast = NAN, shift = NAN;
};

Bound BoundOf(const DecayCase &dc, const std::vector<double> &response, double shift, double total)
{
    Bound b;
    if (dc.lifetimes.empty())
        return b;
    std::vector<accuracy::Exponential> truth;
    for (double tau : dc.lifetimes)
        truth.push_back({total / (double)dc.lifetimes.size(), tau});
    const accuracy::ConvolvedBound bound = accuracy::ConvolvedCramerRao(truth, response, shift, BACKGROUND);
    b.slow = bound.lifetime_sd[0] / dc.lifetimes[0];
    if (dc.lifetimes.size() > 1)
        b.fast = bound.lifetime_sd[1] / dc.lifetimes[1];
    b.shift = bound.shift_sd;
    return b;
}

// L1 of a refined distribution against the truth (NaN: there is none).
double L1(const RecordAnalysis &a, const accuracy::Decay &decay)
{
    return a.refined && a.refined->error.empty() ? accuracy::Measure(a.refined->curve, decay).l1 : NAN;
}

// The analysis with the response of the setting's record of one seed.
Measured MeasureSeed(const std::vector<double> &mean, const Response &response, const DecayCase &dc, double shift,
                     double cap, std::mt19937_64 &rng)
{
    const Record record = Made(accuracy::DrawnRecord(mean, rng), "synthetic");
    const auto t0 = std::chrono::steady_clock::now();
    Stages stages;
    stages.response = &response;
    RecordAnalysis a;
    if (cap == RATE_CAP_WIDTHS) {
        a = AnalyseRecord(record, nullptr, stages);
    } else {   // the cap under test: the same steps with another one
        stages.refine = false;
        a = AnalyseRecord(record, nullptr, stages);
        Reconvolution re = RefineWithResponse(record, response, a.analysis, a.response->tail_start, false, cap);
        a.refined = re.refined;
        a.response = re.fit;
    }
    Measured m;
    m.seconds = Seconds(std::chrono::steady_clock::now() - t0);
    if (!a.refined || !a.refined->error.empty() || !a.response || !a.response->ok())
        return m;
    m.ok = true;
    m.median_error = MedianError(a, dc);
    m.l1 = L1(a, dc.decay);
    m.shift_error = ShiftError(a, shift);
    m.chi2 = ChiSquaredPerBin(a);
    m.lifetime_error = LifetimeError(a, dc);
    DiscreteErrors(a, dc, shift, m);
    return m;
}

// The records of a decay and count that every response's and shift's
// setting is set beside, one seed's.
struct Baseline {
    double l1_plain = NAN;   // refined with no response and no background
    double l1_delta = NAN;   // with the background, through a one-bin response
    double seconds_plain = 0;
};

Baseline MeasureBaseline(const DecayCase &dc, double total, int place, int seed)
{
    Baseline b;
    std::mt19937_64 rng_plain = Generator(PLAIN_STREAM, place, seed);
    const Record plain =
        Made(accuracy::MeasuredRecord(accuracy::SurvivalAtEdges(dc.decay, BINS), total, rng_plain), "plain");
    const auto t0 = std::chrono::steady_clock::now();
    b.l1_plain = L1(AnalyseRecord(plain, nullptr, Stages{.discrete = false}), dc.decay);
    b.seconds_plain = Seconds(std::chrono::steady_clock::now() - t0);
    std::vector<double> delta(BINS, 0.0);
    delta[(int)CENTRE] = 1;
    const Response delta_response{delta};
    std::mt19937_64 rng_delta = Generator(DELTA_STREAM, place, seed);
    const Record sharp = Made(
        accuracy::DrawnRecord(accuracy::ConvolvedCounts(dc.decay, delta, 0, total, BACKGROUND), rng_delta), "delta");
    b.l1_delta = L1(AnalyseRecord(sharp, nullptr, Stages{.discrete = false, .response = &delta_response}), dc.decay);
    return b;
}

// Over the values that are numbers: their mean, their largest magnitude,
// their least and their largest (NaN: none).
template <class T>
double MeanOf(const std::vector<T> &v, double T::*field)
{
    double sum = 0;
    int n = 0;
    for (const T &x : v)
        if (!std::isnan(x.*field))
            sum += x.*field, n++;
    return n ? sum / n : NAN;
}

template <class T, class Pick>
double FoldOf(const std::vector<T> &v, double T::*field, Pick pick)
{
    double r = NAN;
    for (const T &x : v)
        if (!std::isnan(x.*field))
            r = std::isnan(r) ? x.*field : pick(r, x.*field);
    return r;
}

template <class T>
double WorstOf(const std::vector<T> &v, double T::*field)
{
    return FoldOf(v, field, [](double a, double b) { return std::max(std::fabs(a), std::fabs(b)); });
}
template <class T>
double LeastOf(const std::vector<T> &v, double T::*field)
{
    return FoldOf(v, field, [](double a, double b) { return std::min(a, b); });
}
template <class T>
double MostOf(const std::vector<T> &v, double T::*field)
{
    return FoldOf(v, field, [](double a, double b) { return std::max(a, b); });
}

// |x|'s mean over the values that are numbers (NaN: none).
template <class T>
double MeanMagnitudeOf(const std::vector<T> &v, double T::*field)
{
    double sum = 0;
    int n = 0;
    for (const T &x : v)
        if (!std::isnan(x.*field))
            sum += std::fabs(x.*field), n++;
    return n ? sum / n : NAN;
}

// One setting's row: its seeds' measures gathered, and the bound.
struct Row {
    double median_mean, median_worst, l1, l1_over_plain, l1_over_delta, shift_mean, shift_worst, chi2_low, chi2_high,
        lifetime_worst, ms;
    double slow_mean, fast_mean, discrete_shift_mean;   // mean |error| over the seeds
    Bound bound;
    // The lifetimes' mean errors over their bounds, the least and the most
    // of the two; the shifts' (the refinement's, the discrete fits') over theirs.
    double lifetime_ratio_low, lifetime_ratio_high, shift_ratio, discrete_shift_ratio;
    int failed;
};

Row Gather(const std::vector<Measured> &seeds, const std::vector<Baseline> &baselines, const Bound &bound)
{
    Row r;
    r.median_mean = MeanOf(seeds, &Measured::median_error);
    r.median_worst = WorstOf(seeds, &Measured::median_error);
    r.l1 = MeanOf(seeds, &Measured::l1);
    r.l1_over_plain = r.l1 / MeanOf(baselines, &Baseline::l1_plain);
    r.l1_over_delta = r.l1 / MeanOf(baselines, &Baseline::l1_delta);
    r.shift_mean = MeanOf(seeds, &Measured::shift_error);
    r.shift_worst = WorstOf(seeds, &Measured::shift_error);
    r.chi2_low = LeastOf(seeds, &Measured::chi2);
    r.chi2_high = MostOf(seeds, &Measured::chi2);
    r.lifetime_worst = WorstOf(seeds, &Measured::lifetime_error);
    r.ms = 1e3 * MeanOf(seeds, &Measured::seconds);
    r.slow_mean = MeanMagnitudeOf(seeds, &Measured::slow_error);
    r.fast_mean = MeanMagnitudeOf(seeds, &Measured::fast_error);
    r.discrete_shift_mean = MeanOf(seeds, &Measured::discrete_shift_error);
    r.bound = bound;
    const double slow = r.slow_mean / bound.slow, fast = r.fast_mean / bound.fast;
    r.lifetime_ratio_low = std::isnan(fast) ? slow : std::min(slow, fast);
    r.lifetime_ratio_high = std::isnan(fast) ? slow : std::max(slow, fast);
    r.shift_ratio = r.shift_mean / bound.shift;
    r.discrete_shift_ratio = r.discrete_shift_mean / bound.shift;
    r.failed = (int)std::count_if(seeds.begin(), seeds.end(), [](const Measured &m) { return !m.ok; });
    return r;
}

// x as a signed percentage of `digits` decimals, unsigned where it rounds
// to 0 ("n/a" for NaN).
std::string SignedPercent(double x, int digits)
{
    if (std::isnan(x))
        return "n/a";
    const std::string zero = accuracy::Fixed(0, digits), size = accuracy::Fixed(std::fabs(100 * x), digits);
    return (size == zero ? "" : x < 0 ? "-" : "+") + size + " %";
}

std::string Percent(double x, int digits) { return std::isnan(x) ? "n/a" : accuracy::Fixed(100 * x, digits) + " %"; }

// "low–high" of values of `digits` decimals, one value when they agree.
std::string Span(double low, double high, int digits)
{
    const std::string a = accuracy::Fixed(low, digits), b = accuracy::Fixed(high, digits);
    return a == b ? a : a + "–" + b;
}

// "low to high %", signed.
std::string SignedPercentSpan(double low, double high, int digits)
{
    const std::string a = SignedPercent(low, digits), b = SignedPercent(high, digits);
    return a == b || std::isnan(low) ? a : a.substr(0, a.size() - std::string(" %").size()) + " to " + b;
}

std::string Events(double total) { return "10^" + std::to_string((int)std::lround(std::log10(total))); }

std::string Shift(double shift)
{
    char text[16];
    std::snprintf(text, sizeof text, "%+g", shift);
    return shift == 0 ? "0" : text;
}

// The lifetimes' mean errors beside their bounds: "0.31 % (0.37 %)", the
// faster's after the slower's.
std::string AgainstBound(const Row &r)
{
    if (std::isnan(r.bound.slow))
        return "n/a";
    std::string text = Percent(r.slow_mean, 2) + " (" + Percent(r.bound.slow, 2) + ")";
    if (!std::isnan(r.bound.fast))
        text += "; " + Percent(r.fast_mean, 2) + " (" + Percent(r.bound.fast, 2) + ")";
    return text;
}

// The range of the shift's bound over a group of rows, in bins.
std::string BoundSpan(const std::vector<Row> &group)
{
    double low = NAN, high = NAN;
    for (const Row &r : group)
        if (!std::isnan(r.bound.shift)) {
            low = std::isnan(low) ? r.bound.shift : std::min(low, r.bound.shift);
            high = std::isnan(high) ? r.bound.shift : std::max(high, r.bound.shift);
        }
    return std::isnan(low) ? "n/a" : Span(low, high, 2);
}

// Per decay and count, over every response and shift: the ranges of the
// settings' rows.
void SummaryTable(const std::vector<Setting> &settings, const std::vector<Row> &rows)
{
    accuracy::Line({"decay", "events", "median error, mean over seeds", "worst seed", "L1 / L1_0", "L1 / L1_d",
                    "shift error in bins, mean", "worst seed", "χ²/bin", "lifetimes, worst seed",
                    "lifetimes' mean error / bound", "shift's bound", "shift error / bound: refined, discrete"});
    accuracy::Line(
        {"---", "---", "---:", "---:", "---:", "---:", "---:", "---:", "---:", "---:", "---:", "---:", "---:"});
    for (int d = 0; d < DECAY_COUNT; d++)
        for (int t = 0; t < TOTAL_COUNT; t++) {
            std::vector<Row> group;
            for (size_t i = 0; i < settings.size(); i++)
                if (settings[i].decay == d && settings[i].total == t)
                    group.push_back(rows[i]);
            accuracy::Line(
                {DECAYS[d].label, Events(TOTALS[t]),
                 SignedPercentSpan(LeastOf(group, &Row::median_mean), MostOf(group, &Row::median_mean), 2),
                 Percent(MostOf(group, &Row::median_worst), 2),
                 Span(LeastOf(group, &Row::l1_over_plain), MostOf(group, &Row::l1_over_plain), 2),
                 Span(LeastOf(group, &Row::l1_over_delta), MostOf(group, &Row::l1_over_delta), 2),
                 Span(LeastOf(group, &Row::shift_mean), MostOf(group, &Row::shift_mean), 2),
                 accuracy::Fixed(MostOf(group, &Row::shift_worst), 2),
                 Span(LeastOf(group, &Row::chi2_low), MostOf(group, &Row::chi2_high), 2),
                 Percent(MostOf(group, &Row::lifetime_worst), 2),
                 Span(LeastOf(group, &Row::lifetime_ratio_low), MostOf(group, &Row::lifetime_ratio_high), 2),
                 BoundSpan(group),
                 Span(LeastOf(group, &Row::shift_ratio), MostOf(group, &Row::shift_ratio), 1) + ", "
                     + Span(LeastOf(group, &Row::discrete_shift_ratio), MostOf(group, &Row::discrete_shift_ratio), 1)});
        }
}

// Every setting's row, in the order of the whole table.
void SettingsTable(const std::vector<Shape> &shapes, const std::vector<Setting> &settings, const std::vector<Row> &rows)
{
    accuracy::Line({"response", "decay", "events", "shift", "median error, mean", "worst", "L1", "L1 / L1_0",
                    "L1 / L1_d", "shift error, mean", "worst", "χ²/bin", "lifetimes, worst",
                    "lifetimes' mean error (bound)", "discrete fits' shift error, mean (bound)"});
    accuracy::Line({"---", "---", "---",
                    "---:", "---:", "---:", "---:", "---:", "---:", "---:", "---:", "---:", "---:", "---:", "---:"});
    for (size_t i = 0; i < settings.size(); i++) {
        const Setting &s = settings[i];
        const Row &r = rows[i];
        accuracy::Line({shapes[s.shape].label, DECAYS[s.decay].label, Events(TOTALS[s.total]), Shift(SHIFTS[s.shift]),
                        SignedPercent(r.median_mean, 2), Percent(r.median_worst, 2), accuracy::Fixed(r.l1, 3),
                        accuracy::Fixed(r.l1_over_plain, 2), accuracy::Fixed(r.l1_over_delta, 2),
                        accuracy::Fixed(r.shift_mean, 3), accuracy::Fixed(r.shift_worst, 3),
                        Span(r.chi2_low, r.chi2_high, 2), Percent(r.lifetime_worst, 2), AgainstBound(r),
                        std::isnan(r.bound.shift) ? "n/a"
                                                  : accuracy::Fixed(r.discrete_shift_mean, 3) + " ("
                                                        + accuracy::Fixed(r.bound.shift, 3) + ")"});
    }
}

// The time of one record with the response (mean over the shifts and
// seeds) beside the analysis of L1_0's record (no response, no background).
void Cost(const std::vector<Shape> &shapes, const std::vector<Setting> &settings, const std::vector<Row> &rows,
          const std::vector<std::vector<Baseline>> &baselines, int jobs)
{
    std::printf("\n#### Cost\n\nOne record's analysis on one thread, %d jobs at once.\n\n", jobs);
    accuracy::Line({"response", "decay", "events", "with the response", "no response, no discrete fits"});
    accuracy::Line({"---", "---", "---", "---:", "---:"});
    for (size_t i = 0; i < settings.size();) {
        const Setting &s = settings[i];
        double ms = 0;
        int n = 0;
        for (; i < settings.size() && settings[i].shape == s.shape && settings[i].decay == s.decay
               && settings[i].total == s.total;
             i++)
            ms += rows[i].ms, n++;
        const std::vector<Baseline> &b = baselines[s.decay * TOTAL_COUNT + s.total];
        accuracy::Line({shapes[s.shape].label, DECAYS[s.decay].label, Events(TOTALS[s.total]),
                        accuracy::Fixed(ms / n, 1) + " ms",
                        accuracy::Fixed(1e3 * MeanOf(b, &Baseline::seconds_plain), 1) + " ms"});
    }
}

Options Parse(int argc, char **argv)
{
    Options o;
    accuracy::Arguments args("vortamel_irf_accuracy", argc, argv);
    while (args.next()) {
        const std::string &a = args.option();
        if (a == "--response")
            o.response_path = args.value();
        else if (a == "--seeds")
            o.seeds = args.count(1);
        else if (a == "--jobs")
            o.jobs = args.count(1);
        else if (a == "--cap") {
            o.cap = std::atof(args.value().c_str());
            if (!(o.cap > 0))
                args.refuse("--cap takes a positive number of widths");
        } else if (a == "--only")
            o.only = args.value();
        else if (a == "--no-cost")
            o.cost = false;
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
    std::vector<Shape> shapes;
    for (double fwhm : FWHMS)
        shapes.push_back({"gauss" + std::to_string((int)fwhm), "FWHM " + std::to_string((int)fwhm),
                          accuracy::GaussianResponse(BINS, CENTRE, fwhm)});
    std::string response_name;
    if (!o.response_path.empty()) {
        std::vector<double> h = accuracy::ReadMeasuredResponse(o.response_path);
        h.resize(BINS, 0.0);
        response_name = o.response_path.substr(o.response_path.find_last_of('/') + 1);
        shapes.push_back({"measured", "measured", h});
    }
    std::vector<Setting> settings;
    for (int r = 0; r < (int)shapes.size(); r++)
        for (int d = 0; d < DECAY_COUNT; d++)
            for (int t = 0; t < TOTAL_COUNT; t++)
                for (int s = 0; s < SHIFT_COUNT; s++) {
                    const Setting setting{r, d, t, s};
                    if (o.only.empty() || Label(shapes, setting).find(o.only) != std::string::npos)
                        settings.push_back(setting);
                }
    if (settings.empty()) {
        std::fprintf(stderr, "vortamel_irf_accuracy: no setting's label holds '%s'\n", o.only.c_str());
        return 2;
    }
    // The jobs: first the baselines of the decays and counts the settings
    // have (the longest), then the settings, each on one thread.
    std::vector<int> groups;
    for (const Setting &s : settings)
        if (std::find(groups.begin(), groups.end(), s.decay * TOTAL_COUNT + s.total) == groups.end())
            groups.push_back(s.decay * TOTAL_COUNT + s.total);
    std::vector<std::vector<Baseline>> baselines(DECAY_COUNT * TOTAL_COUNT);
    std::vector<std::vector<Measured>> measured(settings.size());
    Workers team(o.jobs);
    team.run((int)(groups.size() + settings.size()), 1, [&](int begin, int end) {
        for (int job = begin; job < end; job++) {
            if (job < (int)groups.size()) {
                const int g = groups[job];
                const DecayCase &dc = DECAYS[g / TOTAL_COUNT];
                for (int seed = 0; seed < o.seeds; seed++)
                    baselines[g].push_back(MeasureBaseline(dc, TOTALS[g % TOTAL_COUNT], g, seed));
                continue;
            }
            const int i = job - (int)groups.size();
            const Setting &s = settings[i];
            const DecayCase &dc = DECAYS[s.decay];
            const std::vector<double> mean =
                accuracy::ConvolvedCounts(dc.decay, shapes[s.shape].h, SHIFTS[s.shift], TOTALS[s.total], BACKGROUND);
            const Response response{shapes[s.shape].h};
            for (int seed = 0; seed < o.seeds; seed++) {
                std::mt19937_64 rng = Generator(SETTING_STREAM, s.place(), seed);
                measured[i].push_back(MeasureSeed(mean, response, dc, SHIFTS[s.shift], o.cap, rng));
            }
        }
    });
    std::vector<Row> rows;
    for (size_t i = 0; i < settings.size(); i++) {
        const Setting &s = settings[i];
        const Bound bound = BoundOf(DECAYS[s.decay], shapes[s.shape].h, SHIFTS[s.shift], TOTALS[s.total]);
        rows.push_back(Gather(measured[i], baselines[s.decay * TOTAL_COUNT + s.total], bound));
    }

    std::string cap;
    if (o.cap != RATE_CAP_WIDTHS)
        cap = ", rate cap " + accuracy::Fixed(o.cap, 2) + " / FWHM";
    std::printf("#### Through an instrument response: %d seeds per setting, %d bins, %g background counts per bin%s\n",
                o.seeds, BINS, BACKGROUND, cap.c_str());
    if (o.only.empty()) {
        std::printf(
            "\nEach row over every response (Gaussian of FWHM 3, 10 and 30 bins%s) and shift (0, ±0.3 and "
            "±2 bins).\n\n",
            response_name.empty() ? "" : (", measured " + response_name).c_str());
        SummaryTable(settings, rows);
    }
    std::string failed;
    for (size_t i = 0; i < settings.size(); i++)
        if (rows[i].failed)
            failed += (failed.empty() ? " " : ", ") + Label(shapes, settings[i]) + " (" + std::to_string(rows[i].failed)
                      + ")";
    std::printf("\n%s\n", failed.empty() ? "Every record had a refined distribution and a shift."
                                         : ("Records with no refined distribution or shift:" + failed + ".").c_str());
    std::printf("\n#### Every setting\n\n");
    SettingsTable(shapes, settings, rows);
    if (o.cost)
        Cost(shapes, settings, rows, baselines, team.threads());
    std::fprintf(stderr, "vortamel_irf_accuracy: %d jobs, %.1f s\n", team.threads(),
                 Seconds(std::chrono::steady_clock::now() - start));
    return 0;
}

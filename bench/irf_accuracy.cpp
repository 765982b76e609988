// The analysis with an instrument response measured: Poisson records of
// known decays excited through a Gaussian response (FWHM 3, 10, 30 bins)
// or a measured one (a file given on the command line), shifted by 0,
// +-0.3 and +-2 bins, with a constant background, analysed from before
// their rise. For each setting over the seeds: the refined median's error
// (mean and worst), L1 of F beside that of the same decay refined without
// a response and background (L1_0) and that of the same decay and
// background through a one-bin response (L1_d), and their ratios, the shift's error,
// chi-squared per bin, the discrete fit's lifetimes of one and two rates
// (the worst over the seeds and components), and the time of one record on
// one core; then each lifetime's mean error and the shift's beside the
// Cramer-Rao bound of the discrete model, what the data allow (BoundColumns:
// tau1_mae tau1_crb tau2_mae tau2_crb ds_crb ds_disc).
//
//   vortamel_irf_accuracy [--response FILE] [--seeds N] [--cap WIDTHS] [--only TEXT]
//
// FILE holds one count per line after any header lines (the last number of
// each line is taken); its window is used as it stands, its baseline
// subtracted (ReadResponse).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/accuracy/bounds.h"
#include "bench/accuracy/decays.h"
#include "bench/accuracy/measures.h"
#include "bench/accuracy/records.h"
#include "core/reconvolve.h"
#include "core/record_analysis.h"

using namespace vortamel;

namespace {

constexpr int BINS = 4096;
constexpr double CENTRE = 300;     // the Gaussian responses' peak
constexpr double BACKGROUND = 2;   // counts per bin
constexpr double LIFETIME = 250;   // bins: the one rate, the log-normal's median
constexpr double SHIFTS[] = {0, 0.3, -0.3, 2, -2};
constexpr double TOTALS[] = {1e5, 1e6};
constexpr size_t BASELINE_GAP = 100;

struct Shape {
    std::string name;
    std::vector<double> h;
};

struct DecayCase {
    const char *name;
    accuracy::Decay decay;
    std::vector<double> lifetimes;   // of the discrete fit of as many exponentials, slowest first; none: not one
};

std::vector<double> ReadResponse(const std::string &path)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        std::exit(2);
    }
    std::vector<double> v;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word, last;
        while (words >> word)
            last = word;
        char *end = nullptr;
        const double x = std::strtod(last.c_str(), &end);
        if (!last.empty() && end && *end == 0 && (v.size() > 0 || line.find_first_of("0123456789") == 0))
            v.push_back(x);
    }
    // Its baseline: the mean from its first count to BASELINE_GAP bins
    // before its peak; what lies before its rise is cut, as the analysis
    // cuts it (ResponseOnset), so that the records are made from the
    // response the analysis uses.
    size_t first = 0, peak = 0;
    while (first < v.size() && v[first] == 0)
        first++;
    for (size_t m = 0; m < v.size(); m++)
        if (v[m] > v[peak])
            peak = m;
    double base = 0;
    if (peak > first + BASELINE_GAP) {
        for (size_t m = first; m < peak - BASELINE_GAP; m++)
            base += v[m];
        base /= (double)(peak - BASELINE_GAP - first);
    }
    for (double &x : v)
        x = std::max(x - base, 0.0);
    const size_t onset = ResponseOnset(v);
    std::fill(v.begin(), v.begin() + onset, 0.0);
    return v;
}

// The discrete fit against what the data allow: each lifetime's mean
// |error| over the seeds (tau1: the slowest) beside its Cramer-Rao bound's
// 1 sigma, both relative to the lifetime; the shift's bound and the mean
// |error| of the discrete fits' own shift, in bins. The bound has the
// events, lifetimes, background and shift of the model all free. An
// efficient unbiased fit's mean |error| is sqrt(2 / pi) = 0.80 of its
// sigma. NaN: no such lifetime, or a decay of no finite number of
// exponentials (no bound).
constexpr size_t BOUND_COMPONENTS = 2;
struct BoundColumns {
    std::array<double, BOUND_COMPONENTS> tau_mae{NAN, NAN}, tau_crb{NAN, NAN};
    double ds_crb = NAN, ds_disc = NAN;
};

BoundColumns AgainstBound(const std::vector<double> &lifetimes, const std::vector<double> &response, double shift,
                          double total, const std::vector<std::array<double, BOUND_COMPONENTS>> &tau_errors,
                          const std::vector<double> &shift_errors)
{
    BoundColumns columns;
    if (lifetimes.empty())
        return columns;
    auto mean_abs = [](size_t n, auto error) {
        double sum = 0;
        for (size_t i = 0; i < n; i++)
            sum += std::fabs(error(i));
        return n > 0 ? sum / (double)n : NAN;
    };
    std::vector<accuracy::Exponential> truth;
    for (double tau : lifetimes)   // equal parts of the events
        truth.push_back({total / (double)lifetimes.size(), tau});
    const accuracy::ConvolvedBound bound = accuracy::ConvolvedCramerRao(truth, response, shift, BACKGROUND);
    columns.ds_crb = bound.shift_sd;
    columns.ds_disc = mean_abs(shift_errors.size(), [&](size_t i) { return shift_errors[i]; });
    for (size_t c = 0; c < lifetimes.size() && c < BOUND_COMPONENTS; c++) {
        columns.tau_crb[c] = bound.lifetime_sd[c] / lifetimes[c];
        columns.tau_mae[c] = mean_abs(tau_errors.size(), [&](size_t i) { return tau_errors[i][c]; });
    }
    return columns;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}   // namespace

int main(int argc, char **argv)
{
    std::string response_path, only;
    int seeds = 20;
    double cap = RATE_CAP_WIDTHS;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--response")
            response_path = argv[i + 1];
        else if (a == "--seeds")
            seeds = std::atoi(argv[i + 1]);
        else if (a == "--cap")
            cap = std::atof(argv[i + 1]);
        else if (a == "--only")
            only = argv[i + 1];
    }
    std::vector<Shape> shapes;
    for (double fwhm : {3.0, 10.0, 30.0})
        shapes.push_back({"gauss" + std::to_string((int)fwhm), accuracy::GaussianResponse(BINS, CENTRE, fwhm)});
    if (!response_path.empty()) {
        std::vector<double> h = ReadResponse(response_path);
        h.resize(BINS, 0.0);
        shapes.push_back({"measured", h});
    }
    const DecayCase decays[] = {
        {"one", accuracy::SingleRate(1 / LIFETIME), {LIFETIME}},
        {"two_x3",
         accuracy::TwoRates(1 / (LIFETIME * std::sqrt(3.0)), std::sqrt(3.0) / LIFETIME),
         {LIFETIME * std::sqrt(3.0), LIFETIME / std::sqrt(3.0)}},
        {"lognormal", accuracy::LogNormal(1 / LIFETIME, 0.5), {}},
    };

    std::printf("# %d seeds, background %g per bin, %d bins, rate cap %g / FWHM\n", seeds, BACKGROUND, BINS, cap);
    std::printf("%-9s %-9s %7s %6s | %8s %8s | %6s %6s %6s %5s %5s | %7s %7s | %5s %5s | %5s | %8s | %6s", "response",
                "decay", "events", "shift", "med_mean", "med_max", "L1", "L1_0", "L1_d", "r_0", "r_d", "ds_mean",
                "ds_max", "chi2lo", "chi2hi", "b", "tau_disc", "ms");
    std::printf(" | %8s %8s %8s %8s %6s %7s\n", "tau1_mae", "tau1_crb", "tau2_mae", "tau2_crb", "ds_crb", "ds_disc");
    for (const Shape &shape : shapes)
        for (const DecayCase &dc : decays)
            for (double total : TOTALS)
                for (double shift : SHIFTS) {
                    char label[128];
                    std::snprintf(label, sizeof label, "%s %s %g %g", shape.name.c_str(), dc.name, total, shift);
                    if (!only.empty() && std::string(label).find(only) == std::string::npos)
                        continue;
                    const std::vector<double> mean =
                        accuracy::ConvolvedCounts(dc.decay, shape.h, shift, total, BACKGROUND);
                    const Response response{shape.h};
                    // The same decay and background through a one-bin response.
                    std::vector<double> delta(BINS, 0.0);
                    delta[(int)CENTRE] = 1;
                    const std::vector<double> mean_delta =
                        accuracy::ConvolvedCounts(dc.decay, delta, 0, total, BACKGROUND);
                    const Response delta_response{delta};
                    const double truth = accuracy::TrueMedian(dc.decay);
                    double med_sum = 0, med_max = 0, l1 = 0, l1_plain = 0, l1_delta = 0, ds_sum = 0, ds_max = 0;
                    double b_sum = 0, chi2_lo = INFINITY, chi2_hi = -INFINITY, tau_err = 0, seconds = 0;
                    std::vector<std::array<double, BOUND_COMPONENTS>> tau_errors;
                    std::vector<double> shift_errors;
                    int failed = 0;
                    for (int seed = 0; seed < seeds; seed++) {
                        std::mt19937_64 rng(1000 + seed);
                        const RecordResult read = MakeRecord(accuracy::DrawnRecord(mean, rng), "synthetic");
                        std::mt19937_64 rng_plain(1000 + seed);
                        const RecordResult plain = MakeRecord(
                            accuracy::MeasuredRecord(accuracy::SurvivalAtEdges(dc.decay, BINS), total, rng_plain),
                            "plain");
                        const auto t0 = std::chrono::steady_clock::now();
                        Stages stages;
                        stages.response = &response;
                        RecordAnalysis a;
                        if (cap == RATE_CAP_WIDTHS) {
                            a = AnalyseRecord(read.record, nullptr, stages);
                        } else {   // the cap under test: the same steps with another one
                            stages.refine = false;
                            a = AnalyseRecord(read.record, nullptr, stages);
                            Reconvolution re = RefineWithResponse(read.record, response, a.analysis,
                                                                  a.response->tail_start, false, cap);
                            a.refined = re.refined;
                            a.response = re.fit;
                        }
                        seconds += Seconds(std::chrono::steady_clock::now() - t0);
                        if (!a.refined || !a.refined->error.empty() || !a.response->ok()) {
                            failed++;
                            continue;
                        }
                        const accuracy::Accuracy acc = accuracy::Measure(a.refined->curve, dc.decay);
                        const double med = a.refined->summary.k_median / truth - 1;
                        med_sum += med, med_max = std::max(med_max, std::fabs(med));
                        l1 += acc.l1;
                        const RecordAnalysis p = AnalyseRecord(plain.record, nullptr, Stages{.discrete = false});
                        l1_plain += accuracy::Measure(p.refined->curve, dc.decay).l1;
                        std::mt19937_64 rng_delta(1000 + seed);
                        const RecordResult sharp = MakeRecord(accuracy::DrawnRecord(mean_delta, rng_delta), "delta");
                        const RecordAnalysis d = AnalyseRecord(sharp.record, nullptr,
                                                               Stages{.discrete = false, .response = &delta_response});
                        if (d.refined && d.refined->error.empty())
                            l1_delta += accuracy::Measure(d.refined->curve, dc.decay).l1;
                        b_sum += a.response->background;
                        const double ds = std::fabs(a.response->shift_bins - shift);
                        ds_sum += ds, ds_max = std::max(ds_max, ds);
                        const double chi2 = a.refined->decay.fit.chi2_per_bin;
                        chi2_lo = std::min(chi2_lo, chi2), chi2_hi = std::max(chi2_hi, chi2);
                        const size_t m = dc.lifetimes.size();
                        if (m > 0 && a.discrete && a.discrete->ok() && a.discrete->models.size() >= m) {
                            std::array<double, BOUND_COMPONENTS> errors{NAN, NAN};
                            for (size_t c = 0; c < m; c++) {
                                const double e = a.discrete->models[m - 1].components[c].tau / dc.lifetimes[c] - 1;
                                tau_err = std::max(tau_err, std::fabs(e));
                                if (c < BOUND_COMPONENTS)
                                    errors[c] = e;
                            }
                            tau_errors.push_back(errors);
                            if (!std::isnan(a.discrete->models[m - 1].shift_bins))
                                shift_errors.push_back(a.discrete->models[m - 1].shift_bins - shift);
                        }
                    }
                    const int n = seeds - failed;
                    const BoundColumns bound =
                        AgainstBound(dc.lifetimes, shape.h, shift, total, tau_errors, shift_errors);
                    std::printf(
                        "%-9s %-9s %7.0e %6.1f | %+7.2f%% %7.2f%% | %6.3f %6.3f %6.3f %5.2f %5.2f | %7.3f %7.3f | "
                        "%5.2f "
                        "%5.2f | %5.3f | %7.2f%% | %6.1f | %7.3f%% %7.3f%% %7.3f%% %7.3f%% %6.3f %7.3f%s\n",
                        shape.name.c_str(), dc.name, total, shift, 100 * med_sum / n, 100 * med_max, l1 / n,
                        l1_plain / n, l1_delta / n, l1 / l1_plain, l1 / l1_delta, ds_sum / n, ds_max, chi2_lo, chi2_hi,
                        b_sum / n, dc.lifetimes.empty() ? NAN : 100 * tau_err, 1e3 * seconds / seeds,
                        100 * bound.tau_mae[0], 100 * bound.tau_crb[0], 100 * bound.tau_mae[1], 100 * bound.tau_crb[1],
                        bound.ds_crb, bound.ds_disc, failed ? (" FAILED " + std::to_string(failed)).c_str() : "");
                    std::fflush(stdout);
                }
    return 0;
}

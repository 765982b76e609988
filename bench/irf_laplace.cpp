// The instrument response divided out where the phase function forms its
// transforms, against the reconvolution: a record that starts before its
// rise is the response convolved with the decay, and along each ray the
// transform of its counts is the product of the response's and the
// decay's, L_m(s) = L_h(s) L_d(s) (L_h at unit sum). Dividing by the
// transform of a measured response (itself a Poisson draw of finite
// counts) gives the decay's, from which the decay's survival transform,
// its phase on the two transform rays and the rest of the method follow.
//
// Records as bench/irf_accuracy.cpp makes them: one rate (lifetime 250
// bins) and a log-normal of width 0.5 about it through Gaussian responses
// of FWHM 3, 10 and 30 bins and a measured one (the file given), 1e5 and
// 1e6 events, no shift, background 0 and 2 per bin; the response the
// analyses are given is a Poisson draw of 1e5 or 1e6 counts of the one the
// record was made from, or that one itself ("exact"). The division takes
// the record and the response from the response's onset, the record less
// the background seen before its rise. Over the seeds, the median's error
// (mean, and worst seed) and L1 of F of: the phase function's analysis of
// the tail (as the analysis with a response has it), the division in the
// method's own window (div_1) and over DIVISION_WINDOWS windows (divide),
// each followed by the rest of the phase function method; beside L1 of the
// same decay analysed with no response and no background (L1_0; L1_0w the
// same over DIVISION_WINDOWS windows). Then the refined ones: the
// reconvolution started from the tail (the analysis as it stands), the
// same started from the division (div+rc), and L1 of the decay with no
// response refined (L1_0r); ms: the division's analysis of one record.
// Then, at 1e6 events and no background, one rate, the division along the
// ray at y = -0.309 (the one that reaches every position): the magnitude
// of the response's transform, the relative noise of the response's and
// the record's transforms, the bias of the division of the noise-free
// record by the exact response in one window (bias_1) and in
// DIVISION_WINDOWS (bias), and the phase's error (rms over seeds, units of
// pi) of the division and of the decay's own record with no response
// (err_0), each against the phase of the decay's own noise-free record.
//
//   vortamel_irf_laplace [--response FILE] [--seeds N] [--only TEXT] [--no-cost] [--check]
//
// --only keeps the rows whose label "SHAPE DECAY EVENTS BACKGROUND COUNTS"
// (as "gauss10 one 1e+06 2 0"; COUNTS 0: the exact response) holds TEXT,
// and the tables along the ray of SHAPE when TEXT starts with it; --no-cost
// leaves out the times (bench/irf_laplace.md is the whole output with it,
// as docs/accuracy.md quotes it); --check prints how far this program's
// phase extraction (its own transforms on the rays) lies from the analysis's.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/accuracy/arguments.h"
#include "bench/accuracy/decays.h"
#include "bench/accuracy/measures.h"
#include "bench/accuracy/records.h"
#include "bench/accuracy/table.h"
#include "core/analysis.h"
#include "core/phase.h"
#include "core/poisson.h"
#include "core/reconvolve.h"
#include "core/record_analysis.h"
#include "core/refine.h"
#include "core/scalars.h"
#include "core/survival.h"

using namespace vortamel;
using Complex = std::complex<double>;

namespace {

constexpr int BINS = 4096;
constexpr double CENTRE = 300;     // the Gaussian responses' peak
constexpr double LIFETIME = 250;   // bins: the one rate, the log-normal's median
constexpr double TOTALS[] = {1e5, 1e6};
constexpr double BACKGROUNDS[] = {0, 2};
constexpr double RESPONSE_COUNTS[] = {1e5, 1e6, 0};   // 0: the response the record was made from
// The exact response as a record: counts enough that its float sums carry
// it as finely as the record's.
constexpr double EXACT_RESPONSE_COUNTS = 1e9;
// The convolution is a product over the whole half-line, but the method
// transforms a window, t up to pi / (k cos a), and takes the record as
// ending there: on the second transform ray (y = -0.309) the damping at the
// window's end is e^(-2 pi tan|a|) = 0.036, where the record's counts hold
// the response's spread of decays that started before it and the decay's
// do not. The division takes DIVISION_WINDOWS windows at the same spacing
// (the damping there 2e-6) and the decay's transform it gives is that of
// the whole half-line.
constexpr int DIVISION_WINDOWS = 4;
// The ray of the second table, and every how many positions along it a row.
constexpr int DIAGNOSED_RAY = 1;
constexpr int DIAGNOSED_STEP = 18;

struct Shape {
    std::string name;
    std::vector<double> h;
};

struct DecayCase {
    const char *name;
    accuracy::Decay decay;
};

// Value n: the counts of bins from..from + n - 1, less `per_bin` each: 0
// at the edge where bin `from` starts, so that a record and its response
// cut at the same bin share one time axis and the record stays their
// convolution on it.
std::vector<float> CumulativeFrom(std::span<const double> counts, size_t from, double per_bin)
{
    std::vector<float> c(std::min(counts.size() - from + 1, (size_t)RECORD_SIZE));
    double sum = 0;
    for (size_t n = 1; n < c.size(); n++) {
        sum += counts[from + n - 1] - per_bin;
        c[n] = (float)sum;
    }
    return c;
}

std::vector<double> CountsPerBin(std::span<const float> cumulative)
{
    std::vector<double> counts(cumulative.size());
    for (size_t n = 0; n < counts.size(); n++)
        counts[n] = (double)cumulative[n] - (n ? (double)cumulative[n - 1] : 0.0);
    return counts;
}

Record MustRecord(std::span<const float> values, const char *name)
{
    RecordResult r = MakeRecord(values, name);
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        std::exit(1);
    }
    return r.record;
}

// --- The phase extraction, copied from core/phase.cpp with the transform
// in double and complex, so that it can be divided; without a response its
// phases are the analysis's to float rounding (--check).

// The y of ray r of the march: r = 0, 1 the transform rays, 2..5 the stencil's.
float ray_y(int r)
{
    return r < 2 ? (float)(r * (double)YSTEP + (Y5 - 5 * (double)YSTEP))
                 : (float)((r - 2) * (double)YSTEP + (Y5 - 3 * (double)YSTEP));
}

// A ray's constants as core/phase.cpp has them, its samples running on
// over `windows` windows of 2048 at the same spacing.
struct Ray {
    Ray(float y, int windows) : big((float)((double)y / 2 + 0.5)), windows(windows)
    {
        const double alpha = (double)y * PI / 2;
        cosa = std::cos(alpha);
        tana = std::tan(alpha);
        cos2 = std::pow(cosa, 2.0);
        for (int j = 0; j < WINDOW * windows; j++) {
            weight.push_back(std::exp(tana * j * TWO_PI / WINDOW));
            harmonic.push_back(std::polar(1.0, j * TWO_PI / WINDOW));
        }
        // The complex rate s times the sample spacing: sum_j p_j w_j
        // e^(i 2 pi j / W) is sum_j p(t_j) e^(-s t_j), and the constant c
        // over the half-line adds c / (s spacing), which the tail term of
        // core/phase.cpp is.
        s_spacing = Complex(-tana, -1) * (TWO_PI / WINDOW);
    }
    float big;
    int windows;
    double cosa, tana, cos2;
    Complex s_spacing;
    std::vector<double> weight;
    std::vector<Complex> harmonic;
};

// The cumulative count at x on the record's index axis as Survival reads
// it (the quadratic through the three values from the one at or before x,
// 0 at x = 0, the last value beyond the record), in double.
double CumulativeAt(const Record &record, double x)
{
    const int last = RECORD_SIZE - 1;
    if (!(x > 0))
        return 0;
    if (x >= last)
        return record.values[last];
    const int j = (int)x;
    const double f = x - j;
    double d[3];
    for (int m = 0; m < 3; m++)
        d[m] = record.values[std::min(j + m, last)];
    return std::max(d[0] * 0.5 * (1 - f) * (2 - f) + d[1] * f * (2 - f) - d[2] * 0.5 * f * (1 - f), 0.0);
}

// The survival samples of `windows` windows at spacing binsize / 2: one
// window, core/survival.cpp's own; more, CumulativeAt's.
std::vector<double> SurvivalSamples(const Record &record, float binsize, int windows)
{
    std::vector<double> p(WINDOW * windows);
    if (windows == 1) {
        std::array<float, WINDOW> q;
        Survival(binsize, record.values, q);
        std::copy(q.begin(), q.end(), p.begin());
        return p;
    }
    for (size_t j = 1; j < p.size(); j++)
        p[j] = CumulativeAt(record, j * (double)binsize / 2);
    const double last = p.back();
    for (double &x : p)
        x = std::max(0.0, last - x);
    return p;
}

// At position i of `ray`: the survival transform as core/phase.cpp forms
// it (C + i S, a sum over the window's samples, the constant beyond in
// closed form), and L = N - s integral of the survival, the transform of
// the counts themselves, the samples' sum taken by the trapezoid rule (the
// sum less half its first sample, which the first harmonic of the sums
// gives to first order in the spacing).
struct Transforms {
    Complex survival, counts;
    double first_sample;
};

Transforms RayTransforms(const Record &record, const Ray &ray, int i)
{
    const float binsize = (float)((TWO_PI / ray.cosa / WINDOW) / (double)rate(i - POSITION_OF_0));
    const std::vector<double> p = SurvivalSamples(record, binsize, ray.windows);
    const double total = record.values[RECORD_SIZE - 1];
    const double beyond = ray.cos2 * (total - p[0]) * WINDOW / TWO_PI;
    Complex sum(-beyond * ray.tana, beyond);
    for (size_t j = 0; j < p.size(); j++)
        sum += p[j] * ray.weight[j] * ray.harmonic[j];
    return {sum, total - ray.s_spacing * (sum - p[0] / 2), p[0]};
}

// The phase, clamped as the analysis clamps it, of the decay's survival
// transform at position i: the record's divided by the response's
// (response null: the record's own). The decay's survival transform comes
// back from its counts' transform as the record's was formed, with the
// record's first sample for its own.
float DividedPhase(const Record &record, const Record *response, const Ray &ray, int i)
{
    const Transforms m = RayTransforms(record, ray, i);
    Complex t = m.survival;
    if (response) {
        const Transforms h = RayTransforms(*response, ray, i);
        const double total = record.values[RECORD_SIZE - 1], h_total = response->values[RECORD_SIZE - 1];
        const Complex decay = m.counts / (h.counts / h_total);
        t = (total - decay) / ray.s_spacing + m.first_sample / 2;
    }
    const float small = 0;
    return Max(small, Min(phi((float)t.imag(), (float)t.real()), ray.big));
}

// MeasurePhase with DividedPhase on its two transform rays, then its march.
void MeasureDividedPhase(const Record &record, const Record *response, int windows, std::span<float, POSITIONS> phase,
                         std::array<float, POSITIONS> *transform_ray1 = nullptr)
{
    std::array<float, POSITIONS> ray0{}, ray1{};
    const int S = RAY_SPACING;
    const Ray r0(ray_y(0), windows), r1(ray_y(1), windows);
    for (int i = S; i <= POSITIONS - 1 - S; i++)
        ray0[i] = DividedPhase(record, response, r0, i);
    for (int i = 0; i < POSITIONS; i++)
        ray1[i] = DividedPhase(record, response, r1, i);
    if (transform_ray1)
        *transform_ray1 = ray1;
    PhaseFromRays(ray0, ray1, phase);
}

// Analyse from the divided phase on. The decay's mean lifetime is the
// record's less the response's (the means of a convolution's factors add),
// plus half a bin: a record's (MakeRecord) weights the counts of the bin
// ending at edge n by n, the survival's sum over the edges from 0, which is
// its integral and half the total, so that the record's and the response's
// half bins cancel and the decay's own record would have one.
Analysis DividedAnalysis(const Record &record, const Record *response, int windows)
{
    const float meanlife =
        response ? (float)((double)record.meanlife - (double)response->meanlife + 0.5) : record.meanlife;
    std::array<float, POSITIONS> phase{};
    MeasureDividedPhase(record, response, windows, phase);
    return AnalysePhase(record.total(), meanlife, phase);
}

// The response as the analyses are given it: a Poisson draw of `counts`
// counts of h, or h itself (counts 0).
std::vector<double> DrawnResponse(std::span<const double> h, double counts, std::mt19937_64 &rng)
{
    double sum = 0;
    for (double x : h)
        sum += x;
    std::vector<double> r(h.size());
    for (size_t m = 0; m < h.size(); m++)
        r[m] = counts > 0 ? (double)Poisson(counts * h[m] / sum, rng) : h[m];
    return r;
}

// The response from bin `onset` as a record, scaled to
// EXACT_RESPONSE_COUNTS when it is the exact one (at unit sum).
Record ResponseFrom(std::span<const double> response, size_t onset)
{
    double sum = 0;
    for (double x : response)
        sum += x;
    const double scale = sum < EXACT_RESPONSE_COUNTS / 10 ? EXACT_RESPONSE_COUNTS / sum : 1;
    std::vector<double> scaled(response.size());
    for (size_t m = 0; m < response.size(); m++)
        scaled[m] = response[m] * scale;
    return MustRecord(CumulativeFrom(scaled, onset, 0), "response from its onset");
}

// The record and the response from the response's onset, the record less
// the background seen before its rise, as records.
struct Divisible {
    Record record, response;
};

Divisible FromOnset(const Record &whole, std::span<const double> response)
{
    const double fwhm = FullWidthHalfMaximum(response);
    const double background = BackgroundBeforeRise(whole, fwhm, DefaultTailStart(whole, fwhm));
    const std::vector<double> counts = CountsPerBin(std::span(whole.values).first(whole.size));
    return {MustRecord(CumulativeFrom(counts, ResponseOnset(response), background), "record from the response's onset"),
            ResponseFrom(response, ResponseOnset(response))};
}

std::string Signed(double x, int digits)
{
    std::string text = x >= 0 ? "+" : "";
    text += accuracy::Fixed(x, digits);
    return text;
}

std::string Scientific(double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2e", x);
    return text;
}

// 1e5 as 10^5.
std::string Power(double x) { return "10^" + std::to_string((int)std::lround(std::log10(x))); }

struct Tally {
    double med_sum = 0, med_max = 0, l1 = 0;
    int n = 0;
    void Add(const accuracy::Accuracy &a)
    {
        if (std::isnan(a.median_error))
            return;
        med_sum += a.median_error, med_max = std::max(med_max, std::fabs(a.median_error));
        l1 += a.l1, n++;
    }
    std::string Median() const
    {
        return n ? Signed(100 * med_sum / n, 2) + " (" + accuracy::Fixed(100 * med_max, 2) + ")" : "n/a";
    }
    std::string L1() const { return accuracy::Fixed(n ? l1 / n : NAN, 3); }
};

void Check(const Shape &shape, const DecayCase &dc)
{
    std::mt19937_64 rng(1000);
    const std::vector<float> plain =
        accuracy::MeasuredRecord(accuracy::SurvivalAtEdges(dc.decay, BINS), TOTALS[1], rng);
    const Record rec = MustRecord(CumulativeFrom(CountsPerBin(plain), 0, 0), "plain");
    std::array<float, POSITIONS> core{}, copy{}, phase{};
    TransformRay(rec.total(), rec.values, ray_y(1), 0, POSITIONS - 1, core);
    MeasureDividedPhase(rec, nullptr, 1, phase, &copy);
    double ray_diff = 0;
    for (int i = 0; i < POSITIONS; i++)
        ray_diff = std::max(ray_diff, (double)std::fabs(core[i] - copy[i]));
    const Analysis a = Analyse(rec), b = DividedAnalysis(rec, nullptr, 1);
    double f_diff = 0;
    for (int k = 0; k < CUMUL; k++)
        f_diff = std::max(f_diff, (double)std::fabs(a.cumulative[k] - b.cumulative[k]));
    std::printf("# check %s %s: transform ray phase max |diff| %.2e, F max |diff| %.2e\n", shape.name.c_str(), dc.name,
                ray_diff, f_diff);
}

void Diagnose(const Shape &shape, const DecayCase &dc, int seeds)
{
    const double total = TOTALS[1];
    const Ray ray1(ray_y(DIAGNOSED_RAY), 1), ray(ray_y(DIAGNOSED_RAY), DIVISION_WINDOWS);
    const std::vector<double> mean = accuracy::ConvolvedCounts(dc.decay, shape.h, 0, total, 0);
    const std::vector<double> edges = accuracy::SurvivalAtEdges(dc.decay, BINS);
    // The truth: the phase of the decay's own noise-free record.
    std::vector<double> plain_mean(BINS);
    for (int n = 0; n < BINS; n++)
        plain_mean[n] = total * (edges[n] - edges[n + 1]);
    const Record truth = MustRecord(CumulativeFrom(plain_mean, 0, 0), "truth");
    const size_t onset = ResponseOnset(shape.h);
    const Divisible exact = {MustRecord(CumulativeFrom(mean, onset, 0), "noise-free record"),
                             ResponseFrom(shape.h, onset)};
    const double fwhm = FullWidthHalfMaximum(shape.h);
    // Noise-free, how far the division lies from the decay's own phase on
    // the transform ray and after the march to the real axis, by the
    // response's width in the rate.
    {
        std::array<float, POSITIONS> ray_div{}, ray_true{}, div{}, own{};
        MeasureDividedPhase(exact.record, &exact.response, DIVISION_WINDOWS, div, &ray_div);
        MeasureDividedPhase(truth, nullptr, DIVISION_WINDOWS, own, &ray_true);
        constexpr double EDGES[] = {0, 1, 5, INFINITY};
        std::printf("\n#### %s, one rate, noise-free: the largest phase error\n\n", shape.name.c_str());
        accuracy::Line({"phase", "2k FWHM below 1", "1 to 5", "5 and above"});
        accuracy::Line({"---", "---", "---", "---"});
        for (int after = 0; after < 2; after++) {
            std::vector<std::string> cells = {after ? "measured (after the march)" : "transform ray y = -0.309"};
            for (int r = 0; r < 3; r++) {
                double worst = 0;
                for (int i = POSITION_OF_0; i < POSITION_OF_0 + GRID; i++) {
                    const double x = 2 * (double)rate(i - POSITION_OF_0) * fwhm;
                    if (x >= EDGES[r] && x < EDGES[r + 1])
                        worst = std::max(worst,
                                         std::fabs(after ? (double)div[i] - own[i] : (double)ray_div[i] - ray_true[i]));
                }
                cells.push_back(accuracy::Fixed(worst, 4));
            }
            accuracy::Line(cells);
        }
    }
    for (double counts : {1e6, 1e5}) {
        std::printf("\n#### %s, one rate, 10^6 events, no background, response of %s counts, ray y = %.3f\n\n",
                    shape.name.c_str(), Power(counts).c_str(), (double)ray_y(DIAGNOSED_RAY));
        accuracy::Line({"2k", "2k FWHM", "abs L_h", "dL_h / L_h", "dL_m / L_m", "bias_1", "bias", "err", "err_0"});
        accuracy::Line({"---", "---", "---", "---", "---", "---", "---", "---", "---"});
        for (int i = POSITION_OF_0; i < POSITION_OF_0 + GRID; i += DIAGNOSED_STEP) {
            const Transforms th = RayTransforms(exact.response, ray, i), tm = RayTransforms(exact.record, ray, i);
            const Complex lh = th.counts / (double)exact.response.values[RECORD_SIZE - 1];
            const double true_phase = DividedPhase(truth, nullptr, ray, i);
            const double bias = DividedPhase(exact.record, &exact.response, ray, i) - true_phase;
            const double bias1 =
                DividedPhase(exact.record, &exact.response, ray1, i) - DividedPhase(truth, nullptr, ray1, i);
            double dh2 = 0, dm2 = 0, e2 = 0, e02 = 0;
            for (int seed = 0; seed < seeds; seed++) {
                std::mt19937_64 rng(1000 + seed), rng_h(5000 + seed), rng_plain(1000 + seed);
                const std::vector<float> drawn = accuracy::DrawnRecord(mean, rng);
                const Record whole = MustRecord(drawn, "synthetic");
                const std::vector<double> drawn_h = DrawnResponse(shape.h, counts, rng_h);
                const Divisible d = FromOnset(whole, drawn_h);
                // Its noise from the same bin on as the exact one's: a noisy
                // onset a bin off would move the record's with it.
                const Record noisy_h = ResponseFrom(drawn_h, onset);
                const Complex nlh = RayTransforms(noisy_h, ray, i).counts / (double)noisy_h.values[RECORD_SIZE - 1];
                dh2 += std::norm(nlh - lh) / std::norm(lh);
                const Record m = MustRecord(CumulativeFrom(CountsPerBin(drawn), onset, 0), "record");
                dm2 += std::norm(RayTransforms(m, ray, i).counts - tm.counts) / std::norm(tm.counts);
                e2 += std::pow(DividedPhase(d.record, &d.response, ray, i) - true_phase, 2);
                const std::vector<float> plain = accuracy::MeasuredRecord(edges, total, rng_plain);
                const Record p = MustRecord(CumulativeFrom(CountsPerBin(plain), 0, 0), "plain");
                e02 += std::pow(DividedPhase(p, nullptr, ray, i) - true_phase, 2);
            }
            const double k2 = 2 * (double)rate(i - POSITION_OF_0);
            accuracy::Line({Scientific(k2), accuracy::Fixed(k2 * fwhm, 3), Scientific(std::abs(lh)),
                            Scientific(std::sqrt(dh2 / seeds)), Scientific(std::sqrt(dm2 / seeds)), Signed(bias1, 4),
                            Signed(bias, 4), accuracy::Fixed(std::sqrt(e2 / seeds), 4),
                            accuracy::Fixed(std::sqrt(e02 / seeds), 4)});
        }
        std::fflush(stdout);
    }
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}   // namespace

int main(int argc, char **argv)
{
    std::string response_path, only;
    int seeds = 20;
    bool check = false, cost = true;
    accuracy::Arguments args("vortamel_irf_laplace", argc, argv);
    while (args.next()) {
        const std::string &a = args.option();
        if (a == "--check")
            check = true;
        else if (a == "--no-cost")
            cost = false;
        else if (a == "--response")
            response_path = args.value();
        else if (a == "--seeds")
            seeds = args.count(1);
        else if (a == "--only")
            only = args.value();
        else
            args.unknown();
    }
    std::vector<Shape> shapes;
    for (double fwhm : {3.0, 10.0, 30.0})
        shapes.push_back({"gauss" + std::to_string((int)fwhm), accuracy::GaussianResponse(BINS, CENTRE, fwhm)});
    if (!response_path.empty()) {
        std::vector<double> h = accuracy::ReadMeasuredResponse(response_path);
        h.resize(BINS, 0.0);
        shapes.push_back({"measured", h});
    }
    const DecayCase decays[] = {
        {"one", accuracy::SingleRate(1 / LIFETIME)},
        {"lognormal", accuracy::LogNormal(1 / LIFETIME, 0.5)},
    };
    if (check) {
        for (const DecayCase &dc : decays)
            Check(shapes[0], dc);
        return 0;
    }

    std::printf("#### The division beside the reconvolution: %d seeds, %d-bin records, no shift\n\n", seeds, BINS);
    std::vector<std::string> head = {"response",        "decay",
                                     "events",          "background",
                                     "response counts", "tail median % (worst)",
                                     "tail L1",         "div_1 median % (worst)",
                                     "div_1 L1",        "divide median % (worst)",
                                     "divide L1",       "L1_0",
                                     "L1_0w",           "reconv median % (worst)",
                                     "reconv L1",       "div+rc median % (worst)",
                                     "div+rc L1",       "L1_0r"};
    if (cost)
        head.push_back("ms");
    accuracy::Line(head);
    accuracy::Line(std::vector<std::string>(head.size(), "---"));
    for (const Shape &shape : shapes)
        for (const DecayCase &dc : decays)
            for (double total : TOTALS)
                for (double background : BACKGROUNDS)
                    for (double counts : RESPONSE_COUNTS) {
                        char label[128];
                        std::snprintf(label, sizeof label, "%s %s %g %g %g", shape.name.c_str(), dc.name, total,
                                      background, counts);
                        if (!only.empty() && std::string(label).find(only) == std::string::npos)
                            continue;
                        const std::vector<double> mean =
                            accuracy::ConvolvedCounts(dc.decay, shape.h, 0, total, background);
                        const std::vector<double> edges = accuracy::SurvivalAtEdges(dc.decay, BINS);
                        Tally tail, divide_window, divide, reconv, both;
                        double l1_plain = 0, l1_plain_windows = 0, l1_plain_refined = 0, seconds = 0;
                        for (int seed = 0; seed < seeds; seed++) {
                            std::mt19937_64 rng(1000 + seed), rng_h(5000 + seed), rng_plain(1000 + seed);
                            const Record whole = MustRecord(accuracy::DrawnRecord(mean, rng), "synthetic");
                            const Response response{DrawnResponse(shape.h, counts, rng_h)};
                            const RecordAnalysis a =
                                AnalyseRecord(whole, nullptr, Stages{.discrete = false, .response = &response});
                            tail.Add(accuracy::Measure(a.analysis, dc.decay));
                            if (a.refined && a.refined->error.empty())
                                reconv.Add(accuracy::Measure(a.refined->curve, dc.decay));
                            const auto t0 = std::chrono::steady_clock::now();
                            const Divisible d = FromOnset(whole, response.counts);
                            const Analysis divided = DividedAnalysis(d.record, &d.response, DIVISION_WINDOWS);
                            seconds += Seconds(std::chrono::steady_clock::now() - t0);
                            divide.Add(accuracy::Measure(divided, dc.decay));
                            divide_window.Add(accuracy::Measure(DividedAnalysis(d.record, &d.response, 1), dc.decay));
                            // The division as the reconvolution's start: its
                            // weights are the decay's own, so carried back from
                            // the peak by nothing.
                            const Reconvolution re =
                                RefineWithResponse(whole, response, divided, PeakBin(whole), false);
                            if (re.refined.error.empty())
                                both.Add(accuracy::Measure(re.refined.curve, dc.decay));
                            const Record plain = MustRecord(
                                CumulativeFrom(CountsPerBin(accuracy::MeasuredRecord(edges, total, rng_plain)), 0, 0),
                                "plain");
                            const Analysis plain_analysis = Analyse(plain);
                            l1_plain += accuracy::Measure(plain_analysis, dc.decay).l1;
                            l1_plain_windows +=
                                accuracy::Measure(DividedAnalysis(plain, nullptr, DIVISION_WINDOWS), dc.decay).l1;
                            l1_plain_refined += accuracy::Measure(Refine(plain, plain_analysis).curve, dc.decay).l1;
                        }
                        std::vector<std::string> row = {shape.name,
                                                        dc.name,
                                                        Power(total),
                                                        accuracy::Fixed(background, 0),
                                                        counts > 0 ? Power(counts) : "exact",
                                                        tail.Median(),
                                                        tail.L1(),
                                                        divide_window.Median(),
                                                        divide_window.L1(),
                                                        divide.Median(),
                                                        divide.L1(),
                                                        accuracy::Fixed(l1_plain / seeds, 3),
                                                        accuracy::Fixed(l1_plain_windows / seeds, 3),
                                                        reconv.Median(),
                                                        reconv.L1(),
                                                        both.Median(),
                                                        both.L1(),
                                                        accuracy::Fixed(l1_plain_refined / seeds, 3)};
                        if (cost)
                            row.push_back(accuracy::Fixed(1e3 * seconds / seeds, 1));
                        accuracy::Line(row);
                        std::fflush(stdout);
                    }
    for (const Shape &shape : shapes)
        if (only.empty() || only.substr(0, only.find(' ')) == shape.name)
            Diagnose(shape, decays[0], seeds);
    return 0;
}

/*
 * Fits decay classes, blurred by a measured response, to a whole record of cumulative counts.
 * Frame gathers what stays fixed; SearchShift and FitMixture then alternate, the first moving the
 * response at given weights, the second updating the weights on the columns Build makes for that
 * shift. ExpectedPerBin turns weights back into counts per bin, both for the search and for the
 * final comparison. The order of Window::kept, with the background last, ties weights to columns
 * throughout, and ReconvolvedMaximum depends on rebuilding that same order. The smaller functions
 * measure the response and the record and cut out the tail that has to be analysed beforehand.
 */
#include "core/reconvolve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vortamel {

namespace {

constexpr double NEG_INF = -std::numeric_limits<double>::infinity();
// Bisections of the shift's fraction of a bin: 2^-40, far below its spread.
constexpr int SHIFT_BISECTIONS = 40;

// out[m] = (hs (*) g_k)(m) for every m of out, hs zero past its end.
void Convolve(std::span<const double> hs, double k, std::vector<double> &out)
{
    // The rate k must be above zero, since both g0 and g1 divide by it. expm1 keeps q accurate
    // when k is small, where 1 - exp(-k) would cancel.
    const double q = -std::expm1(-k), r = std::exp(-k);
    const double g0 = 1 - q / k, g1 = q * q / k;
    double S = 0;
    for (size_t m = 0; m < out.size(); m++) {
        const double hm = m < hs.size() ? hs[m] : 0;
        // S must be read before hm enters it: it holds the earlier bins only, while the bin's own
        // share goes through g0. A response of {1, 0, 0} gives g0, g1, g1 * r.
        out[m] = g0 * hm + g1 * S;
        S = S * r + hm;
    }
}

// The response shifted by s bins (the linear interpolation of its cumulative).
std::vector<double> Shifted(const std::vector<double> &h, double s)
{
    // Floor, not truncation, keeps f in [0, 1) for negative shifts too: s = -0.3 gives i = -1 and
    // f = 0.7, so bin m takes 0.3 h[m + 1] + 0.7 h[m]. What moves past either end of the window is
    // dropped, and the sum is not restored to 1.
    const double whole = std::floor(s), f = s - whole;
    const long i = (long)whole, n = (long)h.size();
    std::vector<double> hs(h.size(), 0.0);
    for (long m = 0; m < n; m++) {
        const double a = m - i >= 0 && m - i < n ? h[m - i] : 0;
        const double b = m - i - 1 >= 0 && m - i - 1 < n ? h[m - i - 1] : 0;
        hs[m] = (1 - f) * a + f * b;
    }
    return hs;
}

// What stays fixed while the shift and the weights are fitted.
struct Window {
    std::vector<double> h;   // the response, unit sum
    double N = 0;            // the record's total
    BinGroups groups;
    // Indices into rate. Column c of Build and weight w[c] both belong to class kept[c], so a
    // change of order here must reach every user of the weights.
    std::vector<int> kept;   // the refined stage's classes taken, in order
    std::vector<double> rate;
    bool background = true;   // b fitted: the last column
};

// The window of `record` with `response` for the classes at `rate` up to
// the cap, the background fitted as `fit` says.
Window Frame(const Record &record, const Response &response, const std::vector<double> &rate, const ResponseFit &fit,
             double rate_cap_widths)
{
    Window win;
    // Kept unshifted: each trial shift is applied afresh to this copy, so shifts do not add up
    // over the rounds.
    win.h = ShiftedResponse(response, 0);
    // MakeRecord fills the places after the record's last bin with its last value, so the final
    // place holds the total whatever the size.
    win.N = record.values[RECORD_SIZE - 1];
    const int rise = RiseStart(record, fit.fwhm_bins);
    win.groups = GroupBins(record, rise);
    win.rate = rate;
    win.background = fit.background_fitted;
    const double cap = rate_cap_widths / fit.fwhm_bins;
    // With 1000 bins and a rise at bin 100 the slowest rate allowed is 1/900 per bin. Without a
    // fitted background the bound is 0.
    const double floor_rate = win.background ? RATE_FLOOR_WINDOWS / (double)(record.size - rise) : 0;
    for (int j = 0; j < REFINE_CLASSES - 1; j++)
        if (rate[j] <= cap && rate[j] >= floor_rate)
            win.kept.push_back(j);
    return win;
}

// Lays out the expected counts class by class: entry c * G + g is what group g would get if class
// c had weight 1, and column[c] is the sum over the groups. Bins outside the groups do not enter
// that sum.
Mixture Build(const Window &win, double s)
{
    const std::vector<double> hs = Shifted(win.h, s);
    const int G = (int)win.groups.first.size();
    const int classes = (int)win.kept.size() + win.background;
    Mixture m;
    m.groups = G;
    m.by_class.assign((size_t)classes * G, 0.0);
    m.column.assign(classes, 0.0);
    std::vector<double> per_bin(win.h.size());
    for (size_t c = 0; c < win.kept.size(); c++) {
        Convolve(hs, win.rate[win.kept[c]], per_bin);
        double *a = &m.by_class[c * G];
        for (int g = 0; g < G; g++) {
            double sum = 0;
            for (int b = win.groups.first[g]; b < win.groups.first[g] + win.groups.length[g]; b++)
                sum += per_bin[b];
            a[g] = win.N * sum;
            m.column[c] += a[g];
        }
    }
    // A weight of 1 here means one count in each bin, so the background's weight is in counts per
    // bin while the others are fractions of N.
    if (win.background) {
        double *a = &m.by_class[win.kept.size() * G];
        for (int g = 0; g < G; g++) {
            a[g] = win.groups.length[g];
            m.column[classes - 1] += a[g];
        }
    }
    return m;
}

// The counts per bin of the weights w (the mixture's columns) with the
// response hs, over `bins` bins; the background left out unless asked for.
std::vector<double> ExpectedPerBin(const Window &win, const std::vector<double> &w, std::span<const double> hs,
                                   size_t bins, bool with_background)
{
    // `bins` may exceed the response's length: Convolve takes the response as zero there and the
    // decays simply run on.
    std::vector<double> mu(bins, 0.0), per_bin(bins);
    for (size_t c = 0; c < win.kept.size(); c++) {
        if (w[c] == 0)
            continue;
        Convolve(hs, win.rate[win.kept[c]], per_bin);
        for (size_t n = 0; n < bins; n++)
            mu[n] += win.N * w[c] * per_bin[n];
    }
    if (win.background && with_background)
        for (size_t n = 0; n < bins; n++)
            mu[n] += w.back();
    return mu;
}

// The shift of greatest likelihood at fixed weights, within +/-span bins.
double SearchShift(const Window &win, const std::vector<double> &w, int span)
{
    // The unshifted model over bins 0 .. size + span: a shift i takes bin
    // n's expectation from bin n - i of it.
    const size_t size = win.h.size();
    // The background is left out because a constant does not move with the shift; it is added
    // below as b * length. The extra bin is for the fractional search, which can start at shift
    // -span - 1 and then reads up to bin size + span.
    const std::vector<double> m0 = ExpectedPerBin(win, w, win.h, size + span + 1, false);
    const double b = win.background ? w.back() : 0;
    std::vector<double> prefix(m0.size() + 1, 0.0);
    for (size_t u = 0; u < m0.size(); u++)
        prefix[u + 1] = prefix[u] + m0[u];
    const long last = (long)m0.size();
    auto sum = [&](long lo, long hi) {   // m0 over [lo, hi)
        // Bins before 0 count as empty, so a positive shift brings in zeros at the start of the
        // window.
        lo = std::clamp(lo, 0L, last), hi = std::clamp(hi, 0L, last);
        return prefix[hi] - prefix[lo];
    };
    const BinGroups &g = win.groups;
    const size_t G = g.first.size();
    // The groups' sums at whole shift i.
    auto at = [&](long i, std::vector<double> &out) {
        out.resize(G);
        for (size_t k = 0; k < G; k++)
            out[k] = sum(g.first[k] - i, g.first[k] + g.length[k] - i);
    };
    std::vector<double> P, Q;
    auto likelihood = [&](double f) {
        double ll = 0;
        for (size_t k = 0; k < G; k++) {
            const double mu = (1 - f) * P[k] + f * Q[k] + b * g.length[k];
            // An observed event where none is expected rules the shift out; an empty group with
            // nothing expected contributes 0 and must skip the logarithm.
            if (mu <= 0) {
                if (g.observed[k] > 0)
                    return NEG_INF;
                continue;
            }
            // Poisson log-likelihood without the log(observed!) term, which is the same for every
            // shift and cannot change the comparison.
            ll += (g.observed[k] > 0 ? g.observed[k] * std::log(mu) : 0) - mu;
        }
        return ll;
    };
    long best = 0;
    double best_ll = NEG_INF;
    for (long i = -span; i <= span; i++) {
        at(i, P);
        // At f = 0 the values of Q have no weight, but likelihood still reads them, so Q needs P's
        // size.
        Q = P;
        const double ll = likelihood(0);
        if (ll > best_ll)
            best = i, best_ll = ll;
    }
    // Between whole shifts i and i + 1 the likelihood is concave in f: the
    // root of its derivative, or the end it rises towards.
    double best_s = (double)best;
    // The best fractional shift may lie on either side of the best whole one, hence two intervals.
    // They are searched separately because the slope can jump where they meet.
    for (long i = best - 1; i <= best; i++) {
        at(i, P);
        at(i + 1, Q);
        auto slope = [&](double f) {
            double d = 0;
            for (size_t k = 0; k < G; k++) {
                const double mu = (1 - f) * P[k] + f * Q[k] + b * g.length[k];
                if (mu > 0)
                    d += (g.observed[k] / mu - 1) * (Q[k] - P[k]);
            }
            return d;
        };
        double lo = 0, hi = 1;
        // With a concave likelihood, a slope that is not positive at 0 puts the maximum at f = 0,
        // and one that is not negative at 1 puts it at f = 1. Setting hi or lo makes the midpoint
        // below land exactly on that end.
        if (slope(0) <= 0)
            hi = 0;
        else if (slope(1) >= 0)
            lo = 1;
        else
            for (int it = 0; it < SHIFT_BISECTIONS; it++) {
                // The slope stays positive at lo and not positive at hi, so the root remains
                // between them.
                const double mid = 0.5 * (lo + hi);
                (slope(mid) > 0 ? lo : hi) = mid;
            }
        const double f = 0.5 * (lo + hi), ll = likelihood(f);
        if (ll > best_ll)
            best_ll = ll, best_s = i + f;
    }
    return best_s;
}

}   // namespace

std::string CheckResponse(const Response &response, const Record &record)
{
    if ((long)response.counts.size() != record.size)
        return "the response has " + std::to_string(response.counts.size()) + " values, the record "
               + std::to_string(record.size) + " bins";
    double total = 0;
    for (size_t i = 0; i < response.counts.size(); i++) {
        const double v = response.counts[i];
        // Tested before the sign, because NaN compares false with 0 and would pass the next check.
        if (!std::isfinite(v))
            return "the response's value " + std::to_string(i + 1) + " is not a number";
        if (v < 0)
            return "the response's value " + std::to_string(i + 1) + " is negative";
        total += v;
    }
    if (!(total > 0))
        return "the response holds no counts";
    return "";
}

double FullWidthHalfMaximum(std::span<const double> counts)
{
    const long n = (long)counts.size();
    long peak = 0;
    for (long i = 1; i < n; i++)
        if (counts[i] > counts[peak])
            peak = i;
    // For counts {0, 4, 0} half is 2, the crossings are at 0.5 and 1.5, and the width is 1. The
    // walks stop at the first bin below half, so the differences divided by are positive. At the
    // window's edge the bin's outer border, half a bin further, stands in for the crossing.
    const double half = counts[peak] / 2;
    long l = peak;
    while (l > 0 && counts[l - 1] >= half)
        l--;
    // The crossing between l - 1 (below half, or the window's edge) and l.
    const double left = l == 0 ? -0.5 : l - 1 + (half - counts[l - 1]) / (counts[l] - counts[l - 1]);
    long r = peak;
    while (r < n - 1 && counts[r + 1] >= half)
        r++;
    const double right = r == n - 1 ? n - 0.5 : r + (counts[r] - half) / (counts[r] - counts[r + 1]);
    return right - left;
}

size_t ResponseOnset(std::span<const double> counts)
{
    size_t peak = 0;
    for (size_t m = 1; m < counts.size(); m++)
        if (counts[m] > counts[peak])
            peak = m;
    size_t m = peak;
    while (m > 0 && counts[m - 1] >= RESPONSE_ONSET * counts[peak])
        m--;
    return m;
}

std::vector<double> ShiftedResponse(const Response &response, double shift)
{
    const size_t onset = ResponseOnset(response.counts);
    double total = 0;
    // Only the bins from the onset on are summed, so that they alone make up the unit sum. A
    // response that passed CheckResponse has a positive peak, which keeps the total above zero.
    for (size_t m = onset; m < response.counts.size(); m++)
        total += response.counts[m];
    std::vector<double> h(response.counts.size(), 0.0);
    for (size_t m = onset; m < h.size(); m++)
        h[m] = response.counts[m] / total;
    return shift == 0 ? h : Shifted(h, shift);
}

int PeakBin(const Record &record)
{
    int peak = 0;
    double high = record.values[0];
    for (int i = 1; i < record.size; i++) {
        // The record is cumulative, so a bin's own count is a difference; bin 0 has no predecessor
        // and its value is used as it stands.
        const double count = (double)record.values[i] - record.values[i - 1];
        if (count > high)
            peak = i, high = count;
    }
    return peak;
}

long DefaultTailStart(const Record &record, double fwhm_bins)
{
    return PeakBin(record) + (long)std::ceil(TAIL_WIDTHS * fwhm_bins);
}

int RiseStart(const Record &record, double fwhm_bins)
{
    // A peak at bin 100 with a width of 2.5 puts the rise at 100 - 8 = 92, and the default tail
    // start at 108.
    return std::max(0, PeakBin(record) - (int)std::ceil(TAIL_WIDTHS * fwhm_bins));
}

double BackgroundBeforeRise(const Record &record, double fwhm_bins, long tail_start)
{
    const int rise = RiseStart(record, fwhm_bins);
    if (rise == 0)
        return 0;
    // The cumulative value at rise - 1 covers exactly `rise` bins, from 0 to rise - 1.
    const double before = (double)record.values[rise - 1] / rise;
    // With n = 1000 and tail_start = 200 the last section is ceil(0.25 * 800) = 200 bins long and
    // begins at bin 800. A tail start at or past the end leaves no such section, and the mean
    // before the rise is returned alone.
    const long n = record.size, end = n - (long)std::ceil(TAIL_END_SHARE * (double)(n - tail_start));
    if (end <= tail_start || end >= n)
        return before;
    const double last = ((double)record.values[n - 1] - record.values[end - 1]) / (double)(n - end);
    return std::max(0.0, std::min(before, last));
}

RecordResult TailRecord(const Record &record, long start, const std::string &name, double per_bin)
{
    // Bin 0 is refused as well, since the value before `start` is read below.
    if (start < 1 || start >= record.size) {
        RecordResult r;
        r.error = name + ": the tail would start at bin " + std::to_string(start) + ", outside the record's "
                  + std::to_string(record.size) + " bins";
        return r;
    }
    std::vector<float> values(record.size - start);
    const double before = record.values[start - 1];
    // The values are running sums, so the subtracted background grows too: with per_bin = 2 the
    // first value loses 2, the second 4. If less than one event is left in total, MakeRecord
    // returns an error.
    for (size_t i = 0; i < values.size(); i++)
        values[i] = (float)(record.values[start + i] - before - per_bin * (double)(i + 1));
    return MakeRecord(values, name);
}

Reconvolution RefineWithResponse(const Record &record, const Response &response, const Analysis &tail, long tail_start,
                                 bool background_given, double rate_cap_widths)
{
    Reconvolution out;
    ResponseFit &fit = out.fit;
    fit.tail_start = tail_start;
    fit.background_fitted = !background_given;
    // Must come before FullWidthHalfMaximum, which reads the peak's count and so needs a response
    // with values.
    fit.error = CheckResponse(response, record);
    if (!fit.ok()) {
        out.refined = NoRefinement(tail, "no response: " + fit.error);
        return out;
    }
    fit.fwhm_bins = FullWidthHalfMaximum(response.counts);

    const ClassStart start = StartClasses(tail);
    if (!start.error.empty()) {
        fit.error = start.error;
        out.refined = NoRefinement(tail, start.error);
        return out;
    }

    Window win = Frame(record, response, start.rate, fit, rate_cap_widths);
    const int peak = PeakBin(record);
    std::vector<double> w;
    // Rescales weights that are fractions of the tail's total to fractions of the whole record's.
    // The exponential then undoes the decay since the peak: a rate of 0.01 over 90 bins multiplies
    // by e^0.9, about 2.46.
    const double tail_share = (double)tail.total / win.N;
    for (int j : win.kept)
        w.push_back(start.weight[j] * tail_share * std::exp(start.rate[j] * (tail_start - peak)));
    if (win.background) {
        // BackgroundBeforeRise can return 0, for instance when the record rises at once; this
        // bound, a share of the mean count per bin, then supplies the start.
        const double floor = START_FLOOR * win.N / record.size;
        w.push_back(std::max(BackgroundBeforeRise(record, fit.fwhm_bins, tail_start), floor));
    }

    const int span = (int)std::ceil(SHIFT_SPAN_WIDTHS * fit.fwhm_bins) + SHIFT_SPAN_BINS;
    double shift = NAN;   // none yet: the first round's shift, from the tail's start, does not settle it
    MixtureFit mixture;
    int iterations = 0;
    for (int round = 0; round < SHIFT_ROUNDS; round++) {
        const double next = SearchShift(win, w, span);
        // The columns depend on the shift, so they are rebuilt each round, while the weights go on
        // from where the previous round left them.
        mixture = FitMixture(Build(win, next), win.groups.observed, w);
        iterations += mixture.iterations;
        if (mixture.chi2.terms == 0) {
            fit.error = TooFewEvents();
            out.refined = NoRefinement(tail, fit.error);
            return out;
        }
        w = mixture.weight;
        // Comparison with NAN is false, so the first round cannot settle and a second one follows.
        // The weights were fitted at `next`, which becomes the reported shift, so the two belong
        // together.
        const bool settled = std::fabs(next - shift) < SHIFT_TOLERANCE;
        shift = next;
        if (settled)
            break;
    }
    fit.shift_bins = shift;
    // A background the updates held out (PRUNE_EVENTS over the window, at
    // its floor) is none.
    fit.background = win.background && w.back() * record.size >= PRUNE_EVENTS ? w.back() : 0;
    // The raw weights are kept, including a background reported as 0 above, because
    // ReconvolvedMaximum resumes from them.
    out.weight = w;

    Refined &r = out.refined;
    r.method = mixture.method;
    r.iterations = iterations;
    r.chi2 = mixture.chi2.chi2 / mixture.chi2.terms;
    // Spreads the kept classes over the full class grid; those left out by the rate limits stay at
    // 0.
    std::vector<double> classes(REFINE_CLASSES, 0.0);
    for (size_t c = 0; c < win.kept.size(); c++)
        classes[win.kept[c]] = w[c];
    r.curve = CurveOfClasses(tail, classes);
    r.summary = Summarise(r.curve);
    std::vector<double> observed(record.size);
    for (int i = 0; i < record.size; i++)
        observed[i] = i == 0 ? (double)record.values[0] : (double)record.values[i] - record.values[i - 1];
    r.decay = CompareDecay(std::move(observed), ExpectedPerBin(win, w, Shifted(win.h, shift), record.size, true));
    return out;
}

MixtureMaximum ReconvolvedMaximum(const Record &record, const Response &response, const Analysis &tail,
                                  const Reconvolution &reconvolution, double enough, double rate_cap_widths)
{
    const ResponseFit &fit = reconvolution.fit;
    // Frame must select the same classes as in RefineWithResponse, or the stored weights would
    // meet the wrong columns. That takes the same record, response, tail and cap; the width and
    // the background choice come from `fit`. A failed reconvolution has no weights to start from.
    const Window win = Frame(record, response, StartClasses(tail).rate, fit, rate_cap_widths);
    const std::vector<double> hs = Shifted(win.h, fit.shift_bins);
    const std::vector<double> &observed = reconvolution.refined.decay.observed;
    // The mixture and its observed counts are grouped, but both deviances passed on are measured
    // bin by bin. The shift is fixed, so hs is computed once outside the callback.
    return ClimbToMaximum(
        Build(win, fit.shift_bins), win.groups.observed, reconvolution.weight,
        BinDeviance(observed, reconvolution.refined.decay.expected),
        [&](const std::vector<double> &w) {
            return BinDeviance(observed, ExpectedPerBin(win, w, hs, observed.size(), true));
        },
        enough);
}

}   // namespace vortamel

// The refined distribution of a record that starts before its rise: the
// decay's classes convolved with the measured instrument response, shifted
// by a fitted fraction of a bin, plus a constant background, fitted to every
// bin of the window by the refined stage's updates and stopping rule.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/record.h"
#include "core/refine.h"
#include "core/response.h"

namespace vortamel {

// The tail the phase function analyses starts TAIL_WIDTHS response widths
// (FWHM) after the record's peak: a Gaussian response has fallen to
// 2^-(4 TAIL_WIDTHS^2) = 2^-36 of its peak there, so the tail holds the
// decay alone (a measured response's hump some widths after its peak is
// then part of the rise the reconvolution fits).
inline constexpr double TAIL_WIDTHS = 3;

// Classes faster than RATE_CAP_WIDTHS / FWHM are left out of the
// reconvolution: a decay that fast looks like the response itself, and
// such a class trades with the shift (the decay lagging the response by a
// fraction of its width explains the rise as well). Measured by
// bench/irf_accuracy.cpp (one rate through Gaussians of FWHM 30 and the
// measured response, the log-normal through FWHM 3, two rates through
// FWHM 10, 1e6 events, 4 seeds): the shift's mean error 0.02-0.13 bin at
// 0.5, 0.03-0.18 at 1, 0.03-0.26 at 2, with about the same L1 and median;
// with no cap the shift is 1-1.6 bins off and the median 7-30 %. A tighter
// cap (0.25: 0.02-0.10) leaves out lifetimes up to four widths, and moved
// the real Atto550 record's median by -1.4 %; 0.5 keeps lifetimes of two
// widths and more.
inline constexpr double RATE_CAP_WIDTHS = 0.5;

// With the background fitted, classes slower than RATE_FLOOR_WINDOWS over
// the bins from the rise to the window's end are left out as well: such a
// decay falls by less than 1/e across the window, and beside the constant
// it differs from it in the bins before the rise alone. The early-stopped
// updates shared the flat part between the two and left the background
// short: 0.75 for a true 1 in tests/core/test_response.cpp (a window of 15
// lifetimes), 1.05 without them; in bench/irf_accuracy.cpp (16 lifetimes
// and more) L1 of the log-normal at 1e5 events falls by 0-18 %, and
// single rates, two rates and the medians move within their seeds' noise.
// A photon-counting window is the excitation's period or less: a decay
// slower than it is not in the record as a decay.
inline constexpr double RATE_FLOOR_WINDOWS = 1;

// The response starts where its rise to the peak does: at the first bin of
// the run of bins of RESPONSE_ONSET of its peak or more that ends at the
// peak. No event is excited before the pulse, and what a measured response
// holds before it (stray counts, a pre-pulse of 1e-3 of the peak that the
// decay's record does not show) would each stand for its share of the
// record's events, spread by the decay over every bin after it. A Gaussian
// response loses 2e-4 of its weight, 1.6 FWHM before its peak.
inline constexpr double RESPONSE_ONSET = 1e-3;

// The shift is sought within +/-(SHIFT_SPAN_WIDTHS FWHM + SHIFT_SPAN_BINS)
// bins: a shift of twice the width moves the response's rise clear of the
// record's; the few bins more for the narrowest responses.
inline constexpr double SHIFT_SPAN_WIDTHS = 2;
inline constexpr int SHIFT_SPAN_BINS = 5;

// The shift and the weights are fitted in turn: the shift that maximises
// the likelihood at fixed weights, then the weights' updates at that shift
// to the stopping rule, until the shift moves less than SHIFT_TOLERANCE
// bins (below its spread over records of 1e6 events, 0.03-0.1 bin in
// bench/irf_accuracy.cpp; 1e-3 took three times as long for shifts within
// 0.02 bin of these, mostly 0.01) or SHIFT_ROUNDS rounds.
inline constexpr double SHIFT_TOLERANCE = 1e-2;
inline constexpr int SHIFT_ROUNDS = 10;

// Why `response` cannot be used with `record` (empty: it can): a size
// other than the record's, a value that is not finite or is negative, no
// count at all.
std::string CheckResponse(const Response &response, const Record &record);

// The full width at half maximum of counts per bin, in bins: between the
// half-maximum crossings either side of the first maximum, each
// interpolated linearly between bins (a single bin's response: 1).
double FullWidthHalfMaximum(std::span<const double> counts);

// The first bin of the response's rise (RESPONSE_ONSET).
size_t ResponseOnset(std::span<const double> counts);

// The response from its rise (ResponseOnset) at unit sum, shifted by
// `shift` bins as the model below shifts it: what every component is
// convolved with.
std::vector<double> ShiftedResponse(const Response &response, double shift);

// The first bin of the record's largest count per bin.
int PeakBin(const Record &record);

// The default tail start: PeakBin + TAIL_WIDTHS FWHM, rounded up.
long DefaultTailStart(const Record &record, double fwhm_bins);

// The first bin of the record's rise: PeakBin less TAIL_WIDTHS FWHM (the
// response's mirror of the tail's start), at least 0.
int RiseStart(const Record &record, double fwhm_bins);

// The background per bin seen before the rise, bounded by the tail's end:
// the mean count per bin before RiseStart, but no more than that of the
// last TAIL_END_SHARE of the bins from `tail_start` (their mean is the
// background plus what the slowest decay still gives there, so above the
// background on average: bounded by it, a mean before the rise that the
// noise of a few bins set higher does not leave the tail falling on
// balance, which the phase function cannot analyse). 0 when the record
// rises at once.
inline constexpr double TAIL_END_SHARE = 0.25;
double BackgroundBeforeRise(const Record &record, double fwhm_bins, long tail_start);

// The record's bins from `start` on, counted from the count before `start`,
// less `per_bin` counts in every bin.
RecordResult TailRecord(const Record &record, long start, const std::string &name, double per_bin = 0);

struct Reconvolution {
    Refined refined;
    ResponseFit fit;
    // The weights where the updates stopped: the classes' at or below the
    // cap, slowest first, as fractions of N, then the background's in counts
    // per bin when it is fitted.
    std::vector<double> weight;
};

// The refinement of the whole window `record` with `response` (checked by
// CheckResponse), started from `tail` (the phase function's analysis of the
// record's bins from tail_start on, less BackgroundBeforeRise unless
// `background_given`: a background left in the tail is read as its slowest
// rates, and the refinement, stopped early, would keep them there and the
// background short).
//
// Model: bin n expects
//     mu_n = N sum_j w_j (h_s (*) g_j)(n) + b,
// h_s the response normalised to unit sum and shifted by s bins, each
// bin's counts spread evenly over it: for s = i + f (0 <= f < 1) the linear
// interpolation of its cumulative, h_s(m) = (1 - f) h(m - i) + f h(m - i - 1);
// g_j(d) the part of the events excited evenly over one bin that decay d
// bins later at rate k (q = 1 - e^-k):
//     g(0) = 1 - q / k,   g(d) = (q^2 / k) e^-(k (d - 1))   (d >= 1),
// summed by the recursion S_n = e^-k S_(n-1) + h_s(n - 1) over the bins,
// one pass a class. The classes are the refined stage's at or below
// RATE_CAP_WIDTHS / FWHM (and, with b fitted, not slower than
// RATE_FLOOR_WINDOWS allows), their start the tail's weights carried back to
// the peak by e^(k (tail_start - peak)); b is one more class of flat shape,
// started from BackgroundBeforeRise, unless `background_given`
// (the reader subtracted it: b = 0). The updates run on GroupBins groups
// from the start of the rise; the shift search at fixed weights uses that
// mu is affine in f between two whole shifts (the likelihood concave
// there): the best whole shift, then the root of the derivative by
// bisection on the two bins either side. F is read over the classes'
// weights; the refined decay is mu per bin against the record's counts.
Reconvolution RefineWithResponse(const Record &record, const Response &response, const Analysis &tail, long tail_start,
                                 bool background_given, double rate_cap_widths = RATE_CAP_WIDTHS);

// The maximum of the reconvolved classes' likelihood, and the background's
// with them, as RefinedMaximum climbs to it (ClimbToMaximum): from the
// weights of `reconvolution` (RefineWithResponse's, with the same `tail`
// and cap), over the same groups, stopped as soon as the deviance of every
// bin of the window is below `enough`. The shift is held where the
// reconvolution left it: fitted beside the weights it would trade with the
// fastest classes, as it would without the cap, and the discrete fits the
// gap is taken against are made at the same shift.
MixtureMaximum ReconvolvedMaximum(const Record &record, const Response &response, const Analysis &tail,
                                  const Reconvolution &reconvolution, double enough,
                                  double rate_cap_widths = RATE_CAP_WIDTHS);

}   // namespace vortamel

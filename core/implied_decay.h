// The decay a distribution of rate constants implies, set against the
// record it came from: how well the answer explains the measurement.
#pragma once

#include <cmath>
#include <span>
#include <vector>

#include "core/analysis.h"
#include "core/record.h"

namespace vortamel {

// Below this many expected counts a bin is joined with the next ones for the
// chi-squared: Pearson's statistic follows its distribution only where each
// term expects about 5 counts or more.
inline constexpr double CHI2_MIN_EXPECTED = 5;

// How well the distribution explains its record, in a few numbers.
struct DecayFit {
    double chi2_per_bin = NAN;   // reduced chi-squared of the counts under Poisson errors
    int chi2_terms = 0;          // the terms of that sum: bins, the tail's joined
    double residual_max = NAN;   // the residual of largest magnitude, signed
    int residual_max_bin = -1;   // its bin
};

struct ImpliedDecay {
    std::vector<double> observed;   // the record's counts per bin, bins 0..size-1
    std::vector<double> expected;   // the counts per bin the distribution implies
    std::vector<double> residual;   // (observed - expected) / sqrt(max(expected, 1)), per bin
    DecayFit fit;
};

// The survival curve the distribution table implies,
//     S(t) = N sum_j dF_j exp(-k_j t)      (t in bins, N the record's total),
// with dF_j = F_j - F_(j-1) at k_j = sqrt(k_(j-1) k_j) between rows j-1 and
// j, and the mass below the table (F of row 1) at its lowest rate. The mass
// above it (1 - F of row 415, F_high) is left out: it is the shortfall of a
// table that does not reach 1, and put at the highest rate it would claim
// events for the first bins that the record does not hold. S is compared bin
// by bin with the record: value n counts the events up to the end of bin n,
// so bin n (t from n to n + 1) observed D(n) - D(n-1) and expects
// S(n) - S(n+1).
//
// Method: expected_n = N sum_j dF_j (1 - r_j) r_j^n with r_j = exp(-k_j),
// 1 - r_j = -expm1(-k_j), with no difference of two nearly equal survivals;
// the powers are built by multiplication, eight interleaved chains of step
// r_j^8 (relative error below n 1e-16, 1e-12 at the longest record).
// chi-squared: Pearson's sum (O - E)^2 / E over the bins in order, a bin
// expecting fewer than CHI2_MIN_EXPECTED counts joined with the next until
// the group expects that many (what is left at the end joins the last
// group); chi2_per_bin is the sum over its number of terms. The residuals
// are per bin, their error sqrt(max(E, 1)) so that a lone count in the
// empty tail reads as 1, not as a large excess.
// Special cases: a table whose F is NaN gives NaN residuals and statistics
// (residual_max_bin -1); no group expecting CHI2_MIN_EXPECTED counts (a
// record of a few events) gives chi2_per_bin NaN with 0 terms.
ImpliedDecay ImplyDecay(const Record &record, const Analysis &analysis);

// The same for any mixture of exponentials: weight[j] (a fraction of N) at
// rate[j], the same arithmetic, the same chi-squared and residuals.
ImpliedDecay ImplyDecay(const Record &record, std::span<const double> rate, std::span<const double> weight);

// The residuals and the chi-squared, as above, of counts per bin against
// any expectation of them (a decay convolved with an instrument response).
ImpliedDecay CompareDecay(std::vector<double> observed, std::vector<double> expected);

// Pearson's chi-squared of counts per bin against their expectations, the
// bins grouped as above: its sum and its number of terms; NaN and 0 where no
// group expects CHI2_MIN_EXPECTED counts or the last group expects none.
struct GroupedChi2 {
    double chi2 = NAN;
    int terms = 0;
};
GroupedChi2 PearsonChi2(std::span<const double> observed, std::span<const double> expected);

}   // namespace vortamel

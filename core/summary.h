// A few numbers that describe the distribution of rate constants, taken from
// the distribution table as it is printed (rates in reciprocal bins).
#pragma once

#include <array>
#include <cmath>

#include "core/analysis.h"

namespace vortamel {

// Statistics of the distribution of rate constants, rates in reciprocal bins; NaN where undefined.
struct Summary {
    double k_median = NAN, k_q10 = NAN, k_q25 = NAN, k_q75 = NAN, k_q90 = NAN;   // where F crosses 1/2, 0.10, ...
    double k_mode = NAN;                                                         // the rate of the largest density
    double lnk_mean = NAN, lnk_sd = NAN;   // mean and spread of ln k under the distribution
    double F_low = NAN, F_high = NAN;      // F at the table's lowest rate; 1 - F at its highest
    // The mean lifetimes of a sum of exponentials sum_j a_j e^(-t / tau_j),
    // in bins: amplitude-weighted sum a tau / sum a and intensity-weighted
    // sum a tau^2 / sum a tau. F counts events, a_j tau_j, so a_j is dF_j k_j.
    double tau_amp = NAN, tau_int = NAN;
};

// The summary's numbers in seconds, for bins of `bin_width_s` seconds: each
// rate in s^-1 (k / width) and as a lifetime 1/k in s (width / k), each
// mean lifetime in s (tau width); NaN where the number in bins is. Every
// output that gives a summary number in seconds converts it by this rule.
struct SummaryInSeconds {
    struct Rate {
        double per_s = NAN, tau_s = NAN;
    };
    Rate median, q10, q25, q75, q90, mode;
    double tau_amp_s = NAN, tau_int_s = NAN;
};
SummaryInSeconds InSeconds(const Summary &summary, double bin_width_s);

// Each in double from the stored table values (row i = rows[i - 1]); no state, safe from any thread.
// k at quantile p: the rate where F first reaches p, linear in ln k between rows i-1, i with F[i-1] < p <= F[i]; NaN if row 1 has F >= p or F never reaches p.
// k_mode: the k of the first row with the largest density; NaN if no density is above 0.
// lnk_mean: sum dF_i x_i / sum dF_i, with dF_i = F[i] - F[i-1] at x_i = ln sqrt(k[i-1] k[i]), i = 2..415; NaN if sum dF_i <= 0.
// lnk_sd: sqrt(sum dF_i (x_i - lnk_mean)^2 / sum dF_i), the same dF_i and x_i; NaN if sum dF_i <= 0 (or if a falling F makes the sum negative).
// tau_amp: sum dF_i / sum dF_i k_i and tau_int: sum dF_i / k_i / sum dF_i, k_i = exp(x_i), the same dF_i and x_i;
// NaN if a sum is not above 0.
// F_low: F of row 1, the mass below the table; F_high: 1 - F of row 415, the mass above it.
Summary Summarise(const Analysis &analysis);

// A distribution on the table's rates in double: F and dF/dln k at each row's k.
struct Curve {
    std::array<double, TABLE_ROWS> k{}, F{}, density{};
};

// The analysis's table as such a curve: its stored floats widened to double, exactly.
Curve CurveOf(const Analysis &analysis);

// The same statistics of any such curve (Summarise(analysis) is this of CurveOf(analysis)).
Summary Summarise(const Curve &curve);

}   // namespace vortamel

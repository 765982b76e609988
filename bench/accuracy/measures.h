// How far an analysis lies from the known distribution of its record.
#pragma once

#include <cmath>

#include "bench/accuracy/decays.h"
#include "core/analysis.h"
#include "core/summary.h"

namespace accuracy {

// Rows of the table where the error bars are put to the test: those where
// the true F lies strictly between 0.01 and 0.99, or the recovered F between
// 0.1 and 0.9. The first are the rise of a broad distribution (and the gap
// of two rates, where F = 1/2); the second the core of a recovered step,
// the rows that a sharp truth (one rate, F a step from 0 to 1) has none of
// and where the method's smoothing shows most. Far from both, F is 0 or
// nearly 1 and any bar covers.
inline constexpr double TRUE_RISE_LOW = 0.01, TRUE_RISE_HIGH = 0.99;
inline constexpr double RECOVERED_RISE_LOW = 0.1, RECOVERED_RISE_HIGH = 0.9;

struct Accuracy {
    // L1 = sum over the 415 rows of |F_rec(k_i) - F_true(k_i)| d, with
    // d = ln(k_415 / k_1) / 414 the table's step in ln k: the area between
    // the two curves over ln k. A sharp step misplaced by a factor e^x
    // scores |x|.
    double l1 = 0;
    double median_error = 0;   // k_median / true median - 1 (NaN: no recovered median)
    double step_width = 0;     // ln(k_q90 / k_q10) of the recovered F
    // Over the rows of the rise: the fraction where |F_rec - F_true| <= F_error
    // at the row's k (the vertical bar), and where the true curve passes
    // through the box k exp(+-lnk_error) x F_rec +- F_error (both bars).
    double cover_F = 0, cover_box = 0;
    double lnk_sd = 0, F_low = 0, F_high = 0;   // as Summarise() gives them
    // The density at the row nearest the true median over the largest
    // density: for two rates, below 1 when a valley parts their peaks.
    double dip = 0;
    // chi2_per_bin of the decay the distribution implies against the record
    // (core/implied_decay.h), what a user sees without knowing the truth;
    // set by the run, which has the record.
    double chi2 = NAN;
};

Accuracy Measure(const vortamel::Analysis &analysis, const Decay &decay);

// The measures of any curve on the table's rates (the refined distribution,
// another method's answer): all but the covers, which need error bars (NaN).
Accuracy Measure(const vortamel::Curve &curve, const Decay &decay);

}   // namespace accuracy

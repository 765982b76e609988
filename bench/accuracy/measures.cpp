/*
 * Scores a recovered distribution against the known one. The overload for an analysis copies its
 * rows into a curve, takes the shared measures from the curve overload, and then replaces the NaN
 * covers by counting over the rows where F rises.
 */
#include "bench/accuracy/measures.h"

#include <algorithm>
#include <cmath>

namespace accuracy {

using vortamel::TABLE_ROWS;

Accuracy Measure(const vortamel::Curve &c, const Decay &decay)
{
    const vortamel::Summary s = vortamel::Summarise(c);
    Accuracy m;
    m.median_error = s.k_median / TrueMedian(decay) - 1;
    m.step_width = std::log(s.k_q90 / s.k_q10);
    m.lnk_sd = s.lnk_sd;
    m.F_low = s.F_low;
    m.F_high = s.F_high;

    // The mean spacing stands for each row's width, so the sum is an area only on rates evenly
    // spaced in ln k.
    const double step = std::log(c.k[TABLE_ROWS - 1] / c.k[0]) / (TABLE_ROWS - 1);
    for (int i = 0; i < TABLE_ROWS; i++)
        m.l1 += std::fabs(c.F[i] - TrueF(decay, c.k[i])) * step;
    const double middle = std::log(TrueMedian(decay));
    int nearest = 0;
    double top = 0;
    for (int i = 0; i < TABLE_ROWS; i++) {
        if (std::fabs(std::log(c.k[i]) - middle) < std::fabs(std::log(c.k[nearest]) - middle))
            nearest = i;
        top = std::max(top, c.density[i]);
    }
    m.dip = top > 0 ? c.density[nearest] / top : NAN;
    m.cover_F = m.cover_box = NAN;
    return m;
}

Accuracy Measure(const vortamel::Analysis &a, const Decay &decay)
{
    // The stored floats widened to double, exactly: the table's own numbers.
    vortamel::Curve curve;
    for (int i = 0; i < TABLE_ROWS; i++) {
        curve.k[i] = a.rows[i].k;
        curve.F[i] = a.rows[i].F;
        curve.density[i] = a.rows[i].density;
    }
    Accuracy m = Measure(curve, decay);
    int rise = 0, covered = 0, boxed = 0;
    for (const vortamel::DistributionRow &row : a.rows) {
        const double truth = TrueF(decay, row.k), F = row.F;
        if (!(TRUE_RISE_LOW < truth && truth < TRUE_RISE_HIGH) && !(RECOVERED_RISE_LOW < F && F < RECOVERED_RISE_HIGH))
            continue;
        rise++;
        if (std::fabs(F - truth) <= row.F_error)
            covered++;
        // F_true rises with k: over the box's k it spans [at the left, at the right].
        const double left = TrueF(decay, row.k * std::exp(-row.lnk_error));
        const double right = TrueF(decay, row.k * std::exp(row.lnk_error));
        // Two intervals overlap when each starts before the other ends. A unit step inside the box
        // spans 0 to 1 and so meets F = 0.4 +- 0.05, which the vertical test alone would miss.
        if (left <= F + row.F_error && right >= F - row.F_error)
            boxed++;
    }
    // With no row on the rise there is nothing to test, and NaN keeps that apart from a cover of
    // 0.
    m.cover_F = rise ? (double)covered / rise : NAN;
    m.cover_box = rise ? (double)boxed / rise : NAN;
    return m;
}

}   // namespace accuracy

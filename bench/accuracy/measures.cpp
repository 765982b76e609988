#include "bench/accuracy/measures.h"

#include <algorithm>
#include <cmath>

#include "core/summary.h"

namespace accuracy {

using vortamel::TABLE_ROWS;

Accuracy Measure(const vortamel::Analysis &a, const Decay &decay)
{
    const vortamel::Summary s = vortamel::Summarise(a);
    Accuracy m;
    m.median_error = s.k_median / TrueMedian(decay) - 1;
    m.step_width = std::log(s.k_q90 / s.k_q10);
    m.lnk_sd = s.lnk_sd;
    m.F_low = s.F_low;
    m.F_high = s.F_high;

    const double step = std::log(a.rows[TABLE_ROWS - 1].k / a.rows[0].k) / (TABLE_ROWS - 1);
    int rise = 0, covered = 0, boxed = 0;
    for (const vortamel::DistributionRow &row : a.rows) {
        const double truth = TrueF(decay, row.k), F = row.F;
        m.l1 += std::fabs(F - truth) * step;
        if (!(TRUE_RISE_LOW < truth && truth < TRUE_RISE_HIGH) && !(RECOVERED_RISE_LOW < F && F < RECOVERED_RISE_HIGH))
            continue;
        rise++;
        if (std::fabs(F - truth) <= row.F_error)
            covered++;
        // F_true rises with k: over the box's k it spans [at the left, at the right].
        const double left = TrueF(decay, row.k * std::exp(-row.lnk_error));
        const double right = TrueF(decay, row.k * std::exp(row.lnk_error));
        if (left <= F + row.F_error && right >= F - row.F_error)
            boxed++;
    }
    const double middle = std::log(TrueMedian(decay));
    int nearest = 0;
    double top = 0;
    for (int i = 0; i < TABLE_ROWS; i++) {
        if (std::fabs(std::log(a.rows[i].k) - middle) < std::fabs(std::log(a.rows[nearest].k) - middle))
            nearest = i;
        top = std::max(top, (double)a.rows[i].density);
    }
    m.dip = top > 0 ? a.rows[nearest].density / top : NAN;

    m.cover_F = rise ? (double)covered / rise : NAN;
    m.cover_box = rise ? (double)boxed / rise : NAN;
    return m;
}

}   // namespace accuracy

#include "core/summary.h"

#include <cmath>
#include <limits>

namespace vortamel {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Between the first row i with F_i >= p and the row before it. Row 1
// already at p: the quantile lies below the table; no row at p: above it.
double Quantile(const Analysis &a, double p)
{
    if ((double)a.rows[0].F >= p)
        return NaN;
    for (int i = 1; i < TABLE_ROWS; i++) {
        double F1 = a.rows[i].F;
        if (F1 >= p) {
            // F_(i-1) < p here, so the step is positive (NaN in F_(i-1) gives NaN).
            double F0 = a.rows[i - 1].F;
            double x0 = std::log(a.rows[i - 1].k), x1 = std::log(a.rows[i].k);
            return std::exp(x0 + (p - F0) / (F1 - F0) * (x1 - x0));
        }
    }
    return NaN;
}

double Mode(const Analysis &a)
{
    int best = -1;
    double top = 0;
    for (int i = 0; i < TABLE_ROWS; i++)
        if ((double)a.rows[i].density > top) {
            top = a.rows[i].density;
            best = i;
        }
    return best < 0 ? NaN : a.rows[best].k;
}

}   // namespace

Summary Summarise(const Analysis &a)
{
    Summary s;
    s.k_median = Quantile(a, 0.5);
    s.k_q10 = Quantile(a, 0.10);
    s.k_q25 = Quantile(a, 0.25);
    s.k_q75 = Quantile(a, 0.75);
    s.k_q90 = Quantile(a, 0.90);
    s.k_mode = Mode(a);

    // Each increment of F lies between two rows: its ln k is their midpoint.
    double mass = 0, first = 0;
    for (int i = 1; i < TABLE_ROWS; i++) {
        double dF = (double)a.rows[i].F - a.rows[i - 1].F;
        double x = 0.5 * (std::log(a.rows[i - 1].k) + std::log(a.rows[i].k));
        mass += dF;
        first += dF * x;
    }
    if (mass > 0) {
        s.lnk_mean = first / mass;
        // The spread about the mean in a second pass: no cancellation of two large sums.
        double second = 0;
        for (int i = 1; i < TABLE_ROWS; i++) {
            double dF = (double)a.rows[i].F - a.rows[i - 1].F;
            double d = 0.5 * (std::log(a.rows[i - 1].k) + std::log(a.rows[i].k)) - s.lnk_mean;
            second += dF * d * d;
        }
        s.lnk_sd = std::sqrt(second / mass);
    } else {
        s.lnk_mean = NaN;
        s.lnk_sd = NaN;
    }

    s.F_low = a.rows[0].F;
    s.F_high = 1.0 - a.rows[TABLE_ROWS - 1].F;
    return s;
}

}   // namespace vortamel

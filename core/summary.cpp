#include "core/summary.h"

#include <cmath>
#include <limits>

namespace vortamel {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Between the first row i with F_i >= p and the row before it. Row 1
// already at p: the quantile lies below the table; no row at p: above it.
double Quantile(const Curve &c, double p)
{
    if (c.F[0] >= p)
        return NaN;
    for (int i = 1; i < TABLE_ROWS; i++) {
        double F1 = c.F[i];
        if (F1 >= p) {
            // F_(i-1) < p here, so the step is positive (NaN in F_(i-1) gives NaN).
            double F0 = c.F[i - 1];
            double x0 = std::log(c.k[i - 1]), x1 = std::log(c.k[i]);
            return std::exp(x0 + (p - F0) / (F1 - F0) * (x1 - x0));
        }
    }
    return NaN;
}

double Mode(const Curve &c)
{
    int best = -1;
    double top = 0;
    for (int i = 0; i < TABLE_ROWS; i++)
        if (c.density[i] > top) {
            top = c.density[i];
            best = i;
        }
    return best < 0 ? NaN : c.k[best];
}

}   // namespace

Curve CurveOf(const Analysis &analysis)
{
    Curve c;
    for (int i = 0; i < TABLE_ROWS; i++) {
        c.k[i] = analysis.rows[i].k;
        c.F[i] = analysis.rows[i].F;
        c.density[i] = analysis.rows[i].density;
    }
    return c;
}

Summary Summarise(const Analysis &analysis) { return Summarise(CurveOf(analysis)); }

Summary Summarise(const Curve &a)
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
        double dF = a.F[i] - a.F[i - 1];
        double x = 0.5 * (std::log(a.k[i - 1]) + std::log(a.k[i]));
        mass += dF;
        first += dF * x;
    }
    if (mass > 0) {
        s.lnk_mean = first / mass;
        // The spread about the mean in a second pass: no cancellation of two large sums.
        double second = 0;
        for (int i = 1; i < TABLE_ROWS; i++) {
            double dF = a.F[i] - a.F[i - 1];
            double d = 0.5 * (std::log(a.k[i - 1]) + std::log(a.k[i])) - s.lnk_mean;
            second += dF * d * d;
        }
        s.lnk_sd = std::sqrt(second / mass);
    } else {
        s.lnk_mean = NaN;
        s.lnk_sd = NaN;
    }
    // The events over the initial rate sum dF k, and the mean of 1/k.
    double rate = 0, lifetime = 0;
    for (int i = 1; i < TABLE_ROWS; i++) {
        double dF = a.F[i] - a.F[i - 1];
        double k = std::exp(0.5 * (std::log(a.k[i - 1]) + std::log(a.k[i])));
        rate += dF * k;
        lifetime += dF / k;
    }
    s.tau_amp = mass > 0 && rate > 0 ? mass / rate : NaN;
    s.tau_int = mass > 0 && lifetime > 0 ? lifetime / mass : NaN;

    s.F_low = a.F[0];
    s.F_high = 1.0 - a.F[TABLE_ROWS - 1];
    return s;
}

SummaryInSeconds InSeconds(const Summary &s, double bin_width_s)
{
    auto rate = [bin_width_s](double k) { return SummaryInSeconds::Rate{k / bin_width_s, bin_width_s / k}; };
    SummaryInSeconds out;
    out.median = rate(s.k_median);
    out.q10 = rate(s.k_q10);
    out.q25 = rate(s.k_q25);
    out.q75 = rate(s.k_q75);
    out.q90 = rate(s.k_q90);
    out.mode = rate(s.k_mode);
    out.tau_amp_s = s.tau_amp * bin_width_s;
    out.tau_int_s = s.tau_int * bin_width_s;
    return out;
}

}   // namespace vortamel

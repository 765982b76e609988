#include "report/plot_ranges.h"

#include <algorithm>
#include <cmath>

namespace vortamel {

namespace {

// F's rise over the table from this share of it to that marks where the
// distribution is.
constexpr double RISE_FROM = 0.001;
constexpr double RISE_TO = 0.999;
constexpr double RATE_MARGIN_DECADES = 0.5;

const TimeUnit UNITS[] = {{"s", 1}, {"ms", 1e-3}, {"\u00b5s", 1e-6}, {"ns", 1e-9}, {"ps", 1e-12}};

}   // namespace

RateRange ShownRates(const Analysis &a, double bin_width)
{
    // The levels are shares of F's rise over the table, which need not
    // start at 0 (mass below the table) nor end at 1 (mass above it). F
    // that does not rise is taken as rising over the whole table.
    const double F0 = a.rows[0].F, rise = (double)a.rows[TABLE_ROWS - 1].F - F0;
    int from = 0, to = TABLE_ROWS - 1;
    if (rise > 0) {
        while (from < TABLE_ROWS - 1 && !(a.rows[from].F - F0 >= RISE_FROM * rise))
            from++;
        to = from;
        while (to < TABLE_ROWS - 1 && !(a.rows[to].F - F0 >= RISE_TO * rise))
            to++;
    }
    const double margin = std::pow(10.0, RATE_MARGIN_DECADES);
    const double table_lo = a.rows[0].k / bin_width, table_hi = a.rows[TABLE_ROWS - 1].k / bin_width;
    RateRange r;
    r.lo = std::max(table_lo, std::pow(10.0, std::floor(std::log10(a.rows[from].k / bin_width / margin))));
    r.hi = std::min(table_hi, std::pow(10.0, std::ceil(std::log10(a.rows[to].k / bin_width * margin))));
    r.first = 0;
    while (r.first < TABLE_ROWS - 1 && a.rows[r.first].k / bin_width < r.lo)
        r.first++;
    r.last = TABLE_ROWS - 1;
    while (r.last > 0 && a.rows[r.last].k / bin_width > r.hi)
        r.last--;
    return r;
}

double DensityError(const DistributionRow &row) { return row.F_error * 0.5 / row.window; }

TimeUnit TimeUnitFor(double seconds)
{
    for (const TimeUnit &u : UNITS)
        if (seconds / u.seconds >= 1)
            return u;
    return UNITS[4];
}

TimeUnit TimeUnitAround(double seconds)
{
    const double thousands = std::round(-std::log10(seconds) / 3);
    if (!(thousands > 0))
        return UNITS[0];   // seconds and above, and what is no duration
    return UNITS[thousands < 4 ? (int)thousands : 4];
}

}   // namespace vortamel

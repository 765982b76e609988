/*
 * Pairs each statistic's name with a function that computes it from an Outcome, so that a caller
 * can loop over STATISTICS. Values in bins are read straight from the results; those in seconds
 * are worked out from bin_width_s at each call, so a NaN width makes them NaN.
 */
#include "python/statistics.h"

#include <cmath>

namespace vortamel::python {

namespace {

// The field is a template argument, not a capture, so each instance is a plain function that fits
// Statistic::value.
template <double Summary::*field>
double in_bins(const Outcome &o)
{
    return o.summary.*field;
}
// A rate in s^-1 and as a lifetime in s, as the summary table divides them.
template <double Summary::*field>
double per_s(const Outcome &o)
{
    return o.summary.*field / o.bin_width_s;
}
// Quantile names stay those of k: tau_q10_s inverts k_q10, so it is the longer lifetime. With k =
// 0.5 per bin and bins of 2 s, per_s gives 0.25 and tau_s gives 4.
template <double Summary::*field>
double tau_s(const Outcome &o)
{
    return o.bin_width_s / (o.summary.*field);
}

// The flag is true just where bin_width_s enters the value. A negative residual_max_bin becomes
// NaN; bin 0 stays 0.
const Statistic TABLE[] = {
    {"total", [](const Outcome &o) { return (double)o.analysis.total; }, false},
    {"meanlife", [](const Outcome &o) { return (double)o.analysis.meanlife; }, false},
    {"k_median", in_bins<&Summary::k_median>, false},
    {"k_q10", in_bins<&Summary::k_q10>, false},
    {"k_q25", in_bins<&Summary::k_q25>, false},
    {"k_q75", in_bins<&Summary::k_q75>, false},
    {"k_q90", in_bins<&Summary::k_q90>, false},
    {"k_mode", in_bins<&Summary::k_mode>, false},
    {"lnk_mean", in_bins<&Summary::lnk_mean>, false},
    {"lnk_sd", in_bins<&Summary::lnk_sd>, false},
    {"F_low", in_bins<&Summary::F_low>, false},
    {"F_high", in_bins<&Summary::F_high>, false},
    {"bin_width_s", [](const Outcome &o) { return o.bin_width_s; }, true},
    {"meanlife_s", [](const Outcome &o) { return (double)o.analysis.meanlife * o.bin_width_s; }, true},
    {"k_median_per_s", per_s<&Summary::k_median>, true},
    {"k_q10_per_s", per_s<&Summary::k_q10>, true},
    {"k_q25_per_s", per_s<&Summary::k_q25>, true},
    {"k_q75_per_s", per_s<&Summary::k_q75>, true},
    {"k_q90_per_s", per_s<&Summary::k_q90>, true},
    {"k_mode_per_s", per_s<&Summary::k_mode>, true},
    {"tau_median_s", tau_s<&Summary::k_median>, true},
    {"tau_q10_s", tau_s<&Summary::k_q10>, true},
    {"tau_q25_s", tau_s<&Summary::k_q25>, true},
    {"tau_q75_s", tau_s<&Summary::k_q75>, true},
    {"tau_q90_s", tau_s<&Summary::k_q90>, true},
    {"tau_mode_s", tau_s<&Summary::k_mode>, true},
    {"chi2_per_bin", [](const Outcome &o) { return o.fit.chi2_per_bin; }, false},
    {"residual_max", [](const Outcome &o) { return o.fit.residual_max; }, false},
    {"residual_max_bin",
     [](const Outcome &o) { return o.fit.residual_max_bin < 0 ? NAN : (double)o.fit.residual_max_bin; }, false},
};

} // namespace

// Views TABLE without copying it; the header's extern gives this const external linkage.
const std::span<const Statistic> STATISTICS(TABLE);

} // namespace vortamel::python

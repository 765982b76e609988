// What the data allow: the Cramer-Rao bound of a record of exponentials
// excited through an instrument response, the smallest standard errors any
// unbiased fit of that model can reach.
#pragma once

#include <span>
#include <vector>

namespace accuracy {

// One exponential of the true decay: its events over all time and its
// lifetime in bins.
struct Exponential {
    double events = 0, lifetime = 0;
};

// The bound's 1 sigma of each lifetime (in bins, in the order given) and of
// the shift (bins); NaN where the information is singular.
struct ConvolvedBound {
    std::vector<double> lifetime_sd;
    double shift_sd = 0;
};

// The inverse of the Fisher information of the Poisson counts per bin,
//     I_ab = sum_n (d mu_n / d theta_a)(d mu_n / d theta_b) / mu_n,
// at the true parameters, every one of them free: each exponential's events
// and lifetime, the background and the shift. mu is ConvolvedCounts summed
// over the exponentials plus the background (which must be > 0, so that
// every bin expects counts); its derivatives in the events and the background
// are exact, those in the lifetimes and the shift central differences
// (LIFETIME_STEP relative, SHIFT_STEP bins: below the 1/CONVOLVED_SUBSTEPS
// spacing of the excitation's substeps, whose kinks the shift crosses).
inline constexpr double LIFETIME_STEP = 1e-5, SHIFT_STEP = 1e-4;
ConvolvedBound ConvolvedCramerRao(std::span<const Exponential> exponentials, std::span<const double> response,
                                  double shift, double background);

}   // namespace accuracy

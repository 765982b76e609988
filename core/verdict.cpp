/*
 * Weighs two explanations of a record in a fixed order: first whether the refined distribution
 * beats the discrete models by the likelihood gap and fits within noise, then whether the chosen
 * discrete model fits. A missing deviance travels as NaN, which fails the gap comparison and so
 * cannot yield Yes.
 */
#include "core/verdict.h"

#include <cmath>

namespace vortamel {

namespace {

// Whether chi2 over nu degrees of freedom is within the noise.
bool within_noise(double chi2, double nu)
{
    // One-sided: nu = 200 allows chi2 up to 200 + 3 * 20 = 260, and any finite value below passes
    // too.
    return nu > 0 && std::isfinite(chi2) && chi2 - nu <= WITHIN_NOISE_SIGMAS * std::sqrt(2 * nu);
}

bool refined_within_noise(const Refined &refined)
{
    const DecayFit &f = refined.decay.fit;
    return within_noise(f.chi2_per_bin * f.chi2_terms, f.chi2_terms);
}

// The deviance of the discrete model of least deviance, resolved or not;
// NaN when none has one.
double least_deviance(const DiscreteFits &fits)
{
    // Infinity survives the loop only when no model has a finite deviance.
    double least = INFINITY;
    for (const DiscreteModel &m : fits.models)
        if (std::isfinite(m.deviance))
            least = std::fmin(least, m.deviance);
    return std::isfinite(least) ? least : NAN;
}

}   // namespace

const char *NeededName(Needed n)
{
    switch (n) {
    case Needed::Yes: return "yes";
    case Needed::No: return "no";
    case Needed::Undetermined: break;
    }
    return "undetermined";
}

double LikelihoodGap(const MixtureMaximum &maximum, const DiscreteFits &fits)
{
    return least_deviance(fits) - maximum.deviance;
}

double DevianceForYes(const Refined &refined, const DiscreteFits &fits)
{
    if (!refined.error.empty() || !fits.ok() || !refined_within_noise(refined))
        return NAN;
    // With a least deviance of 520, the maximum must fall below 503.73.
    return least_deviance(fits) - LIKELIHOOD_GAP;
}

Needed DistributionNeeded(const Refined &refined, const DiscreteFits &fits, const MixtureMaximum &maximum)
{
    if (!refined.error.empty() || !fits.ok() || fits.models.empty())
        return Needed::Undetermined;
    if (LikelihoodGap(maximum, fits) > LIKELIHOOD_GAP && refined_within_noise(refined))
        return Needed::Yes;
    // Keeps a negative best from being used as an index below.
    if (fits.best < 0)
        return Needed::Undetermined;
    const DiscreteModel &best = fits.models[(size_t)fits.best];
    if (within_noise(best.chi2_per_dof * best.dof, best.dof))
        return Needed::No;
    return Needed::Undetermined;
}

}   // namespace vortamel

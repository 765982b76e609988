#include "core/verdict.h"

#include <cmath>

namespace vortamel {

namespace {

// Whether chi2 over nu degrees of freedom is within the noise.
bool within_noise(double chi2, double nu)
{
    return nu > 0 && std::isfinite(chi2) && chi2 - nu <= WITHIN_NOISE_SIGMAS * std::sqrt(2 * nu);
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

double LikelihoodGap(const Refined &refined, const DiscreteFits &fits)
{
    double least = INFINITY;
    for (const DiscreteModel &m : fits.models)
        if (std::isfinite(m.deviance))
            least = std::fmin(least, m.deviance);
    return std::isfinite(least) ? least - refined.maximum.deviance : NAN;
}

Needed DistributionNeeded(const Refined &refined, const DiscreteFits &fits)
{
    if (!refined.error.empty() || !fits.ok() || fits.models.empty())
        return Needed::Undetermined;
    const DecayFit &f = refined.decay.fit;
    if (LikelihoodGap(refined, fits) > LIKELIHOOD_GAP && within_noise(f.chi2_per_bin * f.chi2_terms, f.chi2_terms))
        return Needed::Yes;
    if (fits.best < 0)
        return Needed::Undetermined;
    const DiscreteModel &best = fits.models[(size_t)fits.best];
    if (within_noise(best.chi2_per_dof * best.dof, best.dof))
        return Needed::No;
    return Needed::Undetermined;
}

}   // namespace vortamel

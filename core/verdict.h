// Whether a record needs a distribution of rates at all, or one to three
// exponentials explain it as well as its noise allows.
#pragma once

#include "core/discrete.h"
#include "core/refine.h"

namespace vortamel {

enum class Needed { Yes, No, Undetermined };
const char *NeededName(Needed n);   // "yes", "no", "undetermined"

// A fit explains its record within the noise when its Pearson chi-squared
// lies less than this many standard deviations sqrt(2 nu) above its
// expectation nu. Were the fitted model true, the statistic follows the
// chi-squared distribution of nu degrees of freedom, nearly normal at the
// hundreds of terms a record gives: 3 sigma is passed by chance in about 2
// records in 1000 (a little more for the chi-squared's longer tail), so a
// record of one to three exponentials is called one that needs a
// distribution far less often than the 1 in 20 the verdict allows.
inline constexpr double WITHIN_NOISE_SIGMAS = 3;

// The verdict from the two fits' chi-squared, each against its own
// expectation: `No` when the best discrete model (by BIC) explains the
// record within its noise; `Yes` when it does not and the refined
// distribution does; `Undetermined` when neither does (a record with what
// neither models: an instrument's response, a background the refined
// distribution has no term for), or when either is missing. The two are not
// compared by a likelihood ratio or an information criterion: the refined
// distribution is stopped where its chi-squared reaches its number of terms,
// not at its maximum likelihood, and has no count of parameters; against the
// noise, each is judged on the same footing.
Needed DistributionNeeded(const Refined &refined, const DiscreteFits &fits);

}   // namespace vortamel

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
// records in 1000 (a little more for the chi-squared's longer tail).
inline constexpr double WITHIN_NOISE_SIGMAS = 3;

// The likelihood ratio past which the refined classes explain the record
// better than any discrete model: the Poisson deviance of the discrete
// model of least deviance less that of the classes' maximum of likelihood
// (RefinedMaximum), both over every bin. Were the record one to three
// exponentials, the maximum's gain over their fit is that of the few more
// parameters its weights can spend beyond the model's: taken as 3 (one
// further rate and its amount, and the fast class that fits bin 0 alone),
// the gap follows the chi-squared of 3 degrees of freedom by Wilks' theorem
// (at most: weights held at their bound 0 count for less), and its 99.9 %
// point, 16.27, is passed by chance once in 1000 such records. Fewer in
// fact: the classes lie on the table's grid of rates, not on the record's,
// which costs the maximum deviance at a sharp rate
// (bench/verdict_accuracy.cpp, 20 seeds: the gap of one rate and of two
// rates x3 and x10 at 1e5 and 1e6 events at most 5.3 over 120 records; that
// of the log-normal of width 0.5 at 1e6 events 21.9 or more and of the
// stretched exponential at 1e5 and 1e6 events 2600 or more, by the updates
// alone, 5000 past the rule; the updates alone and uncapped settle at a
// deviance from 0.5 below the maximum found to 6.2 above it on every record
// that needs no distribution: the same verdicts). Through an instrument
// response the same threshold, the maximum ReconvolvedMaximum's: the gaps
// of one rate and of two rates x3 at 1e5 and 1e6 events through a Gaussian
// response of FWHM 10 bins and a measured one at most 8.7 over 160 records
// (bench/verdict_accuracy.cpp --response).
inline constexpr double LIKELIHOOD_GAP = 16.27;

// The verdict: `Yes` when the gap exceeds LIKELIHOOD_GAP and the refined
// distribution explains the record within its noise; otherwise `No` when
// the best discrete model (by BIC) explains it within its noise, and
// `Undetermined` when it does not either (a record with what neither
// models: an instrument's response, a background the refined distribution
// has no term for), or when either fit is missing. The gap takes the
// model of least deviance, resolved or not, so that no discrete model
// explains the record about as well when the answer is `Yes`. `maximum`
// is the classes' maximum as far as DevianceForYes asks (none: NaN
// deviance, never `Yes`).
Needed DistributionNeeded(const Refined &refined, const DiscreteFits &fits, const MixtureMaximum &maximum);

// How far the verdict needs the classes' maximum: below this deviance the
// gap exceeds LIKELIHOOD_GAP, and the climb may stop there, since the
// deviance only falls as it goes on. NaN when no climb can make the verdict
// `Yes`: no refined distribution, or none within its noise, or no model's
// deviance.
double DevianceForYes(const Refined &refined, const DiscreteFits &fits);

// The gap itself: NaN without the maximum's deviance or any model's; past
// LIKELIHOOD_GAP, as far as the climb went (at least that).
double LikelihoodGap(const MixtureMaximum &maximum, const DiscreteFits &fits);

}   // namespace vortamel

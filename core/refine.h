// The refined distribution: the phase function's answer made consistent
// with its record under Poisson noise. Started from the table's increments,
// multiplicative maximum-likelihood (EM) updates move the weight of each
// rate class until the decay the classes imply explains the record as well
// as its noise allows, and no further: the chi-squared rule stops them, so
// there is no weight or number of components to choose.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/implied_decay.h"
#include "core/record.h"
#include "core/summary.h"

namespace vortamel {

// Classes: 0 at the table's lowest rate (the mass below the table), j = 1..414
// at sqrt(k_(j-1) k_j) between rows j-1 and j (the increment F_j - F_(j-1)),
// and one class faster than the table (the mass 1 - F of row 415) at
// FAST_RATE, whose events all fall in bin 0: e^-50 is 2e-22.
inline constexpr int REFINE_CLASSES = TABLE_ROWS + 1;
inline constexpr double FAST_RATE = 50;

// The updates run on groups of bins, each group's count a Poisson count
// itself (the maximum likelihood of the groups is that of their sums): the
// first SINGLE_BINS bins one by one (the fast classes' bins), then groups
// spanning GROUP_GROWTH of their first bin, so that over a group e^-(kt)
// changes by a factor e^-(0.04 kt): at most 4 % per unit of kt, where a
// rate k is seen (t around 1/k); an 8000-bin record makes about 180 groups
// instead of 8000 bins.
inline constexpr int SINGLE_BINS = 50;
inline constexpr double GROUP_GROWTH = 0.04;

// Every class starts with at least this weight: a multiplicative update
// cannot give weight to a class that has none, and 416 such floors are
// 4e-4 of the events, below what any record resolves.
inline constexpr double START_FLOOR = 1e-6;

// A class expecting fewer than PRUNE_EVENTS events over the whole record
// changes no group's expectation by more than that, far below the Poisson
// spread of any count (a group expects 5 or more): the updates leave it out
// and it keeps its weight, so that the sharper the distribution, the fewer
// classes they work on (a single rate at 10^6 events: half the time). The classes
// left out hold at most REFINE_CLASSES x PRUNE_EVENTS = 0.4 events.
inline constexpr double PRUNE_EVENTS = 1e-3;

// Stops besides the chi-squared rule. A stall: STALL_UPDATES updates that
// lower the chi-squared by less than STALL_FRACTION of its standard
// deviation sqrt(2 terms) (a record the mixture cannot explain, such as one
// with a background; the updates would only sharpen peaks). The cap:
// MAX_UPDATES bounds the time of a record that does neither (about 0.15 s).
inline constexpr int STALL_UPDATES = 100;
inline constexpr double STALL_FRACTION = 0.1;
inline constexpr int MAX_UPDATES = 5000;

// The maximum of the classes' likelihood (the verdict's likelihood ratio,
// RefinedMaximum), climbed to from the refined weights, stopped wherever the
// deviance falls below what the caller needs. First the updates, until
// MAXIMUM_WINDOW of them raise the log-likelihood of the groups by less than
// MAXIMUM_SETTLED, at most MAXIMUM_UPDATES (two windows): at 0.005 the
// deviance, twice the log-likelihood, is settled to 0.01 a window, a
// hundredth of the one unit a parameter is worth to it, and a broad
// distribution often settles so. A sharp rate does not: its weight creeps
// between neighbouring classes, a direction the updates crawl along
// (thousands of them; 5000 left its deviance high by up to some 16). There
// the log-likelihood, concave in w >= 0, is climbed by damped Newton steps
// on the classes free to move, until a step gains less than NEWTON_SETTLED
// (the deviance settled to 2e-4, Newton's steps converging fast at the
// end), at most MAX_NEWTON_STEPS. Sharp: at most NEWTON_CLASSES classes
// holding NEWTON_EVENTS event or more, whose Hessian is cheap to form and
// factor; one or two rates hold some 30 to 110 after the first updates, a
// broad distribution 140 to 400, for which the updates go on to MAX_UPDATES
// unless it is below NEWTON_CLASSES. Newton's steps settle in some 20 to 90
// steps, at a deviance from 0.5 above to 6 below that of the updates run on
// uncapped, in half to four fifths of the time the updates took to 5000
// (bench/verdict_accuracy.cpp, bench_refine.cpp).
inline constexpr int MAXIMUM_WINDOW = 100;
inline constexpr double MAXIMUM_SETTLED = 0.005;
inline constexpr int MAXIMUM_UPDATES = 200;
inline constexpr double NEWTON_EVENTS = 1;
inline constexpr int NEWTON_CLASSES = 150;
inline constexpr double NEWTON_SETTLED = 1e-4;
inline constexpr int MAX_NEWTON_STEPS = 200;

// The mixture of the refined classes of greatest likelihood, as far as it
// was climbed to.
struct MixtureMaximum {
    double deviance = NAN;        // Poisson deviance of its expected counts per bin, every bin
    int iterations = 0;           // EM updates past the rule's stop
    int steps = 0;                // Newton's steps after them (a sharp distribution)
    bool converged = false;       // settled, not capped or stopped at the deviance asked for
    std::vector<double> weight;   // the mixture's weights where the climb stopped; empty when it did not start
};

struct Refined {
    // On the table's rates (row i = index i - 1): F at k_i is the weight of
    // the classes at or below row i (each lies half a row below its row),
    // over all the weight; the density at k_i, in the table's units (the
    // change of F per row, one grid step of ln k, as the table's density is
    // taken), is the centred difference of F over rows i-1 and i+1
    // (one-sided at the ends).
    Curve curve;
    Summary summary;      // Summarise(curve)
    ImpliedDecay decay;   // the decay the classes imply, against the record
    // How the updates stopped: "chi2" (the rule: chi-squared at most its
    // number of terms), "stall", "cap"; "none" with `error` when there was
    // nothing to refine.
    std::string method;
    int iterations = 0;   // EM updates made
    double chi2 = NAN;    // chi-squared over its number of terms, on the groups, where the updates stopped
    std::string error;    // why there is no refined distribution (then every number is NaN); empty when there is
    std::vector<double> weight;   // the classes' weights, fractions of N (Refine's; empty for a reconvolution)
};

// The refined distribution of `record` from its `analysis`. Weights w_j are
// fractions of the record's total N, expected counts
//     N sum_j w_j (1 - e^-k_j) e^-(k_j n)      (bin n),
// summed over a group as N sum_j w_j e^-(k_j s) (1 - e^-(k_j L)) for a group
// of L bins from bin s, with 1 - e^-x as -expm1(-x): no difference of two
// nearly equal survivals. The amplitude is free (the weights sum to the
// events a record that stops early would hold had it run on), and F is read
// over the weights' sum. An update, Richardson-Lucy's,
//     w_j <- w_j sum_g A_gj y_g / mu_g / sum_g A_gj,
// raises the Poisson likelihood and keeps the expected total equal to the
// observed one (but for the classes left out, PRUNE_EVENTS). The chi-squared is Pearson's over the groups in order,
// joined as in ImplyDecay until each expects CHI2_MIN_EXPECTED counts.
// Single-threaded and every sum in a fixed order: the same bits everywhere.
// Nothing to refine (a NaN in F, no group expecting CHI2_MIN_EXPECTED
// counts) is said in `error`.
Refined Refine(const Record &record, const Analysis &analysis);

// The maximum of the likelihood of Refine's classes, the updates run on
// from `refined`'s weights (its record and analysis), stopped as soon as
// the deviance of every bin is below `enough` (the caller needs it no lower;
// -INFINITY: to the maximum). The deviance only falls as the likelihood
// rises: stopped there, the maximum's is lower still. Single-threaded, the
// same bits everywhere.
MixtureMaximum RefinedMaximum(const Record &record, const Analysis &analysis, const Refined &refined,
                              double enough = -INFINITY);

// The pieces of the refinement that a model of other columns (the decay
// convolved with an instrument response) shares with it.

// The groups of bins the updates run on: one by one within SINGLE_BINS bins
// of `origin` (the record's first bin, or the start of the rise of a record
// that rises first), then spanning GROUP_GROWTH of their distance from it,
// on either side.
struct BinGroups {
    std::vector<int> first, length;
    std::vector<double> observed;   // the group's count
};
BinGroups GroupBins(const Record &record, int origin = 0);

// The classes' rates and start weights from the phase function's table
// (REFINE_CLASSES of them, as above), or why there are none.
struct ClassStart {
    std::vector<double> rate, weight;
    std::string error;
};
ClassStart StartClasses(const Analysis &analysis);

// Expected counts per unit weight, A_gj, class by class (by_class[j groups
// + g]), and each class's sum over the groups; every A_gj >= 0.
struct Mixture {
    int groups = 0;
    std::vector<double> by_class, column;
};

// The updates with their stops, from the start weights w.
struct MixtureFit {
    std::vector<double> weight;
    GroupedChi2 chi2;     // on the groups where the updates stopped; 0 terms: none expects CHI2_MIN_EXPECTED
    std::string method;   // "chi2", "stall", "cap"
    int iterations = 0;
};
MixtureFit FitMixture(const Mixture &model, std::span<const double> observed, std::vector<double> w);

// The climb of RefinedMaximum on any mixture: from the weights w (where the
// updates' rule stopped, `deviance` the deviance of every bin there) towards
// the maximum of the likelihood of the groups `observed`, stopped as soon as
// the deviance of every bin, bin_deviance(weights), is below `enough`.
using BinDevianceOf = std::function<double(const std::vector<double> &)>;
MixtureMaximum ClimbToMaximum(const Mixture &model, std::span<const double> observed, std::vector<double> w,
                              double deviance, const BinDevianceOf &bin_deviance, double enough);

// The Poisson deviance of expected counts per bin against observed ones,
// 2 sum_n (mu_n - y_n + y_n ln(y_n / mu_n)), in bin order.
double BinDeviance(std::span<const double> observed, std::span<const double> expected);

// The Poisson log-likelihood of counts against their expectations, but for
// terms in the counts alone: sum y ln mu - mu.
double LogLikelihood(std::span<const double> observed, std::span<const double> mu);

// F and the density on the table's rows from the weights of the classes
// (those past row 415 count in the total only).
Curve CurveOfClasses(const Analysis &analysis, std::span<const double> w);

// A refined distribution that is not there, and why; the message for too few events.
Refined NoRefinement(const Analysis &analysis, std::string why);
std::string TooFewEvents();

}   // namespace vortamel

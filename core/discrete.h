// Discrete multi-exponential fits beside the distribution: one, two and
// three exponentials plus a constant background fitted to the record's
// counts per bin by Poisson maximum likelihood, and the best of them by the
// Bayesian information criterion.
#pragma once

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/record.h"
#include "core/response.h"

namespace vortamel {

// The largest number of exponentials fitted.
inline constexpr int DISCRETE_MAX_COMPONENTS = 3;

// One exponential of a fitted model; times in bins.
struct DiscreteComponent {
    double tau = NAN, tau_error = NAN;               // lifetime 1/k
    double fraction = NAN, fraction_error = NAN;     // its share of the events, c / sum c
    double amplitude = NAN, amplitude_error = NAN;   // its share of the initial count rate, c k / sum c k
};

// A model of n exponentials, each error the standard error from the inverse
// of the Fisher information at the optimum (NaN where that information is
// singular), carried to derived numbers by the delta method.
struct DiscreteModel {
    int n = 0;
    std::vector<DiscreteComponent> components;         // by rate, slowest first
    double background = NAN, background_error = NAN;   // counts per bin
    double shift_bins = NAN, shift_error = NAN;        // the response's shift, when fitted beside the rest
    double log_likelihood = NAN;                       // ln L, with the ln y! of the counts
    double deviance = NAN;                             // 2 sum (y ln(y / mu) - (y - mu))
    double chi2_per_dof = NAN;                         // Pearson's, bins grouped as ImplyDecay groups them
    int dof = 0;                                       // its terms less the 2n + 1 parameters
    double aic = NAN, bic = NAN;                       // -2 ln L + 2 p, -2 ln L + p ln(bins)
    double tau_amp = NAN, tau_amp_error = NAN;         // sum a tau / sum a, amplitude-weighted
    double tau_int = NAN, tau_int_error = NAN;         // sum a tau^2 / sum a tau, intensity-weighted
    std::vector<double> expected;                      // mu_n of each bin: the decay the model implies
    // What keeps a model from being taken as the record's explanation, and
    // what the user should know of it.
    bool converged = false;            // the optimiser met its tolerance, or Newton's steps did
    bool unresolved = false;           // two rates not two standard errors apart in ln k (or no errors)
    bool empty_component = false;      // a component holding less than one event
    bool rate_at_limit = false;        // a rate at the edge of the distribution table's range
    bool background_at_zero = false;   // the background at its bound 0
};

// The fits of a record, or why there are none: `error` says what is wrong
// and is empty when `models` holds them.
struct DiscreteFits {
    std::string error;
    std::vector<DiscreteModel> models;   // 1, 2, 3 exponentials, as far as the record has the events for
    int best = -1;                       // the model of least BIC among the resolved ones; -1: none
    bool ok() const { return error.empty(); }
    // The best model, when there is one (null: none).
    const DiscreteModel *best_model() const { return ok() && best >= 0 ? &models[(size_t)best] : nullptr; }
};

// The fits of the record `analysis` was made from.
//
// Model: bin n (0 .. size - 1) expects mu_n = b + sum_i c_i (1 - r_i) r_i^n,
// r_i = exp(-k_i), 1 - r_i = -expm1(-k_i): component i holds c_i events over
// all time, and bin n the part of them that decays between n and n + 1, with
// no difference of two close survivals. The counts are the increments of the
// cumulative record. Parameters ln c_i, ln k_i (so that neither sign nor
// scale constrains the optimiser) and b >= 0 (1e-10 at least in the fit, so
// that every bin expects counts; reported as 0 there).
// Starts: for n exponentials the rates of the n largest peaks of the
// distribution's density (its local maxima, ordered by the mass of F between
// the minima around them), a peak split in two where there are fewer peaks,
// and the best fit of n - 1 exponentials with its largest component split;
// the better optimum is kept.
// A model of n exponentials is fitted when the record has at least 2n + 2
// bins and (2n + 2) CHI2_MIN_EXPECTED events: enough for its 2n + 1
// parameters and one degree of freedom of the chi-squared. Refused: a record
// with fewer bins or events than one exponential needs, or a bin whose count
// is negative.
// The result depends on the values alone: the same bits on every call.
//
// With a `response` (the instrument response over the record's bins,
// shifted and at unit sum: ShiftedResponse of core/reconvolve.h), each
// component is the response convolved with its exponential, as the
// reconvolved refinement has it: bin n expects b + sum_i c_i (h (*) g_k_i)(n),
// c_i the component's events over all time; `analysis` is then that of the
// record's tail, where the starts come from.
DiscreteFits FitDiscrete(const Record &record, const Analysis &analysis, std::span<const double> response = {});

// The same with the response's shift fitted, from `shift` (the refined
// stage's): the shift that maximises the best model's likelihood (the one
// exponential's, when no model is taken), every model fitted at it and
// holding it in DiscreteModel::shift_bins; each model's information has
// the shift beside its parameters, so that its standard errors allow for
// it (and the shift's own, shift_error, is that model's).
DiscreteFits FitDiscrete(const Record &record, const Analysis &analysis, const Response &response, double shift);

}   // namespace vortamel

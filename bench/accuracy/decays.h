// Decays whose distribution of rate constants is known in closed form: the
// truth that the accuracy benchmark holds the analysis against. Rates are in
// reciprocal bins, times in bins; F(k) is the fraction of events with a rate
// below or at k, and the survival S(t) = integral of exp(-k t) dF(k).
#pragma once

namespace accuracy {

struct Decay {
    enum Kind {
        RATES,        // equal parts at rate_low and rate_high (one rate: the two equal)
        LOG_NORMAL,   // ln k normal about ln median with the standard deviation width
        STRETCHED,    // S(t) = exp(-sqrt(t / tau)), the stretched exponential of beta = 1/2
    };
    Kind kind = RATES;
    double rate_low = 0, rate_high = 0;   // RATES
    double median = 0, width = 0;         // LOG_NORMAL
    double tau = 0;                       // STRETCHED
};

Decay SingleRate(double k);
Decay TwoRates(double k1, double k2);   // k1 < k2
Decay LogNormal(double median, double width);
Decay Stretched(double tau);

// S(t) for t >= 0. The log-normal by the trapezoidal rule in z = ln(k / median)
// / width over |z| <= 9 in steps of 0.02, normalised by the rule's own weight
// sum so that S(0) = 1: the integrand is analytic and the Gaussian below
// 1e-17 at the ends, so the rule is exact to rounding (checked against the
// moments E[1/k] and E[k] in the tests). The others in closed form.
double Survival(const Decay &decay, double t);

// The true F(k). Two rates step by 1/2 at each (F = 1/2 at k = rate_low
// exactly, 1 at rate_high); the log-normal is Phi((ln k - ln median) / width);
// the stretched exponential's is erfc(1 / (2 sqrt(k tau))) (derived in
// decays.cpp).
double TrueF(const Decay &decay, double k);

// The true median rate. For two rates F = 1/2 on the whole gap between them,
// and the geometric mean sqrt(k1 k2), the middle of the gap in ln k, is taken.
double TrueMedian(const Decay &decay);

// The rate where F first reaches p (0 < p < 1): bisection in ln k between
// 1e-12 and 1e12 to a relative 1e-12; for a step, the rate of the step.
double TrueQuantile(const Decay &decay, double p);

// The standard deviation of ln k under F: 0 for one rate, ln(k2 / k1) / 2
// for two, the width for the log-normal, pi / sqrt(2) for the stretched
// exponential (decays.cpp).
double TrueLnkSd(const Decay &decay);

}   // namespace accuracy

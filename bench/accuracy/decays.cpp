#include "bench/accuracy/decays.h"

#include <cmath>

namespace accuracy {

namespace {

constexpr double SQRT2 = 1.4142135623730951;
constexpr double PI = 3.141592653589793;

// The log-normal's quadrature in z = ln(k / median) / width.
constexpr double Z_MAX = 9;
constexpr double Z_STEP = 0.02;
constexpr int Z_POINTS = 901;   // 2 Z_MAX / Z_STEP + 1

// The stretched exponential of beta = 1/2 as a sum of exponentials. With
// u = k tau and s = t / tau, the Levy density
//     p(u) = u^(-3/2) exp(-1 / (4u)) / (2 sqrt(pi))
// has the Laplace transform
//     integral exp(-s u) p(u) du = exp(-sqrt(s)),
// from the standard integral  integral u^(-3/2) exp(-a/u - s u) du
// = sqrt(pi / a) exp(-2 sqrt(a s))  at a = 1/4: sqrt(4 pi) exp(-sqrt(s)),
// divided by 2 sqrt(pi). So S(t) = exp(-sqrt(t / tau)) = integral exp(-k t)
// dF(k) with dF/du = p(u), and the distribution is
//     F(k) = erfc(1 / (2 sqrt(k tau))):
// its derivative in u is -(2/sqrt(pi)) exp(-1/(4u)) d/du (u^(-1/2) / 2)
// = exp(-1/(4u)) u^(-3/2) / (2 sqrt(pi)) = p(u), and it runs from 0 at
// u = 0 to erfc(0) = 1 as u grows. (The tests check F against a numerical
// Laplace transform of p and against S.)
//
// Its median: erfc(x) = 1/2 at x = erfc^-1(1/2) = 0.476936..., so
// k_median tau = 1 / (4 x^2) = 1.0990.
constexpr double ERFC_HALF = 0.4769362762044699;

// The spread of ln k: u = 1 / (2 Z^2) for a standard normal Z (F(u) =
// P(|Z| > 1/sqrt(2u)) = erfc(1 / (2 sqrt(u)))), so ln u = -ln 2 - ln Z^2,
// and Var ln Z^2 = Var ln chi^2_1 = psi'(1/2) = pi^2 / 2: sd ln k = pi / sqrt(2).
constexpr double STRETCHED_LNK_SD = PI / SQRT2;

double Step(double k, double at) { return k >= at ? 1.0 : 0.0; }

}   // namespace

Decay SingleRate(double k) { return TwoRates(k, k); }

Decay TwoRates(double k1, double k2)
{
    Decay d;
    d.kind = Decay::RATES;
    d.rate_low = k1;
    d.rate_high = k2;
    return d;
}

Decay LogNormal(double median, double width)
{
    Decay d;
    d.kind = Decay::LOG_NORMAL;
    d.median = median;
    d.width = width;
    return d;
}

Decay Stretched(double tau)
{
    Decay d;
    d.kind = Decay::STRETCHED;
    d.tau = tau;
    return d;
}

double Survival(const Decay &d, double t)
{
    switch (d.kind) {
    case Decay::RATES: return 0.5 * (std::exp(-d.rate_low * t) + std::exp(-d.rate_high * t));
    case Decay::LOG_NORMAL: {
        double sum = 0, weights = 0;
        for (int i = 0; i < Z_POINTS; i++) {
            double z = -Z_MAX + Z_STEP * i;
            double w = std::exp(-0.5 * z * z);
            sum += w * std::exp(-d.median * std::exp(d.width * z) * t);
            weights += w;
        }
        return sum / weights;
    }
    case Decay::STRETCHED: return std::exp(-std::sqrt(t / d.tau));
    }
    return NAN;
}

double TrueF(const Decay &d, double k)
{
    switch (d.kind) {
    case Decay::RATES: return 0.5 * (Step(k, d.rate_low) + Step(k, d.rate_high));
    case Decay::LOG_NORMAL: return 0.5 * std::erfc(-std::log(k / d.median) / (d.width * SQRT2));
    case Decay::STRETCHED: return k > 0 ? std::erfc(1 / (2 * std::sqrt(k * d.tau))) : 0.0;
    }
    return NAN;
}

double TrueMedian(const Decay &d)
{
    switch (d.kind) {
    case Decay::RATES: return std::sqrt(d.rate_low * d.rate_high);
    case Decay::LOG_NORMAL: return d.median;
    case Decay::STRETCHED: return 1 / (4 * ERFC_HALF * ERFC_HALF * d.tau);
    }
    return NAN;
}

double TrueQuantile(const Decay &d, double p)
{
    double lo = std::log(1e-12), hi = std::log(1e12);   // F(e^lo) < p <= F(e^hi)
    while (hi - lo > 1e-12) {
        double mid = 0.5 * (lo + hi);
        if (TrueF(d, std::exp(mid)) >= p)
            hi = mid;
        else
            lo = mid;
    }
    return std::exp(hi);
}

double TrueLnkSd(const Decay &d)
{
    switch (d.kind) {
    case Decay::RATES: return 0.5 * std::log(d.rate_high / d.rate_low);
    case Decay::LOG_NORMAL: return d.width;
    case Decay::STRETCHED: return STRETCHED_LNK_SD;
    }
    return NAN;
}

}   // namespace accuracy

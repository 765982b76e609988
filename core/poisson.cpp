/*
 * Turns raw generator outputs into uniform, normal and Poisson draws, all through Uniform. Poisson
 * rounds one scaled Normal draw from LARGE_MEAN up and sums SmallPoisson counts below it. The
 * generator is the only state, so the order of calls decides the results.
 */
#include "core/poisson.h"

#include <cmath>

#include "core/constants.h"

namespace vortamel {

namespace {

constexpr double TWO_TO_MINUS_53 = 1.1102230246251565e-16;
constexpr double PIECE = 30;   // largest mean drawn by Knuth's product in one go

// Knuth's method: the number of uniforms whose running product stays above exp(-m).
std::int64_t SmallPoisson(double m, std::mt19937_64 &rng)
{
    const double limit = std::exp(-m);
    std::int64_t count = 0;
    double product = Uniform(rng);
    while (product > limit) {
        product *= Uniform(rng);
        count++;
    }
    return count;
}

}   // namespace

double Uniform(std::mt19937_64 &rng) { return (double)((rng() >> 11) + 1) * TWO_TO_MINUS_53; }

double Normal(std::mt19937_64 &rng)
{
    // The two declarators are evaluated left to right, which fixes which output feeds which
    // factor.
    double u1 = Uniform(rng), u2 = Uniform(rng);
    return std::sqrt(-2 * std::log(u1)) * std::cos(TWO_PI * u2);
}

std::int64_t Poisson(double lambda, std::mt19937_64 &rng)
{
    if (lambda >= LARGE_MEAN) {
        double x = std::floor(lambda + std::sqrt(lambda) * Normal(rng) + 0.5);
        return x > 0 ? (std::int64_t)x : 0;
    }
    if (lambda <= 0)
        return 0;
    // A mean of 100 gives 4 pieces of mean 25.
    const int pieces = (int)std::ceil(lambda / PIECE);
    const double m = lambda / pieces;
    std::int64_t count = 0;
    for (int i = 0; i < pieces; i++)
        count += SmallPoisson(m, rng);
    return count;
}

}   // namespace vortamel

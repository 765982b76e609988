// Random numbers that are the same on every machine: std::mt19937_64, whose
// output the C++ standard fixes, turned into uniform, normal and Poisson
// draws by the algorithms written out here (the standard library's
// distributions are free to use any algorithm, and do differ between
// libraries).
#pragma once

#include <cstdint>
#include <random>

namespace vortamel {

// Uniform on (0, 1]: the top 53 bits of one output, plus one, times 2^-53.
// Never 0, so its logarithm is finite.
double Uniform(std::mt19937_64 &rng);

// Standard normal by Box-Muller from two uniforms (the cosine branch alone).
double Normal(std::mt19937_64 &rng);

// A Poisson count of mean lambda (0 for lambda <= 0). Exact below
// LARGE_MEAN: products of uniforms until they fall to exp(-m) (Knuth), on
// pieces of mean m <= 30 (so exp(-m) stays far from underflow) whose counts
// add up, as independent Poisson counts do. From LARGE_MEAN up the normal
// approximation round(lambda + sqrt(lambda) Z), at least 0: its skewness
// error 1/sqrt(lambda) is then below 3 %, a relative error of the count's
// distribution far below the Poisson spread itself.
inline constexpr double LARGE_MEAN = 1000;
std::int64_t Poisson(double lambda, std::mt19937_64 &rng);

}   // namespace vortamel

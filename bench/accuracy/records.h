// Decay records made from a known survival curve, as the analysis reads
// them: value n is the count of events up to the end of bin n.
#pragma once

#include <random>
#include <span>
#include <vector>

#include "bench/accuracy/decays.h"

namespace accuracy {

// S(n) at the bin edges n = 0, 1, ..., bins (S(0) = 1).
std::vector<double> SurvivalAtEdges(const Decay &decay, int bins);

// The expected record of `total` events: D(n) = total (1 - S(n + 1)) for
// n = 0 .. bins - 1 (edges holds bins + 1 values), each rounded to a float
// once. A record that stops before the decay has ended has a last value
// below `total`.
std::vector<float> ExpectedRecord(std::span<const double> edges, double total);

// The same record measured: the count of bin n drawn from a Poisson
// distribution of mean total (S(n) - S(n + 1)) and the counts summed exactly
// in integers, each sum a float (exact to 2^24 events).
std::vector<float> MeasuredRecord(std::span<const double> edges, double total, std::mt19937_64 &rng);

}   // namespace accuracy

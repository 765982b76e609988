// The distribution around the extrapolation: the phase samples and the first
// estimate of F before it, the density with its error bars after it.
#pragma once

#include <span>

#include "core/analysis.h"

namespace vortamel {

// Clamp the smoothed measured phase[48..463] into samples[0..415]: 0 below
// kmin/2, 1 above kmax/2 (the printed rates are twice the grid rates), and 0
// at indices 0 and 1.
void PhaseSamples(std::span<const float, POSITIONS> phase, std::span<float, GRID> samples, float kmin,
                  float kmax);

// First estimate of F (cumul[0] = 0) from the phase samples, survival form;
// its 416 increments go to increments[48..463].
void FirstEstimate(std::span<float, POSITIONS> increments, std::span<const float, GRID> samples,
                   std::span<float, CUMUL> cumul, float meanlife, Workers *workers = nullptr);

// The increments smoothed (margins zeroed, option 1) and summed: a smoothed
// F at position n + 48.
void SmoothCumul(std::span<float, POSITIONS> increments);

// Row k (1..415): the smallest window around k that holds more than 1% of
// the smoothed F, the density over it, and the error bars.
DistributionRow Density(std::span<const float, POSITIONS> smoothed, std::span<const float, CUMUL> cumul, int k);

} // namespace vortamel

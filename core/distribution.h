// The distribution around the extrapolation: the phase samples and the first
// estimate of F before it, the density with its error bars after it.
#pragma once

#include <span>

#include "core/constants.h"

namespace vortamel {

class Workers;

// Row k (1..415) of the distribution table, as it is printed: rates are
// twice the grid rates (the grid rate k_n stands for the record's 2 k_n).
struct DistributionRow {
    double k;           // k_k + k_(k+1), in reciprocal bins
    float F;            // F(k), the cumulative probability
    double F_error;     // +/-F(k) = 0.037 sqrt(F)
    double lnk_error;   // +/-ln k = 0.025 per grid step of the window
    float density;      // dF/dln k over the window
    int window;         // half-width of the window, 1..36 grid steps
};

// Clamp the smoothed measured phase[48..463] into samples[0..415]: 0 below
// kmin/2, 1 above kmax/2 (the printed rates are twice the grid rates), and 0
// at indices 0 and 1.
void PhaseSamples(std::span<const float, POSITIONS> phase, std::span<float, GRID> samples, float kmin, float kmax);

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

}   // namespace vortamel

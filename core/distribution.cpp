/*
 * Turns measured phase into a first cumulative distribution F, and a finished F into table rows.
 * Clamped samples feed Cumulate, whose F is differenced into increments. SmoothCumul overwrites
 * these with a smoothed running sum, so it must run before Density, which sizes its window on that
 * sum.
 */
#include "core/distribution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/cumulative.h"
#include "core/scalars.h"
#include "core/smooth.h"

namespace vortamel {

void PhaseSamples(std::span<const float, POSITIONS> phase, std::span<float, GRID> samples, float kmin, float kmax)
{
    for (int k = 0; k < GRID; k++) {
        float g = phase[k + POSITION_OF_0];
        samples[k] = Min(Max(0, g), 1);
        if ((double)kmin / 2 > rate(k))
            samples[k] = 0;
        if ((double)kmax / 2 < rate(k))
            samples[k] = 1;
    }
    // Set last, so these two stay 0 even where the kmax bound has just put 1.
    samples[0] = 0;
    samples[1] = 0;
}

void FirstEstimate(std::span<float, POSITIONS> increments, std::span<const float, GRID> samples,
                   std::span<float, CUMUL> cumul, float meanlife, Workers *workers)
{
    std::array<float, CUMUL> theta;
    for (int n = 0; n < GRID; n++)
        theta[n] = samples[n];
    // The samples fill only GRID of the CUMUL entries, and theta starts uninitialised.
    theta[GRID] = 0;
    cumul[0] = 0;
    Cumulate(cumul, theta, SURVIVAL_FORM, meanlife, workers);
    for (int i = 0; i < GRID; i++)
        increments[i + POSITION_OF_0] = (float)((double)cumul[i + 1] - cumul[i]);
}

void SmoothCumul(std::span<float, POSITIONS> f)
{
    for (int m = 0; m < POSITION_OF_0; m++)
        f[m] = 0;
    for (int m = POSITION_OF_0 + GRID; m < POSITIONS; m++)
        f[m] = 0;
    SmoothOut(f, SMOOTH_CUMULATIVE);
    // Runs upward in place: f[m - 1] is already a sum when f[m] is added.
    for (int m = 1; m < POSITIONS; m++)
        f[m] = (float)((double)f[m - 1] + f[m]);
}

DistributionRow Density(std::span<const float, POSITIONS> smoothed, std::span<const float, CUMUL> cumul, int k)
{
    // The three index rules near the grid ends differ on purpose: the window
    // mass reflects at 0 and stops at 416, the mass in F stops at both ends,
    // and the smoothed fallback reads into the margins.
    const float *func = smoothed.data() + POSITION_OF_0;
    const int top = CUMUL - 1;
    int j;
    for (j = 1; j <= WINDOW_MAX; j++) {
        float f = (float)((double)func[std::min(k + j, top)] - func[std::abs(k - j)]);
        if (f > WINDOW_MASS)
            break;
    }
    // Without a break the loop leaves j one past the limit.
    if (j > WINDOW_MAX)
        j = WINDOW_MAX;

    float g;
    double D = (double)cumul[std::min(k + j, top)] - cumul[std::max(k - j, 0)];
    if (D <= DENSITY_FLOOR)
        g = (float)(D * 0.5 / j);
    else
        g = (float)(Max(0, (float)((double)func[k + j] - func[k - j])) * 0.5 / j);

    float F = cumul[k];
    return {(double)rate(k) + rate(k + 1), F, F_ERROR * std::sqrt((double)F), LNK_ERROR * j, g, j};
}

}   // namespace vortamel

/*
 * Turns a phase curve on the rate grid into a cumulative distribution, a density and their printed
 * tables. The functions share func, in which grid point k sits at index k + 48 with a margin of 48
 * entries at either end. PhaseSamples must run first, since FirstEstimate integrates its samples
 * and leaves the increments in func. SmoothCumul turns increments into a running sum, and
 * DistributionTable reads that sum through Density for each row.
 */
#include "driver/distribution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "display/graphics.h"
#include "numerics/cumulative.h"
#include "numerics/plotmap.h"
#include "numerics/scalars.h"
#include "numerics/smooth.h"

void PhaseSamples(const float *func, float *cphase, float *Cumul, float kk, float KK)
{
    for (int k = 0; k <= 415; k++) {
        float g = func[k + 48];
        cphase[k] = Min(Max(0, g), 1);
        // The printed rates are twice the grid rates, so the bounds are halved here.
        if ((double)kk / 2 > rate(k))
            cphase[k] = 0;
        if ((double)KK / 2 < rate(k))
            cphase[k] = 1;
    }
    Cumul[0] = 0;
    // Set after the loop, so these two samples are 0 even where the KK bound made them 1.
    cphase[0] = 0;
    cphase[1] = 0;
}

void FirstEstimate(float *func, const float *cphase, float *Cumul, float meanlife)
{
    float theta[417];
    for (int n = 0; n <= 415; n++)
        theta[n] = cphase[n];
    theta[416] = 0;
    Cumulate(Cumul, theta, SURVIVAL_FORM, meanlife);
    // The 417 cumulative values give 416 increments; the first one reads Cumul[0], which
    // PhaseSamples set to 0.
    for (int i = 0; i <= 415; i++)
        func[i + 48] = (float)((double)Cumul[i + 1] - Cumul[i]);
}

float *SmoothCumul(float *func)
{
    // Both margins are cleared before smoothing, or old values there would spread into the grid
    // and into the sum.
    for (int m = 0; m <= 47; m++)
        func[m] = 0;
    for (int m = 464; m <= 511; m++)
        func[m] = 0;
    func = SmoothOut(func, 1);
    for (int m = 1; m <= 511; m++)
        func[m] = (float)((double)func[m - 1] + func[m]);
    return func;
}

void Density(const float *func, const float *Cumul, int k, int *jout, float *g)
{
    // The smallest window around k that holds more than 1% of the smoothed
    // mass; the three index rules near the grid ends differ on purpose.
    int j;
    // With k = 2 and j = 5 the lower index is mirrored to 3 here and held at 0 for D, while the
    // final difference reads the margin at func[45].
    for (j = 1; j <= 36; j++) {
        float f = (float)((double)func[48 + std::min(k + j, 416)] - func[48 + std::abs(k - j)]);
        if (f > 0.01)
            break;
    }
    // A loop that ends without a break leaves j at 37, one past the widest window.
    if (j > 36)
        j = 36;

    // The unsmoothed mass in the window. Up to 0.005 it gives the density itself; above that the
    // smoothed difference does, cut off at 0.
    double D = (double)Cumul[std::min(k + j, 416)] - Cumul[std::max(k - j, 0)];
    if (D <= 0.005)
        *g = (float)(D * 0.5 / j);
    else
        *g = (float)(Max(0, (float)((double)func[48 + k + j] - func[48 + k - j])) * 0.5 / j);
    *jout = j;
}

void DistributionTable(FILE *Anal, const float *func, const float *Cumul)
{
    setcolor(5);
    for (int k = 1; k <= 415; k++) {
        int j;
        float g;
        Density(func, Cumul, k, &j, &g);
        std::fprintf(Anal, "%f\t%f\t%f\t%f\t%f\n", (double)rate(k) + rate(k + 1), (double)Cumul[k],
                     0.037 * std::sqrt((double)Cumul[k]), 0.025 * j, (double)g);
        // A dot at the density and a bar across the window.
        int y = PlotY(g, 500);
        circle(PlotX(rate(k)), y, 0);
        line(PlotX(rate(k - j)), y, PlotX(rate(k + j)), y);
    }
}

void PhaseTable(FILE *Anal, const float *cphase)
{
    std::fputs("\n=======Phase Function========\n", Anal);
    std::fputs("k\t\tphi(ik)/pi\n", Anal);
    // Starts at 2 because PhaseSamples forces samples 0 and 1 to 0.
    for (int i = 2; i <= 415; i++)
        std::fprintf(Anal, "%f\t%f\n", 2.0 * rate(i - 1), (double)cphase[i]);
}

/*
 * Stateless helpers returning float; the angle and the kernel catch near-zero divisors before
 * dividing.
 */
#include "core/scalars.h"

#include <cmath>

#include "core/constants.h"

namespace vortamel {

float rate(int i) { return (float)(RATE_0 * std::exp(i * H / STEPS_PER_H)); }

void ClearMat(int n, float *a)
{
    for (int i = 0; i < n; i++)
        a[i] = 0.0f;
}

float phi(float s, float c)
{
    if (Abs(c) < VERTICAL)
        return 0.5f;
    double t = std::atan((double)s / (double)c) / PI;
    // s = 1, c = -1 gives t = -0.25, returned as 0.75.
    if ((double)s * (double)c < 0)
        return (float)(t + 1);
    return (float)t;
}

float FJ(float x, float y)
{
    // Rounded to float before the test, so a difference that rounds to 1 takes the limit.
    float d = (float)((double)x - (double)y);
    if (Abs(d) < 1) {
        double dx = (double)x - (double)y;
        return (float)((std::sin(PI * x) + std::sin(PI * y)) / PI / (1 - dx * dx));
    }
    return 0.5f;
}

}   // namespace vortamel

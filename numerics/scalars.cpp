#include "numerics/scalars.h"

#include <cmath>

static const double PI = 3.141592653589793;

// 36 grid steps per factor 1 + sqrt(2): 0.881373587019543 = ln(1 + sqrt(2)).
float rate(int i)
{
    return (float)(5e-05 * std::exp(i * 0.881373587019543 / 36));
}

void ClearMat(int n, float *a)
{
    for (int i = 0; i < n; i++)
        a[i] = 0.0f;
}

float phi(float s, float c)
{
    if (Abs(c) < 1e-20)
        return 0.5f;
    double t = std::atan((double)s / (double)c) / PI;
    if ((double)s * (double)c < 0)
        return (float)(t + 1);
    return (float)t;
}

// (sin(pi x) + sin(pi y)) / pi / (1 - (x - y)^2); its limit 0.5 where |x - y| = 1.
float FJ(float x, float y)
{
    float d = (float)((double)x - (double)y);
    if (Abs(d) < 1) {
        double dx = (double)x - (double)y;
        return (float)((std::sin(PI * x) + std::sin(PI * y)) / PI / (1 - dx * dx));
    }
    return 0.5f;
}

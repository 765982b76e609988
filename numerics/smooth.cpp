#include "numerics/smooth.h"

#include <cmath>

#include "numerics/fft.h"

static const double PI = 3.141592653589793;

// Frequency p of the packed spectrum (both parts) is weighed by
// H(p) = sin(pi p / c) / (pi p / c), the response of a centred moving average
// of 512 / c samples; the sum (element 0) and the alternating component
// (element 1) pass unchanged.
float *SmoothOut(float *rugged, int option)
{
    rdft(512, (float)std::cos(PI / 512), (float)std::sin(PI / 512), rugged);
    if (option == 1 || option == 3) {
        double c = option == 1 ? 14.22 : 21.33;
        for (int i = 2; i < 512; i++) {
            double t = (i / 2) * PI / c;
            rugged[i] = (float)((double)rugged[i] * std::sin(t) / t);
        }
    }
    rdft(512, (float)std::cos(PI / 512), (float)-std::sin(PI / 512), rugged);
    // The inverse gives 256 times the samples.
    for (int i = 0; i < 512; i++)
        rugged[i] = (float)((double)rugged[i] / 256);
    return rugged;
}

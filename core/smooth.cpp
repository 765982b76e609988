#include "core/smooth.h"

#include <cmath>

#include "core/fft.h"

namespace vortamel {

// Frequency p of the packed spectrum (both parts) is weighed by
// H(p) = sin(pi p / c) / (pi p / c), the response of a centred moving average
// of 512 / c samples; the sum (element 0) and the alternating component
// (element 1) pass unchanged.
void SmoothOut(std::span<float, POSITIONS> rugged, int option)
{
    rdft(POSITIONS, (float)std::cos(PI / POSITIONS), (float)std::sin(PI / POSITIONS), rugged.data());
    if (option == SMOOTH_CUMULATIVE || option == SMOOTH_PHASE) {
        double c = option == SMOOTH_CUMULATIVE ? SMOOTH_CUMULATIVE_C : SMOOTH_PHASE_C;
        for (int i = 2; i < POSITIONS; i++) {
            double t = (i / 2) * PI / c;
            rugged[i] = (float)((double)rugged[i] * std::sin(t) / t);
        }
    }
    rdft(POSITIONS, (float)std::cos(PI / POSITIONS), (float)-std::sin(PI / POSITIONS), rugged.data());
    // The inverse gives 256 times the samples.
    for (int i = 0; i < POSITIONS; i++)
        rugged[i] = (float)((double)rugged[i] / (POSITIONS / 2));
}

}   // namespace vortamel

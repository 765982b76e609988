#include "core/cumulative.h"

#include <array>
#include <cmath>

#include "core/scalars.h"
#include "core/workers.h"

namespace vortamel {

namespace {
constexpr int PRODUCT_GRAIN = 4;   // products a thread takes at a time, 414 powers each
}

// f_i is the product, over the grid intervals m other than i, of
// |1 - x_i / x_m| raised to the phase jump theta_m - theta_(m+1)
// (x_m = (k_m + k_(m+1)) / 2 the interval's midpoint), times the factor of the
// jump at x_i itself and the interval kernel FJ. f is rounded to a float
// after every factor.
void Cumulate(std::span<float, CUMUL> F, std::span<const float, CUMUL> theta, CumulForm form, float meanlife,
              Workers *workers)
{
    std::array<float, CUMUL> k;
    std::array<double, GRID> s, d;   // twice the midpoint and the phase jump of interval m
    for (int n = 0; n < CUMUL; n++)
        k[n] = rate(n);
    for (int m = 0; m < GRID; m++) {
        s[m] = (double)k[m] + k[m + 1];
        d[m] = (double)theta[m] - theta[m + 1];
    }

    std::array<float, GRID> product;
    ParallelFor(workers, GRID, PRODUCT_GRAIN, [&](int begin, int end) {
        for (int i = begin; i < end; i++) {
            float f = 1;
            // j <= i stands for interval j - 1, j > i for interval j. An interval
            // without a phase jump has the factor pow(base, 0) = 1 exactly, and
            // f * 1 rounds back to f, so it is passed over.
            for (int j = 1; j <= GRID - 2; j++) {
                int m = j <= i ? j - 1 : j;
                if (d[m] == 0)
                    continue;
                float base = (float)(1 - s[i] / s[m]);
                f = (float)(f * std::pow((double)Abs(base), d[m]));
            }

            double q = (double)k[i] / k[i + 1];
            double jump = (1 + std::sqrt(1 - 0.25 * (1 - q) * (1 - q))) / (1 - q) / 0.5;
            f = (float)(f * std::pow(jump, (double)theta[i + 1] - theta[i]));

            if (form == SURVIVAL_FORM) {
                f = (float)(f * s[i]);
                f = (float)(f * (double)meanlife);
            }
            product[i] = (float)(f * (double)FJ(theta[i], theta[i + 1]));
        }
    });

    for (int i = 0; i < GRID; i++)
        F[i + 1] = Min(1.0f, (float)(F[i] + product[i] * (1 - 2 * (double)k[i] / s[i])));
}

}   // namespace vortamel

#include "core/extrapolate.h"

#include <cmath>

#include "core/scalars.h"
#include "core/workers.h"

namespace vortamel {

namespace {
constexpr int LANES = 4;              // columns summed side by side
constexpr int COLUMN_GRAIN = LANES;   // columns a thread takes at a time
}

void RayValues(std::span<float, COLUMNS> row, std::span<const float, CUMUL> F, float y, CumulForm form,
               Workers *workers)
{
    const int terms = GRID - 2;   // F_0..F_414: 414 increments
    std::array<double, GRID - 2> k, w;
    for (int j = 0; j < terms; j++) {
        k[j] = rate(j);
        double dF = (double)F[j + 1] - F[j];
        w[j] = form == DECAY_FORM ? k[j] * dF : dF;
    }
    double sn = std::sin((double)y * PI / 2), cs = std::cos((double)y * PI / 2);

    // The columns' sums are independent: LANES of them interleave.
    ParallelFor(workers, COLUMNS, COLUMN_GRAIN, [&](int begin, int end) {
        for (int c = begin; c < end; c += LANES) {
            double u[LANES], v[LANES];
            float C[LANES] = {0, 0, 0, 0}, S[LANES] = {0, 0, 0, 0};
            for (int q = 0; q < LANES; q++) {
                double r = rate(c + q - COLUMN_OF_0);
                u[q] = r * sn;
                v[q] = r * cs;
            }
            for (int j = 0; j < terms; j++)
                for (int q = 0; q < LANES; q++) {
                    float sum = (float)((k[j] - u[q]) * (k[j] - u[q]) + v[q] * v[q]);
                    C[q] = (float)(C[q] + (k[j] - u[q]) * w[j] / sum);
                    S[q] = (float)(S[q] + v[q] * w[j] / sum);
                }
            for (int q = 0; q < LANES; q++)
                row[c + q] = phi(S[q], C[q]);
        }
    });
}

void CoarseCorrection(Rows &a, std::span<const float, GRID> phase)
{
    const int L = STEPS_PER_H;
    for (int c = L; c <= COLUMN_OF_0 + GRID - 1; c++) {
        float P = phase[c - COLUMN_OF_0];
        // The real axis, 36 grid steps below the ray a[1], with the measured
        // phase in its place: R is what the stencil leaves over.
        double R = (double)a[0][c] + a[1][c - L] + a[1][c + L] - 4 * (double)a[1][c] + P;
        a[2][c] = (float)(P + R * 2 * PI / std::sqrt(SQRT_ARG));
        if (P == 0.0 || P == 1.0)
            a[2][c] = P;
        a[2][c] = Min(1.0f, Max(0, a[2][c]));
    }
}

void FineExtrapolation(Rows &a, float y)
{
    // The phase of the transform on the ray y lies in [0, (1 + y) / 2].
    float top = (float)((double)y / 2 + 0.5);
    for (int c = 1; c <= COLUMNS - 2; c++) {
        a[2][c] = (float)(4 * (double)a[1][c] - a[1][c - 1] - a[1][c + 1] - a[0][c]);
        a[2][c] = Min(1.0f, Min(top, Max(0, a[2][c])));
    }
}

void Extrapolate(std::span<float, CUMUL> cumul, std::span<float, GRID> phase, float meanlife, const Progress *progress,
                 Workers *workers)
{
    Rows a{};
    // theta_n = a[2][n + 24], n = 0..416
    std::span<const float, CUMUL> theta(a[2].data() + COLUMN_OF_0, CUMUL);
    float y = 0;

    // Coarse stage: rays 2h and h above the real axis, survival transform of
    // the first estimate; F rebuilt from the corrected phase.
    for (int k = 0; k <= 1; k++) {
        y = (float)(2 * k * H / PI + COARSE_Y0);
        RayValues(a[k], cumul, y, SURVIVAL_FORM, workers);
    }
    CoarseCorrection(a, phase);
    cumul[0] = 0;
    Cumulate(cumul, theta, SURVIVAL_FORM, meanlife, workers);

    // Fine stage: rays 2h/36 and h/36 above the real axis, decay transform of
    // the rebuilt F; one grid step down from the lower ray is the real axis.
    for (int k = 0; k <= 1; k++) {
        y = (float)(2 * k * H / PI / 3 / 12 + FINE_Y0);
        RayValues(a[k], cumul, y, DECAY_FORM, workers);
    }
    y = (float)(y + FINE_YSTEP);
    FineExtrapolation(a, y);
    Report(progress, PHASE_EXTRAPOLATED);

    Cumulate(cumul, theta, DECAY_FORM, meanlife, workers);
    for (int n = 0; n < GRID; n++)
        phase[n] = theta[n];
}

}   // namespace vortamel

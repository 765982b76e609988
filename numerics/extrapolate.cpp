#include "numerics/extrapolate.h"

#include <cmath>

#include "display/graphics.h"
#include "display/panel.h"
#include "numerics/plotmap.h"
#include "numerics/scalars.h"

static const double PI = 3.141592653589793;
static const double h = 0.881373587019543;    // the coarse lattice spacing, 36 grid steps

void RayValues(float *row, const float *F, float y, CumulForm form)
{
    double k[414], w[414];
    for (int j = 0; j <= 413; j++) {
        k[j] = rate(j);
        double dF = (double)F[j + 1] - F[j];
        w[j] = form == DECAY_FORM ? k[j] * dF : dF;
    }
    double sn = std::sin((double)y * PI / 2), cs = std::cos((double)y * PI / 2);

    // Four columns at a time: their sums are independent and interleave.
    for (int c = 0; c < 512; c += 4) {
        double u[4], v[4];
        float C[4] = {0, 0, 0, 0}, S[4] = {0, 0, 0, 0};
        for (int q = 0; q < 4; q++) {
            double r = rate(c + q - 24);
            u[q] = r * sn;
            v[q] = r * cs;
        }
        for (int j = 0; j <= 413; j++)
            for (int q = 0; q < 4; q++) {
                float sum = (float)((k[j] - u[q]) * (k[j] - u[q]) + v[q] * v[q]);
                C[q] = (float)(C[q] + (k[j] - u[q]) * w[j] / sum);
                S[q] = (float)(S[q] + v[q] * w[j] / sum);
            }
        for (int q = 0; q < 4; q++)
            row[c + q] = phi(S[q], C[q]);
    }
}

void CoarseCorrection(float *a, const float *phase)
{
    const float *a0 = a, *a1 = a + 512;
    float *a2 = a + 1024;
    for (int c = 36; c <= 439; c++) {
        float P = phase[c - 24];
        // The real axis, 36 grid steps below the ray a[1], with the measured
        // phase in its place: R is what the stencil leaves over.
        double R = (double)a0[c] + a1[c - 36] + a1[c + 36] - 4 * (double)a1[c] + P;
        a2[c] = (float)(P + R * 2 * PI / std::sqrt(27.0));
        if (P == 0.0 || P == 1.0)
            a2[c] = P;
        a2[c] = Min(1.0f, Max(0, a2[c]));
    }
}

void FineExtrapolation(float *a, float y)
{
    const float *a0 = a, *a1 = a + 512;
    float *a2 = a + 1024;
    // The phase of the transform on the ray y lies in [0, (1 + y) / 2].
    float top = (float)((double)y / 2 + 0.5);
    for (int c = 1; c <= 510; c++) {
        a2[c] = (float)(4 * (double)a1[c] - a1[c - 1] - a1[c + 1] - a0[c]);
        a2[c] = Min(1.0f, Min(top, Max(0, a2[c])));
    }
}

float *finephi(float *Cumul, float *phase, float meanlife)
{
    float a[1536];
    const float *theta = a + 1024 + 24;    // theta_n = a[2][n + 24], n = 0..416
    float y = 0;

    ClearMat(1536, a);

    // Coarse stage: rays 2h and h above the real axis, survival transform of
    // the first estimate; F rebuilt from the corrected phase.
    for (int k = 0; k <= 1; k++) {
        y = (float)(2 * k * h / PI + (-0.12219970467836025));
        RayValues(a + 512 * k, Cumul, y, SURVIVAL_FORM);
    }
    CoarseCorrection(a, phase);
    Cumul[0] = 0;
    Cumulate(Cumul, theta, SURVIVAL_FORM, meanlife);

    // Fine stage: rays 2h/36 and h/36 above the real axis, decay transform of
    // the rebuilt F; one grid step down from the lower ray is the real axis.
    for (int k = 0; k <= 1; k++) {
        y = (float)(2 * k * h / PI / 3 / 12 + 0.9688277859811567);
        RayValues(a + 512 * k, Cumul, y, DECAY_FORM);
    }
    y = (float)(y + 0.01558610700942167);
    FineExtrapolation(a, y);

    CheckMark(2);
    setviewport(10, 10, 400, 470, 1);
    // Each phase value is drawn at the abscissa of the grid index below its own.
    for (int n = 2; n <= 415; n++) {
        setcolor(14);
        circle(PlotX(rate(n - 1)), PlotY(theta[n], 10), 1);
    }

    setcolor(3);
    Cumulate(Cumul, theta, DECAY_FORM, meanlife);
    for (int i = 0; i <= 415; i++)
        line(PlotX(rate(i)), PlotY(Cumul[i], 10), PlotX(rate(i + 1)), PlotY(Cumul[i + 1], 10));

    for (int n = 0; n <= 415; n++)
        phase[n] = theta[n];
    return Cumul;
}

#include "numerics/phase.h"

#include <cmath>

#include "display/panel.h"
#include "numerics/fft.h"
#include "numerics/scalars.h"
#include "numerics/survival.h"

static const double PI = 3.141592653589793;
static const double TWOPI = 6.283185307179586;

// Neighbouring rays lie 12 grid steps apart in angle: yStep pi/2 = ln(1 + sqrt(2)) / 3.
static const float yStep = (float)0.1870332807302475;
// 1 - 2 ln(1 + sqrt(2)) / pi: the y of ray 5, three steps below y = 1.
static const double Y5 = 0.43890014766081986;

// The transform of the survival curve s(t) = N - D(t) at the complex rate
// 2k (sin a + J cos a): the 2048 samples of the window, spaced binsize / 2, by
// one real Fourier transform; the constant N - D_T beyond them in closed form.
void TransformRay(int datasize, const float *d, float y, int first, int last, float *row)
{
    float p[2048];
    double weight[2048];
    const float theta = (float)(PI / 2048);
    const float wr = (float)std::cos((double)theta);
    const float wi = (float)std::sin((double)theta);
    const float small = 0;
    const float big = (float)((double)y / 2 + 0.5);
    const double alpha = (double)y * PI / 2;
    const double cosa = std::cos(alpha);
    const double tana = std::tan(alpha);
    const double cos2 = std::pow(cosa, 2.0);

    // The damping exp(2k t_j sin a) depends on j and the ray only.
    for (int j = 0; j < 2048; j++)
        weight[j] = std::exp(tana * j * TWOPI / 2048);

    for (int i = first; i <= last; i++) {
        const float binsize = (float)((TWOPI / cosa / 2048) / (double)rate(i - 48));
        Survival(datasize, binsize, d, p);
        // The integral of the constant tail over the whole half-line.
        float S = (float)(cos2 * ((double)datasize - (double)p[0]) * 2048 / TWOPI);
        float C = (float)(-(double)S * tana);
        for (int j = 0; j < 2048; j++)
            p[j] = (float)((double)p[j] * weight[j]);
        rdft1(2048, wr, wi, p);   // of the spectrum only p[2] and p[3] are read
        C = (float)((double)C + (double)p[2]);
        S = (float)((double)S + (double)p[3]);
        row[i] = phi(S, C);
        row[i] = Max(small, Min(row[i], big));
    }
}

float *ObtainPhase(int datasize, const float *d)
{
    // Rows 1 and 2 of p keep ray 2 and the result: p must outlive the call.
    static float p[2048];
    float a[3][512];
    const float small = 0;
    float big = 0;

    ClearMat(3 * 512, a[0]);

    // Rays 0 and 1 by transform, ray 0 only as far as the stencil reads it.
    TransformRay(datasize, d, (float)(0 * (double)yStep + (Y5 - 5 * (double)yStep)), 12, 499, a[0]);
    TransformRay(datasize, d, (float)(1 * (double)yStep + (Y5 - 5 * (double)yStep)), 0, 511, a[1]);
    CheckMark(1);

    // Rays 2 to 5: the five-point Laplacian centred on the middle ray, spacing
    // 12 positions along and one ray across, set to zero.
    ClearMat(2048, p);
    for (int s = 0; s <= 3; s++) {
        const float y = (float)(s * (double)yStep + (Y5 - 3 * (double)yStep));
        big = (float)((double)y / 2 + 0.5);
        for (int i = 12 + 12 * s; i <= 499 - 12 * s; i++) {
            a[2][i] = (float)(4.0 * (double)a[1][i] - ((double)a[1][i - 12] + (double)a[1][i + 12])
                              - (double)a[0][i]);
            a[2][i] = Max(small, Min(a[2][i], big));
            if (s == 0)
                p[512 + i] = a[2][i];
        }
        for (int i = 12 + 12 * s; i <= 499 - 12 * s; i++) {
            a[0][i] = a[1][i];
            a[1][i] = a[2][i];
        }
    }

    // y = 1: the same stencil with spacing 36 and three rays, centred on ray 5
    // between ray 2 and y = 1; beyond the grid ray 5 takes its bounds 0 and big.
    for (int i = 0; i < 48; i++)
        a[1][i] = 0;
    for (int i = 464; i < 512; i++)
        a[1][i] = big;
    for (int i = 48; i <= 463; i++)
        p[1024 + i] = (float)(4.0 * (double)a[1][i] - (double)a[1][i - 36] - (double)a[1][i + 36]
                              - (double)p[512 + i]);
    return p + 1024;
}

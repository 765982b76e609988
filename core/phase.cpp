#include "core/phase.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/fft.h"
#include "core/scalars.h"
#include "core/survival.h"
#include "core/workers.h"

namespace vortamel {

namespace {

// Positions a thread takes at a time: each costs a resampling and a transform.
constexpr int POSITION_GRAIN = 4;

// The y of ray r of the march: r = 0, 1 the transform rays, 2..5 the stencil's.
float ray_y(int r)
{
    return r < 2 ? (float)(r * (double)YSTEP + (Y5 - 5 * (double)YSTEP))
                 : (float)((r - 2) * (double)YSTEP + (Y5 - 3 * (double)YSTEP));
}

// One ray's constants: its angle, the bound of its phase and the damping
// exp(2k t_j sin a), which depends on j and the ray only.
struct Ray {
    Ray(float y, int first, int last, std::span<float, POSITIONS> row)
        : first(first), last(last), row(row), big((float)((double)y / 2 + 0.5))
    {
        const double alpha = (double)y * PI / 2;
        cosa = std::cos(alpha);
        tana = std::tan(alpha);
        cos2 = std::pow(cosa, 2.0);
        for (int j = 0; j < WINDOW; j++)
            weight[j] = std::exp(tana * j * TWO_PI / WINDOW);
    }
    int first, last;
    std::span<float, POSITIONS> row;
    float big;
    double cosa, tana, cos2;
    std::array<double, WINDOW> weight;
};

// The transform of the survival curve s(t) = N - D(t) at the complex rate
// 2k (sin a + J cos a): the 2048 samples of the window, spaced binsize / 2, by
// one real Fourier transform; the constant N - D_T beyond them in closed form.
// The positions of all the rays are shared out together.
void transform_rays(int total, std::span<const float, RECORD_SIZE> d, std::span<const Ray> rays, Workers *workers)
{
    const float theta = (float)(PI / WINDOW);
    const Rdft1Plan plan(WINDOW, (float)std::cos((double)theta), (float)std::sin((double)theta));
    const float small = 0;
    int positions = 0;
    for (const Ray &r : rays)
        positions += r.last - r.first + 1;

    ParallelFor(workers, positions, POSITION_GRAIN, [&](int begin, int end) {
        std::array<float, WINDOW> p;
        for (int n = begin; n < end; n++) {
            const Ray *r = rays.data();
            int i = n;
            while (i > r->last - r->first)
                i -= r->last - r->first + 1, r++;
            i += r->first;
            const float binsize = (float)((TWO_PI / r->cosa / WINDOW) / (double)rate(i - POSITION_OF_0));
            Survival(binsize, d, p);
            // The integral of the constant tail over the whole half-line.
            float S = (float)(r->cos2 * ((double)total - (double)p[0]) * WINDOW / TWO_PI);
            float C = (float)(-(double)S * r->tana);
            for (int j = 0; j < WINDOW; j++)
                p[j] = (float)((double)p[j] * r->weight[j]);
            rdft1(plan, p.data());   // of the spectrum only p[2] and p[3] are read
            C = (float)((double)C + (double)p[2]);
            S = (float)((double)S + (double)p[3]);
            r->row[i] = phi(S, C);
            r->row[i] = Max(small, Min(r->row[i], r->big));
        }
    });
}

}   // namespace

void TransformRay(int total, std::span<const float, RECORD_SIZE> d, float y, int first, int last,
                  std::span<float, POSITIONS> row, Workers *workers)
{
    const Ray ray(y, first, last, row);
    transform_rays(total, d, {&ray, 1}, workers);
}

void MeasurePhase(int total, std::span<const float, RECORD_SIZE> d, std::span<float, POSITIONS> phase, Workers *workers)
{
    // Rays 0 and 1 by transform, ray 0 only as far as the stencil reads it.
    std::array<float, POSITIONS> ray0{}, ray1{};
    const int S = RAY_SPACING;
    const std::array<Ray, 2> rays = {Ray(ray_y(0), S, POSITIONS - 1 - S, ray0), Ray(ray_y(1), 0, POSITIONS - 1, ray1)};
    transform_rays(total, d, rays, workers);
    PhaseFromRays(ray0, ray1, phase);
}

void PhaseFromRays(std::span<const float, POSITIONS> ray0, std::span<const float, POSITIONS> ray1,
                   std::span<float, POSITIONS> phase)
{
    // The two most recent rays of the march and the next; ray 2 is kept for
    // the last stencil.
    std::array<std::array<float, POSITIONS>, 3> a{};
    std::copy(ray0.begin(), ray0.end(), a[0].begin());
    std::copy(ray1.begin(), ray1.end(), a[1].begin());
    std::array<float, POSITIONS> ray2{};
    const float small = 0;
    float big = 0;
    const int S = RAY_SPACING;

    // Rays 2 to 5: the five-point Laplacian centred on the middle ray, spacing
    // 12 positions along and one ray across, set to zero.
    for (int s = 0; s <= 3; s++) {
        const float y = ray_y(s + 2);
        big = (float)((double)y / 2 + 0.5);
        for (int i = S + S * s; i <= POSITIONS - 1 - S - S * s; i++) {
            a[2][i] = (float)(4.0 * (double)a[1][i] - ((double)a[1][i - S] + (double)a[1][i + S]) - (double)a[0][i]);
            a[2][i] = Max(small, Min(a[2][i], big));
            if (s == 0)
                ray2[i] = a[2][i];
        }
        for (int i = S + S * s; i <= POSITIONS - 1 - S - S * s; i++) {
            a[0][i] = a[1][i];
            a[1][i] = a[2][i];
        }
    }

    // y = 1: the same stencil with spacing 36 and three rays, centred on ray 5
    // between ray 2 and y = 1; beyond the grid ray 5 takes its bounds 0 and big.
    const int first = POSITION_OF_0, last = POSITION_OF_0 + GRID - 1, L = STEPS_PER_H;
    for (int i = 0; i < first; i++)
        a[1][i] = 0;
    for (int i = last + 1; i < POSITIONS; i++)
        a[1][i] = big;
    for (int i = 0; i < POSITIONS; i++)
        phase[i] = 0;
    for (int i = first; i <= last; i++)
        phase[i] = (float)(4.0 * (double)a[1][i] - (double)a[1][i - L] - (double)a[1][i + L] - (double)ray2[i]);
}

}   // namespace vortamel

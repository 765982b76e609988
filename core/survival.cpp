#include "core/survival.h"

#include "core/scalars.h"

namespace vortamel {

namespace {

// Two doubles side by side (SSE2, which every x86-64 has; other machines
// split them): each lane rounds exactly as the scalar code does.
typedef double double2 __attribute__((vector_size(16)));
typedef float float2 __attribute__((vector_size(8)));
typedef int int2 __attribute__((vector_size(8)));

// The quadratic through (0, d0), (1, d1), (2, d2) at f, for doubles or pairs of them.
template <class D>
D quadratic(D d0, D d1, D d2, D f)
{
    return d0 * 0.5 * (1 - f) * (2 - f) + d1 * f * (2 - f) - d2 * 0.5 * f * (1 - f);
}

}   // namespace

// Point i lies at x = i binsize / 2 on the record's index axis; the
// cumulative count there comes from the quadratic through the three data
// values from the one at or before it, at frac = x - floor(x) (x taken as a
// float). The points move on with i, so the loop runs in three stretches:
// points whose three values lie inside the record (two at a time), points
// near its end (indices above 7999 taken as 7999), and points beyond it.
void Survival(float binsize, std::span<const float, RECORD_SIZE> data, std::span<float, WINDOW> bins)
{
    const int last_index = RECORD_SIZE - 1;
    const double b = binsize;
    bins[0] = 0;
    int i = 1;
    if (b > 0)
        for (; i + 1 < WINDOW; i += 2) {
            double2 x = (double2){(double)i, (double)(i + 1)} * b / 2;
            if (!(x[1] < last_index - 1))
                break;
            int2 j = __builtin_convertvector(x, int2);
            double2 xf = __builtin_convertvector(__builtin_convertvector(x, float2), double2);
            double2 f = __builtin_convertvector(
                __builtin_convertvector(xf - __builtin_convertvector(j, double2), float2), double2);
            double2 d0 = {data[j[0]], data[j[1]]}, d1 = {data[j[0] + 1], data[j[1] + 1]},
                    d2 = {data[j[0] + 2], data[j[1] + 2]};
            float2 P = __builtin_convertvector(quadratic(d0, d1, d2, f), float2);
            bins[i] = Max(P[0], 0);
            bins[i + 1] = Max(P[1], 0);
        }
    for (; i < WINDOW; i++) {
        double x = i * b / 2;
        // A binsize of zero or below has no meaning: a point before the start
        // of the record takes its first value.
        if (!(x > 0))
            x = 0;
        if (x >= last_index)
            break;
        // x < 7999 keeps (float)x at most 7999.
        int j = (int)x;
        double f = (float)((double)Min((float)x, last_index) - j);
        double dp[3];
        for (int m = 0; m < 3; m++)
            dp[m] = data[j + m > last_index ? last_index : j + m];
        bins[i] = Max((float)quadratic(dp[0], dp[1], dp[2], f), 0);
    }
    // At or beyond the last index the three values are the last one and frac
    // is 0, so the quadratic gives that value exactly.
    const float beyond = Max(data[last_index], 0);
    for (; i < WINDOW; i++)
        bins[i] = beyond;

    // The survival count: the count at the last point less the point's own.
    const float last = bins[WINDOW - 1];
    for (i = 0; i < WINDOW; i++)
        bins[i] = Max(0, (float)((double)last - (double)bins[i]));
}

}   // namespace vortamel

#include "core/survival.h"

#include "core/scalars.h"

namespace vortamel {

// Point i lies at i binsize / 2 on the record's index axis; the cumulative
// count there comes from the quadratic through the three data values from
// the one at or before it.
void Survival(float binsize, std::span<const float, RECORD_SIZE> data, std::span<float, WINDOW> bins)
{
    const int last_index = RECORD_SIZE - 1;
    ClearMat(WINDOW, bins.data());
    for (int i = 1; i < WINDOW; i++) {
        double x = i * (double)binsize / 2;
        // A binsize of zero or below has no meaning: a point before the start
        // of the record takes its first value, as one beyond its end the last.
        if (!(x > 0))
            x = 0;
        // With x not negative its integer part is floor(x); the index stops at 7999.
        int j = x < last_index ? (int)x : last_index;
        float frac = (float)((double)Min((float)x, last_index) - j);
        float dp[3];
        for (int m = 0; m < 3; m++)
            dp[m] = data[j + m > last_index ? last_index : j + m];
        double f = frac;
        float P = (float)((double)dp[0] * 0.5 * (1 - f) * (2 - f) + (double)dp[1] * f * (2 - f)
                          - (double)dp[2] * 0.5 * f * (1 - f));
        bins[i] = Max(P, 0);
    }
    // The count at the last point serves every pass; the last pass clears it.
    const float last = bins[WINDOW - 1];
    for (int i = 0; i < WINDOW; i++)
        bins[i] = Max(0, (float)((double)last - (double)bins[i]));
}

} // namespace vortamel

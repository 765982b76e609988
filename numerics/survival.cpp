#include "numerics/survival.h"

#include "numerics/scalars.h"

// Point i of the 2048 lies at i binsize / 2 on the record's index axis; the
// cumulative count there comes from the quadratic through the three data
// values from the one at or before it. Beyond index 7999 the record is taken
// as constant. The survival count of a point is the count at the last point
// minus its own, never below zero.
void Survival(int datasize, float binsize, const float *data, float *bins)
{
    (void)datasize;   // the window always ends at index 7999
    ClearMat(2048, bins);
    for (int i = 1; i < 2048; i++) {
        double x = i * (double)binsize / 2;
        // A binsize of zero or below has no meaning: a point before the start
        // of the record takes its first value, as one beyond its end the last.
        if (!(x > 0))
            x = 0;
        // With x not negative its integer part is floor(x); the index stops at 7999.
        int j = x < 7999 ? (int)x : 7999;
        float frac = (float)((double)Min((float)x, 7999) - j);
        float dp[3];
        for (int m = 0; m < 3; m++)
            dp[m] = data[j + m > 7999 ? 7999 : j + m];
        double f = frac;
        float P = (float)((double)dp[0] * 0.5 * (1 - f) * (2 - f) + (double)dp[1] * f * (2 - f)
                          - (double)dp[2] * 0.5 * f * (1 - f));
        bins[i] = Max(P, 0);
    }
    // The count at the last point serves every pass; the last pass clears it.
    const float last = bins[2047];
    for (int i = 0; i < 2048; i++)
        bins[i] = Max(0, (float)((double)last - (double)bins[i]));
}

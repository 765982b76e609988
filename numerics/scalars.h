// The logarithmic rate grid and the small scalar helpers used throughout the analysis.
#pragma once

float rate(int i);                       // k_i = 5e-05 exp(i asinh(1) / 36)

// Inline: the resampling and the clamps call these millions of times a run.
// Abs(+0) is -0 and Abs(-0) is +0: x > 0 ? x : -x taken literally.
inline float Abs(float x) { return x > 0 ? x : -x; }
inline float Max(float a, float b) { return a > b ? a : b; }     // ties and NaN give b
inline float Min(float a, float b) { return a >= b ? b : a; }    // ties give b, NaN gives a
void ClearMat(int n, float *a);
float phi(float s, float c);             // direction of c + i s, in units of pi, in [0, 1)
float FJ(float x, float y);              // the interval kernel of the cumulative recurrence

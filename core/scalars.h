// The logarithmic rate grid and the small scalar helpers used throughout the analysis.
#pragma once

namespace vortamel {

// k_i = 5e-05 exp(i asinh(1) / 36), in reciprocal bins; any integer i.
float rate(int i);

// Inline: the resampling and the clamps call these millions of times a run.
// Abs(+0) is -0 and Abs(-0) is +0: x > 0 ? x : -x taken literally.
inline float Abs(float x) { return x > 0 ? x : -x; }
inline float Max(float a, float b) { return a > b ? a : b; }    // ties and NaN give b
inline float Min(float a, float b) { return a >= b ? b : a; }   // ties give b, NaN gives a
void ClearMat(int n, float *a);

// Direction of c + i s in units of pi, folded into [0, 1): 0.5 when |c| is
// below 1e-20, else atan(s / c) / pi, plus 1 when s c < 0.
float phi(float s, float c);

// The interval kernel of the cumulative recurrence:
// (sin(pi x) + sin(pi y)) / pi / (1 - (x - y)^2), and its limit 0.5 where
// |x - y| >= 1 (the 0/0 at (0, 1) and (1, 0)).
float FJ(float x, float y);

}   // namespace vortamel

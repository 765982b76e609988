// The logarithmic rate grid and the small scalar helpers used throughout the analysis.
#pragma once

float rate(int i);                       // k_i = 5e-05 exp(i asinh(1) / 36)
float Abs(float x);
float Max(float a, float b);             // ties and NaN give b
float Min(float a, float b);             // ties give b, NaN gives a
void ClearMat(int n, float *a);
float phi(float s, float c);             // direction of c + i s, in units of pi, in [0, 1)
float FJ(float x, float y);              // the interval kernel of the cumulative recurrence

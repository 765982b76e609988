// The driver's share of the analysis: phase samples and first cumulative
// estimate before the extrapolation, density and tables after it.
#pragma once

#include <cstdio>

// Clamp the smoothed phase func[48..463] into cphase[0..415] (0 below kk/2,
// 1 above KK/2), set Cumul[0] = 0 and cphase[0] = cphase[1] = 0.
void PhaseSamples(const float *func, float *cphase, float *Cumul, float kk, float KK);

// First cumulative estimate Cumul[1..416] from cphase (survival form); its
// increments go to func[48..463].
void FirstEstimate(float *func, const float *cphase, float *Cumul, float meanlife);

// Zero the margins of func, smooth the increments and sum them into a
// smoothed cumulative curve; returns the smoothed array.
float *SmoothCumul(float *func);

// Window half-width and density of row k (1..415).
void Density(const float *func, const float *Cumul, int k, int *j, float *g);

// The distribution table (415 rows) with the density plot, then the phase-function table.
void DistributionTable(FILE *Anal, const float *func, const float *Cumul);
void PhaseTable(FILE *Anal, const float *cphase);

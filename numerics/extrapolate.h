#pragma once

#include "numerics/cumulative.h"

// Extrapolate the measured phase function phase[0..415] to the real axis,
// rebuild the cumulative probability Cumul[0..416], plot both; returns Cumul.
float *finephi(float *Cumul, float *phase, float meanlife);

// The stages of finephi. The work block a holds three rows of 512 columns,
// row r at a + 512 r, column c for grid index c - 24.

// Phase, in units of pi, of the transform sum_j w_j / (k_j - z) of F[0..414] at
// the points z = k_(c-24) (sin(y pi/2) + i cos(y pi/2)) of the ray y, for the
// columns c = 0..511 of row; w_j = F_(j+1) - F_j for the survival transform,
// k_j (F_(j+1) - F_j) for the decay transform.
void RayValues(float *row, const float *F, float y, CumulForm form);

// Correct the measured phase phase[12..415] by the residual of the five-point
// stencil on the lattice of the coarse rays a[0] (angle 2h) and a[1] (angle h),
// into a[2] at the columns 36..439; phases of exactly 0 or 1 pass unchanged.
void CoarseCorrection(float *a, const float *phase);

// One stencil step from the rays a[1] and a[0], one and two grid steps above
// the ray y, into a[2] for the columns 1..510, clamped to [0, (1 + y) / 2].
void FineExtrapolation(float *a, float y);

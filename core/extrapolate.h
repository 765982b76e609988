// The phase-function extrapolation: the measured phase corrected on a coarse
// lattice, F rebuilt from it, and the phase carried to the real axis on a
// fine lattice, from which the final F is built.
#pragma once

#include <array>
#include <span>

#include "core/constants.h"
#include "core/cumulative.h"
#include "core/progress.h"

namespace vortamel {

class Workers;

// The work block: three rows of 512 columns, column c for grid index c - 24.
using Rows = std::array<std::array<float, COLUMNS>, 3>;

// Extrapolate the measured phase function phase[0..415] (values in [0, 1],
// 0 at indices 0 and 1) to the real axis and rebuild F from it. cumul holds
// the first estimate of F on entry (F_0 = 0) and the final F on return;
// phase holds the final phase function on return, every value in [0, 1].
// Reports PHASE_EXTRAPOLATED before the final rebuild.
void Extrapolate(std::span<float, CUMUL> cumul, std::span<float, GRID> phase, float meanlife,
                 const Progress *progress = nullptr, Workers *workers = nullptr);

// Phase, in units of pi, of the transform sum_j w_j / (k_j - z) of F[0..414] at
// the points z = k_(c-24) (sin(y pi/2) + i cos(y pi/2)) of the ray y, for the
// columns c = 0..511 of row; w_j = F_(j+1) - F_j for the survival transform,
// k_j (F_(j+1) - F_j) for the decay transform.
void RayValues(std::span<float, COLUMNS> row, std::span<const float, CUMUL> F, float y, CumulForm form,
               Workers *workers = nullptr);

// Correct the measured phase phase[12..415] by the residual of the five-point
// stencil on the lattice of the coarse rays a[0] (angle 2h) and a[1] (angle h),
// into a[2] at the columns 36..439; phases of exactly 0 or 1 pass unchanged.
void CoarseCorrection(Rows &a, std::span<const float, GRID> phase);

// One stencil step from the rays a[1] and a[0], one and two grid steps above
// the ray y, into a[2] for the columns 1..510, clamped to [0, (1 + y) / 2].
void FineExtrapolation(Rows &a, float y);

}   // namespace vortamel

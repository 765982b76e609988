// The phase function measured from the record: the phase of the record's
// survival transform, taken on two rays of the complex plane by Fourier
// transforms and carried to the real axis by the five-point Laplace stencil.
#pragma once

#include <span>

#include "core/constants.h"

namespace vortamel {

class Workers;

// The phase function of the cumulative record d (total count `total`), in
// units of pi: position n + 48 for grid index n = 0..415, not clamped;
// positions 0..47 and 464..511 hold 0.
void MeasurePhase(int total, std::span<const float, RECORD_SIZE> d, std::span<float, POSITIONS> phase,
                  Workers *workers = nullptr);

// The march of MeasurePhase from its two transform rays to the real axis:
// ray0 at ray_y(0), read at positions RAY_SPACING..POSITIONS-1-RAY_SPACING,
// and ray1 at ray_y(1), read at every position (TransformRay's rows), to
// the measured phase as MeasurePhase gives it.
void PhaseFromRays(std::span<const float, POSITIONS> ray0, std::span<const float, POSITIONS> ray1,
                   std::span<float, POSITIONS> phase);

// One transform ray at the angle y pi/2 (its sine negative): for positions
// first..last of row, the phase in units of pi of the record's transform at
// twice rate(i - 48), clamped to [0, y/2 + 0.5].
void TransformRay(int total, std::span<const float, RECORD_SIZE> d, float y, int first, int last,
                  std::span<float, POSITIONS> row, Workers *workers = nullptr);

}   // namespace vortamel

#pragma once

#include <span>

#include "core/constants.h"

namespace vortamel {

// Smooth 512 samples in place by a sin(t)/t taper of their spectrum: option
// 1 (SMOOTH_CUMULATIVE) divides by c = 14.22, option 3 (SMOOTH_PHASE) by
// c = 21.33, any other option applies no taper. The 512 samples are one
// period: the smoothing wraps around the ends.
void SmoothOut(std::span<float, POSITIONS> rugged, int option);

}   // namespace vortamel

#pragma once

#include <span>

#include "core/constants.h"

namespace vortamel {

// Resample the cumulative record onto the 2048 points i binsize / 2 of its
// index axis (quadratic interpolation, the record constant beyond its last
// index) and turn it into survival counts: bins[i] = max(0, D(point 2047) -
// D(point i)), with D(point 0) taken as 0 and bins[2047] = 0. A binsize of
// zero or below puts every point at the start of the record.
void Survival(float binsize, std::span<const float, RECORD_SIZE> data, std::span<float, WINDOW> bins);

}   // namespace vortamel

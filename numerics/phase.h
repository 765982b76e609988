#pragma once

// Measure the phase function of the cumulative record d[0..7999] (total count
// datasize) on the rate grid: position i of the 512 returned values is grid
// index i - 48. The array lives until the end of the program.
float *ObtainPhase(int datasize, const float *d);

// One transform ray at the angle y pi/2 (sin of it negative): for positions
// first..last of row, the phase in units of pi of the record's transform at
// twice rate(i - 48), clamped to [0, y/2 + 0.5].
void TransformRay(int datasize, const float *d, float y, int first, int last, float *row);

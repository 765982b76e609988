#pragma once

// Measure the phase function of the cumulative record d[0..7999] (total count
// datasize) on the rate grid: position i of the 512 returned values is grid
// index i - 48. The array lives until the end of the program.
float *ObtainPhase(int datasize, const float *d);

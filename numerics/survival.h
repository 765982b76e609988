#pragma once

// Resample the cumulative record data[0..7999] onto 2048 points spaced
// binsize / 2 apart and turn it into the survival count bins[0..2047].
void Survival(int datasize, float binsize, const float *data, float *bins);

#pragma once

// Smooth 512 samples in place by a sin(t)/t taper of the spectrum
// (option 1: c = 14.22, option 3: c = 21.33, otherwise none); returns rugged.
float *SmoothOut(float *rugged, int option);

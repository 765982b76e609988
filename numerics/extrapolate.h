#pragma once

// Extrapolate the measured phase function phase[0..415] to the real axis,
// rebuild the cumulative probability Cumul[0..416], plot both; returns Cumul.
float *finephi(float *Cumul, float *phase, float meanlife);

// The analysis of one decay record, from the phase extraction to the last
// row of the results tables, drawing into the open graphics surface.
#pragma once

#include <cstdio>

// d: the 8000-value record as extended by ReadRecord; the tables go to Anal
// after its header. Leaves the final phase function in cphase[0..415] and
// F(k) in Cumul[0..416].
void Analyse(const float *d, float meanlife, FILE *Anal, float *cphase, float *Cumul);

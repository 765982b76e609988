#include "driver/analysis.h"

#include "display/graphics.h"
#include "display/mesh.h"
#include "display/panel.h"
#include "driver/distribution.h"
#include "driver/record.h"
#include "numerics/extrapolate.h"
#include "numerics/phase.h"
#include "numerics/scalars.h"
#include "numerics/smooth.h"

void Analyse(const float *d, float meanlife, FILE *Anal, float *cphase, float *Cumul)
{
    const float kk = 2e-5f, KK = 1.0f;   // the phase is 0 below kk and 1 above KK

    ClearMat(416, cphase);
    TitlePanel();
    mesh(10, 10, 400, 470, 1);

    // Step 1: the measured phase function; its margins copy the nearest inner value.
    float *func = ObtainPhase(TotalCount(d), d);
    for (int m = 0; m <= 47; m++)
        func[m] = func[48];
    for (int m = 464; m <= 511; m++)
        func[m] = func[463];
    func = SmoothOut(func, 3);
    setviewport(10, 10, 400, 470, 1);
    PhaseSamples(func, cphase, Cumul, kk, KK);
    FirstEstimate(func, cphase, Cumul, meanlife);

    // Step 2: extrapolation to the real axis, final F.
    finephi(Cumul, cphase, meanlife);

    // Step 3: density with error bars and the tables.
    func = SmoothCumul(func);
    DistributionTable(Anal, func, Cumul);
    PhaseTable(Anal, cphase);
}

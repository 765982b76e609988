#include "core/analysis.h"

#include <algorithm>

#include "core/distribution.h"
#include "core/extrapolate.h"
#include "core/phase.h"
#include "core/smooth.h"

namespace vortamel {

Analysis Analyse(const Record &record, const Progress *progress, Workers *workers)
{
    // Step 1: the measured phase function.
    std::array<float, POSITIONS> measured_phase{};
    MeasurePhase(record.total(), record.values, measured_phase, workers);
    Report(progress, PHASE_MEASURED);
    return AnalysePhase(record.total(), record.meanlife, measured_phase, progress, workers);
}

Analysis AnalysePhase(int total, float meanlife, std::span<const float, POSITIONS> measured_phase,
                      const Progress *progress, Workers *workers)
{
    Analysis a;
    a.total = total;
    a.meanlife = meanlife;
    std::copy(measured_phase.begin(), measured_phase.end(), a.measured_phase.begin());

    // The measured phase smoothed with its margins holding the nearest
    // inner value, clamped into the phase samples.
    std::array<float, POSITIONS> smoothed_phase = a.measured_phase;
    const int first = POSITION_OF_0, last = POSITION_OF_0 + GRID - 1;
    for (int m = 0; m < first; m++)
        smoothed_phase[m] = smoothed_phase[first];
    for (int m = last + 1; m < POSITIONS; m++)
        smoothed_phase[m] = smoothed_phase[last];
    SmoothOut(smoothed_phase, SMOOTH_PHASE);
    PhaseSamples(smoothed_phase, a.phase, KMIN, KMAX);
    std::array<float, POSITIONS> increments{};
    FirstEstimate(increments, a.phase, a.cumulative, a.meanlife, workers);

    // Step 2: extrapolation to the real axis, final F.
    Extrapolate(a.cumulative, a.phase, a.meanlife, progress, workers);

    // Step 3: density with error bars over windows of the smoothed first estimate.
    std::array<float, POSITIONS> smoothed_cumulative = increments;
    SmoothCumul(smoothed_cumulative);
    for (int k = 1; k <= TABLE_ROWS; k++)
        a.rows[k - 1] = Density(smoothed_cumulative, a.cumulative, k);
    return a;
}

}   // namespace vortamel

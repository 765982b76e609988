// One analysis: a decay record in, the distribution of its rate constants out.
#pragma once

#include <array>
#include <span>

#include "core/constants.h"
#include "core/distribution.h"
#include "core/progress.h"
#include "core/record.h"

namespace vortamel {

class Workers;

struct Analysis {
    int total = 0;                                   // events in the record
    float meanlife = 0;                              // mean lifetime, in bins
    std::array<float, POSITIONS> measured_phase{};   // after the first step, grid index n at n + 48
    std::array<float, GRID> phase{};                 // final phase function on the grid, in units of pi
    std::array<float, CUMUL> cumulative{};           // F on the grid, F_0 = 0
    std::array<DistributionRow, TABLE_ROWS> rows{};
};

// The whole analysis of a record as the readers of core/record.h make it
// (a record of at least one value, its total at least one event and its mean
// lifetime finite and not negative); `progress` hears of each step as it
// finishes, `workers` share out its loops (none: the calling thread alone).
// The result is the same, bit for bit, for every team of workers.
Analysis Analyse(const Record &record, const Progress *progress = nullptr, Workers *workers = nullptr);

// Analyse's steps after the phase is measured: from a record's total, mean
// lifetime and measured phase function (MeasurePhase's) to its analysis.
Analysis AnalysePhase(int total, float meanlife, std::span<const float, POSITIONS> measured_phase,
                      const Progress *progress = nullptr, Workers *workers = nullptr);

}   // namespace vortamel

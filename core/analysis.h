// One analysis: a decay record in, the distribution of its rate constants out.
#pragma once

#include <array>

#include "core/constants.h"
#include "core/progress.h"
#include "core/record.h"

namespace vortamel {

class Workers;

// Row k (1..415) of the distribution table, as it is printed: rates are
// twice the grid rates (the grid rate k_n stands for the record's 2 k_n).
struct DistributionRow {
    double k;           // k_k + k_(k+1), in reciprocal bins
    float F;            // F(k), the cumulative probability
    double F_error;     // +/-F(k) = 0.037 sqrt(F)
    double lnk_error;   // +/-ln k = 0.025 per grid step of the window
    float density;      // dF/dln k over the window
    int window;         // half-width of the window, 1..36 grid steps
};

struct Analysis {
    int total = 0;                                 // events in the record
    float meanlife = 0;                            // mean lifetime, in bins
    std::array<float, POSITIONS> measured_phase{}; // after the first step, grid index n at n + 48
    std::array<float, GRID> phase{};               // final phase function on the grid, in units of pi
    std::array<float, CUMUL> cumulative{};         // F on the grid, F_0 = 0
    std::array<DistributionRow, TABLE_ROWS> rows{};
};

// The whole analysis of a record as the readers of core/record.h make it
// (a record of at least one value, its total at least one event and its mean
// lifetime finite and not negative); `progress` hears of each step as it
// finishes, `workers` share out its loops (none: the calling thread alone).
// The result is the same, bit for bit, for every team of workers.
Analysis Analyse(const Record &record, const Progress *progress = nullptr, Workers *workers = nullptr);

} // namespace vortamel

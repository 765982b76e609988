// How sure the answer is: the record redrawn under Poisson noise many times,
// each redrawn record analysed and refined as the record itself was, and the
// spread of their answers reported as bands about the table and intervals
// about every summary number.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/record.h"
#include "core/summary.h"

namespace vortamel {

class Workers;
struct RecordAnalysis;
struct Response;

// Where a resampled bin's count is drawn from.
enum class Resampling {
    Observed,   // Poisson(the bin's observed count): no model
    Implied,    // Poisson(the bin's expected count under the refined distribution's implied decay)
};

// The choice, by bench/bands_coverage.cpp (the refined distribution of 9
// known cases at 1e4, 1e5 and 1e6 events, 20 records each, 50 resamples per
// record, both drawn on the same records): from the implied decay the 90 %
// interval of the median holds the truth in at least 80 % of the records
// at 22 of the 27 settings, against 18 redrawing the observed counts, and
// the band of F on 85-98 % of the rows where a broad F rises (log-normal
// 0.5 and 1, stretched; 79 % for the stretched at 1e6), against 73-90 %.
// Where Implied misses, the bias is the cause (two rates x3 from 1e5, the
// log-normal 0.25 at 1e6, one rate 0.001: bias_dominates says so) and its
// spread errs wide (the single rates' sd of the median 1.1-1.7 times their
// scatter over records); Observed misses where the estimate has little bias
// to blame (one rate 0.1 at 1e4 and 1e5, the log-normal 0.5 at 1e4: bias
// under 0.7 of the spread), and its sd of the median falls to 0.5-0.7 times
// the scatter at 1e4 (the single rates, the log-normal 0.25).
inline constexpr Resampling DEFAULT_RESAMPLING = Resampling::Implied;

// The seed when none is given: any fixed number, so that a run is repeated
// bit for bit.
inline constexpr std::uint64_t DEFAULT_SEED = 20260101;

// Quantiles of each row's F and density over the resamples.
struct RowBands {
    std::array<double, TABLE_ROWS> F_q05{}, F_q50{}, F_q95{};
    std::array<double, TABLE_ROWS> density_q05{}, density_q50{}, density_q95{};
};

// The bands of one estimate (the phase function result or the refined
// distribution).
struct EstimateBands {
    RowBands rows;
    // For each summary number, in its own field: its standard deviation and
    // the 5 % and 95 % quantiles, over the resamples where it is defined.
    Summary sd, q05, q95;
    // The same of each number in seconds, from the values InSeconds gives
    // each resample (a lifetime's quantiles are not the reciprocals of the
    // rate's between order statistics), when the bin width is known.
    std::optional<SummaryInSeconds> sd_s, q05_s, q95_s;
    // Each analysed resample's summary in the order drawn.
    std::vector<Summary> resampled;
    // The estimate's bias, as the coverage benchmark measured it for records
    // of this class (BiasDominates), is larger than these bands' spread: the
    // bands do not hold the truth as often as they claim.
    bool bias_dominates = false;
};

struct Bands {
    int resamples = 0;   // drawn
    int refused = 0;     // drawn but not analysed: too few events, or no refined distribution of them
    Resampling resampling = DEFAULT_RESAMPLING;
    std::uint64_t seed = DEFAULT_SEED;
    EstimateBands phase;
    std::optional<EstimateBands> refined;   // when the analysis holds a refined distribution
    std::string error;                      // why there are no bands (then every number is NaN); empty when there are
};

// The spread of one number over the resamples: NaN values left out; the
// quantiles between the order statistics, linear in the rank p (n - 1)
// from 0; sd with n - 1. NaN each where fewer than 2 values are defined.
struct Spread {
    double sd = NAN, q05 = NAN, q50 = NAN, q95 = NAN;
};
Spread SpreadOf(std::vector<double> values);

// At least this many analysed resamples for any band: a spread needs two.
// At most MAX_RESAMPLES asked for: 10000 resamples are about ten minutes of
// one core at 8000 bins, and their 5 % quantiles are then as sure as any
// record's bias allows.
inline constexpr int MIN_RESAMPLES = 2;
inline constexpr int MAX_RESAMPLES = 10000;

// `resamples` records drawn bin by bin, bins 0..size-1 of `record`, as
// `resampling` says (Implied needs the refined distribution of `analysed`),
// each from its own generator, std::mt19937_64 seeded by std::seed_seq
// {seed low 32 bits, seed high 32 bits, index}, both fixed by the standard:
// resample i is the same on every machine. Each is analysed by
// AnalyseRecord on one thread, refined when `analysed` is; the resamples are
// shared out over `workers` (none: the calling thread alone) and every
// result reduced in index order: the same bits for every team. A resample
// whose record is refused (no events drawn) or that has no refined
// distribution is counted in `refused` and left out of every band. Fewer
// than MIN_RESAMPLES analysed, no refined distribution in `analysed` when
// it was refined (or under Implied when it was not): `error` says why.
// With a `response` (and `background_given`, as Stages take them) the
// record is the whole window and each resample is analysed with it, drawn
// under Implied from the reconvolved expectation. With `bin_width_s`, the
// seconds per bin, the spreads in seconds too.
Bands ResampleBands(const Record &record, const RecordAnalysis &analysed, int resamples,
                    std::uint64_t seed = DEFAULT_SEED, Workers *workers = nullptr,
                    Resampling resampling = DEFAULT_RESAMPLING, const Response *response = nullptr,
                    bool background_given = false, std::optional<double> bin_width_s = std::nullopt);

// Whether the bias of an estimate exceeds the spread of its bands, for a
// record of its class: the estimate's width ln(q90/q10) (from `summary`, its
// own, as analysed) and the record's `total` events. Measured by
// bench/bands_coverage.cpp (20 records of each case at 1e4, 1e5 and 1e6
// events, 50 resamples each, drawn from the implied decay): the bands fail
// when the true median lies in its 90 % interval in fewer than 80 % of the
// records, or the true F in its band on fewer than 80 % of the rows where F
// rises; a class fails where any case in it fails. The phase function result
// fails in every class: its band of F holds the truth on at most 31 % of the
// rows for every case but the log-normals of width 0.5 and 1, which share
// their classes with two-rate records. The refined distribution's classes,
// by its width:
// - below 0.55, the single rates (0.19-0.46): the band of F never holds a
//   step, which the method's resolution widens into a peak (0 % of rows);
// - 0.55 to 1, the log-normal of width 0.25 (0.65-0.76): 44-66 % of rows;
// - 1 to 2, two rates x3 (1.30-1.48): 5-13 % of rows, beside the log-normal
//   of width 0.5 (1.29-1.30; 85-96 %), which the width cannot tell apart;
// - 2 to 3.5, two rates x10 (2.47-2.62): 41-48 % of rows, beside the
//   log-normal of width 1 (2.55-2.57);
// - from BROAD_WIDTH = 3.5, the stretched exponential (5.1-5.3): the median
//   held in 95 %, 85 %, 90 % of the records at 1e4, 1e5, 1e6 events, F on
//   91 %, 87 %, 79 % of the rows; so held below BROAD_MAX_EVENTS, the
//   geometric mean of 1e5 and 1e6.
inline constexpr double BROAD_WIDTH = 3.5;
inline constexpr double BROAD_MAX_EVENTS = 3.16e5;
enum class Estimate { Phase, Refined };
bool BiasDominates(Estimate estimate, const Summary &summary, double total);

}   // namespace vortamel

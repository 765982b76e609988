// Everything the analysis of one record reports: the distribution of its
// rate constants, the few numbers that sum it up and the decay it implies.
// Every front end analyses a record through this one call, so a stage added
// here reaches the command line and the Python package alike.
#pragma once

#include <optional>

#include "core/analysis.h"
#include "core/bands.h"
#include "core/discrete.h"
#include "core/implied_decay.h"
#include "core/record.h"
#include "core/refine.h"
#include "core/response.h"
#include "core/summary.h"
#include "core/verdict.h"

namespace vortamel {

class Workers;

// With a response (Stages::response) the record is the whole window from
// before the rise: `analysis`, `summary` and `decay` are those of its tail
// (TailRecord from response->tail_start, less BackgroundBeforeRise unless
// the background was given), `refined` the reconvolution of the
// whole window (RefineWithResponse), its decay bin 0 the record's bin 0,
// and `discrete` the fits of the whole window reconvolved, their shift
// fitted from the refined one (the tail's own without a refined
// distribution).
struct RecordAnalysis {
    Analysis analysis;
    Summary summary;                        // Summarise(analysis)
    ImpliedDecay decay;                     // ImplyDecay(record, analysis)
    std::optional<Refined> refined;         // Refine(record, analysis), unless left out
    std::optional<DiscreteFits> discrete;   // FitDiscrete(record, analysis), unless left out
    std::optional<ResponseFit> response;    // whenever a response is given
    // With both: whether the record needs a distribution (DistributionNeeded),
    // and the refined classes' maximum of likelihood as far as it needs it
    // (RefinedMaximum to DevianceForYes; NaN deviance where it needs none,
    // and with a response, whose reconvolved classes it does not climb).
    std::optional<Needed> distribution_needed;
    std::optional<MixtureMaximum> maximum;
    std::optional<Bands> bands;   // ResampleBands of the record, when resamples are asked for
};

// The stages beside the phase function's analysis, each on unless left out.
struct Stages {
    bool refine = true;                  // the refined distribution
    bool discrete = true;                // the discrete fits
    int resamples = 0;                   // > 0: the bands of that many resampled records
    std::uint64_t seed = DEFAULT_SEED;   // of the resamples
    // The instrument response over the record's bins (none: the record is
    // a tail, as always); with it, whether the reader subtracted a
    // background the user gave, so that the model's constant is 0.
    const Response *response = nullptr;
    bool background_given = false;
    // Seconds per bin, when known: the bands' spreads of the summary's
    // numbers in seconds too.
    std::optional<double> bin_width_s = std::nullopt;
};

// The analysis, its summary, its implied decay and the stages asked for;
// `workers` share out the analysis's loops and the resamples (none: the
// calling thread alone), with the same bits for every team.
RecordAnalysis AnalyseRecord(const Record &record, Workers *workers = nullptr, Stages stages = {});

}   // namespace vortamel

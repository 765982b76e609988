// Everything the analysis of one record reports: the distribution of its
// rate constants, the few numbers that sum it up and the decay it implies.
// Every front end analyses a record through this one call, so a stage added
// here reaches the command line and the Python package alike.
#pragma once

#include <optional>

#include "core/analysis.h"
#include "core/implied_decay.h"
#include "core/record.h"
#include "core/refine.h"
#include "core/summary.h"

namespace vortamel {

class Workers;

struct RecordAnalysis {
    Analysis analysis;
    Summary summary;                  // Summarise(analysis)
    ImpliedDecay decay;               // ImplyDecay(record, analysis)
    std::optional<Refined> refined;   // Refine(record, analysis), unless left out
};

// Whether the refined distribution is computed beside the analysis.
enum class Refinement { On, Off };

// The analysis, its summary, its implied decay and (Refinement::On) the
// refined distribution; `workers` share out the analysis's loops (none: the
// calling thread alone), with the same bits for every team.
RecordAnalysis AnalyseRecord(const Record &record, Workers *workers = nullptr, Refinement refinement = Refinement::On);

}   // namespace vortamel

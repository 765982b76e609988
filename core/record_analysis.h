// Everything the analysis of one record reports: the distribution of its
// rate constants, the few numbers that sum it up and the decay it implies.
// Every front end analyses a record through this one call, so a stage added
// here reaches the command line and the Python package alike.
#pragma once

#include "core/analysis.h"
#include "core/implied_decay.h"
#include "core/record.h"
#include "core/summary.h"

namespace vortamel {

class Workers;

struct RecordAnalysis {
    Analysis analysis;
    Summary summary;      // Summarise(analysis)
    ImpliedDecay decay;   // ImplyDecay(record, analysis)
};

// The analysis, its summary and its implied decay; `workers` share out the
// analysis's loops (none: the calling thread alone), with the same bits for
// every team.
RecordAnalysis AnalyseRecord(const Record &record, Workers *workers = nullptr);

}   // namespace vortamel

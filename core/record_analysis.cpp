#include "core/record_analysis.h"

namespace vortamel {

RecordAnalysis AnalyseRecord(const Record &record, Workers *workers, Refinement refinement)
{
    RecordAnalysis r;
    r.analysis = Analyse(record, nullptr, workers);
    r.summary = Summarise(r.analysis);
    r.decay = ImplyDecay(record, r.analysis);
    if (refinement == Refinement::On)
        r.refined = Refine(record, r.analysis);
    return r;
}

}   // namespace vortamel

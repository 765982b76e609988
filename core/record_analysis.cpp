#include "core/record_analysis.h"

namespace vortamel {

RecordAnalysis AnalyseRecord(const Record &record, Workers *workers, Stages stages)
{
    RecordAnalysis r;
    r.analysis = Analyse(record, nullptr, workers);
    r.summary = Summarise(r.analysis);
    r.decay = ImplyDecay(record, r.analysis);
    if (stages.refine)
        r.refined = Refine(record, r.analysis);
    if (stages.discrete)
        r.discrete = FitDiscrete(record, r.analysis);
    if (r.refined && r.discrete)
        r.distribution_needed = DistributionNeeded(*r.refined, *r.discrete);
    if (stages.response) {
        r.response = ResponseFit{};
        r.response->error = "the reconvolution is not in this build";
    }
    if (stages.resamples > 0)
        r.bands = ResampleBands(record, r, stages.resamples, stages.seed, workers);
    return r;
}

}   // namespace vortamel

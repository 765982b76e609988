#include "core/record_analysis.h"

#include <cmath>

#include "core/reconvolve.h"

namespace vortamel {

namespace {

// The whole window with a response: the phase function on its tail, the
// refinement reconvolved over all of it.
RecordAnalysis AnalyseWithResponse(const Record &record, Workers *workers, const Stages &stages)
{
    RecordAnalysis r;
    ResponseFit &fit = r.response.emplace();
    fit.background_fitted = !stages.background_given;
    fit.error = CheckResponse(*stages.response, record);
    const Record *tail = &record;
    RecordResult cut;
    if (fit.ok()) {
        fit.fwhm_bins = FullWidthHalfMaximum(stages.response->counts);
        fit.tail_start = DefaultTailStart(record, fit.fwhm_bins);
        const double background =
            stages.background_given ? 0 : BackgroundBeforeRise(record, fit.fwhm_bins, fit.tail_start);
        cut = TailRecord(record, fit.tail_start, "the record's tail", background);
        if (cut.ok())
            tail = &cut.record;
        else
            fit.error = cut.error;
    }
    r.analysis = Analyse(*tail, nullptr, workers);
    r.summary = Summarise(r.analysis);
    r.decay = ImplyDecay(*tail, r.analysis);
    if (!fit.ok())
        return r;
    Reconvolution re;
    if (stages.refine) {
        re = RefineWithResponse(record, *stages.response, r.analysis, fit.tail_start, stages.background_given);
        r.refined = re.refined;
        fit = re.fit;
    }
    // The discrete fits with the shift fitted beside them, from the
    // refinement's: a model of few exponentials measures it nearer what the
    // data allow than the refinement's classes do (bench/irf_accuracy.cpp).
    // Without that shift, the fits of the tail alone.
    if (stages.discrete)
        r.discrete = fit.ok() && r.refined ? FitDiscrete(record, r.analysis, *stages.response, fit.shift_bins)
                                           : FitDiscrete(*tail, r.analysis);
    // The verdict as without a response, on the window's bins: the
    // reconvolved classes' maximum at the refinement's shift against the
    // reconvolved discrete fits at theirs, each with a background of its own.
    if (r.refined && r.discrete) {
        const double enough = DevianceForYes(*r.refined, *r.discrete);
        r.maximum = std::isnan(enough) ? MixtureMaximum{}
                                       : ReconvolvedMaximum(record, *stages.response, r.analysis, re, enough);
        r.distribution_needed = DistributionNeeded(*r.refined, *r.discrete, *r.maximum);
    }
    if (stages.resamples > 0)
        r.bands = ResampleBands(record, r, stages.resamples, stages.seed, workers, DEFAULT_RESAMPLING, stages.response,
                                stages.background_given, stages.bin_width_s);
    return r;
}

}   // namespace

RecordAnalysis AnalyseRecord(const Record &record, Workers *workers, Stages stages)
{
    if (stages.response)
        return AnalyseWithResponse(record, workers, stages);
    RecordAnalysis r;
    r.analysis = Analyse(record, nullptr, workers);
    r.summary = Summarise(r.analysis);
    r.decay = ImplyDecay(record, r.analysis);
    if (stages.refine)
        r.refined = Refine(record, r.analysis);
    if (stages.discrete)
        r.discrete = FitDiscrete(record, r.analysis);
    if (r.refined && r.discrete) {
        const double enough = DevianceForYes(*r.refined, *r.discrete);
        r.maximum = std::isnan(enough) ? MixtureMaximum{} : RefinedMaximum(record, r.analysis, *r.refined, enough);
        r.distribution_needed = DistributionNeeded(*r.refined, *r.discrete, *r.maximum);
    }
    if (stages.resamples > 0)
        r.bands = ResampleBands(record, r, stages.resamples, stages.seed, workers, DEFAULT_RESAMPLING, nullptr, false,
                                stages.bin_width_s);
    return r;
}

}   // namespace vortamel

/*
 * Spreads a record's estimates by resampling: it draws many records with Poisson counts about a
 * mean per bin, analyses each as the record itself was analysed, and reduces the results to
 * quantiles and standard deviations. ResampleBands chooses the mean, shares the resamples among
 * the workers and gathers one Draw for each. Reduce then takes the draws through SpreadOf, once
 * for the phase estimate and once more for the refined one when the record has it. A resample that
 * fails is left out of both estimates, so the two rest on the same draws.
 */
#include "core/bands.h"

#include "core/record_analysis.h"

#include <algorithm>
#include <limits>
#include <random>

#include "core/poisson.h"
#include "core/workers.h"

namespace vortamel {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The summary numbers, each spread in its own field; those in seconds too.
constexpr double Summary::*NUMBERS[] = {
    &Summary::k_median, &Summary::k_q10,  &Summary::k_q25, &Summary::k_q75,  &Summary::k_q90,   &Summary::k_mode,
    &Summary::lnk_mean, &Summary::lnk_sd, &Summary::F_low, &Summary::F_high, &Summary::tau_amp, &Summary::tau_int,
};
// Each Rate is reduced as two separate numbers, per_s and tau_s. A field missing from these lists
// gets no spread from Reduce.
constexpr SummaryInSeconds::Rate SummaryInSeconds::*RATES[] = {
    &SummaryInSeconds::median, &SummaryInSeconds::q10, &SummaryInSeconds::q25,
    &SummaryInSeconds::q75,    &SummaryInSeconds::q90, &SummaryInSeconds::mode,
};
constexpr double SummaryInSeconds::*LIFETIMES_S[] = {&SummaryInSeconds::tau_amp_s, &SummaryInSeconds::tau_int_s};

// One resample's answers.
struct Draw {
    // Stays false when the resample's record or its refinement fails; the other fields are then
    // not to be read.
    bool analysed = false;
    Curve phase, refined;
    Summary phase_summary, refined_summary;
};

// Resample `index`: bin n's count drawn with mean mean[n], the counts summed
// exactly in integers, each sum a float (exact to 2^24 events).
std::vector<float> Redraw(const std::vector<double> &mean, std::uint64_t seed, int index)
{
    // The seed is split because seed_seq keeps 32 bits of each value: seed 7 and index 3 give {7,
    // 0, 3}. With the index in the sequence a resample does not depend on which thread draws it or
    // on how many are drawn.
    std::seed_seq seq{(std::uint32_t)seed, (std::uint32_t)(seed >> 32), (std::uint32_t)index};
    std::mt19937_64 rng(seq);
    std::vector<float> values(mean.size());
    std::int64_t sum = 0;
    for (size_t n = 0; n < mean.size(); n++) {
        // Values are running sums, as a record holds them. The last is the resample's own total,
        // which varies about the sum of the means instead of being held to it.
        sum += Poisson(mean[n], rng);
        values[n] = (float)sum;
    }
    return values;
}

EstimateBands Reduce(const std::vector<Draw> &draws, Curve Draw::*curve, Summary Draw::*summary,
                     std::optional<double> bin_width_s)
{
    EstimateBands b;
    std::vector<double> F, density;
    for (int i = 0; i < TABLE_ROWS; i++) {
        F.clear();
        density.clear();
        for (const Draw &d : draws)
            if (d.analysed) {
                F.push_back((d.*curve).F[i]);
                density.push_back((d.*curve).density[i]);
            }
        // Each row's quantiles are taken on their own, so the q50 row need not be the curve of any
        // one resample.
        const Spread f = SpreadOf(F), p = SpreadOf(density);
        b.rows.F_q05[i] = f.q05, b.rows.F_q50[i] = f.q50, b.rows.F_q95[i] = f.q95;
        b.rows.density_q05[i] = p.q05, b.rows.density_q50[i] = p.q50, b.rows.density_q95[i] = p.q95;
    }
    for (const Draw &d : draws)
        if (d.analysed)
            b.resampled.push_back(d.*summary);
    std::vector<double> values;
    for (double Summary::*number : NUMBERS) {
        values.clear();
        for (const Summary &s : b.resampled)
            values.push_back(s.*number);
        const Spread s = SpreadOf(values);
        b.sd.*number = s.sd;
        b.q05.*number = s.q05;
        b.q95.*number = s.q95;
    }
    if (!bin_width_s)
        return b;
    // Every resample is converted before spreads are taken, since the spread of a converted number
    // is not in general the converted spread.
    std::vector<SummaryInSeconds> seconds;
    for (const Summary &s : b.resampled)
        seconds.push_back(InSeconds(s, *bin_width_s));
    SummaryInSeconds &sd = b.sd_s.emplace(), &q05 = b.q05_s.emplace(), &q95 = b.q95_s.emplace();
    // field(s): one number of a SummaryInSeconds, to read or to set.
    auto reduce = [&](auto field) {
        values.clear();
        for (const SummaryInSeconds &s : seconds)
            values.push_back(field(s));
        const Spread spread = SpreadOf(values);
        field(sd) = spread.sd;
        field(q05) = spread.q05;
        field(q95) = spread.q95;
    };
    for (SummaryInSeconds::Rate SummaryInSeconds::*rate : RATES) {
        // The explicit reference return lets one lambda both read a const resample and assign to
        // sd, q05 and q95; plain auto would return a copy.
        reduce([rate](auto &s) -> auto & { return (s.*rate).per_s; });
        reduce([rate](auto &s) -> auto & { return (s.*rate).tau_s; });
    }
    for (double SummaryInSeconds::*lifetime : LIFETIMES_S)
        reduce([lifetime](auto &s) -> auto & { return s.*lifetime; });
    return b;
}

EstimateBands Nothing()
{
    EstimateBands b;
    for (auto *row :
         {&b.rows.F_q05, &b.rows.F_q50, &b.rows.F_q95, &b.rows.density_q05, &b.rows.density_q50, &b.rows.density_q95})
        row->fill(NaN);
    return b;
}

}   // namespace

Spread SpreadOf(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }), values.end());
    Spread s;
    const size_t n = values.size();
    // NaNs are dropped first, so a number undefined in many resamples can fall short here alone
    // while the others keep their spreads. The Spread then goes back as constructed.
    if (n < (size_t)MIN_RESAMPLES)
        return s;
    std::sort(values.begin(), values.end());
    auto quantile = [&](double p) {
        // Linear interpolation between order statistics: of 200 values, p = 0.05 gives h = 9.95,
        // which is 0.95 of the way from values[9] to values[10].
        const double h = p * (double)(n - 1);
        const size_t lo = (size_t)h;
        return lo + 1 < n ? values[lo] + (h - (double)lo) * (values[lo + 1] - values[lo]) : values[lo];
    };
    s.q05 = quantile(0.05);
    s.q50 = quantile(0.5);
    s.q95 = quantile(0.95);
    double sum = 0;
    for (double v : values)
        sum += v;
    const double mean = sum / (double)n;
    double square = 0;
    for (double v : values)
        square += (v - mean) * (v - mean);
    // The sample standard deviation, divided by n - 1 because the mean comes from the same values.
    s.sd = std::sqrt(square / (double)(n - 1));
    return s;
}

Bands ResampleBands(const Record &record, const RecordAnalysis &analysed, int resamples, std::uint64_t seed,
                    Workers *workers, Resampling resampling, const Response *response, bool background_given,
                    std::optional<double> bin_width_s)
{
    Bands b;
    b.resamples = std::max(resamples, 0);
    b.resampling = resampling;
    b.seed = seed;
    // Refined bands are made exactly when the record's analysis has a refined part, even on
    // refusal, where their rows are NaN.
    const bool refining = analysed.refined.has_value();
    auto refuse = [&](std::string why) {
        b.phase = Nothing();
        if (refining)
            b.refined = Nothing();
        b.error = std::move(why);
        return b;
    };
    if (b.resamples < MIN_RESAMPLES)
        return refuse("at least " + std::to_string(MIN_RESAMPLES) + " resamples are needed for a spread");

    // No band about an estimate the record does not have: the resamples
    // that happen to hold more events would make one.
    if (refining && !analysed.refined->error.empty())
        return refuse("the record has no refined distribution: " + analysed.refined->error);
    std::vector<double> mean(record.size);
    if (resampling == Resampling::Observed) {
        // Differences of the running sums give back the counts: values 3, 3, 8 become means 3, 0,
        // 5.
        for (int n = 0; n < record.size; n++)
            mean[n] = (double)record.values[n] - (n > 0 ? (double)record.values[n - 1] : 0.0);
    } else {
        if (!refining)
            return refuse("resampling from the implied decay needs the refined distribution");
        mean = analysed.refined->decay.expected;
    }

    std::vector<Draw> draws(b.resamples);
    // The resamples' spread is the distribution's: no discrete fits.
    const Stages stages{
        .refine = refining, .discrete = false, .response = response, .background_given = background_given};
    // Each index writes only its own slot of draws, so no lock is needed, and the slots keep index
    // order however the work is shared. The inner analysis gets no workers.
    ParallelFor(workers, b.resamples, 1, [&](int begin, int end) {
        for (int i = begin; i < end; i++) {
            const RecordResult read = MakeRecord(Redraw(mean, seed, i), "resample");
            if (!read.ok())
                continue;
            const RecordAnalysis a = AnalyseRecord(read.record, nullptr, stages);
            // Tested before the slot is touched, so a draw never holds a phase curve without its
            // refined one.
            if (refining && (!a.refined || !a.refined->error.empty()))   // none: the response did not fit
                continue;
            Draw &d = draws[i];
            d.analysed = true;
            d.phase = CurveOf(a.analysis);
            d.phase_summary = a.summary;
            if (refining) {
                d.refined = a.refined->curve;
                d.refined_summary = a.refined->summary;
            }
        }
    });
    for (const Draw &d : draws)
        b.refused += !d.analysed;
    // Checked once all resamples are in; b.refused keeps its count beside the error.
    if (b.resamples - b.refused < MIN_RESAMPLES)
        return refuse(std::to_string(b.refused) + " of " + std::to_string(b.resamples)
                      + " resamples could not be analysed: too few events");

    const double total = record.values[RECORD_SIZE - 1];
    b.phase = Reduce(draws, &Draw::phase, &Draw::phase_summary, bin_width_s);
    b.phase.bias_dominates = BiasDominates(Estimate::Phase, analysed.summary, total);
    if (refining) {
        b.refined = Reduce(draws, &Draw::refined, &Draw::refined_summary, bin_width_s);
        b.refined->bias_dominates = BiasDominates(Estimate::Refined, analysed.refined->summary, total);
    }
    return b;
}

bool BiasDominates(Estimate estimate, const Summary &summary, double total)
{
    if (estimate == Estimate::Phase)
        return true;
    const double width = std::log(summary.k_q90 / summary.k_q10);   // NaN (a quantile off the table): true
    // Kept as a negated conjunction: a NaN width fails the comparison and gives true, whereas
    // width < BROAD_WIDTH || total >= BROAD_MAX_EVENTS would give false for a small total.
    return !(width >= BROAD_WIDTH && total < BROAD_MAX_EVENTS);
}

}   // namespace vortamel

// The analysis with an instrument response: small records of one rate
// excited through a Gaussian response, shifted, with and without a
// background, analysed from before their rise, refined and fitted, and
// the verdict on them; the responses it cannot use refused; the same bits
// for every team of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench/accuracy/bounds.h"
#include "bench/accuracy/decays.h"
#include "bench/accuracy/records.h"
#include "core/discrete.h"
#include "core/reconvolve.h"
#include "core/record_analysis.h"
#include "core/verdict.h"
#include "core/workers.h"

using namespace vortamel;

namespace {

constexpr int BINS = 800;
constexpr double CENTRE = 60, FWHM = 4, RATE = 0.02;

Record Convolved(double shift, double background, double events, unsigned seed,
                 const accuracy::Decay &decay = accuracy::SingleRate(RATE))
{
    const std::vector<double> mean =
        accuracy::ConvolvedCounts(decay, accuracy::GaussianResponse(BINS, CENTRE, FWHM), shift, events, background);
    std::mt19937_64 rng(seed);
    RecordResult r = MakeRecord(accuracy::DrawnRecord(mean, rng), "record");
    EXPECT_TRUE(r.ok()) << r.error;
    return r.record;
}

}   // namespace

TEST(Response, RecoversRateShiftAndBackground)
{
    const Response response{accuracy::GaussianResponse(BINS, CENTRE, FWHM)};
    struct Case {
        double shift, background;
        bool given;   // the background subtracted before (none in the record): fixed at 0
    };
    const Case cases[] = {{0.4, 1, false}, {-1.6, 3, false}, {0.7, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE("shift " + std::to_string(c.shift) + " background " + std::to_string(c.background));
        const Record record = Convolved(c.shift, c.background, 2e5, 7);
        Stages stages;
        stages.response = &response;
        stages.background_given = c.given;
        const RecordAnalysis a = AnalyseRecord(record, nullptr, stages);
        ASSERT_TRUE(a.response && a.response->ok()) << a.response->error;
        ASSERT_TRUE(a.refined && a.refined->error.empty()) << a.refined->error;
        EXPECT_NEAR(a.response->fwhm_bins, FWHM, 0.05);
        EXPECT_NEAR(a.refined->summary.k_median / RATE, 1, 0.01);
        EXPECT_NEAR(a.response->shift_bins, c.shift, 0.15);
        EXPECT_EQ(a.response->background_fitted, !c.given);
        if (c.given)
            EXPECT_EQ(a.response->background, 0);
        else   // slow classes would share the flat part with it
            EXPECT_NEAR(a.response->background, c.background, 0.1 * c.background);
        // The reconvolved decay over the whole window: bin 0 is the record's
        // bin 0, and the rise is explained as well as the tail.
        ASSERT_EQ((int)a.refined->decay.expected.size(), record.size);
        EXPECT_EQ(a.refined->decay.observed[0], record.values[0]);
        EXPECT_GT(a.refined->decay.fit.chi2_per_bin, 0.8);
        EXPECT_LT(a.refined->decay.fit.chi2_per_bin, 1.3);
        EXPECT_LT(std::fabs(a.refined->decay.fit.residual_max), 5);
        // The discrete fit of one exponential, reconvolved with its own shift.
        ASSERT_TRUE(a.discrete && a.discrete->ok()) << a.discrete->error;
        EXPECT_NEAR(a.discrete->models[0].components[0].tau * RATE, 1, 0.01);
        EXPECT_LT(a.discrete->models[0].chi2_per_dof, 1.3);
        // The phase function analysed the tail, from after the rise.
        EXPECT_GT(a.response->tail_start, CENTRE + 2 * FWHM);
        EXPECT_LT(a.analysis.total, record.total());
    }
}

// The verdict through the response, as without one: the reconvolved
// classes climbed from where the refinement stopped towards their maximum,
// against the reconvolved discrete fits over the same bins. One rate lies
// well inside the threshold, the wide log-normal well outside it: a
// deviance over other bins, a climb from other weights or at another shift
// shows as the wrong answer.
TEST(Response, SaysWhetherADistributionIsNeeded)
{
    const Response response{accuracy::GaussianResponse(BINS, CENTRE, FWHM)};
    const struct {
        const char *name;
        accuracy::Decay decay;
        double events;
        Needed wanted;
    } cases[] = {
        {"one rate", accuracy::SingleRate(RATE), 2e5, Needed::No},
        {"log-normal 1", accuracy::LogNormal(RATE, 1), 1e6, Needed::Yes},
    };
    Stages stages;
    stages.response = &response;
    for (const auto &c : cases)
        for (unsigned seed : {5u, 6u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            const RecordAnalysis a = AnalyseRecord(Convolved(0.4, 1, c.events, seed, c.decay), nullptr, stages);
            ASSERT_TRUE(a.refined && a.discrete && a.maximum && a.distribution_needed);
            const double gap = LikelihoodGap(*a.maximum, *a.discrete);
            EXPECT_EQ(NeededName(*a.distribution_needed), NeededName(c.wanted)) << "gap " << gap;
            if (c.wanted == Needed::No)
                EXPECT_LT(gap, LIKELIHOOD_GAP / 2);
            else
                EXPECT_GT(gap, LIKELIHOOD_GAP);
            // Every discrete model's deviance is that of its counts against
            // the window's bins the reconvolved decay is compared with.
            const std::vector<double> &observed = a.refined->decay.observed;
            for (const DiscreteModel &m : a.discrete->models)
                EXPECT_NEAR(BinDeviance(observed, m.expected), m.deviance, 1e-9 * m.deviance) << m.n;
            // The climb starts where the refinement stopped, and goes on
            // where the verdict needs it (one rate: to the maximum).
            const double at_rule = BinDeviance(observed, a.refined->decay.expected);
            if (c.wanted == Needed::No)
                EXPECT_LT(a.maximum->deviance, at_rule);
            else
                EXPECT_LE(a.maximum->deviance, at_rule);
        }
}

// The discrete fits' own shift, from starts a few of its standard
// deviations either side of the truth (a whole bin, where the record's
// model of the excitation within a bin and the fit's agree): the same shift
// from either, within three of the Cramer-Rao bound's standard deviations
// of the truth, the record explained better than by the fit held at its
// start, and the standard errors those of the bound.
TEST(Response, DiscreteFitsFindTheShift)
{
    constexpr double SHIFT = -1, BACKGROUND = 1, EVENTS = 2e5, START_OFF = 0.1;
    const Response response{accuracy::GaussianResponse(BINS, CENTRE, FWHM)};
    const Record record = Convolved(SHIFT, BACKGROUND, EVENTS, 11);
    Stages stages;
    stages.response = &response;
    stages.refine = false;
    stages.discrete = false;
    const Analysis tail = AnalyseRecord(record, nullptr, stages).analysis;
    const accuracy::Exponential truth[] = {{EVENTS, 1 / RATE}};
    const accuracy::ConvolvedBound bound = accuracy::ConvolvedCramerRao(truth, response.counts, SHIFT, BACKGROUND);
    const double sd = bound.shift_sd;
    ASSERT_GT(sd, 0);
    std::vector<double> found;
    for (double start : {SHIFT - START_OFF, SHIFT + START_OFF}) {
        SCOPED_TRACE("start " + std::to_string(start));
        const DiscreteFits fitted = FitDiscrete(record, tail, response, start);
        const DiscreteFits held = FitDiscrete(record, tail, ShiftedResponse(response, start));
        ASSERT_TRUE(fitted.ok() && held.ok()) << fitted.error << held.error;
        ASSERT_EQ(fitted.models.size(), held.models.size());
        // One exponential is the record's explanation, at a shift of its own.
        ASSERT_EQ(fitted.best, 0);
        EXPECT_NEAR(fitted.models[0].shift_bins, SHIFT, 3 * sd);
        EXPECT_LT(fitted.models[0].deviance, held.models[0].deviance);
        EXPECT_TRUE(std::isnan(held.models[0].shift_bins));
        found.push_back(fitted.models[0].shift_bins);
        EXPECT_NEAR(fitted.models[0].components[0].tau * RATE, 1, 0.01);
        // Its errors are the information's with the shift free beside the
        // rest: the bound's at the truth. The shift's is up to some 20 %
        // above it: the fit moves the response by interpolating between its
        // bins, linear in the shift between whole bins, where the record
        // spreads each bin's excitation evenly over the bin; through a
        // response 4 bins wide the two tell the shift apart differently.
        EXPECT_GT(fitted.models[0].shift_error / sd, 0.9);
        EXPECT_LT(fitted.models[0].shift_error / sd, 1.3);
        EXPECT_NEAR(fitted.models[0].components[0].tau_error / bound.lifetime_sd[0], 1, 0.1);
    }
    // From either start, the profile's minimum to a small part of its standard deviation.
    for (double s : found)
        EXPECT_NEAR(s, found[0], 0.1 * sd);
}

TEST(Response, RefusesAResponseItCannotUse)
{
    const Record record = Convolved(0, 1, 2e4, 3);
    const std::vector<double> good = accuracy::GaussianResponse(BINS, CENTRE, FWHM);
    auto with = [&](int at, double value) {
        std::vector<double> h = good;
        h[at] = value;
        return h;
    };
    struct Case {
        const char *name;
        std::vector<double> counts;
        const char *says;
    };
    const Case cases[] = {
        {"shorter", std::vector<double>(good.begin(), good.end() - 1), "799 values, the record 800 bins"},
        {"not a number", with(61, std::numeric_limits<double>::quiet_NaN()), "value 62 is not a number"},
        {"infinite", with(3, INFINITY), "value 4 is not a number"},
        {"negative", with(70, -1), "value 71 is negative"},
        {"all zero", std::vector<double>(BINS, 0.0), "no counts"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Response response{c.counts};
        Stages stages;
        stages.response = &response;
        stages.resamples = 5;
        const RecordAnalysis a = AnalyseRecord(record, nullptr, stages);
        ASSERT_TRUE(a.response.has_value());
        EXPECT_NE(a.response->error.find(c.says), std::string::npos) << a.response->error;
        EXPECT_FALSE(a.refined.has_value());
        EXPECT_FALSE(a.discrete.has_value());
        EXPECT_FALSE(a.bands.has_value());
        EXPECT_EQ(a.analysis.total, record.total());   // the phase function still analysed the record
    }
}

TEST(Response, SameBitsForEveryTeam)
{
    const Response response{accuracy::GaussianResponse(BINS, CENTRE, FWHM)};
    const Record record = Convolved(0.3, 2, 5e4, 11);
    Stages stages;
    stages.response = &response;
    stages.resamples = 4;
    const RecordAnalysis alone = AnalyseRecord(record, nullptr, stages);
    Workers four(4);
    const RecordAnalysis team = AnalyseRecord(record, &four, stages);
    ASSERT_TRUE(alone.refined && alone.refined->error.empty());
    ASSERT_TRUE(team.refined && alone.bands && team.bands);
    EXPECT_EQ(0, std::memcmp(&alone.refined->curve, &team.refined->curve, sizeof alone.refined->curve));
    EXPECT_EQ(alone.refined->decay.expected, team.refined->decay.expected);
    EXPECT_EQ(alone.response->shift_bins, team.response->shift_bins);
    EXPECT_EQ(alone.response->background, team.response->background);
    ASSERT_TRUE(alone.bands->error.empty()) << alone.bands->error;
    ASSERT_TRUE(alone.bands->refined && team.bands->refined);
    EXPECT_EQ(0, std::memcmp(&alone.bands->refined->rows, &team.bands->refined->rows, sizeof(RowBands)));
}

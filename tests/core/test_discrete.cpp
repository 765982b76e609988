// The discrete fits: known decays measured under Poisson noise, their rates,
// fractions, background and errors recovered, the number of exponentials
// chosen by BIC, and the records no fit can be made of.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/accuracy/decays.h"
#include "bench/accuracy/records.h"
#include "core/analysis.h"
#include "core/discrete.h"
#include "core/poisson.h"

using namespace vortamel;

namespace {

constexpr int BINS = 8000;

// A measured record of `events` events of the decay plus a background of
// `background` counts a bin, each bin's count a Poisson draw.
Record Measured(const accuracy::Decay &decay, double events, double background, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::vector<float> values = accuracy::MeasuredRecord(accuracy::SurvivalAtEdges(decay, BINS), events, rng);
    std::int64_t extra = 0;
    for (float &v : values) {
        extra += vortamel::Poisson(background, rng);
        v += (float)extra;
    }
    RecordResult r = MakeRecord(values, "test");
    EXPECT_TRUE(r.ok()) << r.error;
    return r.record;
}

DiscreteFits Fit(const Record &record) { return FitDiscrete(record, Analyse(record)); }

struct Known {
    const char *name;
    accuracy::Decay decay;
    std::vector<double> fractions;   // by rate, slowest first
    double background;
    int best;   // the number of exponentials BIC must choose
};

}   // namespace

// Each case over three seeds at 1e5 events: BIC chooses the true number of
// exponentials, and its rates, fractions and background lie within four of
// their stated standard errors of the truth (a fault in the Fisher
// information or the delta method shows as errors far too small or large).
TEST(DiscreteFits, RecoverKnownDecays)
{
    const std::vector<Known> cases = {
        {"one rate", accuracy::SingleRate(0.01), {1}, 0, 1},
        {"one rate on a background", accuracy::SingleRate(0.01), {1}, 2, 1},
        {"two rates x3", accuracy::TwoRates(0.01, 0.03), {0.5, 0.5}, 0, 2},
        {"two rates x10", accuracy::TwoRates(0.003, 0.03), {0.5, 0.5}, 0, 2},
    };
    for (const Known &c : cases)
        for (unsigned seed = 1; seed <= 3; seed++) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            const DiscreteFits fits = Fit(Measured(c.decay, 1e5, c.background, seed));
            ASSERT_TRUE(fits.ok()) << fits.error;
            ASSERT_EQ(fits.models.size(), (size_t)DISCRETE_MAX_COMPONENTS);
            ASSERT_GE(fits.best, 0);
            const DiscreteModel &m = fits.models[fits.best];
            ASSERT_EQ(m.n, c.best);
            EXPECT_TRUE(m.converged);
            const double rates[] = {c.decay.rate_low, c.decay.rate_high};
            double tau_amp_num = 0, tau_amp_den = 0, tau_int_num = 0;
            for (int i = 0; i < m.n; i++) {
                const DiscreteComponent &comp = m.components[i];
                const double tau = 1 / rates[i];
                EXPECT_NEAR(comp.tau, tau, 4 * comp.tau_error) << "component " << i;
                EXPECT_GT(comp.tau_error, 0);
                if (m.n > 1) {
                    EXPECT_NEAR(comp.fraction, c.fractions[i], 4 * comp.fraction_error) << "component " << i;
                }
                tau_amp_num += c.fractions[i];
                tau_amp_den += c.fractions[i] / tau;
                tau_int_num += c.fractions[i] * tau;
            }
            // tau_amp = sum c / sum c k and tau_int = sum c / k / sum c of the truth.
            EXPECT_NEAR(m.tau_amp, tau_amp_num / tau_amp_den, 4 * m.tau_amp_error);
            EXPECT_NEAR(m.tau_int, tau_int_num, 4 * m.tau_int_error);
            if (c.background > 0)
                EXPECT_NEAR(m.background, c.background, 4 * m.background_error);
            else
                EXPECT_LT(m.background, 0.01);
            EXPECT_NEAR(m.chi2_per_dof, 1, 0.15);
        }
}

// One rate at 1e5 events: tau within 0.5 % of the truth for each seed (the
// seed-to-seed scatter is 1 / sqrt(1e5) = 0.32 %), and its standard error
// the closed form of a fully observed exponential, tau / sqrt(N).
TEST(DiscreteFits, OneRateWithinHalfAPercent)
{
    for (unsigned seed = 1; seed <= 4; seed++) {
        const DiscreteFits fits = Fit(Measured(accuracy::SingleRate(0.01), 1e5, 0, seed));
        ASSERT_TRUE(fits.ok()) << fits.error;
        const DiscreteModel &one = fits.models[0];
        EXPECT_NEAR(one.components[0].tau / 100, 1, 0.005) << "seed " << seed;
        EXPECT_NEAR(one.components[0].tau_error / (one.components[0].tau / std::sqrt(1e5)), 1, 0.02);
        EXPECT_EQ(one.components[0].fraction, 1);
        EXPECT_DOUBLE_EQ(one.tau_amp, one.components[0].tau);
        EXPECT_DOUBLE_EQ(one.tau_int, one.components[0].tau);
    }
}

// Rates a record cannot tell apart: on two rates 10 % apart at 1e4 events
// (the error of one rate alone is 1 %, of two so close some 30 times more)
// every model of two or three exponentials is flagged, and one exponential
// is the best. On a single rate a surplus component is flagged or costs more
// BIC than the one; none explains the record less well than one exponential.
TEST(DiscreteFits, SurplusComponentsFlaggedOrCostMore)
{
    struct Case {
        const char *name;
        accuracy::Decay decay;
        double events;
        bool always_flagged;
    };
    const std::vector<Case> cases = {
        {"one rate", accuracy::SingleRate(0.01), 1e5, false},
        {"two rates 10 % apart", accuracy::TwoRates(0.01, 0.011), 1e4, true},
    };
    for (const Case &c : cases)
        for (unsigned seed = 1; seed <= 3; seed++) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            const DiscreteFits fits = Fit(Measured(c.decay, c.events, 0, seed));
            ASSERT_TRUE(fits.ok()) << fits.error;
            EXPECT_EQ(fits.best, 0);
            for (int n = 1; n < (int)fits.models.size(); n++) {
                const DiscreteModel &m = fits.models[n];
                const bool flagged = m.unresolved || m.empty_component;
                EXPECT_TRUE(flagged || (!c.always_flagged && m.bic > fits.models[0].bic)) << n + 1 << " exponentials";
                EXPECT_GE(m.log_likelihood, fits.models[0].log_likelihood - 1e-6 * std::fabs(m.log_likelihood));
            }
        }
}

// Records no fit can be made of, and ones too short for more than one
// exponential: 2n + 2 bins and (2n + 2) 5 events are needed for n.
TEST(DiscreteFits, FewEventsAndFallingRecords)
{
    struct Case {
        const char *name;
        std::vector<float> values;
        bool ok;
        size_t models;
    };
    std::vector<float> falling(100, 50.0f);
    falling[40] = 30;
    std::vector<float> few(100, 10.0f), enough(100), four_bins = {40, 70, 90, 100};
    for (int i = 0; i < 100; i++)
        enough[i] = (float)(25 - (int)(25 * std::exp(-0.1 * (i + 1))));
    const std::vector<Case> cases = {
        {"10 events", few, false, 0},       {"25 events", enough, true, 1}, {"a falling record", falling, false, 0},
        {"3 bins", {50, 80, 95}, false, 0}, {"4 bins", four_bins, true, 1},
    };
    for (const Case &c : cases) {
        RecordResult r = MakeRecord(c.values, c.name);
        ASSERT_TRUE(r.ok()) << r.error;
        const DiscreteFits fits = Fit(r.record);
        EXPECT_EQ(fits.ok(), c.ok) << c.name << ": " << fits.error;
        EXPECT_EQ(fits.models.size(), c.models) << c.name;
        EXPECT_EQ(fits.best >= 0, c.ok) << c.name;
        for (const DiscreteModel &m : fits.models) {
            EXPECT_TRUE(std::isfinite(m.deviance)) << c.name;
            for (const DiscreteComponent &comp : m.components)
                EXPECT_TRUE(std::isfinite(comp.tau)) << c.name;
        }
    }
}

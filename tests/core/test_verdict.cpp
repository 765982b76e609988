// The verdict: records of one and two rates called ones that need no
// distribution, broad distributions called ones that do, a record neither
// side explains left undetermined, and the likelihood ratio it rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "bench/accuracy/decays.h"
#include "bench/accuracy/records.h"
#include "core/poisson.h"
#include "core/record_analysis.h"
#include "core/verdict.h"

using namespace vortamel;

namespace {

// A measured record of `events` events of the decay plus `background`
// counts a bin, each bin's count a Poisson draw.
Record Measured(const accuracy::Decay &decay, double events, unsigned seed, double background = 0)
{
    std::mt19937_64 rng(seed);
    std::vector<float> values = accuracy::MeasuredRecord(accuracy::SurvivalAtEdges(decay, RECORD_SIZE), events, rng);
    std::int64_t extra = 0;
    for (float &v : values) {
        extra += background > 0 ? Poisson(background, rng) : 0;
        v += (float)extra;
    }
    RecordResult r = MakeRecord(values, "record");
    EXPECT_TRUE(r.ok()) << r.error;
    return r.record;
}

}   // namespace

// Each case on two seeds. The single and two-rate records lie well inside
// the gap's threshold (their gaps at most 6 in the benchmark) and the broad
// ones well outside it (20 and more): a fault in either deviance, the
// maximum's climb or the rule's order shows as the wrong answer.
TEST(Verdict, SaysWhatKnownDecaysNeed)
{
    const struct {
        const char *name;
        accuracy::Decay decay;
        double events;
        Needed wanted;
    } cases[] = {
        {"one rate at 1e5", accuracy::SingleRate(0.01), 1e5, Needed::No},
        {"two rates x3 at 1e6", accuracy::TwoRates(0.01 / std::sqrt(3.0), 0.01 * std::sqrt(3.0)), 1e6, Needed::No},
        {"two rates x10 at 1e5", accuracy::TwoRates(0.01 / std::sqrt(10.0), 0.01 * std::sqrt(10.0)), 1e5, Needed::No},
        {"log-normal 0.5 at 1e6", accuracy::LogNormal(0.01, 0.5), 1e6, Needed::Yes},
        {"stretched at 1e5", accuracy::Stretched(50), 1e5, Needed::Yes},
    };
    for (const auto &c : cases)
        for (unsigned seed : {11u, 12u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            const RecordAnalysis r = AnalyseRecord(Measured(c.decay, c.events, seed));
            ASSERT_TRUE(r.refined && r.discrete && r.distribution_needed);
            const double gap = LikelihoodGap(*r.maximum, *r.discrete);
            EXPECT_EQ(NeededName(*r.distribution_needed), NeededName(c.wanted)) << "gap " << gap;
            if (c.wanted == Needed::No)
                EXPECT_LT(gap, LIKELIHOOD_GAP / 2);
            else
                EXPECT_GT(gap, LIKELIHOOD_GAP);
        }
}

// The maximum climbs on from the refined weights: its deviance is below the
// deviance where the rule stopped, and it is not looked for when the
// verdict is not made.
TEST(Verdict, TheMaximumClimbsFromTheRefinedWeights)
{
    const Record rec = Measured(accuracy::LogNormal(0.01, 0.5), 1e5, 5);
    const Analysis a = Analyse(rec);
    const Refined refined = Refine(rec, a);
    const MixtureMaximum top = RefinedMaximum(rec, a, refined);
    ASSERT_TRUE(std::isfinite(top.deviance));
    EXPECT_TRUE(top.converged);
    EXPECT_GT(top.iterations, 0);
    double at_rule = 0;
    for (size_t n = 0; n < refined.decay.observed.size(); n++) {
        const double y = refined.decay.observed[n], mu = refined.decay.expected[n];
        at_rule += 2 * (mu - y + (y > 0 ? y * std::log(y / mu) : 0));
    }
    EXPECT_LT(top.deviance, at_rule);

    const RecordAnalysis without = AnalyseRecord(rec, nullptr, Stages{.discrete = false});
    EXPECT_FALSE(without.maximum);
    EXPECT_FALSE(without.distribution_needed);
}

// The climb stops as soon as the deviance is below what the verdict needs,
// and says the same as the maximum climbed to the end: at once on a broad
// distribution far past the threshold, after some updates on one near it,
// never on a record that needs no distribution (the whole climb, which
// converges). A refined distribution outside its noise cannot say `yes`:
// no climb.
TEST(Verdict, TheClimbStopsWhereTheVerdictIsKnown)
{
    const struct {
        const char *name;
        accuracy::Decay decay;
        double events;
    } cases[] = {
        {"one rate at 1e5", accuracy::SingleRate(0.01), 1e5},
        {"log-normal 0.5 at 1e6", accuracy::LogNormal(0.01, 0.5), 1e6},
        {"stretched at 1e5", accuracy::Stretched(50), 1e5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RecordAnalysis r = AnalyseRecord(Measured(c.decay, c.events, 7));
        ASSERT_TRUE(r.maximum && r.distribution_needed);
        const double enough = DevianceForYes(*r.refined, *r.discrete);
        ASSERT_TRUE(std::isfinite(enough));
        const MixtureMaximum whole = RefinedMaximum(Measured(c.decay, c.events, 7), r.analysis, *r.refined);
        EXPECT_EQ(NeededName(DistributionNeeded(*r.refined, *r.discrete, whole)), NeededName(*r.distribution_needed));
        EXPECT_LE(r.maximum->iterations, whole.iterations);
        EXPECT_GE(r.maximum->deviance, whole.deviance);
        if (*r.distribution_needed == Needed::Yes) {
            EXPECT_LT(r.maximum->deviance, enough);
            EXPECT_FALSE(r.maximum->converged);
        } else {
            EXPECT_EQ(r.maximum->iterations, whole.iterations);
            EXPECT_EQ(r.maximum->deviance, whole.deviance);
        }
    }

    const RecordAnalysis background = AnalyseRecord(Measured(accuracy::SingleRate(0.01), 1e5, 3, 20));
    ASSERT_TRUE(background.maximum);
    EXPECT_TRUE(std::isnan(DevianceForYes(*background.refined, *background.discrete)));
    EXPECT_TRUE(std::isnan(background.maximum->deviance));
    EXPECT_EQ(background.maximum->iterations, 0);
}

// A background of 2 counts a bin under one rate: the discrete model fits
// it, and says no; the refined distribution has no term for it and does
// not win. Without a fit on either side the verdict is undetermined.
TEST(Verdict, WhatNeitherSideExplains)
{
    const RecordAnalysis r = AnalyseRecord(Measured(accuracy::SingleRate(0.01), 1e5, 3, 2));
    ASSERT_TRUE(r.distribution_needed);
    EXPECT_EQ(NeededName(*r.distribution_needed), NeededName(Needed::No));

    Refined broken = *r.refined;
    broken.error = "nothing to refine";
    EXPECT_EQ(DistributionNeeded(broken, *r.discrete, *r.maximum), Needed::Undetermined);
    EXPECT_TRUE(std::isnan(DevianceForYes(broken, *r.discrete)));
    DiscreteFits none;
    none.error = "too few events";
    EXPECT_EQ(DistributionNeeded(*r.refined, none, *r.maximum), Needed::Undetermined);
    EXPECT_TRUE(std::isnan(LikelihoodGap(*r.maximum, DiscreteFits{})));
}

// At the maximum no class's weight can be raised, nor one that holds
// events moved, to gain likelihood: the gradient of the groups'
// log-likelihood, sum_g A_gj (y_g / mu_g - 1), per event a unit weight
// brings, is at most MAXIMUM_GRADIENT everywhere, and within it of 0 where
// a class holds an event; where the rule stopped it is not. A sharp rate's
// maximum (Newton's steps) and a broad one's alike.
TEST(Verdict, TheMaximumIsOne)
{
    constexpr double MAXIMUM_GRADIENT = 1e-3;
    const struct {
        const char *name;
        accuracy::Decay decay;
        double events;
    } cases[] = {
        {"two rates x3 at 1e6", accuracy::TwoRates(0.01 / std::sqrt(3.0), 0.01 * std::sqrt(3.0)), 1e6},
        {"log-normal 0.5 at 1e5", accuracy::LogNormal(0.01, 0.5), 1e5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Record rec = Measured(c.decay, c.events, 4);
        const Analysis a = Analyse(rec);
        const Refined refined = Refine(rec, a);
        const MixtureMaximum top = RefinedMaximum(rec, a, refined);
        ASSERT_TRUE(top.converged);
        ASSERT_EQ(top.weight.size(), (size_t)REFINE_CLASSES);
        const std::vector<double> rate = StartClasses(a).rate;
        const BinGroups groups = GroupBins(rec);
        const size_t G = groups.first.size();
        const double N = rec.values[RECORD_SIZE - 1];
        std::vector<double> by_class(G * REFINE_CLASSES);
        for (int j = 0; j < REFINE_CLASSES; j++)
            for (size_t g = 0; g < G; g++)
                by_class[j * G + g] =
                    N * std::exp(-rate[j] * groups.first[g]) * -std::expm1(-rate[j] * groups.length[g]);
        // The largest gradient per event, and the largest size of one where a class holds an event.
        auto worst = [&](const std::vector<double> &w) {
            std::vector<double> mu(G, 0.0);
            for (int j = 0; j < REFINE_CLASSES; j++)
                for (size_t g = 0; g < G; g++)
                    mu[g] += by_class[j * G + g] * w[j];
            double raise = -INFINITY, held = 0;
            for (int j = 0; j < REFINE_CLASSES; j++) {
                double gradient = 0, column = 0;
                for (size_t g = 0; g < G; g++) {
                    gradient += by_class[j * G + g] * (groups.observed[g] / mu[g] - 1);
                    column += by_class[j * G + g];
                }
                raise = std::max(raise, gradient / column);
                if (w[j] * column >= 1)
                    held = std::max(held, std::abs(gradient / column));
            }
            return std::pair{raise, held};
        };
        const auto [raise, held] = worst(top.weight);
        EXPECT_LT(raise, MAXIMUM_GRADIENT);
        EXPECT_LT(held, MAXIMUM_GRADIENT);
        const auto [raise_at_rule, held_at_rule] = worst(refined.weight);
        EXPECT_GT(std::max(raise_at_rule, held_at_rule), MAXIMUM_GRADIENT);
    }
}

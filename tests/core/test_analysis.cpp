// The whole analysis on records made here: where F(k) rises, the steps of a
// mixture, and the steps it reports as it goes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/analysis.h"
#include "core/record.h"
#include "core/scalars.h"

using vortamel::Analyse;
using vortamel::RECORD_SIZE;
using vortamel::rate;

struct Component {
    double weight, lambda;
};

// A record of 10000 events from a mixture of exponential decays.
static vortamel::Record Mixture(const std::vector<Component> &mix)
{
    std::vector<float> v(RECORD_SIZE);
    for (int n = 0; n < RECORD_SIZE; n++) {
        double s = 0;
        for (const Component &c : mix)
            s += 10000 * c.weight * (1 - std::exp(-c.lambda * (n + 1)));
        v[n] = (float)s;
    }
    vortamel::RecordResult r = vortamel::MakeRecord(v, "mixture");
    EXPECT_TRUE(r.ok()) << r.error;
    return r.record;
}

class Analysis : public ::testing::Test {
protected:
    vortamel::Analysis result;

    void analyse(const std::vector<Component> &mix) { result = Analyse(Mixture(mix)); }

    // The printed rate (twice the grid rate) at which F first reaches p.
    double rate_at(double p)
    {
        for (int k = 1; k <= 415; k++)
            if (result.cumulative[k] >= p)
                return (double)rate(k) + rate(k + 1);
        return NAN;
    }
};

TEST_F(Analysis, SingleExponentialRisesAtItsRate)
{
    for (double lambda : {0.01, 0.1}) {
        analyse({{1, lambda}});
        EXPECT_NEAR(std::log(rate_at(0.5) / lambda), 0, 0.1) << lambda;
        EXPECT_LT(result.cumulative[1], 0.01) << lambda;
        EXPECT_GT(result.cumulative[415], 0.99) << lambda;
    }
}

TEST_F(Analysis, MixtureGivesTwoSteps)
{
    analyse({{0.3, 0.002}, {0.7, 0.02}});
    // Between the two rates F stands near the weight of the slower component.
    int mid = 0;
    while ((double)rate(mid) + rate(mid + 1) < std::sqrt(0.002 * 0.02))
        mid++;
    EXPECT_NEAR(result.cumulative[mid], 0.3, 0.08);
    EXPECT_NEAR(std::log(rate_at(0.15) / 0.002), 0, 0.25);
    EXPECT_NEAR(std::log(rate_at(0.65) / 0.02), 0, 0.25);
    EXPECT_GT(result.cumulative[415], 0.99);
}

TEST(AnalysisProgress, EachStepIsHeardOnceInOrder)
{
    std::vector<vortamel::Step> heard;
    vortamel::Progress progress;
    progress.step_done = [](vortamel::Step step, void *context) {
        static_cast<std::vector<vortamel::Step> *>(context)->push_back(step);
    };
    progress.context = &heard;
    Analyse(Mixture({{1, 0.01}}), &progress);
    EXPECT_EQ(heard, (std::vector<vortamel::Step>{vortamel::PHASE_MEASURED, vortamel::PHASE_EXTRAPOLATED}));
}

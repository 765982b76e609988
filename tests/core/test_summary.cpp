// The summary of a distribution: quantiles interpolated in ln k, the mode,
// the moments of ln k from the increments of F, and the mass off the table.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/analysis.h"
#include "core/record.h"
#include "core/summary.h"

using namespace vortamel;

namespace {

// Table rows r = 1..415 at ln k_r = X0 + STEP (r - 1), so the expected
// values below are written in ln k and only exp() is left to the test.
constexpr double X0 = -9.0;
constexpr double STEP = 0.025;

double lnk(int r) { return X0 + STEP * (r - 1); }

// A table with those rates, F = 0 and density 0 everywhere.
struct Table {
    Analysis a;
    Table()
    {
        for (int r = 1; r <= TABLE_ROWS; r++)
            a.rows[r - 1].k = std::exp(lnk(r));
    }
    // F = f from row `from` to the end of the table.
    Table &F_from(int from, float f)
    {
        for (int r = from; r <= TABLE_ROWS; r++)
            a.rows[r - 1].F = f;
        return *this;
    }
    Table &density(int r, float d)
    {
        a.rows[r - 1].density = d;
        return *this;
    }
};

// Relative tolerance far below the difference between interpolating in ln k
// and in k (the arithmetic mean of two rows lies 1 + STEP^2/8 = 1 + 8e-5
// above their geometric mean).
void ExpectRate(double got, double ln_expected, const char *what)
{
    EXPECT_NEAR(got / std::exp(ln_expected), 1.0, 1e-12) << what;
}

TEST(SummaryQuantiles, InterpolatedInLnKAtTheFirstCrossing)
{
    // F: 0 to row 200, 0.25 at row 201, 0.75 at row 202, 1 from row 203;
    // it falls to 0.375 at row 300 and comes back to 1 at row 301, which
    // must not move any quantile (they are the first crossings).
    Table t;
    t.F_from(201, 0.25f).F_from(202, 0.75f).F_from(203, 1.0f).F_from(300, 0.375f).F_from(301, 1.0f);
    Summary s = Summarise(t.a);
    // p = 0.10: first F >= 0.1 at row 201 (0.25), row 200 has 0:
    //   ln k = lnk(200) + (0.1 - 0) / (0.25 - 0) STEP = lnk(200) + 0.4 STEP.
    ExpectRate(s.k_q10, lnk(200) + 0.4 * STEP, "q10");
    // p = 0.25: row 201 reaches it exactly (p <= F_i): fraction 0.25 / 0.25 = 1, k = k_201.
    ExpectRate(s.k_q25, lnk(201), "q25");
    // p = 0.5: rows 201 (0.25) and 202 (0.75): (0.5 - 0.25) / 0.5 = 0.5,
    //   ln k = lnk(201) + 0.5 STEP, the geometric mean of k_201 and k_202.
    ExpectRate(s.k_median, lnk(201) + 0.5 * STEP, "median");
    // p = 0.75: row 202 exactly: fraction (0.75 - 0.25) / 0.5 = 1, k = k_202.
    ExpectRate(s.k_q75, lnk(202), "q75");
    // p = 0.9: rows 202 (0.75) and 203 (1): (0.9 - 0.75) / 0.25 = 0.6.
    ExpectRate(s.k_q90, lnk(202) + 0.6 * STEP, "q90");

    // F reaches 1/2 at row 201 and stays there to row 249: the median is
    // k_201, where F first reaches it, not the end of the plateau.
    Table plateau;
    plateau.F_from(201, 0.5f).F_from(250, 1.0f);
    ExpectRate(Summarise(plateau.a).k_median, lnk(201), "plateau at 1/2");
}

TEST(SummaryQuantiles, StepsAtTheEndsOfTheTable)
{
    // The whole rise between rows 1 and 2: median at lnk(1) + 0.5 STEP.
    Table low;
    low.F_from(2, 1.0f);
    ExpectRate(Summarise(low.a).k_median, lnk(1) + 0.5 * STEP, "rise after row 1");
    // The whole rise between rows 414 and 415: median at lnk(414) + 0.5 STEP.
    Table high;
    high.F_from(415, 1.0f);
    ExpectRate(Summarise(high.a).k_median, lnk(414) + 0.5 * STEP, "rise at row 415");
}

TEST(SummaryQuantiles, BelowOrAboveTheGridIsNaN)
{
    struct Case {
        const char *what;
        std::vector<std::pair<int, float>> steps;   // F from row .. on
        bool q10, q25, median, q75, q90;            // defined?
    };
    const Case cases[] = {
        // Row 1 at 0.6 already: 0.1, 0.25, 0.5 lie below the table.
        {"row 1 at 0.6", {{1, 0.6f}, {100, 1.0f}}, false, false, false, true, true},
        // Row 1 exactly at 0.5 counts as reached.
        {"row 1 at 0.5", {{1, 0.5f}, {100, 1.0f}}, false, false, false, true, true},
        // F never above 0.4: 0.5, 0.75, 0.9 lie above it.
        {"top 0.4", {{100, 0.4f}}, true, true, false, false, false},
        // Reaching 0.5 exactly is enough; just short of it is not.
        {"top exactly 0.5", {{100, 0.5f}}, true, true, true, false, false},
        {"top below 0.5", {{100, 0.49999997f}}, true, true, false, false, false},
        {"all zero", {}, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        Table t;
        for (auto [row, f] : c.steps)
            t.F_from(row, f);
        Summary s = Summarise(t.a);
        EXPECT_EQ(!std::isnan(s.k_q10), c.q10) << c.what;
        EXPECT_EQ(!std::isnan(s.k_q25), c.q25) << c.what;
        EXPECT_EQ(!std::isnan(s.k_median), c.median) << c.what;
        EXPECT_EQ(!std::isnan(s.k_q75), c.q75) << c.what;
        EXPECT_EQ(!std::isnan(s.k_q90), c.q90) << c.what;
    }
}

TEST(SummaryMode, FirstLargestDensity)
{
    struct Case {
        const char *what;
        std::vector<std::pair<int, float>> density;
        int row;   // expected row, 0 for NaN
    };
    const Case cases[] = {
        {"one peak", {{50, 0.3f}, {120, 0.7f}, {300, 0.2f}}, 120},
        {"tie: the first", {{50, 0.3f}, {120, 0.7f}, {200, 0.7f}, {300, 0.2f}}, 120},
        {"at row 1", {{1, 0.5f}, {2, 0.25f}}, 1},
        {"at row 415", {{414, 0.25f}, {415, 0.5f}}, 415},
        {"all zero", {}, 0},
        {"none above 0", {{10, -0.5f}}, 0},
    };
    for (const Case &c : cases) {
        Table t;
        for (auto [row, d] : c.density)
            t.density(row, d);
        double mode = Summarise(t.a).k_mode;
        if (c.row == 0) {
            EXPECT_TRUE(std::isnan(mode)) << c.what;
        } else {
            EXPECT_EQ(mode, t.a.rows[c.row - 1].k) << c.what;
        }
    }
}

TEST(SummaryMoments, TwoMassesAtTwoRates)
{
    // Equal masses: 0.5 from row 99 to 100 and 0.5 from row 299 to 300.
    // They sit at x_a = (lnk(99) + lnk(100)) / 2 = X0 + 98.5 STEP and
    // x_b = X0 + 298.5 STEP, d = x_b - x_a = 200 STEP = 5.
    // mean = (x_a + x_b) / 2 = X0 + 198.5 STEP; sd = d / 2 = 100 STEP.
    Table equal;
    equal.F_from(100, 0.5f).F_from(300, 1.0f);
    Summary s = Summarise(equal.a);
    EXPECT_NEAR(s.lnk_mean, X0 + 198.5 * STEP, 1e-12);
    EXPECT_NEAR(s.lnk_sd, 100 * STEP, 1e-12);

    // Unequal masses that do not sum to 1, on top of F = 0.125 at row 1
    // (below the table, not an increment): 0.25 at x_a, 0.5 at x_b, sum 0.75.
    // mean = (0.25 x_a + 0.5 x_b) / 0.75 = x_a + (2/3) d = X0 + (98.5 + 400/3) STEP;
    // sd = d sqrt(w_a w_b) with weights 1/3, 2/3 = d sqrt(2) / 3 = 200 STEP sqrt(2) / 3.
    Table unequal;
    unequal.F_from(1, 0.125f).F_from(100, 0.375f).F_from(300, 0.875f);
    s = Summarise(unequal.a);
    EXPECT_NEAR(s.lnk_mean, X0 + (98.5 + 400.0 / 3) * STEP, 1e-12);
    EXPECT_NEAR(s.lnk_sd, 200 * STEP * std::sqrt(2.0) / 3, 1e-12);
    // Lifetimes 1/k at those x: amplitudes 0.25 k_a and 0.5 k_b.
    const double ka = std::exp(X0 + 98.5 * STEP), kb = std::exp(X0 + 298.5 * STEP);
    EXPECT_NEAR(s.tau_amp / (0.75 / (0.25 * ka + 0.5 * kb)), 1, 1e-12);
    EXPECT_NEAR(s.tau_int / ((0.25 / ka + 0.5 / kb) / 0.75), 1, 1e-12);
    // F_low = F at row 1 = 0.125; F_high = 1 - F at row 415 = 1 - 0.875.
    EXPECT_EQ(s.F_low, 0.125);
    EXPECT_EQ(s.F_high, 0.125);
}

TEST(SummaryMoments, NoMassIsNaN)
{
    // sum dF = F_415 - F_1: 0 for a flat F, negative for one that falls.
    Table flat;
    flat.F_from(1, 0.5f);
    Table falling;
    falling.F_from(1, 0.75f).F_from(200, 0.25f);
    for (const Table *t : {&flat, &falling}) {
        Summary s = Summarise(t->a);
        EXPECT_TRUE(std::isnan(s.lnk_mean));
        EXPECT_TRUE(std::isnan(s.lnk_sd));
        EXPECT_TRUE(std::isnan(s.tau_amp));
        EXPECT_TRUE(std::isnan(s.tau_int));
    }
    // F_low and F_high are taken from the stored floats in double:
    // 1 - (double)0.25f exactly, not 1 - 0.25f rounded to float.
    Summary s = Summarise(falling.a);
    EXPECT_EQ(s.F_low, 0.75);
    EXPECT_EQ(s.F_high, 0.75);
    Table odd;
    odd.F_from(1, 0.1f).F_from(2, 0.7f);
    s = Summarise(odd.a);
    EXPECT_EQ(s.F_low, (double)0.1f);
    EXPECT_EQ(s.F_high, 1.0 - (double)0.7f);
}

TEST(SummaryOfAnAnalysis, SingleExponentialAtItsRate)
{
    // 10000 events of one decay at 0.01 per bin: F steps up at k = 0.01,
    // spread only by the method's resolution (F from 0.01 to 0.99 over a
    // factor of about 3 in k, so an sd of ln k near 0.25).
    std::vector<float> v(RECORD_SIZE);
    for (int n = 0; n < RECORD_SIZE; n++)
        v[n] = (float)(10000 * (1 - std::exp(-0.01 * (n + 1))));
    RecordResult r = MakeRecord(v, "single");
    ASSERT_TRUE(r.ok()) << r.error;
    Summary s = Summarise(Analyse(r.record));
    EXPECT_NEAR(s.k_median, 0.01, 0.001);
    EXPECT_NEAR(s.k_mode, 0.01, 0.001);
    EXPECT_NEAR(std::exp(s.lnk_mean), 0.01, 0.001);
    EXPECT_GT(s.lnk_sd, 0);
    EXPECT_LT(s.lnk_sd, 0.5);
    // Both mean lifetimes near 100 bins, the amplitude-weighted the shorter.
    EXPECT_NEAR(s.tau_amp, 100, 15);
    EXPECT_NEAR(s.tau_int, 100, 15);
    EXPECT_LT(s.tau_amp, s.tau_int);
    EXPECT_LT(s.k_q10, s.k_q25);
    EXPECT_LT(s.k_q25, s.k_median);
    EXPECT_LT(s.k_median, s.k_q75);
    EXPECT_LT(s.k_q75, s.k_q90);
    EXPECT_LT(std::fabs(s.F_low), 0.01);
    EXPECT_LT(std::fabs(s.F_high), 0.05);
}

}   // namespace

// The analysis around the extrapolation: phase samples, the first estimate,
// the density window and its index rules near the grid ends, and the two
// tables of the results text (the density plot is in tests/test_curves.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/analysis.h"
#include "core/cumulative.h"
#include "core/distribution.h"
#include "core/results.h"
#include "core/scalars.h"

using namespace vortamel;

TEST(PhaseSamples, ClampAndFixedEnds)
{
    float func[512], cphase[416];
    for (int m = 0; m < 512; m++)
        func[m] = (m - 48) / 200.0f - 0.5f;   // -0.74 .. 1.8 over the grid
    PhaseSamples(func, cphase, 2e-5f, 1.0f);
    EXPECT_EQ(cphase[0], 0);
    EXPECT_EQ(cphase[1], 0);
    for (int k = 2; k <= 376; k++)
        EXPECT_EQ(cphase[k], Min(Max(0, func[k + 48]), 1)) << k;
    // Above the grid rate 0.5 the phase is held at 1, whatever was measured.
    for (int k = 377; k <= 415; k++)
        EXPECT_EQ(cphase[k], 1) << k;
    EXPECT_LT(rate(376), 0.5f);
    EXPECT_GT(rate(377), 0.5f);
}

TEST(PhaseSamples, BoundsAreHalvedToGridRates)
{
    // kmin and kmax are printed rates, twice the grid rates.
    float func[512], cphase[416];
    for (int m = 0; m < 512; m++)
        func[m] = 0.5f;
    PhaseSamples(func, cphase, 2 * rate(100), 2 * rate(300));
    for (int k = 2; k < 416; k++)
        EXPECT_EQ(cphase[k], k < 100 ? 0.0f : k <= 300 ? 0.5f : 1.0f) << k;
}

TEST(FirstEstimate, SetsF0AndHandsBackTheIncrements)
{
    float samples[416], increments[512], cumul[417];
    for (int k = 0; k < 416; k++)
        samples[k] = k < 2 ? 0.0f : (float)(0.5 * (1 + std::tanh((k - 200) / 25.0)));
    for (float &x : increments)
        x = -3;
    for (float &x : cumul)
        x = 7;   // F_0 included: the first estimate starts from F_0 = 0
    const float meanlife = 0.5f / (2 * rate(200));
    FirstEstimate(increments, samples, cumul, meanlife);

    // F is the survival-form rebuild of the samples with theta_416 = 0.
    float theta[417], F[417];
    for (int n = 0; n < 416; n++)
        theta[n] = samples[n];
    theta[416] = 0;
    F[0] = 0;
    Cumulate(F, theta, SURVIVAL_FORM, meanlife);
    EXPECT_EQ(cumul[0], 0);
    for (int n = 0; n <= 416; n++)
        ASSERT_EQ(cumul[n], F[n]) << n;
    EXPECT_GT(cumul[416], 0.1f);
    for (int m = 0; m < 512; m++) {
        if (m < 48 || m > 463)
            ASSERT_EQ(increments[m], -3) << "margin position " << m << " written";
        else
            ASSERT_EQ(increments[m], (float)((double)cumul[m - 47] - cumul[m - 48])) << m;
    }
}

TEST(SmoothCumul, ZeroesTheMarginsSmoothsAndSums)
{
    // Increments of 1/416 on the grid, rubbish in the margins: the margins are
    // zeroed, the smoothing keeps the mass, and the sum rises to 1.
    float f[512];
    for (int m = 0; m < 512; m++)
        f[m] = m < 48 || m > 463 ? 100.0f : 1 / 416.0f;
    SmoothCumul(f);
    EXPECT_NEAR(f[511], 1, 1e-5);
    EXPECT_NEAR(f[48 + 208], 0.5, 0.01);
    EXPECT_NEAR(f[10], 0, 0.001);
    for (int m = 1; m < 512; m++)
        EXPECT_GE(f[m], f[m - 1] - 1e-5) << m;
}

// Smoothed curve and final F for the density of one row.
struct Window {
    float func[512] = {};
    float Cumul[417] = {};
    DistributionRow row{};
    int j = 0;
    float g = 0;
    void density(int k)
    {
        row = Density(func, Cumul, k);
        j = row.window;
        g = row.density;
    }
};

TEST(Density, RowCarriesTheRateFAndTheErrorBars)
{
    Window w;
    for (int m = 0; m < 512; m++)
        w.func[m] = m * 0.002f;   // j = 3
    for (int k = 0; k <= 416; k++)
        w.Cumul[k] = k / 416.0f;
    for (int k : {36, 100, 380}) {   // away from the ends, whose index rules are below
        w.density(k);
        EXPECT_EQ(w.row.k, (double)rate(k) + rate(k + 1)) << k;
        EXPECT_EQ(w.row.F, w.Cumul[k]) << k;
        EXPECT_EQ(w.row.F_error, 0.037 * std::sqrt((double)w.Cumul[k])) << k;
        EXPECT_EQ(w.row.window, 3) << k;
        EXPECT_EQ(w.row.lnk_error, 0.025 * 3) << k;
    }
}

TEST(Density, SearchEndsAtFirstMassAboveOnePercent)
{
    Window w;
    for (int m = 0; m < 512; m++)
        w.func[m] = m * 0.006f;   // mass 0.012 for j = 1
    w.density(100);
    EXPECT_EQ(w.j, 1);

    for (int m = 0; m < 512; m++)
        w.func[m] = m * 0.002f;   // passes when 2 j 0.002 > 0.01: j = 3
    w.density(100);
    EXPECT_EQ(w.j, 3);

    for (int m = 0; m < 512; m++)
        w.func[m] = 0;
    w.density(100);
    EXPECT_EQ(w.j, 36);   // no window passes
}

TEST(Density, MassOfOnePercentDoesNotEndTheSearch)
{
    Window w;
    w.func[48 + 101] = 0.01f;   // j = 1: mass exactly the float 0.01
    for (int m = 48 + 102; m < 512; m++)
        w.func[m] = 1;
    w.density(100);
    EXPECT_EQ(w.j, 2);
}

TEST(Density, SmallCumulativeDifferenceGivesTheDensity)
{
    Window w;
    for (int m = 0; m < 512; m++)
        w.func[m] = m * 0.006f;   // j = 1
    w.Cumul[99] = 0.25f;
    w.Cumul[101] = 0.25f + 0.004f;   // D just below 0.005: taken from Cumul
    w.density(100);
    ASSERT_EQ(w.j, 1);
    double D = (double)w.Cumul[101] - w.Cumul[99];
    EXPECT_EQ(w.g, (float)(D * 0.5 / 1));

    w.Cumul[101] = 0.25f + 0.006f;   // above: from the smoothed curve
    w.density(100);
    EXPECT_EQ(w.g, (float)((double)(float)((double)w.func[149] - w.func[147]) * 0.5));
}

TEST(Density, BelowTheFirstGridIndices)
{
    // k = 2 < j = 3: the mass reads |k - j| = 1, D reads Cumul[0], the
    // density reads func[48 + k - j] = func[47] below the grid.
    Window w;
    w.func[48 + 1] = -1;
    w.func[48 + 3] = -1;   // keeps j = 1 from passing
    w.func[47] = -0.3f;
    w.Cumul[1] = 0.003f;
    w.Cumul[5] = 0.004f;
    w.density(2);
    ASSERT_EQ(w.j, 3);
    EXPECT_EQ(w.g, (float)(0.004f * 0.5 / 3));

    w.Cumul[5] = 0.5f;
    w.density(2);
    ASSERT_EQ(w.j, 3);
    EXPECT_EQ(w.g, (float)(0.3f * 0.5 / 3));

    // Where the two ends of that difference fall, it gives no negative density.
    w.func[47] = 0.3f;
    w.density(2);
    ASSERT_EQ(w.j, 3);
    EXPECT_EQ(w.g, 0);
}

TEST(Density, AboveTheLastGridIndex)
{
    // k = 400: the mass and D stop at index 416, the density reads past it.
    Window w;
    for (int m = 48 + 417; m < 512; m++)
        w.func[m] = 1;
    w.Cumul[364] = 0.1f;
    w.Cumul[416] = 0.9f;
    w.density(400);
    ASSERT_EQ(w.j, 36);
    EXPECT_EQ(w.g, (float)(1 * 0.5 / 36));   // func[48 + 436] - func[48 + 364]
}

// The results text of an analysis whose rows are the densities of the smoothed
// curve func over the final F Cumul, and whose phase function is cphase.
static std::vector<std::string> Lines(const float *func, const float *Cumul, const float *cphase)
{
    Analysis a;
    for (int n = 0; n < 417; n++)
        a.cumulative[n] = Cumul[n];
    for (int n = 0; n < 416; n++)
        a.phase[n] = cphase[n];
    std::span<const float, 512> smoothed(func, 512);
    for (int k = 1; k <= 415; k++)
        a.rows[k - 1] = Density(smoothed, a.cumulative, k);
    std::istringstream text(ResultsText(a));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line + "\n");
    return lines;
}

enum { HEADER_LINES = 16, FIRST_ROW = HEADER_LINES, PHASE_TITLES = FIRST_ROW + 415 };

TEST(Tables, HeaderThenDistributionRows)
{
    static float func[512], Cumul[417], cphase[416];
    for (int m = 0; m < 512; m++)
        func[m] = m * 0.006f;
    for (int k = 0; k <= 416; k++)
        Cumul[k] = k / 416.0f;
    std::vector<std::string> lines = Lines(func, Cumul, cphase);
    ASSERT_EQ(lines.size(), 16u + 415 + 3 + 414);
    EXPECT_EQ(lines[0], "Vortamel (Version 0.8)\n");
    EXPECT_EQ(lines[14], "=======Probability Distribution=======\n");
    EXPECT_EQ(lines[15], "k\t\tF(k)\t\t+/-F(k)\t\t+/-lnk\t\tdF(k)/dlnk\n");
    EXPECT_EQ(lines[FIRST_ROW].substr(0, 9), "0.000104\t");
    EXPECT_EQ(lines[FIRST_ROW + 414].substr(0, 9), "2.617592\t");
    char want[128];
    std::snprintf(want, sizeof want, "%f\t%f\t%f\t0.025000\t%f\n", (double)rate(100) + rate(101), (double)Cumul[100],
                  0.037 * std::sqrt((double)Cumul[100]), (double)(float)(((double)Cumul[101] - Cumul[99]) * 0.5 / 1));
    EXPECT_EQ(lines[FIRST_ROW + 99], want);
}

TEST(Tables, NoWindowGivesTheWidestError)
{
    static float func[512], Cumul[417], cphase[416];
    std::vector<std::string> lines = Lines(func, Cumul, cphase);
    ASSERT_EQ(lines.size(), 848u);
    for (int r = FIRST_ROW; r < FIRST_ROW + 415; r++)
        EXPECT_NE(lines[r].find("\t0.900000\t0.000000\n"), std::string::npos) << lines[r];
}

TEST(Tables, PhaseFunctionTable)
{
    static float func[512], Cumul[417], cphase[416];
    for (int i = 0; i < 416; i++)
        cphase[i] = i / 415.0f;
    std::vector<std::string> lines = Lines(func, Cumul, cphase);
    ASSERT_EQ(lines.size(), PHASE_TITLES + 3u + 414);
    EXPECT_EQ(lines[PHASE_TITLES], "\n");
    EXPECT_EQ(lines[PHASE_TITLES + 1], "=======Phase Function========\n");
    EXPECT_EQ(lines[PHASE_TITLES + 2], "k\t\tphi(ik)/pi\n");
    EXPECT_EQ(lines[PHASE_TITLES + 3].substr(0, 9), "0.000102\t");
    EXPECT_EQ(lines.back(), "2.523018\t1.000000\n");
}

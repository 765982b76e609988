// The driver's share of the analysis: phase samples, the density window and
// its index rules near the grid ends, the two tables and the density plot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "display/graphics.h"
#include "driver/distribution.h"
#include "numerics/plotmap.h"
#include "numerics/scalars.h"

TEST(PhaseSamples, ClampAndFixedEnds)
{
    float func[512], cphase[416], Cumul[417];
    for (int m = 0; m < 512; m++)
        func[m] = (m - 48) / 200.0f - 0.5f;   // -0.74 .. 1.8 over the grid
    Cumul[0] = 7;
    PhaseSamples(func, cphase, Cumul, 2e-5f, 1.0f);
    EXPECT_EQ(Cumul[0], 0);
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

// Smoothed curve and final F for the density of one row.
struct Window {
    float func[512] = {};
    float Cumul[417] = {};
    int j = 0;
    float g = 0;
    void density(int k) { Density(func, Cumul, k, &j, &g); }
};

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

class Tables : public ::testing::Test {
protected:
    std::vector<GraphCall> calls;
    void SetUp() override
    {
        int gd = 9, gm = 2;
        graph_allow_window(false);
        initgraph(&gd, &gm, "");
        setviewport(10, 10, 400, 470, 1);
        graph_record(&calls);
    }
    void TearDown() override { graph_record(nullptr); }

    static std::vector<std::string> write(void (*table)(FILE *, const float *, const float *),
                                          const float *a, const float *b)
    {
        FILE *f = std::tmpfile();
        table(f, a, b);
        std::rewind(f);
        std::vector<std::string> rows;
        char buf[256];
        while (std::fgets(buf, sizeof buf, f))
            rows.push_back(buf);
        std::fclose(f);
        return rows;
    }
};

static void distribution(FILE *f, const float *func, const float *Cumul) { DistributionTable(f, func, Cumul); }
static void phase(FILE *f, const float *cphase, const float *) { PhaseTable(f, cphase); }

TEST_F(Tables, DistributionRowsAndDensityPlot)
{
    static float func[512], Cumul[417];
    for (int m = 0; m < 512; m++)
        func[m] = m * 0.006f;
    for (int k = 0; k <= 416; k++)
        Cumul[k] = k / 416.0f;
    std::vector<std::string> rows = write(distribution, func, Cumul);
    ASSERT_EQ(rows.size(), 415u);
    EXPECT_EQ(rows[0].substr(0, 9), "0.000104\t");
    EXPECT_EQ(rows[414].substr(0, 9), "2.617592\t");
    char want[128];
    std::snprintf(want, sizeof want, "%f\t%f\t%f\t0.025000\t%f\n", (double)rate(100) + rate(101),
                  (double)Cumul[100], 0.037 * std::sqrt((double)Cumul[100]),
                  (double)(float)(((double)Cumul[101] - Cumul[99]) * 0.5 / 1));
    EXPECT_EQ(rows[99], want);

    // Magenta once, then a dot and a bar per row.
    ASSERT_EQ(calls.size(), 1u + 2 * 415);
    EXPECT_EQ(calls[0].op, GraphCall::SETCOLOR);
    EXPECT_EQ(calls[0].arg[0], 5);
    const GraphCall &dot = calls[1 + 2 * 99], &bar = calls[2 + 2 * 99];
    EXPECT_EQ(dot.op, GraphCall::CIRCLE);
    EXPECT_EQ(dot.arg[0], PlotX(rate(100)));
    EXPECT_EQ(dot.arg[2], 0);
    EXPECT_EQ(bar.op, GraphCall::LINE);
    EXPECT_EQ(bar.arg[0], PlotX(rate(99)));
    EXPECT_EQ(bar.arg[2], PlotX(rate(101)));
    EXPECT_EQ(bar.arg[1], dot.arg[1]);
    EXPECT_EQ(bar.arg[3], dot.arg[1]);
    EXPECT_EQ(bar.colour, 5);
    EXPECT_EQ(bar.vp[0], 10);
    EXPECT_EQ(bar.vp[3], 470);
}

TEST_F(Tables, NoWindowGivesTheWidestError)
{
    static float func[512], Cumul[417];
    std::vector<std::string> rows = write(distribution, func, Cumul);
    ASSERT_EQ(rows.size(), 415u);
    for (const std::string &r : rows)
        EXPECT_NE(r.find("\t0.900000\t0.000000\n"), std::string::npos) << r;
}

TEST_F(Tables, PhaseFunctionTable)
{
    static float cphase[416];
    for (int i = 0; i < 416; i++)
        cphase[i] = i / 415.0f;
    std::vector<std::string> rows = write(phase, cphase, nullptr);
    ASSERT_EQ(rows.size(), 3u + 414);
    EXPECT_EQ(rows[0], "\n");
    EXPECT_EQ(rows[1], "=======Phase Function========\n");
    EXPECT_EQ(rows[2], "k\t\tphi(ik)/pi\n");
    EXPECT_EQ(rows[3].substr(0, 9), "0.000102\t");
    EXPECT_EQ(rows.back(), "2.523018\t1.000000\n");
}

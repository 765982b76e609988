// The whole analysis on records made here: where F(k) rises, the steps of a
// mixture, and the curves drawn where the plot mapping puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "display/graphics.h"
#include "driver/analysis.h"
#include "driver/record.h"
#include "numerics/plotmap.h"
#include "numerics/scalars.h"

struct Component { double weight, lambda; };

class Analysis : public ::testing::Test {
protected:
    float d[DATAMAX], cphase[416], Cumul[417], meanlife = 0;
    std::vector<GraphCall> calls;

    void SetUp() override
    {
        int gd = 9, gm = 2;
        graph_allow_window(false);
        initgraph(&gd, &gm, "");
    }

    // A record of 10000 events from a mixture, analysed with its tables thrown away.
    void analyse(std::vector<Component> mix)
    {
        std::string text;
        char buf[64];
        for (int n = 0; n < DATAMAX; n++) {
            double v = 0;
            for (const Component &c : mix)
                v += 10000 * c.weight * (1 - std::exp(-c.lambda * (n + 1)));
            std::snprintf(buf, sizeof buf, "%.4f\n", v);
            text += buf;
        }
        char path[] = "/tmp/vortamel-analysis-XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        FILE *f = fdopen(fd, "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        int datasize;
        std::string err;
        ASSERT_TRUE(ReadRecord(path, d, &datasize, &meanlife, &err)) << err;
        std::remove(path);

        FILE *Anal = std::tmpfile();
        graph_record(&calls);
        Analyse(d, meanlife, Anal, cphase, Cumul);
        graph_record(nullptr);
        std::fclose(Anal);
    }

    // The printed rate (twice the grid rate) at which F first reaches p.
    double rate_at(double p)
    {
        for (int k = 1; k <= 415; k++)
            if (Cumul[k] >= p)
                return (double)rate(k) + rate(k + 1);
        return NAN;
    }
};

TEST_F(Analysis, SingleExponentialRisesAtItsRate)
{
    for (double lambda : {0.01, 0.1}) {
        analyse({{1, lambda}});
        EXPECT_NEAR(std::log(rate_at(0.5) / lambda), 0, 0.1) << lambda;
        EXPECT_LT(Cumul[1], 0.01);
        EXPECT_GT(Cumul[415], 0.99);
    }
}

TEST_F(Analysis, MixtureGivesTwoSteps)
{
    analyse({{0.3, 0.002}, {0.7, 0.02}});
    // Between the two rates F stands near the weight of the slower component.
    int mid = 0;
    while ((double)rate(mid) + rate(mid + 1) < std::sqrt(0.002 * 0.02))
        mid++;
    EXPECT_NEAR(Cumul[mid], 0.3, 0.08);
    EXPECT_NEAR(std::log(rate_at(0.15) / 0.002), 0, 0.25);
    EXPECT_NEAR(std::log(rate_at(0.65) / 0.02), 0, 0.25);
    EXPECT_GT(Cumul[415], 0.99);
}

TEST_F(Analysis, CurvesLieWhereThePlotMappingPutsThem)
{
    analyse({{1, 0.01}});
    // The cumulative curve: 416 cyan segments through (X(k_i), Y(F_i)).
    std::vector<const GraphCall *> cyan, dots;
    int colour = -1;
    for (const GraphCall &c : calls) {
        if (c.op == GraphCall::SETCOLOR)
            colour = c.arg[0];
        if (c.op == GraphCall::LINE && colour == 3)
            cyan.push_back(&c);
        if (c.op == GraphCall::CIRCLE && c.arg[2] == 0)
            dots.push_back(&c);
    }
    ASSERT_EQ(cyan.size(), 416u);
    for (int i = 0; i < 416; i++) {
        EXPECT_EQ(cyan[i]->arg[0], PlotX(rate(i)));
        EXPECT_EQ(cyan[i]->arg[1], PlotY(Cumul[i], 10));
        EXPECT_EQ(cyan[i]->arg[2], PlotX(rate(i + 1)));
        EXPECT_EQ(cyan[i]->arg[3], PlotY(Cumul[i + 1], 10));
        EXPECT_EQ(cyan[i]->vp[0], 10);
    }
    EXPECT_EQ(cyan[0]->arg[0], -19);
    EXPECT_EQ(cyan[0]->arg[1], 430);
    // The density: one magenta dot per row, at the row's rate.
    ASSERT_EQ(dots.size(), 415u);
    for (int k = 1; k <= 415; k++) {
        EXPECT_EQ(dots[k - 1]->arg[0], PlotX(rate(k)));
        EXPECT_EQ(dots[k - 1]->colour, 5);
    }
}

// The results text: every number exactly as printf's "%f" prints it (the
// file is compared digit by digit with files written by printf), the rows in
// their places, and the same text through a stream.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/results.h"

using namespace vortamel;

namespace {

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> v;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);)
        v.push_back(l);
    return v;
}

std::string printf_row(double a, double b, double c, double d, double e)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f\t%f\t%f\t%f\t%f", a, b, c, d, e);
    return buf;
}

TEST(ResultsText, NumbersAsPrintfPrintsThem)
{
    // Halfway cases in decimal (binary values just either side of them),
    // signed zeros, values that round to zero, the largest float, and the
    // values that are not numbers.
    std::vector<double> cases = {0.0,
                                 -0.0,
                                 0.5,
                                 1.0,
                                 2.617592,
                                 0.0000005,
                                 0.00000049999999999,
                                 0.0000015,
                                 0.0000025,
                                 -0.0000004,
                                 0.1234565,
                                 0.1234575,
                                 1e-300,
                                 123456.7890125,
                                 FLT_MAX,
                                 -FLT_MAX,
                                 (double)FLT_MIN,
                                 INFINITY,
                                 -INFINITY,
                                 NAN,
                                 -NAN,
                                 0.037 * std::sqrt(0.5),
                                 0.025 * 36};
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> u(-2, 2);
    for (int i = 0; i < 2000; i++)
        cases.push_back(u(gen) * std::pow(10.0, (int)(gen() % 12) - 8));

    Analysis a;
    for (size_t i = 0; i < cases.size(); i += TABLE_ROWS * 3) {
        for (int k = 0; k < TABLE_ROWS; k++) {
            auto v = [&](int o) { return cases[(i + 3 * k + o) % cases.size()]; };
            a.rows[k] = {v(0), (float)v(1), v(2), v(1) * 3, (float)v(0), 1};
        }
        std::vector<std::string> got = lines(ResultsText(a));
        ASSERT_EQ(got.size(), 848u);
        for (int k = 0; k < TABLE_ROWS; k++) {
            const DistributionRow &r = a.rows[k];
            EXPECT_EQ(got[16 + k], printf_row(r.k, r.F, r.F_error, r.lnk_error, r.density)) << "row " << k + 1;
        }
    }
}

TEST(ResultsText, LayoutAndStream)
{
    Analysis a;
    for (int n = 0; n < GRID; n++)
        a.phase[n] = (float)n / GRID;
    std::string text = ResultsText(a);
    std::vector<std::string> l = lines(text);
    ASSERT_EQ(l.size(), 848u);
    EXPECT_EQ(l[0], "Vortamel (Version 0.8)");
    EXPECT_EQ(l[14], "=======Probability Distribution=======");
    EXPECT_EQ(l[15], "k\t\tF(k)\t\t+/-F(k)\t\t+/-lnk\t\tdF(k)/dlnk");
    EXPECT_EQ(l[431], "");
    EXPECT_EQ(l[432], "=======Phase Function========");
    EXPECT_EQ(l[433], "k\t\tphi(ik)/pi");
    // Row i of the phase table: twice the grid rate below its own, then phase[i].
    EXPECT_EQ(l[434], "0.000102\t" + std::to_string((double)a.phase[2]));
    EXPECT_EQ(l[847].substr(0, 9), "2.523018\t");
    EXPECT_EQ(text.back(), '\n');

    std::ostringstream out;
    WriteResults(out, a);
    EXPECT_EQ(out.str(), text);
}

}   // namespace

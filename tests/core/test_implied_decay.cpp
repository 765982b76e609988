// The decay a distribution implies, against its record: the expected counts
// of a known table, and the chi-squared of records that a mixture of
// exponentials does and does not explain.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/analysis.h"
#include "core/implied_decay.h"
#include "core/record.h"

using namespace vortamel;

namespace {

// Counts per bin n (t from n to n + 1) of a decay total * s(t), drawn from
// Poisson distributions when `rng` is given (exactly, by counting the
// arrivals of a unit-rate process), summed into a cumulative record.
template <class Survival>
std::vector<float> Cumulative(Survival s, int bins, double total, std::mt19937_64 *rng)
{
    std::vector<float> out;
    double sum = 0;
    for (int n = 0; n < bins; n++) {
        double lambda = total * (s(n) - s(n + 1));
        if (rng) {
            std::exponential_distribution<double> gap(1.0);
            double at = gap(*rng), k = 0;
            while (at < lambda) {
                k++;
                at += gap(*rng);
            }
            lambda = k;
        }
        sum += lambda;
        out.push_back((float)sum);
    }
    return out;
}

Record Made(const std::vector<float> &values)
{
    RecordResult r = MakeRecord(values, "record");
    EXPECT_TRUE(r.ok()) << r.error;
    return r.record;
}

TEST(ImpliedDecay, TableOfOneStepGivesItsExponential)
{
    // F steps from 0 to 1 between rows 200 and 201: one rate, their
    // geometric mean; the record is that decay, so every residual is ~0.
    Analysis a;
    for (int i = 0; i < TABLE_ROWS; i++) {
        a.rows[i].k = 1e-4 * std::exp(0.02 * i);
        a.rows[i].F = i >= 200 ? 1.0f : 0.0f;
    }
    const double k = std::sqrt(a.rows[199].k * a.rows[200].k);
    const int bins = 3001;   // not a multiple of the power chains
    const double N = 1e6;
    Record rec = Made(Cumulative([&](double t) { return std::exp(-k * t); }, bins, N, nullptr));
    const double total = rec.values[RECORD_SIZE - 1];

    ImpliedDecay d = ImplyDecay(rec, a);
    ASSERT_EQ(d.expected.size(), (size_t)bins);
    for (int n : {0, 1, 7, 8, 9, 1000, 2999, 3000}) {
        double want = total * -std::expm1(-k) * std::exp(-k * n);
        EXPECT_NEAR(d.expected[n], want, 1e-11 * want) << "bin " << n;
    }
    // The record is rounded to float: residuals of its rounding alone.
    EXPECT_LT(std::fabs(d.fit.residual_max), 0.1);
    EXPECT_LT(d.fit.chi2_per_bin, 1e-3);
    EXPECT_GT(d.fit.chi2_terms, 100);
}

TEST(ImpliedDecay, ChiSquaredOfAnalysedRecords)
{
    std::mt19937_64 rng(20261224);
    const double k = 0.01;
    auto single = [&](double t) { return std::exp(-k * t); };
    // A rise over the first 30 bins before the decay: the instrument's
    // response left in the record.
    auto rising = [&](double t) {
        const double rise = 30;
        return t < rise ? 1.0 - 0.5 * t / rise * t / rise : 0.5 * std::exp(-k * (t - rise)) + 0.0;
    };
    struct Case {
        const char *name;
        std::vector<float> values;
        double low, high;   // chi2_per_bin in [low, high]
    };
    const Case cases[] = {
        {"single rate, Poisson counts", Cumulative(single, 2000, 1e4, &rng), 0.8, 1.5},
        {"rising edge left in", Cumulative(rising, 2000, 1e5, &rng), 10, INFINITY},
    };
    for (const Case &c : cases) {
        Record rec = Made(c.values);
        ImpliedDecay d = ImplyDecay(rec, Analyse(rec));
        EXPECT_GE(d.fit.chi2_per_bin, c.low) << c.name;
        EXPECT_LE(d.fit.chi2_per_bin, c.high) << c.name;
        EXPECT_GE(d.fit.residual_max_bin, 0) << c.name;
    }
}

TEST(ImpliedDecay, UndefinedWithoutATable)
{
    Record rec = Made({1, 2, 3});
    Analysis a;
    for (int i = 0; i < TABLE_ROWS; i++) {
        a.rows[i].k = 1e-4 * std::exp(0.02 * i);
        a.rows[i].F = i == 100 ? NAN : 0.5f;
    }
    ImpliedDecay d = ImplyDecay(rec, a);
    EXPECT_TRUE(std::isnan(d.fit.chi2_per_bin));
    EXPECT_EQ(d.fit.chi2_terms, 0);
    EXPECT_EQ(d.fit.residual_max_bin, -1);
    EXPECT_TRUE(std::isnan(d.residual[0]));

    // Three events expect fewer than CHI2_MIN_EXPECTED counts: no chi-squared.
    ImpliedDecay few = ImplyDecay(rec, Analyse(rec));
    EXPECT_TRUE(std::isnan(few.fit.chi2_per_bin));
    EXPECT_EQ(few.residual.size(), 3u);
}

}   // namespace
